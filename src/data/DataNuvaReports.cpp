// Report tables of the data module: one "Detail_<id>.dat" per project in the
// project folder, their indexes, the run sections of "Projekte.ini", and the
// move of the older single report table into the per-project layout.

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include "DataNuva.h"
#include "DataNuvaPrivate.h"
#include "DialogService.h"
#include "HptMod.h"
#include "IniFile.h"
#include "MiscNuvaUtils.h"
#include "NuvaError.h"
#include "NuvaMethods.h"
#include "SaveProgress.h"
#include "SecretFiles.h"
#include "TableDefs.h"

using namespace DataNuvaDetail;

namespace {

QString detailName(int id) {
  return QStringLiteral("Detail_%1.dat").arg(id);
}

QString dateText(const QDateTime& dt) {
  return tdbDateToString(tdbToDateTimeValue(dt));
}

QByteArray fileHash(const QString& path, bool* ok) {
  QFile f(path);
  *ok = f.open(QIODevice::ReadOnly);
  if (!*ok) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  *ok = hash.addData(&f);
  return hash.result();
}

// The progress window of the migration, where there is a window system.
class MigrationWindow {
 public:
  MigrationWindow() {
    if (!CanShowWindows()) return;
    m_window = new TfrmSaveProgress(MainForm());
    frmSaveProgress = m_window;
    m_window->show();
  }
  ~MigrationWindow() {
    if (!m_window) return;
    m_window->hide();
    if (frmSaveProgress == m_window) frmSaveProgress = nullptr;
    delete m_window;
  }
  TfrmSaveProgress* window() const { return m_window; }

 private:
  TfrmSaveProgress* m_window = nullptr;
};

}  // namespace

void TData::OpenDetailTable(TdbTable* table, int projectId) {
  table->close();
  TableDefs::define(*table, TableDefs::report());
  // Report tables have no indexes between uses.
  table->setIndexName(QString());
  table->setTableName(detailName(projectId));
  if (!table->exists()) table->createTable();
}

void TData::DropDetailIndexes(TdbTable* table) {
  table->close();
  table->setIndexName(QString());
  table->open();
  const QList<TdbIndexDef> indexes = table->tableIndexes();
  for (const TdbIndexDef& i : indexes) table->deleteIndex(i.name);
}

void TData::BuildDetailIndexes(TdbTable* table) {
  DropDetailIndexes(table);
  table->addIndex(QStringLiteral("DetInd"), QStringLiteral("DetInd"), true);
  table->addIndex(QStringLiteral("DetPrcSco"), QStringLiteral("DetPrc; DetSco"));
  table->addIndex(QStringLiteral("DetPrcMch"), QStringLiteral("DetPrc; DetMch"));
  table->addIndex(QStringLiteral("DetMch"), QStringLiteral("DetMch"));
  table->addIndex(QStringLiteral("DetSco"), QStringLiteral("DetSco"), false, true);
  table->addIndex(QStringLiteral("DetDat"), QStringLiteral("DetDat"), false, true);
}

