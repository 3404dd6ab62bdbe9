#pragma once

// UpdateStaging: the working folders an update makes in the database folder,
// how one in use is marked, the removal of those an interrupted update left
// behind, and the record under which an update moves its files in, with the
// completion of a move-in that a crash interrupted.

#include <QList>
#include <QString>
#include <memory>

class QLockFile;

namespace UpdateStaging {

// The name pattern of a staging folder (its "XXXXXX" made unique).
QString FolderTemplate(const QString& dbFolder);

// Marks a staging folder as in use for as long as the object lives: another
// update or start of the program leaves it alone, also from another process.
class TInUse {
 public:
  explicit TInUse(const QString& stagingFolder);
  ~TInUse();
  bool Held() const;

 private:
  std::unique_ptr<QLockFile> m_lock;
};

// Removes every staging folder of the database folder that no running update
// holds: one whose lock's process is gone, and one without a lock that is
// older than a minute (made by a program that did not lock yet, or by a
// crash between making and locking). Returns the folders removed.
QStringList RemoveLeftovers(const QString& dbFolder);

// One file of a move-in: the new file, ready on the target's file system;
// the file it replaces; and where the replaced file is kept until the whole
// move-in is done (empty when the target did not exist).
struct TMoveInItem {
  QString prepared;
  QString target;
  QString aside;
};

// The record of a move-in, a hidden file in the folder given (the database
// folder): written, and on disk, before the first target changes, and
// removed once the last one has changed. While it exists, the files it names
// may be partly old and partly new.
QString MoveInRecordPath(const QString& folder);
// Raises NuvaError when the record cannot be written.
void WriteMoveInRecord(const QString& folder, const QString& stagingFolder, const QList<TMoveInItem>& items);
void RemoveMoveInRecord(const QString& folder);

enum class TMoveInRecovery {
  None,       // no move-in was interrupted
  Completed,  // every file of the interrupted move-in is now the new one
  Undone,     // every file is the old one again
  Failed,     // some files could not be put right; the record stays for the next start
  Running,    // another process is moving its files in right now
};

// Puts right a move-in that a crash interrupted: completes it when every new
// file is still there (it usually is: the new files wait in the staging
// folder until they are renamed into place), else puts every old file back.
// Called at start, before any table of the folder is opened and before the
// staging folders are removed.
TMoveInRecovery CompleteInterruptedMoveIn(const QString& folder);

}  // namespace UpdateStaging
