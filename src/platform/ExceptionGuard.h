#pragma once

#include <QApplication>
#include <functional>

// No exception crosses the event loop: the application's notify() catches
// whatever a slot or event handler throws and shows it in an error box; the
// program goes on.
class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Runs fn; an exception is shown in an error box. Returns false when one was.
bool guarded(const std::function<void()>& fn);

// Shows the exception the way the guard does.
void showException(const std::exception& e);