void TData::RecordManualSubmission(int engineId) {
  const QDateTime now = QDateTime::currentDateTime();
  const int id = PrjTbl->fieldByName(QStringLiteral("PrjInd"))->asInteger();
  const int run = PrjTbl->fieldByName(QStringLiteral("PrjCou"))->asInteger();
  OpenDetailTable(DetTbl, id);
  BuildDetailIndexes(DetTbl);
  bool isNew = false;
  int old = 0;
  DetTbl->setIndexName(QStringLiteral("DetPrcMch.ind"));
  if (DetTbl->findKey({run})) {
    if (DetTbl->findKey({run, engineId})) {
      old = DetTbl->fieldByName(QStringLiteral("DetSco"))->asInteger();
      DetTbl->edit();
    } else {
      DetTbl->close();
      DetTbl->setIndexName(QStringLiteral("DetInd.ind"));
      DetTbl->open();
      DetTbl->last();
      const int rowId = DetTbl->fieldByName(QStringLiteral("DetInd"))->asInteger() + 1;
      DetTbl->append();
      DetTbl->fieldByName(QStringLiteral("DetInd"))->setAsInteger(rowId);
      DetTbl->fieldByName(QStringLiteral("DetPrj"))->setAsInteger(id);
      DetTbl->fieldByName(QStringLiteral("DetPrc"))->setAsInteger(run);
      DetTbl->fieldByName(QStringLiteral("DetMch"))->setAsInteger(engineId);
      isNew = true;
    }
    DetTbl->fieldByName(QStringLiteral("DetSco"))
        ->setAsInteger(StatusSetToMask(TMachineStatusSet{mssManualSubmitted}));
    DetTbl->fieldByName(QStringLiteral("DetHco"))->setAsInteger(200);
    DetTbl->fieldByName(QStringLiteral("DetDat"))->setAsDateTime(now);
    DetTbl->post();
    DropDetailIndexes(DetTbl);
    DetTbl->close();
  }

  IniFile ini(ProjectIniName());
  const QString project = QStringLiteral("project%1").arg(id);
  ini.writeString(project, QStringLiteral("name"), PrjTbl->fieldByName(QStringLiteral("PrjNam"))->asString());
  ini.writeString(project, QStringLiteral("lastsubmission"), dateText(now));
  const QString section = QStringLiteral("detail%1_%2").arg(id).arg(run);
  auto add = [&](const char* key, int delta) {
    const QString k = QString::fromLatin1(key);
    ini.writeInteger(section, k, ini.readInteger(section, k, 0) + delta);
  };
  if (isNew) {
    add("cntstarted", 1);
    add("cntskipped", -1);
  } else if (old == 0x20000) {
    add("cntsuccess", -1);
  } else if (old >= 0x3FFFF && old <= 0x80000) {
    add("cntfailure", -1);
  } else if (old == 0x80800) {
    add("cnttimeouts", -1);
  } else if (old == 0x200000) {
    add("cntfailure", -1);
  }
  add("cntmanual", 1);
}

QString TData::reportInUseText(const QString& table) const {
  return FormatLngText(
      lngText(QStringLiteral("MoveReportsInUse"), QStringLiteral("RTMsgDlg"),
              QStringLiteral("Der Bericht %s ist in Gebrauch und kann nicht übernommen werden.")),
      {table});
}

bool TData::reportTableInUse(int projectId) {
  const QString file = DetTbl->database() ? DetTbl->database()->filePath(detailName(projectId)) : QString();
  if (file.isEmpty()) return false;
  // The module's own report cursor is closed by the move itself.
  if (DetTbl->active() && DetTbl->filePath() == file) DetTbl->close();
  return TdbFiles::inUse(file);
}

void TData::MoveReports(int oldId, int newId) {
  BusyCursor busy;
  // The table goes first: when it cannot be moved (another cursor holds
  // it), the run sections stay with it.
  OpenDetailTable(DetTbl, oldId);
  // A report table under the new id can only be left over from a removed
  // project that had that id: the new project owns none yet.
  const QString target = DetTbl->database()->filePath(detailName(newId));
  if (TdbFiles::inUse(DetTbl->filePath()) || TdbFiles::inUse(target))
    throw NuvaError(reportInUseText(detailName(TdbFiles::inUse(target) ? newId : oldId)));
  if (QFileInfo::exists(target)) TdbFiles::remove(target);
  DetTbl->renameTable(detailName(newId));

  const int runs = PrjTbl->fieldByName(QStringLiteral("PrjCou"))->asInteger();
  IniFile ini(ProjectIniName());
  const QString oldProject = QStringLiteral("project%1").arg(oldId);
  if (ini.sectionExists(oldProject)) {
    ini.eraseSection(oldProject);
    const QString project = QStringLiteral("project%1").arg(newId);
    ini.writeString(project, QStringLiteral("name"),
                    PrjTbl->fieldByName(QStringLiteral("PrjNam"))->asString());
    ini.writeString(project, QStringLiteral("lastsubmission"),
                    tdbDateToString(PrjTbl->fieldByName(QStringLiteral("PrjDat"))->asFloat()));
  }
  for (int k = runs; k >= 1; --k) {
    const QString from = QStringLiteral("detail%1_%2").arg(oldId).arg(k);
    if (!ini.sectionExists(from)) continue;
    const QString to = QStringLiteral("detail%1_%2").arg(newId).arg(k);
    for (const QString& key : ini.readSection(from)) ini.writeString(to, key, ini.readString(from, key, {}));
    ini.eraseSection(from);
  }
}

