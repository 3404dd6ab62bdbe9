#pragma once

// TdbTypes: the types shared by the program's table layer (Tdb), which keeps
// each table in an SQLite file and reaches it through cursors: field and
// index definitions, cursor states, text sizes and date values.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Types shared by the table layer: one SQLite file per table, reached
// through cursors that keep the semantics the system is written against
// (index order, condition filters, key search, edit/insert states ...).

enum class TdbFieldType { Integer, String, Memo, Date, DateTime, Float, Boolean };

struct TdbFieldDef {
  QString name;
  TdbFieldType type = TdbFieldType::Integer;
  int size = 0;  // characters of a String field
};

struct TdbIndexField {
  QString name;
  bool descending = false;
  // String fields of an index compare without regard to case (every letter
  // folded, umlauts too) unless switched off.
  bool caseInsensitive = true;
};

struct TdbIndexDef {
  QString name;  // without ".ind"
  QList<TdbIndexField> fields;
  bool unique = false;

  // fields: "DetPrc; DetSco" (';' separated, blanks ignored).
  static TdbIndexDef make(const QString& name, const QString& fields, bool unique = false,
                          bool descending = false);
  QString fieldList() const;  // "DetPrc;DetSco"
};

enum class TdbState { Inactive, Browse, Edit, Insert, CalcFields };

// The length of a text in characters as a string field counts them (a
// character outside the basic plane counts once).
int tdbTextLength(const QString& text);
// The text as a string field of that size stores it: cut after `size`
// characters, never inside a surrogate pair. size <= 0: no limit.
QString tdbFitText(const QString& text, int size);

// Index names are written with or without ".ind"; compare them through this.
QString tdbIndexBaseName(const QString& name);
// Table file names are written with or without ".dat".
QString tdbTableFileName(const QString& name);

// Date-times as the original stored them: days since 1899-12-30, the time of
// day as the fraction. 0 is a valid value ("none" for several fields).
double tdbToDateTimeValue(const QDateTime& dt);
QDateTime tdbFromDateTimeValue(double value);
double tdbToDateValue(const QDate& d);

// The fixed display formats of dates and times ("dd.MM.yyyy", "hh:mm:ss").
QString tdbDateToString(double value);
QString tdbDateTimeToString(double value);
// Reads "dd.MM.yyyy[ hh:mm[:ss]]" or ISO "yyyy-MM-dd[Thh:mm[:ss]]"; false on failure.
bool tdbParseDateTime(const QString& text, double* value);
