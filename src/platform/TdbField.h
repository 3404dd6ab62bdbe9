#pragma once

// The field object of a table cursor (TdbTable), through which its current record is read and written.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include "TdbTypes.h"

class TdbTable;

// One field of an open cursor: a stored field of the table or a calculated
// one. Reads give the value of the cursor's current record; writes need the
// cursor in edit or insert state (calculated fields: while they are being
// calculated).
class TdbField : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString displayLabel READ displayLabel WRITE setDisplayLabel)
  Q_PROPERTY(int Tag READ tag WRITE setTag)
  Q_PROPERTY(bool visible READ visible WRITE setVisible)

 public:
  TdbField(TdbTable* table, const TdbFieldDef& def, bool calculated);

  TdbTable* table() const { return m_table; }
  const QString& fieldName() const { return m_def.name; }
  TdbFieldType dataType() const { return m_def.type; }
  int size() const { return m_def.size; }
  bool isCalculated() const { return m_calculated; }
  int index() const { return m_index; }

  QVariant value() const;
  bool isNull() const;
  QString asString() const;
  int asInteger() const;
  double asFloat() const;
  QDateTime asDateTime() const;
  bool asBoolean() const;

  void setValue(const QVariant& value);
  void setAsString(const QString& value);
  void setAsInteger(int value);
  void setAsFloat(double value);
  void setAsDateTime(const QDateTime& value);
  void setAsBoolean(bool value);
  void clear();

  QString displayLabel() const { return m_displayLabel.isEmpty() ? m_def.name : m_displayLabel; }
  void setDisplayLabel(const QString& label) { m_displayLabel = label; }
  int tag() const { return m_tag; }
  void setTag(int tag) { m_tag = tag; }
  bool visible() const { return m_visible; }
  void setVisible(bool v) { m_visible = v; }
  int displayWidth() const { return m_displayWidth; }
  void setDisplayWidth(int w) { m_displayWidth = w; }

  // Text of a stored value as asString() shows it.
  static QString valueToString(const QVariant& value, TdbFieldType type);

 private:
  friend class TdbTable;
  TdbTable* m_table;
  TdbFieldDef m_def;
  bool m_calculated;
  int m_index = -1;
  QString m_displayLabel;
  int m_tag = 0;
  bool m_visible = true;
  int m_displayWidth = 0;
};
