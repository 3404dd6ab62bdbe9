#pragma once

// TermSignal: the system's request to end the program (SIGTERM, sent at
// logout and shutdown) as an event of the main thread's loop, so that the
// program can end as its user would end it instead of being cut off.

#include <QObject>

class QSocketNotifier;

// While one lives, SIGTERM no longer ends the process at once: the signal
// handler only writes a byte into a pipe, and the object raises
// Requested() from the event loop. At most one lives at a time; when it
// goes, SIGTERM ends the process again as the system's default does.
class TermSignal : public QObject {
  Q_OBJECT
 public:
  explicit TermSignal(QObject* parent = nullptr);
  ~TermSignal() override;

  // Whether the handler is in place.
  bool Installed() const { return m_notifier != nullptr; }

 signals:
  void Requested();

 private:
  QSocketNotifier* m_notifier = nullptr;
};
