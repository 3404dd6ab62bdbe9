#include "UpdDelivery.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <cstdio>

#include "DeliveryNews.h"
#include "DiskSpace.h"
#include "EngineDbCursors.h"
#include "HptMod.h"
#include "HttpCli.h"
#include "LoopbackHost.h"
#include "ProgramFolder.h"
#include "StopPoint.h"
#include "TableDefs.h"
#include "TdbConnection.h"
#include "TdbTable.h"
#include "UpdMerge.h"
#include "ZLIBArchive.h"

namespace UpdDelivery {

namespace {

bool matches(const QString& name, const QString& mask) {
  const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                              QRegularExpression::CaseInsensitiveOption);
  return re.match(name).hasMatch();
}

// A program file the system names by its Windows name or mask, here: the
// name without ".exe", matched in full and without any extension, so that
// "Nuva*.exe" takes "Nuvasto" but never "NuvastoD.chm".
bool isProgramFile(const QString& fileName, const QString& windowsName) {
  const QString mask = ProgramFolder::executableName(windowsName);
#ifndef Q_OS_WIN
  if (fileName.contains(u'.')) return false;
  const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask));
#else
  const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                              QRegularExpression::CaseInsensitiveOption);
#endif
  return re.match(fileName).hasMatch();
}

// Whether a file can be renamed into a folder (both on one file system).
bool sameDevice(const QString& file, const QString& folder) {
  struct stat a {}, b {};
  return ::stat(QFile::encodeName(file).constData(), &a) == 0 &&
         ::stat(QFile::encodeName(folder).constData(), &b) == 0 && a.st_dev == b.st_dev;
}

}  // namespace

// ---------------------------------------------------------------- update-info page

bool IsStamp(const QString& text) {
  static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
  return eightDigits.match(text).hasMatch();
}

bool StampAbove(const QString& stamp, const QString& than) {
  return stamp.compare(than, Qt::CaseSensitive) > 0;
}

TUpdateInfo ParseUpdateInfo(const QByteArray& page) {
  QString text = QString::fromLatin1(page);
  const qsizetype html = text.indexOf(QLatin1String("<html>"));
  if (html >= 0) text.truncate(html);
  TUpdateInfo info;
  const auto take = [&text](const QLatin1String& marker) {
    const qsizetype at = text.indexOf(marker);
    if (at < 0) return QString();
    text.remove(0, at + marker.size());
    const QString stamp = text.left(8);
    return IsStamp(stamp) ? stamp : QString();
  };
  // The database stamp is sought in what follows the program's marker
  // (the whole page when there is none).
  info.ProgStamp = take(QLatin1String("prog.zip="));
  info.DbStamp = take(QLatin1String("db.zlb="));
  return info;
}

QString InfoFolder(const QString& infoUrl) {
  const qsizetype slash = infoUrl.lastIndexOf(u'/');
  return slash < 0 ? QString() : infoUrl.left(slash + 1);
}

QString DeliveryUrl(const QString& infoUrl, const QString& version, const QString& dbStamp) {
  return InfoFolder(infoUrl) + QStringLiteral("db") + version + dbStamp + QStringLiteral(".zlb");
}

QString CategoryUrl(const QString& infoUrl) {
  return InfoFolder(infoUrl) + QStringLiteral("dbExtension21.zlb");
}

bool IsTrustedSource(const QUrl& url) {
  if (!url.isValid()) return false;
  if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) return true;
  // Requests to a loopback address never go through a proxy, so what comes
  // from there comes from this machine.
  return isLoopbackUrl(url);
}

bool RelocationAllowed(const QUrl& configured, const QUrl& target) {
  if (!configured.isValid() || !target.isValid()) return false;
  // The same origin: scheme, host and port (another port is another server).
  const auto port = [](const QUrl& url) {
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
  };
  return configured.scheme().compare(target.scheme(), Qt::CaseInsensitive) == 0 && !target.host().isEmpty() &&
         configured.host().compare(target.host(), Qt::CaseInsensitive) == 0 &&
         port(configured) == port(target);
}

// ---------------------------------------------------------------- files

