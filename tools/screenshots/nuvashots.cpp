// nuvashots: starts the main program on the program folder that
// NUVA_PROGRAM_DIR names, walks it as a new user would (start dialog, a new
// project, the tabs, the help window over the entry page) and saves a
// picture of each window into the folder given as its argument.
//   nuvashots <picture folder>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "GuardedApplication.h"
#include "HelpWindow.h"
#include "HtmlHelpAPI.h"
#include "NuvastoProgram.h"

namespace {

// The picture folder from the command line; save writes each picture there.
QString g_folder;

// Returns the first visible top-level widget with the given object name, or nullptr. Hidden
// windows are ignored, so a closed dialog of that name does not count.
QWidget* window(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
  return nullptr;
}

// A failed write is reported on stderr and a saved path on stdout; the walk goes on either way.
void save(const QPixmap& picture, const char* file) {
  const QString path = QDir(g_folder).filePath(QString::fromLatin1(file));
  if (!picture.save(path))
    std::fprintf(stderr, "nuvashots: %s cannot be written\n", qPrintable(path));
  else
    std::printf("%s\n", qPrintable(path));
}

// Fills a line edit or, failing that, a plain text edit of the given name. A name that matches
// neither is passed over without notice.
void setText(QWidget* main, const char* name, const QString& text) {
  if (auto* e = main->findChild<QLineEdit*>(QString::fromLatin1(name))) {
    e->setFocus();
    e->setText(text);
  } else if (auto* p = main->findChild<QPlainTextEdit*>(QString::fromLatin1(name))) {
    p->setPlainText(text);
  }
}

// Triggering the action runs its connected slots as if the menu item had been chosen. Unknown
// names are ignored.
void trigger(QWidget* main, const char* action) {
  if (auto* a = main->findChild<QAction*>(QString::fromLatin1(action))) a->trigger();
}

// The walk: each step runs once its window is there, then waits a moment
// for the window to paint.
struct Step {
  std::function<bool()> ready;
  std::function<void()> act;
  int settleMs;
};

// Runs one step per timer callback, so the event loop keeps painting between steps. Each lambda
// captures its own copy of the vector. A step that is not ready is retried every 100 ms, and after
// more than 300 retries (about 30 seconds) the tool exits with 1.
void run(std::vector<Step> steps, size_t index, int tries = 0) {
  if (index >= steps.size()) {
    std::fflush(stdout);
    // std::_Exit does not flush stdio, hence the fflush of the printed paths just before it.
    std::_Exit(0);  // the pictures are all saved; nothing of the walk is kept
  }
  if (!steps[index].ready()) {
    if (tries > 300) {
      std::fprintf(stderr, "nuvashots: step %zu never became ready\n", index + 1);
      std::_Exit(1);
    }
    QTimer::singleShot(100, [steps, index, tries] { run(steps, index, tries + 1); });
    return;
  }
  steps[index].act();
  QTimer::singleShot(steps[index].settleMs, [steps, index] { run(steps, index + 1); });
}

}  // namespace

int main(int argc, char** argv) {
  // Qt reads this attribute when the application object is created, so it must be set first.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  GuardedApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Nuvasto"));
  if (argc < 2) {
    std::fprintf(stderr, "usage: nuvashots <picture folder>\n");
    return 2;
  }
  g_folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(g_folder);

  const auto mainWindow = [] { return window("frmMain"); };
  // The second step waits for this, so the start dialog has gone before the main window is filled.
  const auto noModal = [] { return QApplication::activeModalWidget() == nullptr; };
  const auto page = [mainWindow](const char* action, const char* file, int settle) {
    return Step{[mainWindow] { return mainWindow() != nullptr; },
                [mainWindow, action] { trigger(mainWindow(), action); }, settle};
  };
  const auto grabMain = [mainWindow](const char* file) {
    return Step{[mainWindow] { return mainWindow() != nullptr; },
                [mainWindow, file] { save(mainWindow()->grab(), file); }, 100};
  };
  std::vector<Step> steps = {
      {[] { return window("frmProgrammStart") != nullptr; },
       [] {
         QWidget* start = window("frmProgrammStart");
         save(start->grab(), "startdialog.png");
         start->findChild<QRadioButton*>(QStringLiteral("rbNewProject"))->setChecked(true);
         start->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
       },
       800},
      {[mainWindow, noModal] { return mainWindow() && noModal(); },
       [mainWindow] {
         QWidget* main = mainWindow();
         main->showNormal();
         // A fixed geometry keeps the pictures the same size: the main window spans x 20 to 1200
         // and y 20 to 820.
         main->setGeometry(20, 20, 1180, 800);
         setText(main, "edtUrl", QStringLiteral("http://127.0.0.1:8000/"));
         setText(main, "DbEditTITLE", QString::fromUtf8("Gärtnerei Müller – Stauden und Gehölze"));
         setText(main, "DbEditEMAIL", QStringLiteral("info@example.org"));
         setText(main, "DbEditSurname", QStringLiteral("Jana"));
         setText(main, "DbEditName", QString::fromUtf8("Müller"));
         setText(main, "DbEditStreet", QString::fromUtf8("Gartenstraße 5"));
         setText(main, "DbEditZIP", QStringLiteral("79098"));
         setText(main, "DbEditCity", QStringLiteral("Freiburg"));
       },
       800},
      grabMain("eintragsdaten.png"),
      {[mainWindow] { return mainWindow() != nullptr; },
       [] { ShowHelpTopic(QStringLiteral("HTML\\Schnelleinstieg\\Eintragsdaten.html")); }, 300},
      {[] { return THelpWindow::current() && THelpWindow::current()->isVisible(); },
       [] { THelpWindow::current()->setGeometry(360, 180, 820, 600); }, 800},
      {[] { return true; },
       [] {
         // A picture of the help window with a broken picture in it is no
         // use: the manual's pictures must lie beside it.
         const QStringList missing = THelpWindow::current()->missingPictures();
         if (!missing.isEmpty()) {
           std::fprintf(stderr, "nuvashots: the help window cannot show %s\n",
                        qPrintable(missing.join(u' ')));
           std::_Exit(1);
         }
         // Grabs the screen area from 0,0 to 1220,840. It holds both the main window (up to
         // 1200,820) and the help window placed at 360,180 with size 820x600 (up to 1180,780).
         save(QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1220, 840), "hilfe.png");
         THelpWindow::current()->close();
       },
       300},
      page("menViewEngines", nullptr, 800),
      grabMain("suchmaschinen.png"),
      page("menViewStart", nullptr, 800),
      grabMain("start.png"),
      page("menViewReport", nullptr, 2500),
      grabMain("bericht.png"),
      page("menViewEditor", nullptr, 4000),
      grabMain("editor.png"),
  };
  // Queued before the program starts, so the first step is polled once the event loop runs; it
  // waits for the start dialog.
  QTimer::singleShot(0, [steps] { run(steps, 0); });

  TNuvastoProgram program(app);
  if (!program.Start()) return program.exitCode();
  return program.Run();
}
