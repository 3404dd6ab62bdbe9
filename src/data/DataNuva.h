#pragma once

// DataNuva: the main program's data module, the one object through which
// every window reaches the project database, the search-engine tables, the
// report tables and the lookups that turn ids into names.
//
// It stays one unit because the header is that one object, whose shared
// cursors every page uses as public members, and DataNuva.cpp holds its life:
// making the cursors, opening them in a fixed order and closing them again
// with the shut-down clean-up that walks the same cursors. Its other work
// already lives in DataNuvaProjects, DataNuvaReports, DataNuvaLookups and
// DataNuvaTree.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "FieldLinkSource.h"
#include "NuvaTypes.h"
#include "SaveSettings.h"
#include "TdbDatabase.h"
#include "TdbTable.h"

class TCategoryTree;
namespace TableDefs {
struct Table;
}
class TfrmSaveProgress;

// What the data module asks of the project entry page and of the main
// window. The page holds the user's edits in its controls; the data module
// has it copy them into the project record, show the record again and say
// which required items are missing, and reruns the main window's Save As
// command when the user cancels a name conflict.
class TProjectPageLink {
 public:
  virtual ~TProjectPageLink() = default;
  // Page -> current project record, post, then TData::ProjectAfterPost.
  virtual void SaveEditChanges() = 0;
  // Record -> the page's selections and lists.
  virtual void LoadPrjSelections() = 0;
  // Record -> the page's text controls.
  virtual void SetPrjFields() = 0;
  // Numbers 0 to 39 of the missing or invalid items.
  virtual QSet<int> CheckEntryData() = 0;
  // The main window's Save As command, run again.
  virtual void menSaveAsClick() = 0;
};

// One entry of the project list: the trimmed name and the project id.
struct TProjectItem {
  QString Name;
  int Id = 0;
};

// The data module of the main program: the project database, the shared
// cursors on every table of both databases, the project operations, the
// report tables and the lookups that turn ids into names.
//
// The shared cursors are used by every subsystem: a lookup moves them, so a
// caller that needs a position of its own keeps a cursor of its own.
class TData : public QObject, public TFieldLinkSource {
  Q_OBJECT
 public:
  explicit TData(QObject* parent = nullptr);
  ~TData() override;

  // ---- lifecycle
  void DataModuleCreate();
  void DataModuleDestroy();
  // Opens every table with progress. False when a table could not be
  // opened: the error box has been shown, everything opened is closed again,
  // and the program must end.
  bool OpenTables();
  void CloseTables();
  void DeleteEquivalents();
  void RegenerateTbl(TdbTable* table);
  void GetAllLngText();

  bool IsProjectModified() const;
  bool IsMachinesModified() const { return m_machinesModified; }
  bool IsStartupProject() const { return m_startupProject; }

  // The entry page and main window; without one, saving posts the record as
  // it stands and nothing is missing.
  void SetPageLink(TProjectPageLink* link) { m_link = link; }
  TProjectPageLink* PageLink() const { return m_link; }

  // ---- project operations
  void NewProject();
  QString DefaultProjectName();
  bool OpenProject(int id);
  void ConfirmProject();
  void SavePrjAs(const QString& name);
  void DeleteProject();
  void DiscardNewProject();
  void SetNewProjectId() { FNewProjectId = -1; }
  void ProjectAfterPost();
  // The current project first in the history (its older entry goes), the
  // history cut to its five latest; nothing for the unconfirmed new project.
  // Opening a project does it; so does the start-up for the project it
  // shows.
  void PutCurrentFirstInHistory();
  void ListProjects(QList<TProjectItem>& list);
  bool ValidateProject();
  int NewProjectId() const { return FNewProjectId; }

  // ---- report tables and "Projekte.ini"
  void OpenDetailTable(TdbTable* table, int projectId);
  void BuildDetailIndexes(TdbTable* table);
  void DropDetailIndexes(TdbTable* table);
  void RecordManualSubmission(int engineId);
  void MoveReports(int oldId, int newId);
  void DeleteAllReports();
  void DeleteProjectReports();
  void MigrateToProjectDir();
  void SplitDetailTable();

  // ---- lookups
  QString KeywordsText(const QString& sep);
  QString ContactName();
  void GetTree(const QString& typ, TCategoryTree* tree);
  void ListCategoryNames(int level, int parent, QStringList& list, const QString& typ);
  int FindCategoryId(int level, int parent, const QString& name, const QString& typ);
  QString CategoryPath(int id);
  int CategoryParent(int id);
  QString CategoryName(int id);
  QString CategoryNameById(int id);
  QString DomainText(int id);
  QString FieldPlaceholder(const QString& engine, const QString& field) override;
  int FieldValueKind(const QString& engine, const QString& field);
  // The same for the engine with that id (0: a new engine, generic links
  // only); moves the link cursors but not the engine cursor, so engines of
  // one name are told apart.
  int FieldValueKind(int engineId, const QString& field);
  void SetMachinesModified() { m_machinesModified = true; }

