#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include "ZlbWriter.h"

namespace TableDefs {
struct Table;
}

// Builds update deliveries for tests: the delivered engine tables
// ("Veltro_Mch.dat", "Veltro_Leq.dat", "Veltro_Lpa.dat") as table files of
// the program's own format with their id indexes, "Date.txt", and any other
// file, packed by the archive writer.
class DeliveryBuilder {
 public:
  DeliveryBuilder();

  // A delivered engine; fields not given take plain defaults (texts empty,
  // type "S", selected).
  void addEngine(int id, const QString& name, const QVariantMap& more = {});
  void addEquivalent(int id, int engine, const QString& name, int category, const QString& type = "K");
  void addFieldLink(int id, int engine, const QString& field, int kind);

  // The stamp file's content; empty: no "Date.txt" in the delivery.
  QByteArray dateText = "20240105\r\n";
  // Delivered tables left out, by file name ("Veltro_Lpa.dat").
  QStringList omit;
  // Extra columns for a delivered table ("Veltro_Mch.dat" -> "MchXyz").
  QList<QPair<QString, QString>> extraColumns;

  // The table file of a delivered table as bytes.
  QByteArray tableFile(const QString& fileName);
  // A table file of the program's format with these rows.
  static QByteArray makeTable(const TableDefs::Table& def, const QString& indexName,
                              const QList<QVariantMap>& rows, const QStringList& extraColumns = {});

  // The archive: the delivered tables, "Date.txt" and the extra files.
  ZlbWriter writer();
  QByteArray build() { return writer().build(); }

  struct File {
    QString name;
    QByteArray data;
    QString folder;
  };
  QList<File> files;

 private:
  QList<QVariantMap> m_engines, m_equivalents, m_links;
};
