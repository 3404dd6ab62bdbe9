#pragma once

#include <QString>

// The presence of a running program that other processes can test, headless
// too: the stand-in for looking up a program's top-level window by its window
// class and title. A program announces itself under its application class and
// title for its whole life by holding a shared advisory lock on a small file
// named after them in the user's runtime folder (the temporary folder where
// there is none). The lock goes with the process: a program that crashes
// leaves no presence behind, and a program it starts does not inherit it.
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

  // The lock file of a class and title.
  static QString lockFilePath(const QString& className, const QString& title);

 private:
  int m_fd = -1;
};