const QStringList& LocalFileList() {
  static const QStringList list{
      "Leq.dat", "LeqInd.ind", "LeqMch.ind", "LeqMchCatTyp.ind", "LeqMchNamTyp.ind", "Lpa.dat",
      "LpaInd.ind", "LpaMch.ind", "LpaMchPar.ind", "Mch.dat", "Mch.mmo", "MchInd.ind",
      "MchLedNam.ind", "MchLstNam.ind", "MchNam.ind", "MchRepNam.ind", "MchSelNam.ind", "MchTypNam.ind"};
  return list;
}

const QStringList& DeliveredFileList() {
  static const QStringList list{"Veltro_Leq.dat", "Veltro_LeqInd.ind", "Veltro_Lpa.dat", "Veltro_LpaInd.ind",
                                "Veltro_Mch.dat", "Veltro_Mch.mmo",    "Veltro_MchInd.ind"};
  return list;
}

QStringList MissingFiles(const QString& folder, const QStringList& names) {
  QStringList missing;
  for (const QString& n : names)
    if (!TdbFiles::present(folder, n)) missing << n;
  return missing;
}

QString RefusalReason(const QString& fileName, const QString& folder) {
  if (!folder.isEmpty()) return QStringLiteral("in einem Unterordner");
  if (fileName.isEmpty() || fileName.startsWith(u'.') || fileName.contains(u'/') || fileName.contains(u'\\') ||
      fileName.contains(u':'))
    return QStringLiteral("kein einfacher Dateiname");
  // The project database is the user's; the update never brings it.
  for (const char* mask : {"Prj.dat", "Prj.mmo", "Det.dat", "Detail_*.dat"})
    if (matches(fileName, QLatin1String(mask))) return QStringLiteral("Projekttabelle");
  // The language table holds the report templates, which the report
  // manager shows; no delivery brings it.
  if (matches(fileName, QStringLiteral("Lng.*"))) return QStringLiteral("Sprachtabelle");
  for (const char* mask : {"DBDL.zlb", "Backup", "*-journal", "*-wal", "*-shm"})
    if (matches(fileName, QLatin1String(mask))) return QStringLiteral("Datei der Aktualisierung selbst");
  return {};
}

TDeliveredKind Classify(const QString& fileName) {
  if (!RefusalReason(fileName).isEmpty()) return TDeliveredKind::Refused;
  if (matches(fileName, QStringLiteral("Veltro_*"))) return TDeliveredKind::EngineTable;
  if (isProgramFile(fileName, QStringLiteral("Nuva*.exe"))) return TDeliveredKind::ProgramFile;
  if (isProgramFile(fileName, QStringLiteral("Uplinker.exe"))) return TDeliveredKind::Updater;
  if (matches(fileName, QStringLiteral("*.chm"))) return TDeliveredKind::HelpFile;
  if (matches(fileName, QStringLiteral("release21.html"))) return TDeliveredKind::ReleaseNotes;
  if (matches(fileName, QStringLiteral("Date.txt"))) return TDeliveredKind::StampFile;
  return TDeliveredKind::DatabaseFile;
}

QStringList ForeignFiles(const QStringList& names) {
  QStringList foreign;
  for (const QString& n : names) {
    if (DeliveredFileList().contains(n, Qt::CaseInsensitive)) continue;
    switch (Classify(n)) {
      case TDeliveredKind::StampFile:
      case TDeliveredKind::ProgramFile:
      case TDeliveredKind::Updater:
      case TDeliveredKind::HelpFile:
      case TDeliveredKind::ReleaseNotes:
        continue;
      default:
        foreign << n;
    }
  }
  return foreign;
}

void DeleteLockFiles(const QString& folder) {
  DeleteTdbControlFiles(folder);
}

namespace {

// A table copied for the update; a copy that fails says how full the disk
// is, since a full disk is the usual reason.
void copyTable(const QString& from, const QString& to) {
  try {
    TdbFiles::copy(from, to);
  } catch (const NuvaError& e) {
    const TDiskSpaceInfo disk = QueryDiskSpace(QFileInfo(to).absolutePath());
    if (disk.total <= 0) throw;
    throw NuvaError(e.message() +
                    QString::fromUtf8(" – auf dem Datenträger sind noch %1 MB frei.")
                        .arg(QString::number(std::floor(qMax(0.0, disk.free) / (1 << 20)), 'f', 0)));
  }
}

}  // namespace

