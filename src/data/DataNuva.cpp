/*
 * Builds the data module: cursors on the engine, project, link, equivalence and category tables,
 * with calculated fields that turn stored ids into display names. DataModuleCreate points the
 * project database at the project folder, after first setting aside a half-copied project table.
 * OpenTables opens the cursors in a fixed order while reporting progress; on any failure it closes
 * them all and shows the message. CloseTables drops an unsaved new project and closes the cursors.
 * Through DeleteEquivalents it also removes links of deleted engines when engines changed, and
 * resets every engine's selection flags. The global Data points at the live module between
 * construction and destruction.
 */
#include "DataNuva.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPair>

#include "DataNuvaPrivate.h"
#include "DialogService.h"
#include "EngineChoice.h"
#include "EngineDbCursors.h"
#include "HptMod.h"
#include "MiscNuvaUtils.h"
#include "NuvaError.h"
#include "ProgramFolder.h"
#include "SaveProgress.h"
#include "SaveSettings.h"
#include "SecretFiles.h"
#include "TableDefs.h"
#include "TdbConnection.h"
#include "TdbFiles.h"

// Set by the constructor before DataModuleCreate and cleared on failure or destruction; CtrLngSel
// tests it before asking for names.
TData* Data = nullptr;

namespace DataNuvaDetail {

BusyCursor::BusyCursor() {
  // Without a QApplication nothing changes, and release then does nothing.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_active = true;
  }
}

BusyCursor::~BusyCursor() {
  release();
}

// m_active lets release run more than once, so an early release followed by the destructor
// restores the cursor only once.
void BusyCursor::release() {
  if (m_active) QApplication::restoreOverrideCursor();
  m_active = false;
}

// Disabling and enabling are paired with the scope, so controls come back even when the walk
// throws.
ControlsDetached::ControlsDetached(TdbTable* table) : m_table(table) {
  m_table->disableControls();
}

ControlsDetached::~ControlsDetached() {
  m_table->enableControls();
}

bool CanShowWindows() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QString Text(const QString& key, const QString& kind, const QString& def) {
  return THptDM::runtimeText(QStringLiteral("frmMain"), key, kind, def);
}

}  // namespace DataNuvaDetail

using namespace DataNuvaDetail;

namespace {

// Memo fields of the project table with their one-line copies.
struct OneLineCopy {
  const char* memo;
  const char* copy;
  int size;
};
// Each memo field gets a calculated one-line copy of at most size characters, filled by
// PrjTblCalcFields.
const OneLineCopy kOneLineCopies[] = {
    {"PrjUrl", "UrlTxt", 50}, {"PrjTit", "TitTxt", 60}, {"PrjEma", "EmaTxt", 50},  {"PrjFna", "FnaTxt", 30},
    {"PrjLna", "LnaTxt", 40}, {"PrjCom", "ComTxt", 50}, {"PrjStr", "StrTxt", 50},  {"PrjCty", "CtyTxt", 40},
    {"PrjBld", "BldTxt", 50}, {"PrjTel", "TelTxt", 20}, {"PrjFax", "FaxTxt", 20},  {"PrjHdy", "HdyTxt", 25},
    {"PrjUna", "UnaTxt", 50}, {"PrjUpa", "UpaTxt", 50}, {"PrjDes", "DesTxt", 200}, {"PrjShd", "ShdTxt", 80},
    {"PrjRes", "ResTxt", 50},
};

// The progress window of the clean-up; the data module keeps working
// without one where there is no window system.
class ProgressWindow {
 public:
  // While the window lives, it is registered in the caller's holder and in the global
  // frmSaveProgress. Every method does nothing when there is no window.
  explicit ProgressWindow(QPointer<TfrmSaveProgress>& holder) : m_holder(holder) {
    if (!CanShowWindows()) return;
    m_window = new TfrmSaveProgress(MainForm());
    m_holder = m_window;
    frmSaveProgress = m_window;
    m_window->show();
  }
  ~ProgressWindow() {
    if (!m_window) return;
    m_window->hide();
    // The global is cleared only while it still points at this window, so a newer window stays
    // registered.
    if (frmSaveProgress == m_window) frmSaveProgress = nullptr;
    delete m_window;
    m_holder = nullptr;
  }
  TfrmSaveProgress* window() const { return m_window; }
  void label(const QString& text) {
    if (m_window) m_window->SetLabel(text);
  }
  void bar(int pos) {
    if (m_window) m_window->SetPosition(pos);
  }
  void max(int max) {
    if (m_window) m_window->SetMax(max);
  }
  void step() {
    if (m_window) m_window->StepBy(1);
  }