// Both report deletions ask the same question first and close the report
// cursor; false when the user said No.
bool TData::askDeleteReports() {
  const QString question = lngText(
      QStringLiteral("DetTblLeer"), QStringLiteral("RTInfo"),
      QStringLiteral("Alle Berichte leeren?\r\nAlle Detailberichte zu Projekteinträgen werden gelöscht.\r\n"
                     "Hierdurch werden bessere Zugriffszeiten für neue Berichte erreicht."));
  if (MessageDlg(question, MsgType::Warning, MsgButton::Yes | MsgButton::No) != ModalResult::Yes)
    return false;
  if (DetTbl->active()) {
    DropDetailIndexes(DetTbl);
    DetTbl->close();
  }
  return true;
}

void TData::DeleteAllReports() {
  if (!askDeleteReports()) return;
  const QString folder = ProjectFolder();
  const QStringList names = QDir(folder).entryList({QStringLiteral("Detail*")}, QDir::Files);
  // Nothing goes while any of them is in use.
  for (const QString& n : names)
    if (TdbFiles::inUse(folder + n))
      throw NuvaError(FormatLngText(lngText(QStringLiteral("DetTblInUse"), QStringLiteral("RTMsgDlg"),
                                            QStringLiteral("Der Bericht %s ist in Gebrauch; "
                                                           "es wurde nichts gelöscht.")),
                                    {n}));
  for (const QString& n : names) TdbFiles::remove(folder + n);
}

void TData::DeleteProjectReports() {
  if (!askDeleteReports()) return;
  const QString file =
      ProjectFolder() + detailName(PrjTbl->fieldByName(QStringLiteral("PrjInd"))->asInteger());
  if (QFileInfo(file).isFile()) TdbFiles::remove(file);
}

// ---------------------------------------------------------------- migration

namespace {

// Report tables are written under a hidden name first and get their own name
// only when complete, so that an interrupted move leaves no broken table.
QString migratingName(int projectId) {
  return QStringLiteral(".Detail_%1.dat.migrating").arg(projectId);
}

// One row of a report table as the split writes it.
struct ReportRow {
  int prc = 0, mch = 0, sco = 0, hco = 0;
  QVariant dat;
  bool operator==(const ReportRow& o) const {
    return prc == o.prc && mch == o.mch && sco == o.sco && hco == o.hco && dat == o.dat;
  }
};

ReportRow rowOf(TdbTable& t) {
  auto f = [&](const char* n) { return t.fieldByName(QString::fromLatin1(n)); };
  return {f("DetPrc")->asInteger(), f("DetMch")->asInteger(), f("DetSco")->asInteger(),
          f("DetHco")->asInteger(), f("DetDat")->value()};
}

// The rows of a report table in the order they were added; -1 for a file
// that is no table.
int readReportRows(const QString& alias, const QString& table, QList<ReportRow>* rows) {
  TdbTable t;
  t.setDatabaseName(alias);
  t.setTableName(table);
  try {
    t.open();
  } catch (const NuvaError&) {
    return -1;
  }
  int n = 0;
  for (t.first(); !t.eof(); t.next()) {
    if (rows) {
      // The split numbers the rows of each table from 1.
      ReportRow r = rowOf(t);
      if (t.fieldByName(QStringLiteral("DetInd"))->asInteger() != n + 1) r.prc = -1;
      rows->append(r);
    }
    ++n;
  }
  return n;
}

int tableRows(const QString& alias, const QString& table) {
  return readReportRows(alias, table, nullptr);
}

bool sameFileContent(const QString& a, const QString& b) {
  bool okA = false, okB = false;
  return QFileInfo(a).size() == QFileInfo(b).size() && fileHash(a, &okA) == fileHash(b, &okB) && okA && okB;
}

}  // namespace

