#pragma once

// Small helpers that the units of the table cursor and its fields share: kinds of field types, reading a
// stored column, the conversion error, the size of a read-ahead.

#include <sqlite3.h>
#include <QString>
#include <QVariant>

#include "NuvaError.h"
#include "TdbTypes.h"

namespace TdbDetail {

// Rows a walk reads at once, and how long rows read ahead stay good (rows
// of other programs change only through the file).
inline constexpr int kPrefetchRows = 32;
inline constexpr int kPrefetchLifeMs = 200;

inline bool isText(TdbFieldType t) {
  return t == TdbFieldType::String || t == TdbFieldType::Memo;
}
inline bool isReal(TdbFieldType t) {
  return t == TdbFieldType::Date || t == TdbFieldType::DateTime || t == TdbFieldType::Float;
}

inline QVariant columnValue(sqlite3_stmt* st, int col, TdbFieldType type) {
  const int kind = sqlite3_column_type(st, col);
  if (kind == SQLITE_NULL) return {};
  if (isText(type)) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return QString::fromUtf8(p, sqlite3_column_bytes(st, col));
  }
  if (isReal(type)) return sqlite3_column_double(st, col);
  if (type == TdbFieldType::Boolean) return sqlite3_column_int(st, col) != 0;
  return static_cast<int>(sqlite3_column_int64(st, col));
}

[[noreturn]] inline void convertError(const QString& text, const char* kind) {
  throw EConvertError(QStringLiteral("'%1' ist kein gültiger %2").arg(text, QString::fromUtf8(kind)));
}

inline QString lower(const QString& s) {
  return s.toLower();
}

}  // namespace TdbDetail
