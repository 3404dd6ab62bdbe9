#pragma once

// DataNuva (of the meta-tag wizard): the wizard's data module, which reads
// the projects and categories of the predecessor program's project store.

#include <QList>
#include <QObject>
#include <QString>

#include "MemTable.h"

namespace Tagsmith {

// One entry of a list read from the store: a name and the record's id.
struct TStoreEntry {
  QString name;
  int id = 0;
  bool operator==(const TStoreEntry&) const = default;
};
using TStoreList = QList<TStoreEntry>;

// The wizard's data module: reads the predecessor program's project store,
// the folder DataPath + "Data/" with "Project.dat" and "Category.dat", each a
// table in the compressed container.
class TData : public QObject {
  Q_OBJECT
 public:
  explicit TData(QObject* parent = nullptr);

  TMemTable TableProject;
  TMemTable TableCategory;

  // The store's folder. A non-empty value is kept with a trailing delimiter.
  const QString& DataPath() const { return m_dataPath; }
  void SetDataPath(const QString& path);
  bool IsStartupProject() const { return m_isStartupProject; }

  QString ProjectFileName() const { return m_dataPath + QStringLiteral("Data/Project.dat"); }
  QString CategoryFileName() const { return m_dataPath + QStringLiteral("Data/Category.dat"); }

  // The projects in table order: trimmed name and "projectid"; empty names
  // are left out. Empty when the store is not found and the user refuses to
  // choose its folder. Throws what reading the file throws.
  void LoadStoreProjectList(TStoreList& list);
  // Loads "Category.dat" and lists its main categories (level 0, no parent,
  // type 2). Same test of the store as above.
  void LoadStoreCategories(TStoreList& list);
  // The categories with that parent, level and type, in table order.
  void ListStoreCategories(int level, int parent, TStoreList& list, int type);
  // "Parent; Name" for a category one level below an existing parent, else
  // the name alone; every "&&" becomes "&". Empty for an id the table lacks.
  QString StoreCategoryPath(int id);
  // Asks for the store's folder (a missing one is created after asking),
  // first telling FolderHint when one is set. True when the user chose one;
  // DataPath is then that folder.
  bool AskDataPath();
  // What the folder question tells the user before it asks; none when empty.
  QString FolderHint;
  // The hint of a start by the main program: which folder the store needs and
  // that the main program's own projects are not kept in that form.
  static QString MainProgramFolderHint();

  // Unpacks a container for the tables' OnDecompressLoad.
  static QByteArray TableProjectDecompressLoad(QByteArrayView stored);

 private:
  bool storeFound();

  QString m_dataPath;
  bool m_isStartupProject = false;
};

}  // namespace Tagsmith