 private:
  QPointer<TfrmSaveProgress>& m_holder;
  TfrmSaveProgress* m_window = nullptr;
};

}  // namespace

namespace {
// Only trailing spaces are dropped: "Abc  " equals "Abc", but " Abc" does not.
QStringView chopBlanks(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s.at(n - 1) == u' ') --n;
  return QStringView(s).left(n);
}
}  // namespace

bool SameProjectName(const QString& a, const QString& b) {
  return chopBlanks(a).compare(chopBlanks(b), Qt::CaseInsensitive) == 0;
}

bool SameProjectNameAsWritten(const QString& a, const QString& b) {
  return chopBlanks(a) == chopBlanks(b);
}

bool IsHistoryEntryOf(const QString& entry, int id, const QString& name) {
  const int entryId = HistoryIdPart(entry);
  // An entry with a non-negative id from HistoryIdPart matches by id only. An entry without an id
  // falls back to the name, ignoring case and trailing blanks.
  return entryId >= 0 ? entryId == id : SameProjectName(entry, name);
}

// ---------------------------------------------------------------- creation

TData::TData(QObject* parent) : QObject(parent) {
  setObjectName(QStringLiteral("Data"));
  UserDatBas = new TdbDatabase(QStringLiteral("PrjDet_DBN"), this);
  UserDatBas->setObjectName(QStringLiteral("UserDatBas"));

  const QString db = QStringLiteral("Nuva_TDB");
  MchTbl = makeTable("MchTbl", db, "Mch.dat", "MchInd");
  MchSelTbl = makeTable("MchSelTbl", db, "Mch.dat", "MchInd");
  MchHlpTbl = makeTable("MchHlpTbl", db, "Mch.dat", "MchInd");
  PrjTbl = makeTable("PrjTbl", db, "Prj.dat", "PrjInd");
  PrjHlpTbl = makeTable("PrjHlpTbl", db, "Prj.dat", "PrjInd");
  // DetTbl and DetailTbl stay in physical order; every other cursor uses its named index.
  DetTbl = makeTable("DetTbl", db, "Det.dat", {});
  DetHlpTbl = makeTable("DetHlpTbl", db, "Det.dat", "DetInd");
  DetailTbl = makeTable("DetailTbl", db, "Det.dat", {});
  LpaTbl = makeTable("LpaTbl", db, "Lpa.dat", "LpaInd");
  LpaHlpTbl = makeTable("LpaHlpTbl", db, "Lpa.dat", "LpaInd");
  GpaTbl = makeTable("GpaTbl", db, "Gpa.dat", "GpaInd");
  GpaHlpTbl = makeTable("GpaHlpTbl", db, "Gpa.dat", "GpaInd");
  LeqTbl = makeTable("LeqTbl", db, "Leq.dat", "LeqInd");
  LeqHlpTbl = makeTable("LeqHlpTbl", db, "Leq.dat", "LeqInd");
  GeqTbl = makeTable("GeqTbl", db, "Geq.dat", "GeqInd");
  GeqHlpTbl = makeTable("GeqHlpTbl", db, "Geq.dat", "GeqInd");
  CatTbl = makeTable("CatTbl", db, "Cat.dat", "CatInd");
  CatHlpTbl = makeTable("CatHlpTbl", db, "Cat.dat", "CatInd");
  Ca2Tbl = makeTable("Ca2Tbl", db, "Ca2.dat", "Ca2SprCat");
  Ca2HlpTbl = makeTable("Ca2HlpTbl", db, "Ca2.dat", "Ca2Ind");
  // CalcMch.dat may be absent: OpenTables opens this cursor only when the file exists.
  CalcMchTbl = makeTable("CalcMchTbl", db, "CalcMch.dat", "CalcMchInd");
  // The shared cursors on the engine database, in the order in which files
  // of the database folder are replaced around them.
  for (TdbTable* t : {CatTbl, Ca2Tbl, MchTbl, MchSelTbl, CalcMchTbl, LeqTbl, LpaTbl, GeqTbl, GpaTbl})
    TEngineDbCursors::instance().Add(t, TEngineDbCursors::DataModule,
                                     t == CalcMchTbl ? TEngineDbCursors::Reopen::WhenFileExists
                                                     : TEngineDbCursors::Reopen::WhenClosedByUs);

  MchTbl->addCalcField(QStringLiteral("CtrBez"), TdbFieldType::String, 50);
  MchTbl->onCalcFields = [this](TdbTable& t) { MchTblCalcFields(t); };
  // Nothing to do after an engine is stored or deleted.
  MchTbl->afterPost = [](TdbTable&) {};
  MchTbl->afterDelete = [](TdbTable&) {};

  // Adds the one-line copies from kOneLineCopies with their sizes.
  for (const OneLineCopy& c : kOneLineCopies)
    PrjTbl->addCalcField(QString::fromLatin1(c.copy), TdbFieldType::String, c.size);
  PrjTbl->addCalcField(QStringLiteral("DomBez"), TdbFieldType::String, 10);
  PrjTbl->addCalcField(QStringLiteral("CtrBez"), TdbFieldType::String, 50);
  PrjTbl->addCalcField(QStringLiteral("LngBez"), TdbFieldType::String, 50);
  PrjTbl->addCalcField(QStringLiteral("CatBez"), TdbFieldType::String, 100);
  PrjTbl->onCalcFields = [this](TdbTable& t) { PrjTblCalcFields(t); };
  PrjTbl->onNewRecord = [this](TdbTable& t) { TableProjectNewRecord(t); };
  PrjTbl->setFilterCaseInsensitive(true);

  CatTbl->addCalcField(QStringLiteral("Ca2Bez"), TdbFieldType::String, 100);
  CatTbl->onCalcFields = [this](TdbTable& t) { CatTblCalcFields(t); };

  DetTbl->addCalcField(QStringLiteral("MchNam"), TdbFieldType::String, 100);
  DetTbl->onCalcFields = [this](TdbTable& t) { DetTblCalcFields(t); };

  MchDS = makeSource("MchDS", MchTbl);
  PrjDS = makeSource("PrjDS", PrjTbl);
  DetDS = makeSource("DetDS", DetTbl);
  LpaDS = makeSource("LpaDS", LpaTbl);
  GpaDS = makeSource("GpaDS", GpaTbl);
  LeqDS = makeSource("LeqDS", LeqTbl);
  GeqDS = makeSource("GeqDS", GeqTbl);
  CatDS = makeSource("CatDS", CatTbl);
  Ca2DS = makeSource("Ca2DS", Ca2Tbl);
  connect(PrjDS, &TdbDataSource::dataChange, this, [this] { PrjDSDataChange(); });
  connect(PrjDS, &TdbDataSource::stateChange, this, [this] { PrjDSStateChange(); });

  // Set before DataModuleCreate so that code run from it already finds the module through Data.
  Data = this;
  try {
    DataModuleCreate();
  } catch (...) {
    Data = nullptr;  // a module that was never made is not the program's
    throw;
  }
}

