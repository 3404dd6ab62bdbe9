// A probe loaded into a Qt program through LD_PRELOAD by bench_start: at the
// first paint of a widget in a main window it writes the monotonic clock's
// time (nanoseconds) to the file named by NUVA_PAINT_PROBE and ends the
// process at once, so that every start is measured from the same state.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

class TPaintProbe : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!qobject_cast<QMainWindow*>(widget->window())) return false;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    const char* path = std::getenv("NUVA_PAINT_PROBE");
    if (path && *path) {
      const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%lld\n", ns);
        [[maybe_unused]] const ssize_t written = ::write(fd, text, static_cast<size_t>(n));
        ::close(fd);
      }
    }
    ::_exit(0);
  }
};

void installProbe() {
  QCoreApplication::instance()->installEventFilter(new TPaintProbe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
