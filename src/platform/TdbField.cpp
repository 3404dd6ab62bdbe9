// Reading and writing one field of a cursor's current record, with the conversions between field types.

#include "TdbField.h"

#include <climits>
#include <cmath>

#include "TdbTable.h"
#include "TdbTableDetail.h"

using namespace TdbDetail;

TdbField::TdbField(TdbTable* table, const TdbFieldDef& def, bool calculated)
    : QObject(table), m_table(table), m_def(def), m_calculated(calculated) {}

// Reads the cursor's current record at m_index, this field's slot there.
QVariant TdbField::value() const {
  return m_table->fieldValueAt(m_index);
}
bool TdbField::isNull() const {
  const QVariant v = value();
  return !v.isValid() || v.isNull();
}

QString TdbField::valueToString(const QVariant& v, TdbFieldType type) {
  // Invalid and null both give an empty text, whatever the type.
  if (!v.isValid() || v.isNull()) return {};
  switch (type) {
    case TdbFieldType::Date:
      return tdbDateToString(v.toDouble());
    case TdbFieldType::DateTime:
      return tdbDateTimeToString(v.toDouble());
    case TdbFieldType::Float:
      // Fifteen significant digits: 0.1 gives "0.1", not the double's last binary digits.
      return QString::number(v.toDouble(), 'g', 15);
    case TdbFieldType::Boolean:
      return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TdbFieldType::Integer:
      return QString::number(v.toLongLong());
    default:
      return v.toString();
  }
}

QString TdbField::asString() const {
  return valueToString(value(), m_def.type);
}

int TdbField::asInteger() const {
  const QVariant v = value();
  if (!v.isValid() || v.isNull()) return 0;
  // Text fields are parsed after trimming; blank text counts as 0, and text that does not parse
  // goes to convertError.
  if (isText(m_def.type)) {
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return 0;
    bool ok = false;
    const int n = s.toInt(&ok);
    if (!ok) convertError(s, "Integerwert");
    return n;
  }
  if (isReal(m_def.type)) {
    // Truncates toward zero before the range check: 2.9 gives 2, -2.9 gives -2; values outside
    // int, infinities and NaN go to convertError.
    const double d = std::trunc(v.toDouble());
    if (!std::isfinite(d) || d < double(INT_MIN) || d > double(INT_MAX))
      convertError(v.toString(), "Integerwert");
    return static_cast<int>(d);
  }
  return v.toInt();
}

double TdbField::asFloat() const {
  const QVariant v = value();
  if (!v.isValid() || v.isNull()) return 0;
  if (isText(m_def.type)) {
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return 0;
    bool ok = false;
    double d = s.toDouble(&ok);
    // A first parse that fails is retried with commas turned into points, so "3,5" gives 3.5.
    if (!ok) d = QString(s).replace(u',', u'.').toDouble(&ok);
    if (!ok) convertError(s, "Gleitkommawert");
    return d;
  }
  return v.toDouble();
}

QDateTime TdbField::asDateTime() const {
  const QVariant v = value();
  // A null date gives the date-time of value 0 rather than an invalid QDateTime.
  if (!v.isValid() || v.isNull()) return tdbFromDateTimeValue(0);
  if (isText(m_def.type)) {
    double d = 0;
    if (!tdbParseDateTime(v.toString(), &d)) convertError(v.toString(), "Datumswert");
    return tdbFromDateTimeValue(d);
  }
  return tdbFromDateTimeValue(v.toDouble());
}

bool TdbField::asBoolean() const {
  const QVariant v = value();
  if (!v.isValid() || v.isNull()) return false;
  if (isText(m_def.type)) {
    const QString s = v.toString().trimmed();
    // Only "true" and "Y" in any case, and "1", count as true; other text, "0" included, is false.
    return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1") ||
           s.compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
  }
  // Numbers and dates are true when nonzero.
  return v.toDouble() != 0;
}

void TdbField::setValue(const QVariant& value) {
  m_table->setFieldValueAt(m_index, value);
}
void TdbField::setAsString(const QString& value) {
  // Each typed setter passes its value unconverted to setValue, and from there to the cursor's
  // setFieldValueAt.
  setValue(value);
}
void TdbField::setAsInteger(int value) {
  setValue(value);
}
void TdbField::setAsFloat(double value) {
  setValue(value);
}
void TdbField::setAsDateTime(const QDateTime& value) {
  setValue(value);
}
void TdbField::setAsBoolean(bool value) {
  setValue(value);
}
void TdbField::clear() {
  // Writes an invalid QVariant, which every reader above treats as null: empty text, 0, false.
  setValue(QVariant());
}