TData::~TData() {
  DataModuleDestroy();
  // The global is cleared only while it still points here.
  if (Data == this) Data = nullptr;
}

TdbTable* TData::makeTable(const char* name, const QString& alias, const QString& table,
                           const QString& index) {
  auto* t = new TdbTable(this);
  t->setObjectName(QString::fromLatin1(name));
  t->setDatabaseName(alias);
  t->setTableName(table);
  // An empty index name leaves the table in physical order.
  if (!index.isEmpty()) t->setIndexName(index);
  return t;
}

TdbDataSource* TData::makeSource(const char* name, TdbTable* table) {
  auto* s = new TdbDataSource(this);
  s->setObjectName(QString::fromLatin1(name));
  s->setDataSet(table);
  return s;
}

QString TData::ProjectFolder() {
  // Without HptDM the folder defaults to a folder below the program folder.
  const QString configured = HptDM ? HptDM->ProjectPath : ProgramFolder::path() + QStringLiteral("Projects/");
  return ProgramFolder::withTrailingDelimiter(ProgramFolder::nativePath(configured));
}

QString TData::DatabaseFolder() {
  // The location of the open database connection wins over the configured path.
  if (HptDM && HptDM->TdbDatbas && !HptDM->TdbDatbas->location().isEmpty())
    return HptDM->TdbDatbas->location();
  const QString configured = HptDM ? HptDM->DbPath : ProgramFolder::path() + QStringLiteral("DB");
  return ProgramFolder::withTrailingDelimiter(ProgramFolder::nativePath(configured));
}