void PrepareBackup(const QString& dbFolder, const QString& stagingBackup, const QStringList& names,
                   TMoveIn& moves) {
  const QString db = ProgramFolder::withTrailingDelimiter(dbFolder);
  const QString backup = db + QStringLiteral("Backup/");
  if (!QFileInfo(backup).isDir() && !QDir().mkpath(backup))
    throw NuvaError(QString::fromUtf8("Der Ordner Backup kann nicht angelegt werden (%1)")
                        .arg(QDir::toNativeSeparators(backup)));
  const QString staged = ProgramFolder::withTrailingDelimiter(stagingBackup);
  if (!QDir().mkpath(staged))
    throw NuvaError(QString::fromUtf8("Die Sicherung kann nicht angelegt werden (%1)").arg(staged));
  for (const QString& name : names) {
    const QString from = db + name;
    if (name.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive)) {
      copyTable(from, staged + name);
    } else {
      // A list beside the tables: an empty one where there is none yet, so
      // that the backup never keeps a list of another state.
      QFile::remove(staged + name);
      const bool copied = QFileInfo(from).isFile() ? QFile::copy(from, staged + name) : [&] {
        QFile empty(staged + name);
        return empty.open(QIODevice::WriteOnly);
      }();
      if (!copied)
        throw NuvaError(QString::fromUtf8("Die Sicherung von %1 kann nicht angelegt werden").arg(name));
    }
    moves.Add(staged + name, backup + name);
  }
}

// ---------------------------------------------------------------- moving in

TMoveIn::TMoveIn(QString recordFolder, QString stagingFolder)
    : m_record(ProgramFolder::withTrailingDelimiter(recordFolder)), m_staging(std::move(stagingFolder)) {}

TMoveIn::~TMoveIn() {
  for (const Item& i : std::as_const(m_items))
    if (i.copied) QFile::remove(i.prepared);
}

void TMoveIn::Add(const QString& source, const QString& target, bool executable) {
  Item item{source, target, source, {}, executable, false};
  for (Item& i : m_items)
    if (TdbConnection::sameFile(i.target, target)) {
      i = item;
      return;
    }
  m_items.append(item);
}

QStringList TMoveIn::Targets() const {
  QStringList t;
  for (const Item& i : m_items) t << i.target;
  return t;
}

namespace {

// A rename that replaces the target in one step: at every moment the
// target is either the old file or the new one.
bool renameOver(const QString& from, const QString& to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The replaced file is kept under a second name (a hard link: no bytes are
// copied, and the target stays where it is); where the file system knows no
// links, a copy.
bool keepAside(const QString& target, const QString& aside) {
  QFile::remove(aside);
  if (::link(QFile::encodeName(target).constData(), QFile::encodeName(aside).constData()) == 0) return true;
  return QFile::copy(target, aside);
}

}  // namespace

void TMoveIn::Commit() {
  // Nothing is touched until every file is ready beside its target.
  for (Item& i : m_items) {
    if (TdbConnection::isOpen(i.target))
      throw EDatabaseError(QStringLiteral("Tabelle %1 ist in Gebrauch und kann nicht ersetzt werden").arg(i.target));
    const QFileInfo target(i.target);
    if (target.isDir()) throw NuvaError(QStringLiteral("%1 ist ein Ordner").arg(i.target));
    if (!sameDevice(i.source, target.absolutePath())) {
      // Another file system: a copy beside the target first.
      i.prepared = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".new");
      QFile::remove(i.prepared);
      if (!QFile::copy(i.source, i.prepared))
        throw NuvaError(QStringLiteral("%1 kann nicht nach %2 kopiert werden").arg(i.source, i.target));
      i.copied = true;
    }
    QFile::Permissions mode = QFile::permissions(i.source) | QFileDevice::WriteOwner;
    if (target.exists()) {
      mode = QFile::permissions(i.target);
    } else if (i.executable) {
      if (mode & QFileDevice::ReadOwner) mode |= QFileDevice::ExeOwner;
      if (mode & QFileDevice::ReadGroup) mode |= QFileDevice::ExeGroup;
      if (mode & QFileDevice::ReadOther) mode |= QFileDevice::ExeOther;
    }
    QFile::setPermissions(i.prepared, mode);
    i.aside = target.exists()
                  ? target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".old")
                  : QString();
  }
  // A move-in that could not be put right waits for the next start; no
  // other may take its record.
  if (QFileInfo::exists(UpdateStaging::MoveInRecordPath(m_record)))
    throw NuvaError(
        QString::fromUtf8("Ein früheres Update ist noch nicht abgeschlossen. Beenden Sie das "
                          "Programm und starten Sie es neu; danach kann das Update erfolgen."));
  // The record first: a move-in that a crash interrupts is completed (or
  // undone) at the next start, never left half done.
  QList<UpdateStaging::TMoveInItem> record;
  for (const Item& i : std::as_const(m_items)) record.append({i.prepared, i.target, i.aside});
  UpdateStaging::WriteMoveInRecord(m_record, m_staging, record);
  int done = 0;
  try {
    for (Item& i : m_items) {
      if (!i.aside.isEmpty() && !keepAside(i.target, i.aside))
        throw NuvaError(QStringLiteral("%1 kann nicht gesichert werden").arg(i.target));
      if (!renameOver(i.prepared, i.target))
        throw NuvaError(QStringLiteral("%1 kann nicht ersetzt werden").arg(i.target));
      i.copied = false;
      ++done;
      StopPoint::Reach(QStringLiteral("movein:") + QDir(m_record).relativeFilePath(i.target));
    }
  } catch (...) {
    // Every target back as it was.
    for (int k = done - 1; k >= 0; --k) {
      const Item& i = m_items[k];
      if (i.aside.isEmpty())
        QFile::remove(i.target);
      else
        renameOver(i.aside, i.target);
    }
    if (done < m_items.size() && !m_items[done].aside.isEmpty()) QFile::remove(m_items[done].aside);
    UpdateStaging::RemoveMoveInRecord(m_record);
    throw;
  }
  // Done: from here on the move-in counts as complete.
  UpdateStaging::RemoveMoveInRecord(m_record);
  for (const Item& i : std::as_const(m_items))
    if (!i.aside.isEmpty()) QFile::remove(i.aside);
}

