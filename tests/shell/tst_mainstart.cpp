// The main window's start on the shipped database: it shows without asking
// the desktop for its browser and without starting the browser engine; the
// report and editor pages make their browsers when they are first shown,
// each on its own profile, and the desktop is asked for its browser only
// when the preferences show it.
#include <QApplication>
#include <QLineEdit>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QtTest>

#include "DesktopShell.h"
#include "Editor2000.h"
#include "EditorLink.h"
#include "EditorToolbox.h"
#include "EmbeddedWB.h"
#include "FrameEditorCategory.h"
#include "Main.h"
#include "MiscNuvaUtils.h"
#include "Report.h"
#include "ReportBrowser.h"
#include "ReportLink.h"
#include "SaveSettings.h"
#include "support/MainFixture.h"

namespace {

// Records the desktop helper commands run while it lives.
struct CommandLog {
  QStringList programs;
  CommandLog() {
    DesktopShell::setCommandRunner([this](const QString& program, const QStringList&, const QByteArray&) {
      programs.append(program);
      DesktopShell::CommandResult r;
      if (program == QLatin1String("xdg-mime")) {
        r.started = true;
        r.exitCode = 0;
        r.output = "none-such-browser.desktop\n";
      }
      return r;
    });
  }
  ~CommandLog() { DesktopShell::setCommandRunner({}); }
};

QList<QWebEngineProfile*> profiles() {
  return qApp->findChildren<QWebEngineProfile*>(Qt::FindDirectChildrenOnly);
}

}  // namespace

class TestMainStart : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    SetBrowserVersionProbe([] { return QStringLiteral("6"); });
  }
  void cleanup() { SetBrowserVersionProbe({}); }

  void browsersMadeWhenFirstShown_data() {
    QTest::addColumn<int>("firstPage");
    QTest::newRow("reports first") << 3;
    QTest::newRow("editor first") << 4;
  }
  void browsersMadeWhenFirstShown() {
    QFETCH(int, firstPage);
    CommandLog commands;
    MainFixture f(true);
    // The shipped state: no browser path stored.
    f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\nFirstPreference=1\r\n");
    // Profiles live as long as the process: only new ones count.
    const QList<QWebEngineProfile*> before = profiles();
    f.create();
    f.show();
    auto* report = dynamic_cast<TReportPage*>(f.main->report());
    auto* editor = dynamic_cast<TEditorPage*>(f.main->editor());
    QVERIFY(report && editor);
    TReportBrowser* reportBrowser = report->Page()->Browser;
    TEmbeddedWB* editorBrowser = editor->Page()->Browser();
    QVERIFY(reportBrowser && editorBrowser);

    // Shown without the engine and without asking the desktop.
    QVERIFY(!reportBrowser->HasPage());
    QVERIFY(!editorBrowser->HasPage());
    QVERIFY(reportBrowser->findChildren<QWebEnginePage*>().isEmpty());
    QVERIFY(editorBrowser->findChildren<QWebEnginePage*>().isEmpty());
    QCOMPARE(profiles(), before);
    QVERIFY(!commands.programs.contains("xdg-mime"));
    QVERIFY(!ProgramSettings.Browserpath.known());

    // Each browser page makes its browser when shown, on its own profile
    // (the report page shows once a project is open).
    const int id = f.addProject("Shop");
    ProjectPicker() = [id](QWidget*) { return id; };
    f.main->btnOpenClick();
    ProjectPicker() = {};
    const int second = firstPage == 3 ? 4 : 3;
    for (int page : {firstPage, second}) {
      f.main->SetPage(page);
      if (page == 3) {
        QTRY_VERIFY(reportBrowser->isVisible());
        QVERIFY(reportBrowser->HasPage());
        QCOMPARE(reportBrowser->page()->profile(), TReportBrowser::Profile());
        QCOMPARE(reportBrowser->findChildren<QWebEnginePage*>().size(), 1);
      } else {
        QTRY_VERIFY(editorBrowser->isVisible());
        QVERIFY(editorBrowser->HasPage());
        QCOMPARE(editorBrowser->page()->profile()->objectName(), QString("editor"));
      }
    }
    QVERIFY(reportBrowser->page()->profile() != editorBrowser->page()->profile());
    QVERIFY(!commands.programs.contains("xdg-mime"));
    QVERIFY(f.close());
  }

  // The editor's tool window reads its category trees once the main window
  // has painted, not before: the window's first paint waits for none of it.
  void toolWindowPreparedAfterThePaint() {
    MainFixture f(true);
    f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\nFirstPreference=1\r\n");
    f.create();
    auto* editor = dynamic_cast<TEditorPage*>(f.main->editor());
    QVERIFY(editor && editor->Page()->Toolbox());
    TFrameTabEditorCategory* categories = editor->Page()->Toolbox()->TabEditorCategory;
    QVERIFY(categories);
    QVERIFY(!categories->CategoryRoot() || categories->CategoryTreeView->topLevelItemCount() == 0);
    bool painted = false, readBeforePaint = false;
    struct PaintWatch : QObject {
      std::function<void()> onPaint;
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget*>(o)->window() == frmMain)
          onPaint();
        return false;
      }
    } watch;
    watch.onPaint = [&] {
      if (painted) return;
      painted = true;
      readBeforePaint = categories->CategoryTreeView->topLevelItemCount() > 0;
    };
    qApp->installEventFilter(&watch);
    f.show();
    QTRY_VERIFY(painted);
    qApp->removeEventFilter(&watch);
    QVERIFY(!readBeforePaint);
    // The shipped categories, all of them, as before.
    QTRY_VERIFY(categories->CategoryTreeView->topLevelItemCount() > 0);
    QVERIFY(f.close());
  }

  // Settings and a document given to the editor's browser before its page
  // was made reach the page when it is made, on the editor's profile.
  void editorSettingsBeforeItsPage() {
    CommandLog commands;
    MainFixture f(true);
    f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\nFirstPreference=1\r\n");
    f.create();
    f.show();
    auto* editor = dynamic_cast<TEditorPage*>(f.main->editor());
    QVERIFY(editor);
    TEmbeddedWB* browser = editor->Page()->Browser();
    QVERIFY(!browser->HasPage());
    const QString agent = QString::fromUtf8("Prüfer/1.0 (Ελληνικά)");
    browser->SetUserAgent(agent);
    browser->SetPictures(false);
    QCOMPARE(browser->UserAgent(), agent);
    QCOMPARE(browser->Pictures(), false);
    QVERIFY(!browser->CanGoBack());
    QVERIFY(browser->LocationURL().isEmpty());
    QVERIFY(!browser->HasPage());
    browser->setHtml(QStringLiteral("<html><body><p id=x>Grüße</p></body></html>"));
    QVERIFY(browser->HasPage());
    QCOMPARE(browser->page()->profile()->objectName(), QString("editor"));
    QCOMPARE(browser->page()->profile()->httpUserAgent(), agent);
    QCOMPARE(browser->page()->settings()->testAttribute(QWebEngineSettings::AutoLoadImages), false);
    QCOMPARE(browser->findChildren<QWebEnginePage*>().size(), 1);
    QVERIFY(f.close());
  }
};

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  TestMainStart tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}

#include "tst_mainstart.moc"