QString TData::ProjectIniName() {
  return ProgramFolder::path() + QStringLiteral("Projekte.ini");
}

QString TData::lngText(const QString& key, const QString& kind, const QString& def) const {
  return Text(key, kind, def);
}

void TData::DataModuleCreate() {
  const QString folder = ProjectFolder();
  UserDatBas->setLocation(folder);
  setAsideBrokenProjectCopy(folder);
  // The project database is opened only when the folder already holds Prj.dat; otherwise the
  // project tables stay on the engine database.
  if (QFileInfo(folder).isDir() && QFileInfo(folder + QStringLiteral("Prj.dat")).isFile()) {
    UserDatBas->open();
    for (TdbTable* t : {PrjTbl, PrjHlpTbl, DetTbl}) t->setDatabaseName(QStringLiteral("PrjDet_DBN"));
  }
  FNewProjectId = -1;
  m_startupProject = true;
  // Engines count as unchanged, so a close without engine edits only resets the selections.
  m_machinesModified = false;
}

// A move to the per-project layout copies the project table before it
// deletes the old one. When it was interrupted, the project folder may hold
// an empty or half-copied "Prj.dat" beside the intact old table: that copy
// goes aside under a name of its own (nothing is deleted), the program
// starts on the old tables and the move can run again.
void TData::setAsideBrokenProjectCopy(const QString& folder) {
  const QString copy = folder + QStringLiteral("Prj.dat");
  const QString old = DatabaseFolder() + QStringLiteral("Prj.dat");
  // Acts only when both files exist and are two different files.
  if (!QFileInfo(copy).isFile() || !QFileInfo(old).isFile() || TdbConnection::sameFile(copy, old)) return;
  // Nothing moves unless the copy is incomplete and the old table whole. A good copy stays in
  // place, and so do two broken files.
  if (TdbFiles::whole(copy) || !TdbFiles::whole(old)) return;
  // The name carries the current time as yyyyMMdd-HHmmss; when that name is taken, -2, -3 and so
  // on are added until one is free.
  const QString aside = copy + QStringLiteral(".defekt-") +
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString target = aside;
  for (int n = 2; QFileInfo::exists(target); ++n) target = aside + QStringLiteral("-%1").arg(n);
  if (!QFile::rename(copy, target))
    throw NuvaError(
        QStringLiteral("Die unvollständige Projekttabelle %1 kann nicht beiseitegelegt werden.").arg(copy));
  QFile::remove(copy + QStringLiteral("-journal"));
}

void TData::DataModuleDestroy() {
  try {
    // Exceptions are swallowed because this runs from the destructor, which must not throw.
    CloseTables();
  } catch (const std::exception&) {
    // Shutting down: nothing is left to report to.
  }
}

// ---------------------------------------------------------------- opening

void TData::progress(const QString& text, int pos, int max) {
  emit OnProgress(text, pos, max);
}

void TData::openTable(TdbTable* table) {
  // A missing file is reported together with the folder where it was looked for.
  if (!table->exists()) {
    const TdbDatabase* db = table->database();
    // The project table belongs in the project folder; it is looked for in
    // the database folder only as the older layout kept it there.
    const QString folder = table == PrjTbl ? ProjectFolder() : db ? db->location() : QString();
    throw NuvaError(FormatLngText(lngText(QStringLiteral("OpenTables3"), QStringLiteral("RTMsgDlg"),
                                          QStringLiteral("Die Tabelle \"%s\" fehlt im Ordner %s.\r\n"
                                                         "Das Programm wird beendet.")),
                                  {table->tableName(), folder}));
  }
  // The project table holds the engine passwords: it is its owner's alone,
  // also when an older version or a copy left it readable by others.
  if (table == PrjTbl) SecretFiles::KeepOwnerOnly(table->filePath());
  try {
    // An open failure is thrown again, with the table's name in front of the reason.
    table->open();
  } catch (const NuvaError& e) {
    throw NuvaError(
        FormatLngText(lngText(QStringLiteral("OpenTables4"), QStringLiteral("RTMsgDlg"),
                              QStringLiteral("Die Tabelle \"%s\" kann nicht geöffnet werden:\r\n%s"
                                             "\r\nDas Programm wird beendet.")),
                      {table->tableName(), e.message()}));
  }
}

