#pragma once

// UpdDelivery: the work of the update centre without any window: the update
// server's info page, the downloads, and a delivery unpacked, checked, merged
// and moved into place so that any failure leaves everything as it was.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

#include "DiskSpace.h"
#include "NuvaError.h"
#include "UpdateStaging.h"

class QFile;
class THttpCli;

// What the update centre does with what the update server sends, without any
// window: the update-info page, the addresses of the archives, the download
// into a file, and the delivery itself: extracted into a staging folder,
// checked there, the local tables backed up and merged, and everything moved
// into place by rename at the end. Any failure leaves the database folder,
// "Date.txt" and the program folder as they were.
namespace UpdDelivery {

// ---------------------------------------------------------------- update-info page

struct TUpdateInfo {
  QString ProgStamp;  // the program release's stamp; empty when the page names none
  QString DbStamp;    // the engine database's stamp; empty when none
};

// Reads the stamps of the page: whatever follows its first "<html>" is
// ignored; "prog.zip=" and, after it, "db.zlb=" are each followed by their
// stamp. A stamp counts only when it is eight digits.
TUpdateInfo ParseUpdateInfo(const QByteArray& page);
bool IsStamp(const QString& text);
// Stamps compare as texts; the empty stamp is below every other.
bool StampAbove(const QString& stamp, const QString& than);

// The folder of the info page: its address up to and including the last "/".
QString InfoFolder(const QString& infoUrl);
// "db" + version + database stamp + ".zlb" in that folder.
QString DeliveryUrl(const QString& infoUrl, const QString& version, const QString& dbStamp);
// "dbExtension21.zlb" in that folder.
QString CategoryUrl(const QString& infoUrl);

// Whether a source may deliver program files and tables: https (the
// certificate was checked, as every https request of the program checks it)
// or a loopback address. Asked of the address the user configured, never of
// the address a server relocated a request to.
bool IsTrustedSource(const QUrl& url);
// Whether a relocation from the configured address to target may be
// followed: it keeps the origin (scheme, host and port). A server cannot turn
// a plain source into a secure one, nor hand the delivery to another server.
bool RelocationAllowed(const QUrl& configured, const QUrl& target);

// ---------------------------------------------------------------- files

// The local engine tables, and the delivered ones, as the original file set
// names them (index and memo names are found inside the table files).
const QStringList& LocalFileList();
const QStringList& DeliveredFileList();
// The names of the list missing in the folder.
QStringList MissingFiles(const QString& folder, const QStringList& names);

enum class TDeliveredKind {
  EngineTable,   // "Veltro_*": merged, never moved in
  ProgramFile,   // the main program ("Nuva*")
  Updater,       // "Uplinker"
  HelpFile,      // "*.chm"
  ReleaseNotes,  // "release21.html"
  StampFile,     // "Date.txt"
  DatabaseFile,  // any other file of the database folder
  Refused,       // never taken: see RefusalReason
};
TDeliveredKind Classify(const QString& fileName);
// Why a delivered name is never taken (a folder, a hidden or special name, a
// project table, a file of the update's own); empty when it may be.
QString RefusalReason(const QString& fileName, const QString& folder = {});

// The names a delivery of the update server may not bring: it brings the
// delivered engine tables, "Date.txt" and the files of a program release,
// nothing else.
QStringList ForeignFiles(const QStringList& names);

// A delivery that names a file it may never bring.
class EHostileDelivery : public NuvaError {
 public:
  using NuvaError::NuvaError;
};

// Deletes the original database engine's lock files ("*.mov", "*.net").
void DeleteLockFiles(const QString& folder);

// Files moved into place by rename, all or nothing. Everything that can fail
// without touching a target is done first (copies to another file system,
// the check that no cursor holds a target); then a record of the move-in is
// written (UpdateStaging), each target is kept aside under a hidden name and
// the new file renamed over it in one step; a failure puts every target
// back. A crash in between leaves the record, and the next start completes
// the move-in or undoes it.
class TMoveIn {
 public:
  // recordFolder: where the record is written (the database folder);
  // stagingFolder: the staging folder of the update, which the record names
  // so that a running update is never taken for an interrupted one.
  explicit TMoveIn(QString recordFolder, QString stagingFolder = {});
  ~TMoveIn();
  // keepMode: the new file takes the replaced file's permissions (a new
  // program file without predecessor is made executable).
  void Add(const QString& source, const QString& target, bool executable = false);
  void Commit();
  QStringList Targets() const;