void TData::copyVerified(const QString& from, const QString& to) {
  // The copy goes through a temporary file beside the target and is checked
  // against the source before it replaces the target.
  try {
    TdbFiles::copy(from, to);
  } catch (const NuvaError& e) {
    throw NuvaError(
        FormatLngText(
            lngText(QStringLiteral("MigrateCopyFailed"), QStringLiteral("RTMsgDlg"),
                    QStringLiteral("%s konnte nicht nach %s kopiert werden.\r\n"
                                   "Die Neustrukturierung wurde abgebrochen; es wurde nichts gelöscht.")),
            {from, to}) +
        QStringLiteral("\r\n") + e.message());
  }
}

QStringList TData::migrationConflicts(bool projectsToMove) {
  const QString db = DatabaseFolder();
  const QString folder = ProjectFolder();
  QStringList conflicts;
  // Projects already kept in the project folder are never overwritten; an
  // empty project table and an earlier copy of the same file are no
  // conflict.
  if (projectsToMove) {
    for (const QString& f : QDir(db).entryList({QStringLiteral("Prj*")}, QDir::Files)) {
      const QString target = folder + f;
      if (!QFileInfo::exists(target) || sameFileContent(db + f, target)) continue;
      if (f.compare(QLatin1String("Prj.dat"), Qt::CaseInsensitive) == 0 && QFileInfo(target).isFile()) {
        TdbTable t;
        t.setDatabaseName(QStringLiteral("PrjDet_DBN"));
        t.setTableName(f);
        int rows = -1;
        try {
          t.open();
          rows = t.recordCount();
        } catch (const NuvaError&) {
          // no table: a conflict
        }
        if (rows == 0) continue;
      }
      conflicts << target;
    }
  }
  // Report tables with rows in the project folder: a conflict unless they
  // are what the split would write (a move that ended before Det.dat went).
  QMap<int, QString> existing;
  for (const QString& f : QDir(folder).entryList({QStringLiteral("Detail_*.dat")}, QDir::Files)) {
    bool ok = false;
    const int id = f.mid(7, f.size() - 11).toInt(&ok);
    if (ok && tableRows(QStringLiteral("PrjDet_DBN"), f) != 0) existing.insert(id, f);
  }
  if (existing.isEmpty()) return conflicts;
  QMap<int, QList<ReportRow>> wanted;
  walkOldReports([&](int project, TdbTable& det) {
    if (existing.contains(project)) wanted[project].append(rowOf(det));
  });
  for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
    QList<ReportRow> have;
    readReportRows(QStringLiteral("PrjDet_DBN"), existing.value(it.key()), &have);
    if (have != it.value()) conflicts << folder + existing.value(it.key());
  }
  return conflicts;
}

void TData::openOldProjects(TdbTable& projects) {
  // The reports of "Det.dat" belong to the projects of the old layout's
  // project table while it is there.
  if (QFileInfo(DatabaseFolder() + QStringLiteral("Prj.dat")).isFile()) {
    projects.setDatabaseName(QStringLiteral("Nuva_TDB"));
    projects.setTableName(QStringLiteral("Prj.dat"));
  } else {
    projects.setDatabaseName(PrjTbl->databaseName());
    projects.setTableName(PrjTbl->tableName());
  }
  projects.open();
}