// ---------------------------------------------------------------- download

TDownloadGuard::TDownloadGuard(THttpCli* client, QObject* parent) : QObject(parent), m_client(client) {
  m_idle.setSingleShot(true);
  connect(&m_idle, &QTimer::timeout, this,
          [this] { refuse(QStringLiteral("Der Update-Server sendet seit %1 Sekunden nichts mehr.")
                              .arg(IdleTimeoutMs / 1000)); });
  connect(&m_rate, &QTimer::timeout, this, [this] { checkRate(); });
}

qint64 TDownloadGuard::TimeLimitMs() const {
  if (m_announced <= 0 || MinBytesPerSecond <= 0) return 0;
  return StartAllowanceMs + m_announced * 1000 / MinBytesPerSecond;
}

void TDownloadGuard::checkRate() {
  if (!m_file || !m_client || !m_failure.isEmpty()) return;
  const qint64 elapsed = m_clock.elapsed();
  const qint64 received = m_client->rcvdCount();
  const qint64 limit = TimeLimitMs();
  // A server that sends a byte now and then never falls silent, but the
  // download must still end in a time the user can wait for.
  const bool tooSlow = limit > 0 ? elapsed > limit && received < m_announced
                                 : MinBytesPerSecond > 0 && elapsed > StartAllowanceMs &&
                                       received < (elapsed - StartAllowanceMs) * MinBytesPerSecond / 1000;
  if (tooSlow)
    refuse(QStringLiteral("Der Download ist zu langsam: nach %1 Sekunden sind erst %2 Bytes angekommen.")
               .arg(elapsed / 1000)
               .arg(received));
}

void TDownloadGuard::checkRoom(qint64 wanted) {
  const TDiskSpaceInfo disk = QueryDiskSpace(QFileInfo(m_file->fileName()).absolutePath());
  // A drive that cannot report its space is not judged.
  if (disk.total <= 0) return;
  if (double(wanted) + double(ReserveBytes) > disk.free)
    refuse(QStringLiteral("Auf dem Datenträger ist nicht genug Platz für das Update."));
}

