#pragma once

// TdbDatabase: a database of the program's table layer (Tdb): a folder of
// table files that cursors reach under an alias such as "Nuva_TDB".

#include <QObject>
#include <QString>

// A directory database: a folder of table files reached under an alias
// ("Nuva_TDB", "PrjDet_DBN"). Cursors name the alias; the folder can change
// between openings.
class TdbDatabase : public QObject {
  Q_OBJECT
 public:
  explicit TdbDatabase(const QString& alias, QObject* parent = nullptr);
  ~TdbDatabase() override;

  // The live database of that alias, or nullptr.
  static TdbDatabase* byAlias(const QString& alias);

  const QString& alias() const { return m_alias; }
  // Stored with a trailing '/'; a Windows '\' is accepted.
  void setLocation(const QString& folder);
  const QString& location() const { return m_location; }
  QString filePath(const QString& tableName) const;

  void open();  // the folder must exist
  void close() { m_connected = false; }
  bool connected() const { return m_connected; }

 private:
  QString m_alias;
  QString m_location;
  bool m_connected = false;
};