void TData::widenOlderFile(TdbTable* table, const TableDefs::Table& def) {
  // A table of an older version has shorter text fields than this one
  // writes (the field names of an engine's links): it is rebuilt with the
  // wider fields, rows and all. Where that cannot be done now (the file in
  // use or not writable) it stays as it is and is read as before; a save
  // that would not fit says so.
  if (!table->exists() || table->active()) return;
  // A failure is ignored; openTable then opens the file with its old widths.
  try {
    table->widenFields(def.fields);
  } catch (const std::exception&) {
  }
}

bool TData::OpenTables() {
  // Cleared so that CloseTables closes again after a reopen.
  m_tablesClosed = false;
  const QString a =
      lngText(QStringLiteral("OpenTables1"), QStringLiteral("RTState"), QStringLiteral("Öffne Datenbank..."));
  try {
    progress(a, 0, 100);
    openTable(CatTbl);
    openTable(Ca2Tbl);
    progress(a, 20, 100);
    // Widened before LpaTbl is opened, since widenOlderFile skips an active table.
    widenOlderFile(LpaTbl, TableDefs::fieldLinks());
    for (TdbTable* t : {MchTbl, PrjTbl, GpaTbl, LpaTbl, GeqTbl}) openTable(t);
    progress(a, 40, 100);
    openTable(MchSelTbl);
    if (QFileInfo::exists(DatabaseFolder() + QStringLiteral("CalcMch.dat"))) openTable(CalcMchTbl);
    GetAllLngText();
    // Ids are attached to the history only when there are projects to match.
    if (!PrjTbl->isEmpty()) {
      progress(a, 60, 100);
      fixHistory();
    }
    progress(a, 80, 100);
    openTable(LeqTbl);

    // The engines are walked for the progress only: their success texts,
    // failure counters and repair marks are the user's and the delivery's
    // data and stay as they are.
    const int n = MchTbl->recordCount();
    const QString b = lngText(QStringLiteral("OpenTables2"), QStringLiteral("RTState"),
                              QStringLiteral("Initialisiere Maschinen..."));
    int k = 0;
    MchTbl->first();
    while (!MchTbl->eof()) {
      progress(b, ++k, n);
      MchTbl->next();
    }
    MchTbl->first();
  } catch (const std::exception& e) {
    // Any failure closes every cursor of the module and marks them closed, so a later CloseTables
    // returns at once.
    for (QObject* c : children())
      if (auto* t = qobject_cast<TdbTable*>(c)) t->close();
    m_tablesClosed = true;
    DialogService::instance().messageDlg(exceptionText(e), MsgType::Error, MsgButton::OK);
    return false;
  }
  return true;
}

void TData::fixHistory() {
  // The file keeps names only. Each name finds one project: the project
  // written exactly so first, else one whose name differs only in case, so
  // that two projects whose names differ only in case keep their own
  // entries.
  QList<QPair<QString, int>> projects;
  {
    ControlsDetached detached(PrjTbl);
    for (PrjTbl->first(); !PrjTbl->eof(); PrjTbl->next())
      projects.append({PrjTbl->fieldByName(QStringLiteral("PrjNam"))->asString(),
                       PrjTbl->fieldByName(QStringLiteral("PrjInd"))->asInteger()});
  }
  // done marks history entries that already have an id, and taken marks projects already claimed,
  // so each project is used at most once.
  QList<bool> done(History.size(), false);
  QList<bool> taken(projects.size(), false);
  // Two passes run, first on the exact spelling and then ignoring case, both ignoring trailing
  // blanks. Example: history "Alpha", "ALPHA" and projects "ALPHA" (3), "Alpha" (5). Pass one
  // gives "Alpha=5" and "ALPHA=3". A single case-insensitive pass would have given the first entry
  // id 3.
  for (auto same : {&SameProjectNameAsWritten, &SameProjectName}) {
    for (qsizetype i = 0; i < History.size(); ++i) {
      if (done[i]) continue;
      for (qsizetype k = 0; k < projects.size(); ++k) {
        if (taken[k] || !same(History[i], projects[k].first)) continue;
        // The entry is rewritten with the project's own spelling and id.
        History[i] = projects[k].first + u'=' + QString::number(projects[k].second);
        done[i] = taken[k] = true;
        break;
      }
    }
  }
}