void TDownloadGuard::Start(QFile* file) {
  Stop();
  m_failure.clear();
  m_cancelled = false;
  m_file = file;
  m_lastCheck = 0;
  m_announced = 0;
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw NuvaError(QStringLiteral("%1 kann nicht angelegt werden").arg(file->fileName()));
  checkRoom(0);
  if (!m_failure.isEmpty()) throw NuvaError(m_failure);
  m_client->setReceiveStream(file);
  m_connections << connect(m_client, &THttpCli::documentBegin, this, [this] {
    m_idle.start(IdleTimeoutMs);
    bool ok = false;
    const qint64 length = m_client->responseHeader("Content-Length").trimmed().toLongLong(&ok);
    if (!ok || length < 0) return;
    m_announced = length;
    if (OnProgress) OnProgress(0, m_announced);
    if (length > MaxBytes)
      refuse(QStringLiteral("Das Update ist größer als erlaubt (%1 Bytes).").arg(length));
    else
      // The archive and the files extracted from it.
      checkRoom(2 * length);
  });
  m_connections << connect(m_client, &THttpCli::documentData, this, [this] {
    m_idle.start(IdleTimeoutMs);
    const qint64 count = m_client->rcvdCount();
    if (count > MaxBytes) {
      refuse(QStringLiteral("Das Update ist größer als erlaubt (mehr als %1 Bytes).").arg(MaxBytes));
    } else if (count - m_lastCheck >= (qint64(1) << 20)) {
      m_lastCheck = count;
      checkRoom(count);
    }
    if (m_failure.isEmpty() && OnProgress) OnProgress(count, m_announced);
  });
  m_connections << connect(m_client, &THttpCli::requestDone, this, [this] {
    m_idle.stop();
    m_rate.stop();
  });
  m_client->getAsync();
  m_idle.start(IdleTimeoutMs);
  m_clock.start();
  m_rate.start(CheckIntervalMs);
}

void TDownloadGuard::Cancel() {
  if (!m_file) return;
  m_cancelled = true;
  refuse(QStringLiteral("Der Download wurde abgebrochen."));
}

void TDownloadGuard::Stop() {
  m_idle.stop();
  m_rate.stop();
  for (const auto& c : std::as_const(m_connections)) disconnect(c);
  m_connections.clear();
  if (m_client) m_client->setReceiveStream(nullptr);
  if (m_file) m_file->close();
  m_file = nullptr;
}

void TDownloadGuard::refuse(const QString& why) {
  if (m_failure.isEmpty()) m_failure = why;
  m_idle.stop();
  m_rate.stop();
  if (m_client && !m_client->isReady()) m_client->abort();
}

// ---------------------------------------------------------------- staging

// The leftovers are removed before the new folder exists, so that it can
// never be taken for one.
static QString sweptTemplate(const QString& dbFolder) {
  UpdateStaging::RemoveLeftovers(dbFolder);
  return UpdateStaging::FolderTemplate(dbFolder);
}

TStaging::TStaging(const QString& dbFolder) : m_dir(sweptTemplate(dbFolder)) {
  if (m_dir.isValid()) m_inUse = std::make_unique<UpdateStaging::TInUse>(m_dir.path());
  if (!m_dir.isValid() || !m_inUse->Held() || !QDir().mkpath(FilesPath()) || !QDir().mkpath(WorkPath()) ||
      !QDir().mkpath(BackupPath()))
    throw NuvaError(
        QStringLiteral("Im Datenbankordner %1 kann kein Arbeitsordner angelegt werden").arg(dbFolder));
}

TStaging::~TStaging() {
  // Unlocked first: the lock file goes with the folder.
  m_inUse.reset();
}

QString TStaging::Path() const {
  return m_dir.path() + u'/';
}

QString TStaging::ArchivePath() const {
  return Path() + QStringLiteral("DBDL.zlb");
}

QString TStaging::FilesPath() const {
  return Path() + QStringLiteral("files/");
}

QString TStaging::WorkPath() const {
  return Path() + QStringLiteral("work/");
}

QString TStaging::BackupPath() const {
  return Path() + QStringLiteral("backup/");
}

// ---------------------------------------------------------------- applying

void TDeliveryApply::status(const char* key) {
  if (OnStatus) OnStatus(QString::fromLatin1(key));
}

void TDeliveryApply::progress(int percent) {
  if (OnProgress) OnProgress(percent);
}