void TData::walkOldReports(const std::function<void(int, TdbTable&)>& row) {
  // "Det.dat" of the database folder in project order; only projects that
  // exist get report tables.
  TdbTable det;
  det.setDatabaseName(QStringLiteral("Nuva_TDB"));
  det.setTableName(QStringLiteral("Det.dat"));
  det.setIndexName(QStringLiteral("DetPrj.ind"));
  det.open();
  TdbTable projects;
  openOldProjects(projects);
  TdbField* prj = det.fieldByName(QStringLiteral("DetPrj"));
  int current = 0;
  bool exists = false;
  for (det.first(); !det.eof(); det.next()) {
    const int p = prj->asInteger();
    if (p != current || det.bof()) {
      current = p;
      exists = projects.locate(QStringLiteral("PrjInd"), {p});
    }
    if (exists) row(p, det);
  }
}

void TData::MigrateToProjectDir() {
  MigrationWindow progress;
  TfrmSaveProgress* w = progress.window();
  if (w) {
    w->SetPosition(20);
    w->SetLabel(lngText(QStringLiteral("SaveProgressLbl3"), QStringLiteral("RTCaption"),
                        QStringLiteral("Indexaktualisierung....")));
  }
  const QString folder = ProjectFolder();
  if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
    throw NuvaError(QString::fromUtf8("Der Projektordner „%1“ kann nicht angelegt werden.")
                        .arg(QDir::toNativeSeparators(folder)));
  if (!UserDatBas->connected()) {
    UserDatBas->setLocation(folder);
    UserDatBas->open();
  }
  const QString db = DatabaseFolder();
  const QString oldReports = db + QStringLiteral("Det.dat");
  const QString oldProjects = db + QStringLiteral("Prj.dat");
  // When the project folder is the database folder, the project table is
  // already in place: it is neither copied nor deleted.
  const bool sameFolder = TdbConnection::sameFile(folder, db);
  const bool projectsToMove = QFileInfo(oldProjects).isFile() && !sameFolder;

  DetTbl->close();
  DetHlpTbl->close();
  DetailTbl->close();
  const bool projectOpen = PrjTbl->active();
  const int current = projectOpen ? PrjTbl->fieldByName(QStringLiteral("PrjInd"))->asInteger() : 0;
  PrjTbl->close();
  PrjHlpTbl->close();
  auto reopen = [&] {
    if (!projectOpen) return;
    SecretFiles::KeepOwnerOnly(PrjTbl->filePath());
    PrjTbl->open();
    PrjTbl->locate(QStringLiteral("PrjInd"), {current});
  };
  try {
    // The old tables are deleted at the end: refuse before anything is
    // copied when another cursor holds them.
    for (const QString& path : {oldReports, oldProjects}) {
      if (QFileInfo(path).isFile() && TdbFiles::inUse(path))
        throw NuvaError(FormatLngText(
            lngText(QStringLiteral("MigrateInUse"), QStringLiteral("RTMsgDlg"),
                    QStringLiteral("Die Tabelle %s ist in Gebrauch.\r\nDie Neustrukturierung wurde "
                                   "abgebrochen; es wurde nichts gelöscht.")),
            {path}));
    }
    // Newer data in the project folder is never overwritten: stop before
    // anything is copied and name the files.
    const QStringList conflicts = migrationConflicts(projectsToMove);
    if (!conflicts.isEmpty())
      throw NuvaError(FormatLngText(
          lngText(QStringLiteral("MigrateConflict"), QStringLiteral("RTMsgDlg"),
                  QStringLiteral("Der Projektordner %s enthält bereits Projekte oder Berichte, die die "
                                 "alten Tabellen nicht überschreiben dürfen:\r\n%s\r\n"
                                 "Die Neustrukturierung wurde abgebrochen; es wurde nichts kopiert "
                                 "und nichts gelöscht.")),
          {folder, conflicts.join(QStringLiteral("\r\n"))}));

    // Backup of the old report files and the run index file.
    const QStringList reportFiles = QDir(db).entryList({QStringLiteral("Det*")}, QDir::Files);
    if (!reportFiles.isEmpty()) {
      const QString backup = db + QStringLiteral("Backup/");
      if (!QFileInfo(backup).isDir() && !QDir().mkpath(backup))
        throw NuvaError(QString::fromUtf8("Der Sicherungsordner „%1“ kann nicht angelegt werden.")
                            .arg(QDir::toNativeSeparators(backup)));
      for (const QString& f : reportFiles) copyVerified(db + f, backup + f);
      if (QFileInfo::exists(ProjectIniName()))
        copyVerified(ProjectIniName(), backup + QStringLiteral("Projekte.ini"));
    }

    DetailTbl->setDatabaseName(QStringLiteral("PrjDet_DBN"));
    if (w) w->SetPosition(20);
    if (QFileInfo(oldReports).isFile()) SplitDetailTable();

    // The project table is copied and verified before anything is deleted;
    // an earlier copy of the same file stays as it is.
    if (projectsToMove) {
      const QStringList projectFiles = QDir(db).entryList({QStringLiteral("Prj*")}, QDir::Files);
      for (const QString& f : projectFiles)
        if (!sameFileContent(db + f, folder + f)) copyVerified(db + f, folder + f);
    }
    if (w) {
      w->SetMax(100);
      w->SetPosition(90);
    }
    if (QFileInfo(oldReports).isFile()) TdbFiles::remove(oldReports);
    for (TdbTable* t : {DetTbl, DetHlpTbl}) {
      t->setIndexName(t == DetHlpTbl ? QStringLiteral("DetInd.ind") : QString());
      t->setDatabaseName(QStringLiteral("PrjDet_DBN"));
    }
    DetDS->setDataSet(DetTbl);
    if (projectsToMove) {
      TdbFiles::remove(oldProjects);
      for (TdbTable* t : {PrjTbl, PrjHlpTbl}) {
        t->setDatabaseName(QStringLiteral("PrjDet_DBN"));
        t->setTableName(QStringLiteral("Prj.dat"));
      }
      PrjDS->setDataSet(PrjTbl);
    } else if (sameFolder) {
      for (TdbTable* t : {PrjTbl, PrjHlpTbl}) t->setDatabaseName(QStringLiteral("PrjDet_DBN"));
    }
  } catch (...) {
    // The error that stopped the move is the one to show: the clean-up
    // keeps its own troubles to itself.
    try {
      reopen();
    } catch (const std::exception&) {
    }
    throw;
  }
  reopen();
}

