/*
 * Reads a project list and a category tree from two table files below a chosen folder. Each file
 * is unpacked by LzhUnpackContainer before TMemTable parses it. Both loads first check for the
 * category file and otherwise ask the user for the folder through DialogService; DataPath changes
 * only when that question succeeds. ListStoreCategories and StoreCategoryPath work on whatever
 * TableCategory already holds, so LoadStoreCategories has to run before them.
 */
#include "DataNuva.h"

#include <QDir>
#include <QFileInfo>

#include "DialogService.h"
#include "LzhContainer.h"
#include "ProgramFolder.h"
#include "WaitCursor.h"

namespace Tagsmith {

TData::TData(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("Data"));
  // Both tables unpack through the same function, so LoadFromFile hands the text parser the
  // decompressed bytes rather than the stored container.
  TableProject.OnDecompressLoad = &TData::TableProjectDecompressLoad;
  TableCategory.OnDecompressLoad = &TData::TableProjectDecompressLoad;
  m_isStartupProject = true;
}

void TData::SetDataPath(const QString& path) {
  // An empty path stays empty so storeFound can tell that none is set. Otherwise the delimiter
  // lets the file names be joined directly: "C:/Old" becomes "C:/Old/", and ProjectFileName then
  // gives "C:/Old/Data/Project.dat".
  m_dataPath = path.isEmpty() ? path : ProgramFolder::withTrailingDelimiter(path);
}

QByteArray TData::TableProjectDecompressLoad(QByteArrayView stored) {
  return LzhUnpackContainer(stored);
}

// An empty DataPath names no folder: the store counts as not found.
bool TData::storeFound() {
  // Only the category file is tested, for both loads. Once the user picks a folder the load goes
  // ahead, and a missing file then makes LoadFromFile throw.
  if (!m_dataPath.isEmpty() && QFileInfo(CategoryFileName()).isFile()) return true;
  return AskDataPath();
}

void TData::LoadStoreProjectList(TStoreList& list) {
  // The list is cleared first, so a refused folder question leaves it empty rather than holding
  // the previous result.
  list.clear();
  if (!storeFound()) return;
  WaitCursor wait;
  TableProject.EmptyTable();
  TableProject.LoadFromFile(ProjectFileName());
  // FieldByName throws ETableDataError when the file lacks the column; the exception reaches the
  // caller while the list is still empty.
  const int name = TableProject.FieldByName(QStringLiteral("project"));
  const int id = TableProject.FieldByName(QStringLiteral("projectid"));
  for (int r = 0; r < TableProject.RecordCount(); ++r) {
    const QString n = TableProject.AsString(r, name).trimmed();
    // AsInteger yields 0 for an empty or non-numeric id.
    if (!n.isEmpty()) list.append({n, TableProject.AsInteger(r, id)});
  }
}

void TData::LoadStoreCategories(TStoreList& list) {
  list.clear();
  if (!storeFound()) return;
  TableCategory.EmptyTable();
  TableCategory.LoadFromFile(CategoryFileName());
  // Main categories are those at level 0 with parent -1 and type 2. An empty parent field reads as
  // 0 through AsInteger, so such a record is not listed here.
  ListStoreCategories(0, -1, list, 2);
}

void TData::ListStoreCategories(int level, int parent, TStoreList& list, int type) {
  // Filters the already loaded TableCategory; nothing is read from disk.
  list.clear();
  const int fId = TableCategory.FieldByName(QStringLiteral("id"));
  const int fParent = TableCategory.FieldByName(QStringLiteral("parent"));
  const int fLevel = TableCategory.FieldByName(QStringLiteral("level"));
  const int fType = TableCategory.FieldByName(QStringLiteral("type"));
  const int fName = TableCategory.FieldByName(QStringLiteral("category"));
  for (int r = 0; r < TableCategory.RecordCount(); ++r) {
    if (TableCategory.AsInteger(r, fParent) == parent && TableCategory.AsInteger(r, fLevel) == level &&
        TableCategory.AsInteger(r, fType) == type)
      list.append({TableCategory.AsString(r, fName), TableCategory.AsInteger(r, fId)});
  }
}

QString TData::StoreCategoryPath(int id) {
  const int fId = TableCategory.FieldByName(QStringLiteral("id"));
  const int fParent = TableCategory.FieldByName(QStringLiteral("parent"));
  const int fLevel = TableCategory.FieldByName(QStringLiteral("level"));
  const int fName = TableCategory.FieldByName(QStringLiteral("category"));
  const int r = TableCategory.LocateInteger(fId, id);
  // LocateInteger returns the first record with that id, or -1.
  if (r < 0) return {};
  QString path = TableCategory.AsString(r, fName);
  const int level = TableCategory.AsInteger(r, fLevel);
  const int p = TableCategory.LocateInteger(fId, TableCategory.AsInteger(r, fParent));
  // Only one ancestor is added, and only when it exists and sits exactly one level up. For
  // example, "Tools && Parts" at level 1 under "Hardware" at level 0 gives "Hardware; Tools &
  // Parts".
  if (p >= 0 && TableCategory.AsInteger(p, fLevel) == level - 1)
    path = TableCategory.AsString(p, fName) + QStringLiteral("; ") + path;
  // The replacement runs after joining, so doubled ampersands in the parent's name are reduced
  // too.
  return path.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QString TData::MainProgramFolderHint() {
  return QStringLiteral(
      "Die Quelle \"Nuvasto®2000 Projekt\" liest die Projekte des Vorgängerprogramms Nuvasto®2000. "
      "Bitte wählen Sie im folgenden Dialog dessen Programmverzeichnis: den Ordner, der die Dateien "
      "\"Data/Project.dat\" und \"Data/Category.dat\" enthält.\r\n\r\n"
      "Die Projekte des Hauptprogramms Nuvasto werden nicht in dieser Form gespeichert und können hier "
      "nicht gewählt werden. Übernehmen Sie deren Schlüsselworte und Beschreibung mit der Quelle "
      "\"Benutzerdefiniert\" oder aus Ihrer Seite (\"Lokal (Festplatte)\" oder \"Web\").");
}

bool TData::AskDataPath() {
  // No message appears when FolderHint is empty; the folder dialog follows either way.
  if (!FolderHint.isEmpty())
    DialogService::instance().messageDlg(FolderHint, MsgType::Information, MsgButton::OK);
  FileRequest request;
  request.kind = FileDialogKind::Folder;
  request.title = QStringLiteral("Nuvasto®2000 Verzeichnis auswählen");
  request.initialDir = m_dataPath;
  QString chosen;
  // Cancelling or choosing nothing leaves DataPath unchanged.
  if (!DialogService::instance().execFile(request, chosen) || chosen.isEmpty()) return false;
  if (!QFileInfo(chosen).isDir()) {
    if (DialogService::instance().messageDlg(
            QStringLiteral("Das Verzeichnis \"%1\" existiert nicht.\r\nSoll es erstellt werden?").arg(chosen),
            MsgType::Confirmation, MsgButton::Yes | MsgButton::No) != ModalResult::Yes)
      return false;
    // mkpath also creates any missing parent folders.
    if (!QDir().mkpath(chosen)) {
      DialogService::instance().showError(
          QStringLiteral("Das Verzeichnis \"%1\" konnte nicht erstellt werden.").arg(chosen));
      return false;
    }
  }
  SetDataPath(chosen);
  return true;
}

}  // namespace Tagsmith