namespace {

qint64 sizeOf(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() ? info.size() : 0;
}

// The engine tables an update merges and backs up, and the list of engines
// the user deleted.
const QStringList& mergedTables() {
  static const QStringList tables{QStringLiteral("Mch.dat"), QStringLiteral("Leq.dat"),
                                  QStringLiteral("Lpa.dat")};
  return tables;
}

// What the category extension may bring: the category tables, and the
// names of removed engines that the reports show.
bool categoryFile(const QString& name) {
  return matches(name, QStringLiteral("Cat*")) || matches(name, QStringLiteral("Ca2*")) ||
         matches(name, QStringLiteral("CalcMch.dat"));
}

// The local category tables the category extension backs up.
QStringList localCategoryFiles(const QString& dbFolder) {
  return QDir(dbFolder).entryList({QStringLiteral("Cat*"), QStringLiteral("Ca2*")}, QDir::Files, QDir::Name);
}

QString foreignMessage(const QStringList& foreign) {
  return QStringLiteral("Die Lieferung enthält Dateien, die nicht zu einer Datenbanklieferung gehören: %1")
      .arg(foreign.join(QLatin1String(", ")));
}

}  // namespace

void TDeliveryApply::checkRoom(const QString& folder, qint64 needed) {
  const TDiskSpaceInfo disk = DiskSpace ? DiskSpace(folder) : QueryDiskSpace(folder);
  const qint64 reserve = TZLBArchive::DiskReserve(disk.total);
  // A drive that cannot report its space is not judged.
  if (disk.total <= 0 || double(needed) + double(reserve) <= disk.free) return;
  const auto mb = [](double bytes, double (*round)(double)) {
    return QString::number(round(qMax(0.0, bytes) / (1 << 20)), 'f', 0);
  };
  throw NuvaError(
      QString::fromUtf8("Auf dem Datenträger des Datenbankordners %1 ist nicht genug Platz für das "
                        "Update: Es braucht %2 MB (entpackte Dateien, Sicherung und Arbeitskopien "
                        "der Tabellen), frei sind %3 MB, und %4 MB müssen frei bleiben.")
          .arg(QDir::toNativeSeparators(folder), mb(double(needed), std::ceil), mb(disk.free, std::floor),
               mb(double(reserve), std::ceil)));
}

void TDeliveryApply::extract(TStaging& staging, const TApplyRequest& request) {
  TZLBArchive archive;
  archive.SetCheckCRC(true);
  if (DiskSpace) archive.DiskSpace = DiskSpace;
  archive.OpenArchive(staging.ArchivePath());
  // Every name is judged before anything is written.
  QStringList refused;
  qint64 deliveredTables = 0;
  for (int i = 0; i < archive.EntryCount(); ++i) {
    const ArchiveEntry e = archive.GetEntry(i);
    const QString why = RefusalReason(e.FileName(), e.Folder());
    if (!why.isEmpty())
      refused << (e.Folder().isEmpty() ? e.FileName() : e.Folder() + u'\\' + e.FileName()) + QStringLiteral(" (") +
                     why + u')';
    if (Classify(e.FileName()) == TDeliveredKind::EngineTable)
      deliveredTables += qMax<qint32>(0, e.FileSize());
  }
  if (!refused.isEmpty())
    throw EHostileDelivery(QStringLiteral("Die Lieferung enthält Dateien, die ein Update nicht bringen darf: %1")
                               .arg(refused.join(QLatin1String(", "))));
  // Everything the update writes besides the archive must fit, with the
  // reserve left free: the extracted files and, for the engine tables, a
  // backup and a working copy of each, the working copy growing by at most
  // what the delivery brings; for the category extension a backup of the
  // category tables.
  qint64 needed = archive.ExtractedSize();
  const QString db = request.dbFolder;
  if (request.categoryMode) {
    for (const QString& n : localCategoryFiles(db)) needed += sizeOf(db + n);
  } else if (request.dbUpdate) {
    qint64 local = sizeOf(db + TMachineMerge::DeletedEnginesFileName());
    for (const QString& t : mergedTables()) local += sizeOf(db + t);
    needed += 2 * local + deliveredTables;
  }
  checkRoom(staging.FilesPath(), needed);
  archive.ExtractAll(staging.FilesPath());
  archive.CloseArchive();
  QFile::remove(staging.ArchivePath());
}

