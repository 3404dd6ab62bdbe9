/*
 * Produces the bytes of an update delivery for tests. The add methods collect rows in three lists.
 * makeTable turns one list into a real table file: it creates the file through the table layer,
 * fills it over a raw SQLite connection and reads the file back. writer packs the three tables as
 * compressed entries, then Date.txt and the extra files as stored entries, into a ZlbWriter. The
 * public fields omit, extraColumns, dateText and files shape the archive, and are read when writer
 * or build is called.
 */
#include "DeliveryBuilder.h"

#include <sqlite3.h>
#include <QFile>
#include <QtTest>

#include "TableDefs.h"
#include "TdbConnection.h"

DeliveryBuilder::DeliveryBuilder() = default;

void DeliveryBuilder::addEngine(int id, const QString& name, const QVariantMap& more) {
  QVariantMap v{{"MchInd", id},     {"MchNam", name}, {"MchTyp", "S"},
                {"MchSel", "Y"},    {"MchUsr", "N"},  {"MchUrl", QStringLiteral("http://127.0.0.1/%1").arg(id)},
                {"MchLst", 0},      {"MchRco", 0},    {"MchRep", "N"}};
  // Keys in more replace the defaults or add fields; for example, {"MchTyp", "A"} replaces "S".
  for (auto it = more.cbegin(); it != more.cend(); ++it) v.insert(it.key(), it.value());
  m_engines << v;
}

void DeliveryBuilder::addEquivalent(int id, int engine, const QString& name, int category, const QString& type) {
  m_equivalents << QVariantMap{{"LeqInd", id}, {"LeqMch", engine}, {"LeqNam", name}, {"LeqCat", category},
                               {"LeqTyp", type}};
}

void DeliveryBuilder::addFieldLink(int id, int engine, const QString& field, int kind) {
  m_links << QVariantMap{{"LpaInd", id}, {"LpaMch", engine}, {"LpaPar", field}, {"LpaCat", kind}};
}

QByteArray DeliveryBuilder::makeTable(const TableDefs::Table& def, const QString& indexName,
                                      const QList<QVariantMap>& rows, const QStringList& extraColumns) {
  // The temporary directory is removed when the function returns, after the file's bytes have been
  // read.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("t.dat"));
  QList<TdbFieldDef> fields = def.fields;
  for (const QString& c : extraColumns) fields.append({c, TdbFieldType::Integer, 0});
  // The extra columns are integer fields that the index does not cover; the index is built on the
  // definition's first field.
  TdbConnection::createFile(path, fields, {TdbIndexDef::make(indexName, def.fields.first().name, true)});
  sqlite3* db = nullptr;
  sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // Collations are registered on this raw connection before any insert, because the file was
  // created by the table layer.
  TdbConnection::registerCollations(db);
  // All rows go into one transaction, committed once at the end.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (const QVariantMap& row : rows) {
    QStringList cols, marks;
    QVariantList values;
    for (const TdbFieldDef& f : std::as_const(fields)) {
      cols << TdbConnection::quoteName(f.name);
      marks << QStringLiteral("?");
      QVariant v = row.value(f.name);
      const bool text = f.type == TdbFieldType::String || f.type == TdbFieldType::Memo;
      // A missing text or memo field is written as an empty string; any other missing field is
      // bound as an invalid QVariant.
      if (!v.isValid() && text) v = QString(QLatin1String(""));
      values << v;
    }
    sqlite3_stmt* st = nullptr;
    const QString sql = QStringLiteral("INSERT INTO data (%1) VALUES (%2)")
                            .arg(cols.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
      qFatal("DeliveryBuilder: %s", sqlite3_errmsg(db));
    for (int i = 0; i < values.size(); ++i) TdbConnection::bind(st, i + 1, values[i]);
    if (sqlite3_step(st) != SQLITE_DONE) qFatal("DeliveryBuilder: %s", sqlite3_errmsg(db));
    sqlite3_finalize(st);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

QByteArray DeliveryBuilder::tableFile(const QString& fileName) {
  QStringList extra;
  // Only the extra columns registered for this file name are added, in the order they were
  // registered.
  for (const auto& [table, column] : std::as_const(extraColumns))
    if (table == fileName) extra << column;
  if (fileName == QLatin1String("Veltro_Mch.dat"))
    return makeTable(TableDefs::engines(), QStringLiteral("Veltro_MchInd"), m_engines, extra);
  if (fileName == QLatin1String("Veltro_Leq.dat"))
    return makeTable(TableDefs::optionEquivalents(), QStringLiteral("Veltro_LeqInd"), m_equivalents, extra);
  if (fileName == QLatin1String("Veltro_Lpa.dat"))
    return makeTable(TableDefs::fieldLinks(), QStringLiteral("Veltro_LpaInd"), m_links, extra);
  qFatal("DeliveryBuilder: no table %s", qPrintable(fileName));
}

ZlbWriter DeliveryBuilder::writer() {
  ZlbWriter w;
  for (const char* t : {"Veltro_Leq.dat", "Veltro_Lpa.dat", "Veltro_Mch.dat"}) {
    const QString name = QString::fromLatin1(t);
    // The tables are added in a fixed order (Leq, Lpa, Mch), compressed; Date.txt and the extra
    // files are stored uncompressed.
    if (!omit.contains(name)) w.add(name, tableFile(name), false);
  }
  if (!dateText.isEmpty()) w.add(QStringLiteral("Date.txt"), dateText);
  for (const File& f : std::as_const(files)) w.add(f.name, f.data, true, f.folder);
  return w;
}
