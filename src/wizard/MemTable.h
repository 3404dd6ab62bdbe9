#pragma once

// MemTable: an in-memory table loaded from one text table file of the
// predecessor's project store, for the meta-tag wizard.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "NuvaError.h"

namespace Tagsmith {

// Table text that does not follow the format below.
class ETableDataError : public NuvaError {
 public:
  using NuvaError::NuvaError;
};

enum class TMemFieldType { String, Integer, Float, Boolean, Memo };

struct TMemFieldDef {
  QString name;
  TMemFieldType type = TMemFieldType::String;
  int size = 0;
};

// An in-memory table loaded from a file of the predecessor's project store.
// The file holds the table as text, usually inside the compressed container
// (LzhContainer.h); OnDecompressLoad is handed the file's bytes and returns
// the text.
//
// The table text (code page 1252; lines end with CR LF or LF; blank lines are
// ignored):
//
//   @FIELDS
//   <name>:<type>[:<size>]        one line per field, in field order; the type
//                                 is String, Integer, Float, Boolean or Memo
//   @DATA
//   "<name>","<name>",...         the fields the rows below carry, in their order
//   "<value>","<value>",...       one line per record
//
// Every value stands between double quotes; values are separated by commas.
// Inside the quotes a double quote is doubled, and %c stands for CR, %n for LF,
// %0 for NUL and %% for "%". An empty value of a number field is null and
// reads as 0. Fields the names line leaves out are empty in every record.
class TMemTable {
 public:
  std::function<QByteArray(QByteArrayView stored)> OnDecompressLoad;

  // Drops fields and records.
  void EmptyTable();
  // Reads the file (through OnDecompressLoad when set) and loads its text.
  // Throws NuvaError when the file cannot be read, or what the decoder and
  // the text parser throw; the table is then empty.
  void LoadFromFile(const QString& fileName);
  // Loads table text; throws ETableDataError naming the line at fault.
  void LoadFromText(QByteArrayView text);
  void Close() { EmptyTable(); }

  const QList<TMemFieldDef>& Fields() const { return m_fields; }
  int FieldCount() const { return int(m_fields.size()); }
  // Index of the field with that name (without regard to case), or -1.
  int FieldIndex(const QString& name) const;
  // Like FieldIndex; throws ETableDataError for a field the table lacks.
  int FieldByName(const QString& name) const;

  int RecordCount() const { return int(m_rows.size()); }
  QString AsString(int record, int field) const;
  int AsInteger(int record, int field) const;

  // First record (in table order) whose field holds the integer, or -1.
  int LocateInteger(int field, int value) const;

 private:
  QList<TMemFieldDef> m_fields;
  QList<QStringList> m_rows;
};

}  // namespace Tagsmith
