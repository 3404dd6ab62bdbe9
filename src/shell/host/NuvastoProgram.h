#pragma once

// NuvastoProgram: the main program from start to end: it creates the central
// objects in order, runs the message loop and frees them in the order
// written down in NuvastoProgram.cpp.

#include <memory>

class Presence;
class QApplication;
class QTimer;
class TermSignal;

// The main program's block: its title and the browser check, the central
// objects in their order (start-up data module, main window, data module,
// splash window while the tables open, the windows of pages 0 and 1), the
// message loop, and the freeing of the objects (see Finish).
class TNuvastoProgram {
 public:
  explicit TNuvastoProgram(QApplication& app);
  ~TNuvastoProgram();

  // What must be said before the application object exists: the browser
  // views share their drawing contexts, and the shared one is made with the
  // first browser page rather than before the main window can show.
  static void BeforeApplication();

  // Everything before the message loop. False when the program ends before
  // it (the exit code is then in exitCode()).
  bool Start();
  // Shows the main window and runs the message loop until it closes.
  int Run();
  // Frees the central objects in their order (also done by the
  // destructor).
  void Finish();

  int exitCode() const { return m_exitCode; }

  // The system asked the program to end (SIGTERM at logout or shutdown): a
  // run under way ends as a cancel ends it, its results written back; then
  // the program ends without asking anything.
  void Terminate();

 private:
  QApplication& m_app;
  std::unique_ptr<Presence> m_presence;
  std::unique_ptr<TermSignal> m_term;
  QTimer* m_termWait = nullptr;
  int m_exitCode = 0;
  bool m_started = false;
};
