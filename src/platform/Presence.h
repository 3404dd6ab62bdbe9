#pragma once

// Presence: lets a running program announce itself so that other processes
// (such as the updater, waiting for the main program to end) can tell whether
// it runs.

#include <QString>

// The presence of a running program that other processes can test, headless
// too: the stand-in for looking up a program's top-level window by its window
// class and title. A program announces itself under its application class and
// title for its whole life by holding a shared advisory lock on a small file
// named after them. The file lives in a folder only the user can write to:
// the user's runtime folder, or else a folder of the user's own (mode 0700,
// its owner checked) below the temporary folder, or below the home folder's
// cache when another user holds that name; a lock file that is not the
// user's is never used, so no other user can fake or block a presence. The
// lock goes with the process: a program that crashes leaves no presence
// behind, and a program it starts does not inherit it.
class Presence {
 public:
  // Announces the presence until withdrawn or destroyed.
  Presence(const QString& className, const QString& title);
  ~Presence();
  Presence(const Presence&) = delete;
  Presence& operator=(const Presence&) = delete;

  // False when the announcement could not be made (no lock file).
  bool isAnnounced() const { return m_fd >= 0; }
  void withdraw();

  // Whether some process announces this class and title right now.
  static bool isPresent(const QString& className, const QString& title);

  // The lock file of a class and title; empty when the user has no folder
  // for it.
  static QString lockFilePath(const QString& className, const QString& title);
  // Whether another open file description holds a lock on the open file fd
  // (tried with an exclusive lock that is given back at once).
  static bool lockedElsewhere(int fd);

 private:
  int m_fd = -1;
};
