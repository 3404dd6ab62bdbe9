#pragma once

// ModalWatch: answers a window that a test opens modally. It waits on the
// event loop for the window, runs the test's action on it and then closes the
// window whatever the action did: a failing QCOMPARE inside the action
// returns early, and the window must not stay open until the test program is
// killed. The watch waits as long as it takes (a busy machine shows a window
// late, it is answered all the same); a window that never showed is a
// failure the test checks right after the call that should have shown it:
//
//   ModalWatch prefs = ModalWatch::forName("frmPreferences", [](QWidget* w) { ... });
//   frmMain->btnPreferencesClick();
//   QVERIFY2(prefs.ran(), prefs.missing());
//
// Fixtures call endAll when they end: a watch still waiting then stops, so it
// can neither answer a window of a later test nor reach the ended test's
// variables, and the test fails there, naming the window and the line that
// set the watch.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <source_location>

class QWidget;

class ModalWatch {
 public:
  using Action = std::function<void(QWidget*)>;

  // The first visible top-level window of that object name.
  static ModalWatch forName(const QString& objectName, Action action,
                            std::source_location where = std::source_location::current());
  // The next visible modal window, whatever it is.
  static ModalWatch forModal(Action action, std::source_location where = std::source_location::current());

  // Whether the window showed and the action ran on it.
  bool ran() const;
  // What did not show and where the watch was set, for QVERIFY2.
  const char* missing() const;
  // Stops waiting: the window is not expected any more.
  void stop();

  // Stops every watch still waiting; each fails the running test (unless it
  // failed already). Returns how many there were.
  static int endAll();

  struct State;  // shared by the watch's copies and its timer

 private:
  explicit ModalWatch(std::shared_ptr<State> state) : d(std::move(state)) {}
  static ModalWatch start(std::function<QWidget*()> find, const QString& what, Action action,
                          const std::source_location& where);
  std::shared_ptr<State> d;
};
