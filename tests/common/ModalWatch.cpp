/*
 * Waits on the event loop for a window and answers it. start builds a shared State holding a
 * finder, the action and a ready-made failure text, and a 10 ms timer polls the finder. On the
 * first tick that finds a window, the timer stops, the state leaves the waiting list, ran is set
 * and the action runs; a scope guard closes the window afterwards. The waiting list and the
 * ModalWatch copies hold the state strongly. stop and endAll take states out of the list, and
 * endAll also fails the running test for each one.
 */
#include "ModalWatch.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <vector>

// The timer lambda holds this only weakly, so once every owner has dropped it the next tick
// returns at once.
struct ModalWatch::State {
  std::function<QWidget*()> find;
  Action action;
  QByteArray missing;  // "window ... never showed (watch set at file:line)"
  QByteArray file;
  int line = 0;
  QPointer<QTimer> timer;
  bool ran = false;
  bool waiting = true;

  // waiting is cleared before the timer stops, so a tick already queued returns at the waiting
  // check. deleteLater is used because finish can run inside the timer's own timeout slot.
  void finish() {
    waiting = false;
    if (timer) {
      timer->stop();
      timer->deleteLater();
    }
  }
};

namespace {
// The watches still waiting, in the order they were set.
std::vector<std::shared_ptr<ModalWatch::State>>& waitingWatches() {
  static std::vector<std::shared_ptr<ModalWatch::State>> all;
  return all;
}
// Removes the state by identity. The state itself lives on while any ModalWatch copy still holds
// it.
void forget(const ModalWatch::State* s) {
  auto& all = waitingWatches();
  all.erase(std::remove_if(all.begin(), all.end(), [s](const auto& p) { return p.get() == s; }), all.end());
}

// Closes the window unless the action closed it: a dialog is rejected, any
// other window closed.
void closeIfOpen(const QPointer<QWidget>& window) {
  if (!window || !window->isVisible()) return;
  if (auto* dialog = qobject_cast<QDialog*>(window.data()))
    dialog->reject();
  else
    window->close();
}
}  // namespace

ModalWatch ModalWatch::forName(const QString& objectName, Action action, std::source_location where) {
  return start(
      [objectName]() -> QWidget* {
        // Scans again on each tick, so a window shown after the watch was set is still found. The
        // first match in topLevelWidgets order wins.
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == objectName && w->isVisible()) return w;
        return nullptr;
      },
      QStringLiteral("window \"%1\"").arg(objectName), std::move(action), where);
}

ModalWatch ModalWatch::forModal(Action action, std::source_location where) {
  return start(
      []() -> QWidget* {
        // Any modal window matches, so this watch answers whichever modal window shows first.
        QWidget* w = QApplication::activeModalWidget();
        return w && w->isVisible() ? w : nullptr;
      },
      QStringLiteral("modal window"), std::move(action), where);
}

ModalWatch ModalWatch::start(std::function<QWidget*()> find, const QString& what, Action action,
                             const std::source_location& where) {
  auto state = std::make_shared<State>();
  state->find = std::move(find);
  state->action = std::move(action);
  state->file = where.file_name();
  state->line = static_cast<int>(where.line());
  // The text is built now, while the source location is at hand, so missing() can return a pointer
  // that lives as long as the state. Only the file's base name goes in, e.g. "window
  // \"frmPreferences\" never showed (watch set at tst_main.cpp:42)".
  state->missing = QStringLiteral("%1 never showed (watch set at %2:%3)")
                       .arg(what, QFileInfo(QString::fromUtf8(state->file)).fileName())
                       .arg(state->line)
                       .toUtf8();
  // The timer has no parent and finish deletes it. It polls every 10 ms with no limit on time.
  auto* timer = new QTimer;
  timer->setInterval(10);
  state->timer = timer;
  std::weak_ptr<State> weak = state;
  QObject::connect(timer, &QTimer::timeout, timer, [weak] {
    const std::shared_ptr<State> s = weak.lock();
    if (!s || !s->waiting) return;
    // QPointer lets the closing guard see null if the action destroys the window.
    QPointer<QWidget> window = s->find();
    if (!window) return;
    // The watch is finished and out of the list before the action runs, so an action that spins
    // the event loop cannot fire this watch a second time.
    s->finish();
    forget(s.get());
    s->ran = true;
    // Whatever the action does, returning early on a failed check included,
    // the window does not stay open.
    const auto closer = qScopeGuard([window] { closeIfOpen(window); });
    s->action(window);
  });
  waitingWatches().push_back(state);
  timer->start();
  return ModalWatch(state);
}

bool ModalWatch::ran() const {
  return d->ran;
}

const char* ModalWatch::missing() const {
  return d->missing.constData();
}

// A watch that already ran or was stopped is left as it is.
void ModalWatch::stop() {
  if (!d->waiting) return;
  d->finish();
  forget(d.get());
}

int ModalWatch::endAll() {
  std::vector<std::shared_ptr<State>> left;
  // The list is swapped out first, so the loop works on its own copy and the shared list starts
  // empty.
  left.swap(waitingWatches());
  for (const auto& s : left) {
    s->finish();
    // Only a running test that has not failed yet is failed, at the line that set the watch;
    // otherwise the text goes to the warning log.
    if (QTest::currentTestFunction() && !QTest::currentTestFailed())
      QTest::qFail(s->missing.constData(), s->file.constData(), s->line);
    else
      qWarning("%s", s->missing.constData());
  }
  return static_cast<int>(left.size());
}
