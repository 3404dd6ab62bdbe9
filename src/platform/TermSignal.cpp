/*
 * Turns SIGTERM into a Qt signal through a non-blocking pipe: the handler only writes a byte, and
 * a socket notifier on the read end drains it and emits Requested() in the event loop.
 */
#include "TermSignal.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <cerrno>

namespace {

// The pipe the handler writes into; -1 while no object lives.
int g_pipe[2] = {-1, -1};

extern "C" void onTerm(int) {
  const int saved = errno;
  const char byte = 1;
  // Async-signal-safe; a full pipe already holds a request.
  if (g_pipe[1] >= 0) (void)::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

TermSignal::TermSignal(QObject* parent) : QObject(parent) {
  // A second object leaves m_notifier null, so it reports not installed and its destructor does
  // nothing.
  if (g_pipe[0] >= 0) return;  // another one listens
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    // Draining every byte makes several signals in a row raise one Requested().
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    emit Requested();
  });
  struct sigaction action {};
  action.sa_handler = onTerm;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
}

// The default handler returns before the pipe closes, so no signal writes into a closed
// descriptor.
TermSignal::~TermSignal() {
  if (!m_notifier) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  delete m_notifier;
  m_notifier = nullptr;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}