void TData::SplitDetailTable() {
  TfrmSaveProgress* w = frmSaveProgress;
  const QString folder = ProjectFolder();
  // Hidden tables an interrupted move may have left go first.
  for (const QString& f :
       QDir(folder).entryList({QStringLiteral(".Detail_*.migrating")}, QDir::Files | QDir::Hidden))
    QFile::remove(folder + f);
  // The old report table is read through the report cursor in the database
  // folder, in project order.
  DetTbl->close();
  DetTbl->setDatabaseName(QStringLiteral("Nuva_TDB"));
  DetTbl->setTableName(QStringLiteral("Det.dat"));
  DetTbl->setIndexName(QStringLiteral("DetPrj.ind"));
  DetTbl->open();
  // Whether a project exists is asked of a cursor of its own.
  TdbTable projects;
  openOldProjects(projects);

  QMap<int, int> written;  // project -> rows copied
  auto removeTemps = [&] {
    DetailTbl->close();
    for (auto it = written.cbegin(); it != written.cend(); ++it)
      QFile::remove(folder + migratingName(it.key()));
  };
  try {
    {
      ControlsDetached detached(DetTbl);
      const int total = DetTbl->recordCount();
      if (w) {
        w->SetMax(total);
        w->SetPosition(1);
      }
      int project = 0;
      int nextId = 1;
      bool exists = false;
      bool cleaned = true;
      bool opened = false;
      int row = 0;
      auto f = [&](const char* n) { return DetTbl->fieldByName(QString::fromLatin1(n)); };
      DetTbl->first();
      while (!DetTbl->eof()) {
        ++row;
        const int p = f("DetPrj")->asInteger();
        if (p != project) {
          if (row > total / 2 && w)
            w->SetLabel(lngText(QStringLiteral("SaveProgressLbl2"), QStringLiteral("RTCaption"),
                                QStringLiteral("Überflüssige Daten werden entfernt...")));
          if (opened) DetailTbl->close();
          project = p;
          if (projects.locate(QStringLiteral("PrjInd"), {p})) {
            // Written afresh under a hidden name: the old table stays the
            // source until every table is complete and verified.
            DetailTbl->close();
            TableDefs::define(*DetailTbl, TableDefs::report());
            DetailTbl->setIndexName(QString());
            DetailTbl->setTableName(migratingName(p));
            written.insert(p, 0);
            DetailTbl->createTable();
            DetailTbl->open();
            opened = true;
            nextId = 1;
            exists = true;
          } else {
            exists = false;
            cleaned = false;
          }
        }
        if (exists) {
          DetailTbl->append();
          auto d = [&](const char* n) { return DetailTbl->fieldByName(QString::fromLatin1(n)); };
          d("DetInd")->setAsInteger(nextId);
          d("DetPrj")->setAsInteger(project);
          for (const char* n : {"DetPrc", "DetMch", "DetSco", "DetHco", "DetDat"})
            d(n)->setValue(f(n)->value());
          DetailTbl->post();
          ++nextId;
          ++written[project];
        } else if (!cleaned) {
          IniFile ini(ProjectIniName());
          ini.eraseSection(QStringLiteral("project%1").arg(project));
          for (int k = 1;; ++k) {
            const QString section = QStringLiteral("detail%1_%2").arg(project).arg(k);
            if (!ini.sectionExists(section)) break;
            ini.eraseSection(section);
          }
          cleaned = true;
        }
        if (w) w->SetPosition(row);
        DetTbl->next();
      }
      DetailTbl->close();
    }
    DetTbl->close();

    // Every report table must hold exactly the rows of its project.
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
      const int n = tableRows(QStringLiteral("PrjDet_DBN"), migratingName(it.key()));
      if (n != it.value())
        throw NuvaError(FormatLngText(
            lngText(QStringLiteral("MigrateCountFailed"), QStringLiteral("RTMsgDlg"),
                    QStringLiteral("Der Bericht %s enthält %s statt %s Zeilen.\r\n"
                                   "Die Neustrukturierung wurde abgebrochen; es wurde nichts gelöscht.")),
            {detailName(it.key()), QString::number(n), QString::number(it.value())}));
    }
    // Complete: each table takes its own name. A table of that name is
    // empty or holds these very rows (see migrationConflicts).
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
      const QString final = folder + detailName(it.key());
      const QString temp = folder + migratingName(it.key());
      if (QFileInfo::exists(final)) {
        QList<ReportRow> have, made;
        readReportRows(QStringLiteral("PrjDet_DBN"), detailName(it.key()), &have);
        readReportRows(QStringLiteral("PrjDet_DBN"), migratingName(it.key()), &made);
        if (have == made && !have.isEmpty()) {
          TdbFiles::remove(temp);
          continue;
        }
        TdbFiles::remove(final);
      }
      TdbFiles::rename(temp, final);
    }
  } catch (...) {
    try {
      DetTbl->close();
      removeTemps();
    } catch (const std::exception&) {
    }
    throw;
  }
}
