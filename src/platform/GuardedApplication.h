#pragma once

// GuardedApplication: the programs' Qt application object, which catches
// every exception a slot or event handler throws and shows it in an error
// box.

#include <QApplication>

// The programs' application object: no exception crosses the event loop, as
// notify() catches whatever a slot or event handler throws and shows it in
// an error box; the program goes on.
class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
