/*
 * Converts between the table layer's stored forms and Qt values: index definitions from ';' lists,
 * text lengths and cuts counted in characters rather than UTF-16 units, file and index names in
 * one form, and date-times as days since the epoch. No state is shared apart from the constant
 * epoch.
 */
#include "TdbTypes.h"

#include <cmath>

TdbIndexDef TdbIndexDef::make(const QString& name, const QString& fields, bool unique, bool descending) {
  TdbIndexDef def;
  def.name = tdbIndexBaseName(name);
  def.unique = unique;
  // Each field gets the same descending flag; empty pieces, as in "A;;B" or " ; ", are dropped, so
  // a blank list gives an index with no fields.
  for (const QString& f : fields.split(u';', Qt::SkipEmptyParts)) {
    const QString t = f.trimmed();
    if (t.isEmpty()) continue;
    TdbIndexField field;
    field.name = t;
    field.descending = descending;
    def.fields.append(field);
  }
  return def;
}

QString TdbIndexDef::fieldList() const {
  QStringList names;
  for (const auto& f : fields) names.append(f.name);
  return names.join(u';');
}

int tdbTextLength(const QString& text) {
  int n = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A high surrogate followed by a low one counts once; an unpaired surrogate counts alone.
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    ++n;
  }
  return n;
}

QString tdbFitText(const QString& text, int size) {
  if (size <= 0 || text.size() <= size) {
    // A lone high surrogate at the end (half a character) never stays.
    if (!text.isEmpty() && text.back().isHighSurrogate()) return text.chopped(1);
    return text;
  }
  qsizetype i = 0;
  // Steps over size characters, a pair at a time: "a", a pair, "b" with size 2 stops at index 3
  // and keeps the pair.
  for (int n = 0; n < size && i < text.size(); ++n) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
      i += 2;
    else
      ++i;
  }
  QString out = text.left(i);
  // An unpaired high surrogate, stepped over as one character, can still end the cut and is
  // dropped here too.
  if (!out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
  return out;
}

QString tdbIndexBaseName(const QString& name) {
  QString n = name.trimmed();
  if (n.endsWith(QLatin1String(".ind"), Qt::CaseInsensitive)) n.chop(4);
  return n;
}

QString tdbTableFileName(const QString& name) {
  const QString n = name.trimmed();
  if (n.isEmpty()) return n;
  // Only a dot after the last separator of either kind counts: "v1.2/orders" gets ".dat",
  // "orders.old" stays.
  const qsizetype slash = std::max(n.lastIndexOf(u'/'), n.lastIndexOf(u'\\'));
  if (n.indexOf(u'.', slash + 1) < 0) return n + QLatin1String(".dat");
  return n;
}

namespace {
const QDate kEpoch(1899, 12, 30);
}

double tdbToDateValue(const QDate& d) {
  return d.isValid() ? static_cast<double>(kEpoch.daysTo(d)) : 0.0;
}

double tdbToDateTimeValue(const QDateTime& dt) {
  if (!dt.isValid()) return 0.0;
  const double days = static_cast<double>(kEpoch.daysTo(dt.date()));
  // Noon gives 0.5, so 1899-12-31 12:00 is 1.5 and 1899-12-29 12:00 is -1.5.
  const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
  // Before the epoch the fraction counts away from zero, as the original's
  // date-times do.
  return days >= 0 ? days + frac : days - frac;
}

QDateTime tdbFromDateTimeValue(double value) {
  // Truncating toward zero and taking the fraction's magnitude reads -1.5 back as day -1 at 12:00.
  const double whole = std::trunc(value);
  const double frac = std::fabs(value - whole);
  qint64 ms = static_cast<qint64>(std::nearbyint(frac * 86400000.0));
  QDate date = kEpoch.addDays(static_cast<qint64>(whole));
  // A fraction just below 1 can round to a full day, which QTime cannot hold, so it becomes
  // midnight of the next day.
  if (ms >= 86400000) {
    ms -= 86400000;
    date = date.addDays(1);
  }
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

QString tdbDateToString(double value) {
  return tdbFromDateTimeValue(value).date().toString(QStringLiteral("dd.MM.yyyy"));
}

QString tdbDateTimeToString(double value) {
  const QDateTime dt = tdbFromDateTimeValue(value);
  // Midnight shows as the date alone.
  if (dt.time().msecsSinceStartOfDay() == 0) return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
  return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

bool tdbParseDateTime(const QString& text, double* value) {
  const QString t = text.trimmed();
  static const char* const formats[] = {
      "dd.MM.yyyy hh:mm:ss",     "dd.MM.yyyy hh:mm",    "dd.MM.yyyy",
      "d.M.yyyy hh:mm:ss",       "d.M.yyyy hh:mm",      "d.M.yyyy",
      "yyyy-MM-ddThh:mm:ss.zzz", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm:ss",
      "yyyy-MM-ddThh:mm",        "yyyy-MM-dd",
  };
  for (const char* f : formats) {
    const QString format = QString::fromLatin1(f);
    QDateTime dt = QDateTime::fromString(t, format);
    if (!dt.isValid() && !format.contains(u'h')) {
      const QDate d = QDate::fromString(t, format);
      if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
    }
    if (dt.isValid()) {
      *value = tdbToDateTimeValue(dt);
      return true;
    }
  }
  return false;
}