  // ---- project names
  // The id of a project whose stored name is the name as the name field
  // would store it (SameProjectName), other than exceptId; -1 when none.
  // Moves no shared cursor.
  int FindProjectByName(const QString& name, int exceptId = -1);
  // The first name "base(k)", "base(k+1)" ... that no project other than
  // exceptId has, each made to fit the name field whole: the base is cut so
  // that the counter stays.
  QString FreeCounterName(const QString& base, int k, int exceptId = -1);

  // ---- folders
  // The project folder with a trailing delimiter.
  static QString ProjectFolder();
  // The engine database folder with a trailing delimiter.
  static QString DatabaseFolder();
  // "Projekte.ini" of the program folder.
  static QString ProjectIniName();

  // ---- components
  TdbDatabase* UserDatBas = nullptr;  // alias "PrjDet_DBN"
  TdbTable* MchTbl = nullptr;
  TdbTable* MchSelTbl = nullptr;
  TdbTable* MchHlpTbl = nullptr;
  TdbTable* PrjTbl = nullptr;
  TdbTable* PrjHlpTbl = nullptr;
  TdbTable* DetTbl = nullptr;
  TdbTable* DetHlpTbl = nullptr;
  TdbTable* DetailTbl = nullptr;
  TdbTable* LpaTbl = nullptr;
  TdbTable* LpaHlpTbl = nullptr;
  TdbTable* GpaTbl = nullptr;
  TdbTable* GpaHlpTbl = nullptr;
  TdbTable* LeqTbl = nullptr;
  TdbTable* LeqHlpTbl = nullptr;
  TdbTable* GeqTbl = nullptr;
  TdbTable* GeqHlpTbl = nullptr;
  TdbTable* CatTbl = nullptr;
  TdbTable* CatHlpTbl = nullptr;
  TdbTable* Ca2Tbl = nullptr;
  TdbTable* Ca2HlpTbl = nullptr;
  TdbTable* CalcMchTbl = nullptr;
  TdbDataSource* MchDS = nullptr;
  TdbDataSource* PrjDS = nullptr;
  TdbDataSource* DetDS = nullptr;
  TdbDataSource* LpaDS = nullptr;
  TdbDataSource* GpaDS = nullptr;
  TdbDataSource* LeqDS = nullptr;
  TdbDataSource* GeqDS = nullptr;
  TdbDataSource* CatDS = nullptr;
  TdbDataSource* Ca2DS = nullptr;

  // Working data of the keyword dialog, the entry page and the meta import.
  std::array<QString, 16> KeywordArray;
  QString KeywordLine;
  QString ExtraKeywords;
  bool MetaFound = false;

  // The id of a project row made by NewProject that no save confirmed yet.
  int FNewProjectId = -1;

 signals:
  // The project cursor's record or state changed; sender is the module.
  // Windows connect with themselves as the context, so that the connection
  // ends with the window whatever is deleted first.
  void OnProjectDataChange(QObject* sender);
  // Progress of opening the tables and of loading the category trees.
  void OnProgress(const QString& text, int progress, int max);

 private:
  TdbTable* makeTable(const char* name, const QString& alias, const QString& table, const QString& index);
  TdbDataSource* makeSource(const char* name, TdbTable* table);
  void TableProjectNewRecord(TdbTable& t);
  void MchTblCalcFields(TdbTable& t);
  void PrjTblCalcFields(TdbTable& t);
  void CatTblCalcFields(TdbTable& t);
  void DetTblCalcFields(TdbTable& t);
  void PrjDSDataChange();
  void PrjDSStateChange();
  void openTable(TdbTable* table);
  void widenOlderFile(TdbTable* table, const TableDefs::Table& def);
  void progress(const QString& text, int pos, int max);
  void fixHistory();
  void walkOrphans(TdbTable* links, const QString& engineField, TfrmSaveProgress* window);
  void resetSelections(TfrmSaveProgress* window, bool orderedByIndex);
  void saveEditChanges();
  int linkKind(const QString& engine, const QString& field);
  int linkKindById(int engineId, const QString& field);
  QString lngText(const QString& key, const QString& kind, const QString& def) const;
  void copyVerified(const QString& from, const QString& to);
  QStringList migrationConflicts(bool projectsToMove);
  void setAsideBrokenProjectCopy(const QString& folder);
  void walkOldReports(const std::function<void(int, TdbTable&)>& row);
  void openOldProjects(TdbTable& projects);
  bool askDeleteReports();
  QString reportInUseText(const QString& table) const;
  bool reportTableInUse(int projectId);

  TProjectPageLink* m_link = nullptr;
  bool m_machinesModified = false;
  bool m_startupProject = true;
  bool m_tablesClosed = false;
  QPointer<TfrmSaveProgress> m_saveProgress;
};

// The one instance of the running program (set by the constructor).
extern TData* Data;

// Project names compare without regard to case, and names that differ only
// by trailing blanks are the same name.
bool SameProjectName(const QString& a, const QString& b);
// The same name written the same way, upper and lower case as well
// (trailing blanks aside): of two projects whose names differ only in case,
// the one meant.
bool SameProjectNameAsWritten(const QString& a, const QString& b);

// Whether a history entry stands for the project of that id and name: an
// entry with an id by its id, an entry without one (a name no project
// matched at start-up) by its name.
bool IsHistoryEntryOf(const QString& entry, int id, const QString& name);