void TData::GetAllLngText() {
  if (!HptDM) return;
  HptDM->TranslateComponent(this, this);
  // The fields of each table are passed for translation as well.
  for (QObject* c : children()) {
    HptDM->TranslateComponent(this, c);
    if (auto* t = qobject_cast<TdbTable*>(c))
      for (TdbField* f : t->fields()) HptDM->TranslateComponent(this, f);
  }
}

// ---------------------------------------------------------------- closing

void TData::CloseTables() {
  // Runs once per open: a second call, or a call after a failed OpenTables, returns at once.
  if (m_tablesClosed) return;
  m_tablesClosed = true;
  // No defaults are filled in for new records while closing.
  PrjTbl->onNewRecord = nullptr;
  {
    BusyCursor busy;
    try {
      // A pending new project is dropped before its table closes; on failure the same tables are
      // closed before the error is passed on.
      DiscardNewProject();
    } catch (...) {
      // The tables are closed below in any case.
      for (TdbTable* t : {PrjTbl, CatTbl, DetTbl, MchSelTbl, CalcMchTbl, GeqTbl, GpaTbl}) t->close();
      throw;
    }
    for (TdbTable* t : {PrjTbl, CatTbl, DetTbl, MchSelTbl, CalcMchTbl, GeqTbl, GpaTbl}) t->close();
  }
  try {
    // Runs after PrjTbl and the others are closed, but while MchTbl, LpaTbl and LeqTbl, which it
    // needs, are still open.
    DeleteEquivalents();
  } catch (...) {
    for (QObject* c : children())
      if (auto* t = qobject_cast<TdbTable*>(c)) t->close();
    if (HptDM && HptDM->LngTbl) HptDM->LngTbl->close();
    throw;
  }
  // The engine and link cursors close only after the clean-up that used them.
  for (TdbTable* t : {LeqTbl, LpaTbl, MchTbl, Ca2Tbl}) t->close();
  if (HptDM && HptDM->LngTbl) HptDM->LngTbl->close();
  // Every other cursor of the module goes too.
  for (QObject* c : children())
    if (auto* t = qobject_cast<TdbTable*>(c)) t->close();
}

void TData::walkOrphans(TdbTable* links, const QString& engineField, TfrmSaveProgress* window) {
  if (window) {
    // The position counts handled rows, deleted ones included, against the row count taken at the
    // start.
    window->SetMax(links->recordCount());
    window->SetPosition(0);
  }
  ControlsDetached detached(links);
  // The rows come sorted by engine, so each engine's links form one group. The engine is looked up
  // once at the group's first row, and the rest of the group follows that result. Example: engines
  // 4, 4, 9, 9 where only 4 exists keeps both 4 rows and deletes both 9 rows. Because group starts
  // at 0, leading rows with engine 0 are kept without a lookup.
  int group = 0;
  bool orphaned = false;
  int handled = 0;
  links->first();
  while (!links->eof()) {
    const int engine = links->fieldByName(engineField)->asInteger();
    if (engine == group) {
      // The loop moves on only by next or deleteRecord, and takes the row that follows a deleted
      // row as the next one to check.
      if (orphaned)
        links->deleteRecord();
      else
        links->next();
    } else {
      group = engine;
      if (MchTbl->findKey({group})) {
        links->next();
        orphaned = false;
      } else {
        links->deleteRecord();
        orphaned = true;
      }
    }
    if (window) window->SetPosition(handled);
    ++handled;
  }
}