// Whether the delivery is of its kind, whole and sound; raises
// EDeliveryRefused, or names what is missing in the result.
void TDeliveryApply::checkDelivery(const QString& files, const QStringList& names,
                                   const TApplyRequest& request, TApplyResult& result) {
  // The local engine tables are the merge's result and hold the user's own
  // engines: a delivery that would also replace them is refused.
  QStringList local;
  for (const QString& n : names)
    for (const QString& l : LocalFileList())
      if (n.compare(l, Qt::CaseInsensitive) == 0) local << n;
  if (!local.isEmpty())
    throw EDeliveryRefused(
        QStringLiteral("Die Lieferung enthält die lokale Tabelle %1; sie würde die eigenen Suchmaschinen "
                       "ersetzen.")
            .arg(local.join(QLatin1String(", "))));
  if (request.categoryMode) {
    // The category extension brings category tables only: a field-link or
    // engine table would change where every project's data goes.
    QStringList foreign;
    for (const QString& n : names)
      if (!categoryFile(n)) foreign << n;
    if (!foreign.isEmpty()) throw EDeliveryRefused(foreignMessage(foreign));
  } else {
    const QStringList foreign = ForeignFiles(names);
    if (!foreign.isEmpty()) throw EDeliveryRefused(foreignMessage(foreign));
  }
  if (!request.dbUpdate && !request.categoryMode) return;
  // Every delivered table must be a sound table of ours; known tables
  // must have their own fields.
  for (const QString& n : names) {
    if (Classify(n) != TDeliveredKind::DatabaseFile ||
        !n.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive))
      continue;
    TMachineMerge::CheckDeliveredTable(files + n, TableDefs::byFileName(n));
  }
  if (request.categoryMode) return;
  result.missingFolder = request.dbFolder;
  // A delivered engine table that came damaged or with other fields is
  // named as such, not as a file whose index is missing.
  const QList<QPair<QString, const TableDefs::Table*>> delivered{
      {QStringLiteral("Veltro_Mch.dat"), &TableDefs::engines()},
      {QStringLiteral("Veltro_Leq.dat"), &TableDefs::optionEquivalents()},
      {QStringLiteral("Veltro_Lpa.dat"), &TableDefs::fieldLinks()}};
  for (const auto& [name, def] : delivered)
    if (QFileInfo::exists(files + name)) TMachineMerge::CheckDeliveredTable(files + name, def);
  result.missing = MissingFiles(files, DeliveredFileList());
  // The delivery's stamp becomes the database's: without it the update
  // would be offered, and applied, again at every start.
  const QString dateFile = QStringLiteral("Date.txt");
  QString stampName;
  for (const QString& n : names)
    if (Classify(n) == TDeliveredKind::StampFile) stampName = n;
  if (stampName.isEmpty()) {
    result.missing << dateFile;
    return;
  }
  QFile f(files + stampName);
  QString stamp;
  if (f.open(QIODevice::ReadOnly)) stamp = QString::fromLatin1(f.readLine(64)).trimmed();
  if (!IsStamp(stamp) || (!request.dbStamp.isEmpty() && stamp != request.dbStamp))
    throw EDeliveryRefused(
        QStringLiteral(
            "Die Datei Date.txt der Lieferung nennt den Stand \"%1\", die Update-Seite den Stand %2.")
            .arg(stamp.left(20), request.dbStamp.isEmpty() ? QStringLiteral("-") : request.dbStamp));
}