 private:
  struct Item {
    QString source, target, prepared, aside;
    bool executable = false;
    bool copied = false;
  };
  QString m_record;
  QString m_staging;
  QList<Item> m_items;
};

// The backup of the files named (of the database folder): copied into the
// staging folder's backup folder, and moved into the folder "Backup" of the
// database folder with the rest of the move-in, so that the previous backup
// of these files stays until the new one is complete and every other file
// of "Backup" (the user's own) stays as it is. A name that is no table and
// does not exist is backed up as an empty file. Raises "Der Ordner Backup
// kann nicht angelegt werden" when that folder cannot be made.
void PrepareBackup(const QString& dbFolder, const QString& stagingBackup, const QStringList& names,
                   TMoveIn& moves);

// ---------------------------------------------------------------- download

// Watches a client that downloads into a file: refuses an answer larger than
// MaxBytes or than the disk can take, gives up when nothing arrives for
// IdleTimeoutMs, and gives up a download that comes slower than
// MinBytesPerSecond: an announced size must have arrived within
// StartAllowanceMs plus its size at that rate, an unannounced one must keep
// up with that rate once the allowance is spent. It aborts the request;
// Failure() then says why. Cancel() ends it at the user's wish.
class TDownloadGuard : public QObject {
 public:
  TDownloadGuard(THttpCli* client, QObject* parent = nullptr);

  qint64 MaxBytes = qint64(512) << 20;
  int IdleTimeoutMs = 60000;
  qint64 MinBytesPerSecond = 2048;
  int StartAllowanceMs = 60000;
  int CheckIntervalMs = 250;
  // Bytes the disk of the file must keep free besides the download.
  qint64 ReserveBytes = qint64(4) << 20;
  // Bytes received so far and the size announced (0 when none was).
  std::function<void(qint64 received, qint64 total)> OnProgress;

  // Opens the file and starts a GET of the client's url() into it. Raises
  // when the file cannot be made or the disk has no room.
  void Start(QFile* file);
  void Stop();
  // Ends the download at the user's wish; Cancelled() then holds.
  void Cancel();
  bool Active() const { return m_file != nullptr; }
  bool Cancelled() const { return m_cancelled; }
  QString Failure() const { return m_failure; }
  // The time the download may take at most; 0 while no size is announced.
  qint64 TimeLimitMs() const;

 private:
  void refuse(const QString& why);
  void checkRoom(qint64 wanted);
  void checkRate();

  QPointer<THttpCli> m_client;
  QFile* m_file = nullptr;
  QTimer m_idle;
  QTimer m_rate;
  QElapsedTimer m_clock;
  QString m_failure;
  bool m_cancelled = false;
  qint64 m_lastCheck = 0;
  qint64 m_announced = 0;
  QList<QMetaObject::Connection> m_connections;
};

// ---------------------------------------------------------------- the delivery

// The staging folder: hidden, inside the database folder (so on the same
// file system, and files move in by rename), marked as in use while the
// object lives and removed with everything in it when the object goes.
// Staging folders an interrupted update left behind are removed first.
class TStaging {
 public:
  explicit TStaging(const QString& dbFolder);
  ~TStaging();
  QString Path() const;         // with a trailing '/'
  QString ArchivePath() const;  // "DBDL.zlb" in it
  QString FilesPath() const;    // the extracted files, with a trailing '/'
  QString WorkPath() const;     // working copies, with a trailing '/'
  QString BackupPath() const;   // the backup before it moves in, with a trailing '/'

 private:
  QTemporaryDir m_dir;
  std::unique_ptr<UpdateStaging::TInUse> m_inUse;
};

struct TApplyRequest {
  QString dbFolder;       // with a trailing '/'
  QString programFolder;  // with a trailing '/'
  bool dbUpdate = false;
  bool programUpdate = false;
  bool trusted = false;  // the delivery came over https or from a loopback address
  bool categoryMode = false;
  // The database stamp the update-info page named ("db.zlb="): the stamp
  // file of the delivery must name the same.
  QString dbStamp;
};

struct TApplyResult {
  // The delivery was refused (see missing and reason): nothing of it was
  // installed, program files included.
  bool incomplete = false;
  QStringList missing;    // names missing from the delivery or the database folder
  QString missingFolder;  // where they are missing
  QString reason;         // why a delivered table was refused
  bool dbMerged = false;
  bool programInstalled = false;  // a delivered program file is in the database folder
  bool programRefused = false;    // program files came over an untrusted connection
  int enginesAdded = 0;           // engines the merge appended
  bool addedSelected = false;     // and whether they joined the selection
  QStringList movedIn;
};

// Applies a downloaded archive (Staging.ArchivePath()).
class TDeliveryApply {
 public:
  // Status texts by their language key ("lblStatus5" ...), progress of the
  // whole and of the merge.
  std::function<void(const QString& key)> OnStatus;
  std::function<void(int percent)> OnProgress;
  std::function<void(int position, int max)> OnMergeProgress;
  // The total and free space of the disk that holds a folder (tests stand
  // in); by default the system's answer.
  std::function<TDiskSpaceInfo(const QString& folder)> DiskSpace;

  TApplyResult Apply(TStaging& staging, const TApplyRequest& request);

 private:
  void extract(TStaging& staging, const TApplyRequest& request);
  void checkRoom(const QString& folder, qint64 needed);
  void checkDelivery(const QString& files, const QStringList& names, const TApplyRequest& request,
                     TApplyResult& result);
  void status(const char* key);
  void progress(int percent);
};

}  // namespace UpdDelivery