void TData::DeleteEquivalents() {
  const QString text1 = lngText(QStringLiteral("SaveProgressLbl1"), QStringLiteral("RTCaption"),
                                QStringLiteral("Benutzerdefinierte Maschinen werden geschrieben....."));
  const QString text2 = lngText(QStringLiteral("SaveProgressLbl2"), QStringLiteral("RTCaption"),
                                QStringLiteral("Überflüssige Daten werden entfernt..."));
  // With the engine table closed there is nothing to clean.
  if (!MchTbl->active()) {
    m_machinesModified = false;
    return;
  }
  // Orphaned links are removed only after engines changed; otherwise only the selections are
  // reset.
  if (m_machinesModified) {
    ProgressWindow progress(m_saveProgress);
    MchTbl->disableControls();
    try {
      progress.bar(10);
      progress.label(text1);
      MchTbl->setFilter(QString());
      MchTbl->setFiltered(false);
      // walkOrphans looks engines up with findKey on this table, so it is switched to its id index
      // without a filter.
      if (MchTbl->indexName().compare(QLatin1String("MchInd"), Qt::CaseInsensitive) != 0) {
        MchTbl->close();
        MchTbl->setIndexName(QStringLiteral("MchInd.ind"));
        MchTbl->open();
      }
      progress.bar(20);
      // Clears the filter and puts the table on an index by engine, reopening it only when the
      // index differs, then moves the bar.
      auto prepare = [&](TdbTable* t, const char* index, int bar) {
        t->setFilter(QString());
        t->setFiltered(false);
        if (t->indexName().compare(QString::fromLatin1(index), Qt::CaseInsensitive) != 0) {
          t->close();
          t->setIndexName(QString::fromLatin1(index));
          progress.bar(bar);
          t->open();
        } else {
          progress.bar(bar);
        }
      };
      if (!LeqTbl->active()) LeqTbl->open();
      if (!LpaTbl->active()) LpaTbl->open();
      // The links must be sorted by engine so that walkOrphans sees each engine's rows together.
      prepare(LeqTbl, "LeqMch", 30);
      prepare(LpaTbl, "LpaMch", 40);
      progress.label(text2);
      walkOrphans(LpaTbl, QStringLiteral("LpaMch"), progress.window());
      // The walk over LpaTbl set the bar's maximum to its row count; 100 restores the scale for
      // the 60 mark.
      progress.max(100);
      progress.bar(60);
      walkOrphans(LeqTbl, QStringLiteral("LeqMch"), progress.window());
      resetSelections(progress.window(), true);
    } catch (...) {
      // Controls come back and the flag is cleared on failure as well, so a later close does not
      // repeat the clean-up.
      MchTbl->enableControls();
      m_machinesModified = false;
      throw;
    }
    MchTbl->enableControls();
    m_machinesModified = false;
    return;
  }
  ProgressWindow progress(m_saveProgress);
  progress.label(text2);
  resetSelections(progress.window(), false);
}

void TData::resetSelections(TfrmSaveProgress* window, bool separatePosts) {
  EngineChoice::NoteReset(MchTbl);
  if (window) {
    window->SetMax(MchTbl->recordCount());
    window->SetPosition(0);
  }
  TdbField* sel = MchTbl->fieldByName(QStringLiteral("MchSel"));
  TdbField* usr = MchTbl->fieldByName(QStringLiteral("MchUsr"));
  TdbField* sta = MchTbl->fieldByName(QStringLiteral("MchSta"));
  MchTbl->first();
  while (!MchTbl->eof()) {
    // An engine deleted in the editor keeps its row but never comes back
    // into the selection.
    const QString selected =
        sta->asString().trimmed() == QLatin1String("D") ? QStringLiteral("N") : QStringLiteral("Y");
    // separatePosts writes each changed flag in its own edit and post; otherwise both go in one
    // post. An engine whose flags already match is not touched. Example: MchSta "D", MchSel "Y"
    // and MchUsr "Y" become MchSel "N" and MchUsr "N".
    if (separatePosts) {
      if (sel->asString() != selected) {
        MchTbl->edit();
        sel->setAsString(selected);
        MchTbl->post();
      }
      if (usr->asString() == QLatin1String("Y")) {
        MchTbl->edit();
        usr->setAsString(QStringLiteral("N"));
        MchTbl->post();
      }
    } else if (sel->asString() != selected || usr->asString() == QLatin1String("Y")) {
      MchTbl->edit();
      if (sel->asString() != selected) sel->setAsString(selected);
      if (usr->asString() == QLatin1String("Y")) usr->setAsString(QStringLiteral("N"));
      MchTbl->post();
    }
    if (window) window->StepBy(1);
    MchTbl->next();
  }
}

void TData::RegenerateTbl(TdbTable* table) {
  if (!table) return;
  if (!table->filter().isEmpty()) {
    table->setFilter(QString());
    table->setFiltered(false);
  }
  if (!table->active()) table->open();
  const QList<TdbIndexDef> indexes = table->tableIndexes();
  // Every index the table declares is rebuilt by name.
  for (const TdbIndexDef& i : indexes) table->regenerateIndex(i.name);
}

// ---------------------------------------------------------------- state and events

bool TData::IsProjectModified() const {
  // Only the Edit state counts; any other state, browsing included, reads as unmodified.
  return PrjTbl->state() == TdbState::Edit;
}