TApplyResult TDeliveryApply::Apply(TStaging& staging, const TApplyRequest& request) {
  TApplyResult result;
  extract(staging, request);
  progress(request.categoryMode ? 30 : (request.dbUpdate ? 30 : 60));

  const QString files = staging.FilesPath();
  const QStringList names = QDir(files).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  const bool database = request.dbUpdate || request.categoryMode;

  // A delivery brings only what it may, all of it: one that is foreign,
  // incomplete or damaged in any part installs nothing, a program release
  // included.
  if (database) status("lblStatus5");
  try {
    checkDelivery(files, names, request, result);
  } catch (const EDeliveryRefused& e) {
    result.reason = e.message();
  }
  if (!result.missing.isEmpty() || !result.reason.isEmpty()) {
    result.incomplete = true;
    return result;
  }

  TMoveIn moves(request.dbFolder, staging.Path());
  // Program files only when asked for and from a source that can be trusted.
  bool programFile = false;
  if (request.programUpdate && !request.categoryMode) {
    QStringList release;
    for (const QString& n : names) {
      const TDeliveredKind kind = Classify(n);
      if (kind == TDeliveredKind::ProgramFile || kind == TDeliveredKind::Updater ||
          kind == TDeliveredKind::HelpFile || kind == TDeliveredKind::ReleaseNotes)
        release << n;
    }
    if (!request.trusted) {
      result.programRefused = !release.isEmpty();
    } else {
      for (const QString& n : std::as_const(release)) {
        const TDeliveredKind kind = Classify(n);
        if (kind == TDeliveredKind::Updater) {
          moves.Add(files + n, ProgramFolder::withTrailingDelimiter(request.programFolder) + n, true);
        } else {
          moves.Add(files + n, request.dbFolder + n, kind == TDeliveredKind::ProgramFile);
          if (kind == TDeliveredKind::ProgramFile) programFile = true;
        }
      }
    }
  }

  bool closed = false;
  TMachineMerge::Stats stats;
  try {
    if (database) {
      TEngineDbCursors::instance().CloseAll();
      closed = true;
      DeleteLockFiles(request.dbFolder);
      if (request.categoryMode) {
        PrepareBackup(request.dbFolder, staging.BackupPath(), localCategoryFiles(request.dbFolder), moves);
      } else {
        result.missing = MissingFiles(request.dbFolder, LocalFileList());
        if (!result.missing.isEmpty()) {
          result.missingFolder = request.dbFolder;
          result.incomplete = true;
          TEngineDbCursors::instance().OpenAll();
          return result;
        }
        status("lblStatus7");
        const QString deletedList = TMachineMerge::DeletedEnginesFileName();
        PrepareBackup(request.dbFolder, staging.BackupPath(), QStringList(mergedTables()) << deletedList,
                      moves);
        progress(40);
        status("lblStatus8");
        progress(50);
        // The merge works on copies; the local tables change only when they
        // move in with everything else.
        const QString work = staging.WorkPath();
        for (const QString& t : mergedTables()) copyTable(request.dbFolder + t, work + t);
        if (QFileInfo(request.dbFolder + deletedList).isFile() &&
            !QFile::copy(request.dbFolder + deletedList, work + deletedList))
          throw NuvaError(QStringLiteral("%1 kann nicht kopiert werden").arg(request.dbFolder + deletedList));
        TMachineMerge merge(
            {files + QStringLiteral("Veltro_Mch.dat"), files + QStringLiteral("Veltro_Leq.dat"),
             files + QStringLiteral("Veltro_Lpa.dat"), work + QStringLiteral("Mch.dat"),
             work + QStringLiteral("Leq.dat"), work + QStringLiteral("Lpa.dat"), work + deletedList});
        merge.OnProgress = OnMergeProgress;
        merge.MergeMachineTables();
        stats = merge.stats();
        if (OnMergeProgress) OnMergeProgress(0, 100);
        progress(70);
        status("lblStatus5");
        TMachineMerge::RebuildTables(
            {work + QStringLiteral("Mch.dat"), work + QStringLiteral("Leq.dat"), work + QStringLiteral("Lpa.dat")});
        progress(80);
        for (const QString& t : mergedTables()) moves.Add(work + t, request.dbFolder + t);
        moves.Add(work + deletedList, request.dbFolder + deletedList);
        result.dbMerged = true;
        result.enginesAdded = stats.appended;
        result.addedSelected = stats.appendedSelected;
      }
      for (const QString& n : names) {
        const TDeliveredKind kind = Classify(n);
        if (kind == TDeliveredKind::DatabaseFile || kind == TDeliveredKind::StampFile)
          moves.Add(files + n, request.dbFolder + n);
      }
    }
    moves.Commit();
    result.programInstalled = programFile;
    result.movedIn = moves.Targets();
  } catch (...) {
    if (closed) {
      try {
        TEngineDbCursors::instance().OpenAll();
      } catch (const NuvaError&) {
        // The first error is the one to report.
      }
    }
    throw;
  }
  // Said by the engine list once its cursors are open again.
  if (result.dbMerged) DeliveryNews::NoteEnginesAdded(result.enginesAdded, result.addedSelected);
  if (closed) TEngineDbCursors::instance().OpenAll();
  progress(90);
  return result;
}

}  // namespace UpdDelivery
