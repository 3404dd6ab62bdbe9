#pragma once

// UpdateStaging: the working folders an update makes in the database folder,
// how one in use is marked, and the removal of those an interrupted update
// left behind.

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

}  // namespace UpdateStaging