// Data changes and state changes raise the same signal, so listeners refresh on either.
void TData::PrjDSDataChange() {
  emit OnProjectDataChange(this);
}

void TData::PrjDSStateChange() {
  emit OnProjectDataChange(this);
}

// ---------------------------------------------------------------- calculated fields

void TData::TableProjectNewRecord(TdbTable& t) {
  // Defaults for a new project: PrjCat and the five counters start at -1, and the keyword fields
  // start empty.
  t.fieldByName(QStringLiteral("PrjUrl"))->setAsString(QStringLiteral("http://"));
  t.fieldByName(QStringLiteral("PrjTyp"))->setAsInteger(1);
  t.fieldByName(QStringLiteral("PrjCat"))->setAsInteger(-1);
  t.fieldByName(QStringLiteral("PrjCou"))->setAsInteger(0);
  t.fieldByName(QStringLiteral("PrjMet"))->setAsString(QStringLiteral("N"));
  t.fieldByName(QStringLiteral("PrjAut"))->setAsString(QStringLiteral("N"));
  // Field names are padded to two digits: k = 3 gives PrjK03.
  for (int k = 1; k <= 16; ++k)
    t.fieldByName(QStringLiteral("PrjK%1").arg(k, 2, 10, QChar(u'0')))->setAsString(QString());
  t.fieldByName(QStringLiteral("PrjKad"))->setAsString(QString());
  t.fieldByName(QStringLiteral("PrjDat"))->setAsFloat(0);
  for (const char* f : {"PrjSuc", "PrjFai", "PrjMan", "PrjTio", "PrjSki"})
    t.fieldByName(QString::fromLatin1(f))->setAsInteger(-1);
}

void TData::MchTblCalcFields(TdbTable& t) {
  t.fieldByName(QStringLiteral("CtrBez"))
      ->setAsString(CategoryNameById(t.fieldByName(QStringLiteral("MchCtr"))->asInteger()));
}

void TData::PrjTblCalcFields(TdbTable& t) {
  for (const OneLineCopy& c : kOneLineCopies) {
    const QString text = EncodeOneLine(t.fieldByName(QString::fromLatin1(c.memo))->asString());
    // The memo is encoded onto one line, then fitted to the copy's size, for example 200 for
    // PrjDes.
    t.fieldByName(QString::fromLatin1(c.copy))->setAsString(tdbFitText(text, c.size));
  }
  t.fieldByName(QStringLiteral("DomBez"))
      ->setAsString(DomainText(t.fieldByName(QStringLiteral("PrjDom"))->asInteger()));
  t.fieldByName(QStringLiteral("CtrBez"))
      ->setAsString(CategoryNameById(t.fieldByName(QStringLiteral("PrjCtr"))->asInteger()));
  t.fieldByName(QStringLiteral("LngBez"))
      ->setAsString(CategoryNameById(t.fieldByName(QStringLiteral("PrjLng"))->asInteger()));
  t.fieldByName(QStringLiteral("CatBez"))
      ->setAsString(CategoryNameById(t.fieldByName(QStringLiteral("PrjCat"))->asInteger()));
}

void TData::CatTblCalcFields(TdbTable& t) {
  t.fieldByName(QStringLiteral("Ca2Bez"))
      ->setAsString(CategoryNameById(t.fieldByName(QStringLiteral("CatInd"))->asInteger()));
}

void TData::DetTblCalcFields(TdbTable& t) {
  const int engine = t.fieldByName(QStringLiteral("DetMch"))->asInteger();
  QString name;
  bool found = false;
  // The name comes from the selectable engines first, then from the calculated ones. When neither
  // has the id, the translated "deleted" text is shown.
  if (MchSelTbl->active() && MchSelTbl->findKey({engine})) {
    name = MchSelTbl->fieldByName(QStringLiteral("MchNam"))->asString();
    found = true;
  } else if (CalcMchTbl->active() && CalcMchTbl->findKey({engine})) {
    name = CalcMchTbl->fieldByName(QStringLiteral("MchNam"))->asString();
    found = true;
  }
  if (!found)
    name = lngText(QStringLiteral("DetTblCalcFields"), QStringLiteral("RTInfo"), QStringLiteral("geloescht"));
  t.fieldByName(QStringLiteral("MchNam"))->setAsString(name);
}
