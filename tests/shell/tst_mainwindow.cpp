#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>
#include <tuple>

#include "CategoryTree.h"
#include "DataNuva.h"
#include "DesktopShell.h"
#include "DialogService.h"
#include "HptMod.h"
#include "IniFile.h"
#include "Main.h"
#include "SaveSettings.h"
#include "Splash.h"
#include "TbPositions.h"
#include "support/MainFixture.h"

// The shown tool bars of the dock, by name, in no particular order.
static QStringList shownBars(TfrmMain* w) {
  QStringList out;
  for (QToolBar* bar : w->Panel1->findChildren<QToolBar*>())
    if (!bar->isHidden()) out << bar->objectName();
  out.sort();
  return out;
}

// The tool bars docked in the page area's dock and shown.
static QList<QToolBar*> dockedBars(TfrmMain* w) {
  QList<QToolBar*> out;
  for (QToolBar* bar : w->Panel1->findChildren<QToolBar*>())
    if (bar->parentWidget() == w->Panel1 && !bar->isHidden() && !bar->isFloating()) out << bar;
  return out;
}

// Makes the window as wide as the widest row of docked tool bars needs (the
// bars' own widths and the layout's spacing) and names every button that
// then still hides behind a bar's overflow arrow.
static QString buttonsOutOfSight(TfrmMain* w) {
  QMap<int, int> rows;  // by the row's top: the width its bars need
  QMap<int, int> count;
  for (QToolBar* bar : dockedBars(w)) {
    rows[bar->y()] += bar->sizeHint().width();
    ++count[bar->y()];
  }
  int need = 0;
  const int spacing = qMax(0, w->Panel1->layout()->spacing());
  for (auto it = rows.cbegin(); it != rows.cend(); ++it)
    need = qMax(need, it.value() + spacing * (count[it.key()] + 1));
  const int target = qMax(w->minimumSizeHint().width(), need + (w->width() - w->Panel1->width()));
  w->resize(target, w->height());
  QStringList hidden;
  QTest::qWait(1);
  for (QToolBar* bar : dockedBars(w))
    for (QAction* a : bar->actions()) {
      if (!a->isVisible() || a->isSeparator()) continue;
      QWidget* button = bar->widgetForAction(a);
      if (!button || !button->isVisible()) hidden << bar->objectName() + "/" + a->text();
    }
  return hidden.join(", ");
}

static void writeSettings(TempProgramFolder& dir, const QString& settings) {
  dir.write("Nuvasto.ini", ("[Settings]\r\n" + settings).toUtf8());
}

class TestMainWindow : public QObject {
  Q_OBJECT
 private slots:
  void menusAndToolbarsPerPage() {
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.create();
    f.show();
    QVERIFY(!f.main->PageAreaVisible());
    QCOMPARE(f.main->windowTitle(), QString("Nuvasto®2.1"));
    QVERIFY(!f.main->menAnsicht->menuAction()->isEnabled());
    f.main->btnNewProjectClick();
    QVERIFY(f.main->PageAreaVisible());
    QVERIFY(!f.main->Panel1->isWindow());
    QTRY_VERIFY(f.main->Page->isVisible());
    QVERIFY(f.main->Panel1->geometry().top() >= f.main->menuBar()->geometry().bottom());
    QCOMPARE(f.main->Page->currentIndex(), 0);
    const QString base = "Datei,Ansicht,Optionen,%1Hilfe";
    struct Case {
      int page;
      QString menus;
      QStringList bars;
    };
    const QList<Case> cases = {
        {0, base.arg("Projektdaten,"), {"HelpToolbar", "ProjectToolbar", "metaToolbar"}},
        {1, base.arg(""), {"EngineToolbar", "HelpToolbar", "ProjectToolbar"}},
        {2, base.arg("Eintragen,"), {"HelpToolbar", "ProjectToolbar"}},
        {3, base.arg("Bericht,"), {"HelpToolbar", "ProjectToolbar", "ReportToolbar"}},
        {4, base.arg("Editor,"), {"HelpToolbar", "ToolbarMachine", "ToolbarSave", "ToolbarUrl"}},
    };
    // Back and forth, through the tabs and through the view menu: each page
    // shows its own menu once and only its tool bars.
    for (int round = 0; round < 2; ++round) {
      for (const Case& c : cases) {
        if (round == 0)
          f.main->Page->setCurrentIndex(c.page);
        else
          f.main->menViewPage[c.page]->trigger();
        QCOMPARE(f.main->Page->currentIndex(), c.page);
        QCOMPARE(f.menuTitles().join(","), c.menus);
        QCOMPARE(shownBars(f.main), c.bars);
      }
      for (int i = cases.size() - 1; i >= 0; --i) {
        f.main->SetPage(cases[i].page);
        QCOMPARE(f.menuTitles().join(","), cases[i].menus);
      }
    }
    // The view menu checks the active page.
    f.main->SetPage(3);
    f.main->menAnsichtClick();
    QVERIFY(f.main->menViewPage[3]->isChecked());
    QVERIFY(f.close());
    QVERIFY(f.main->MergedMenus().isEmpty());
  }

  // The tabs scroll in a narrow window instead of holding it wide.
  void narrowWindowScrollsTheTabs() {
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.create();
    f.show();
    f.main->btnNewProjectClick();
    QTRY_VERIFY(f.main->Page->isVisible());
    const int tabsWidth = f.main->Page->tabBar()->sizeHint().width();
    QVERIFY2(f.main->minimumSizeHint().width() < tabsWidth - 100,
             qPrintable(QString("%1 / %2").arg(f.main->minimumSizeHint().width()).arg(tabsWidth)));
    f.main->resize(tabsWidth - 150, f.main->height());
    QTRY_COMPARE(f.main->width(), tabsWidth - 150);
    QTRY_VERIFY(f.main->Page->tabBar()->width() < tabsWidth);
    // Every page is still reached through its tab.
    f.main->Page->tabBar()->setCurrentIndex(4);
    QCOMPARE(f.main->Page->currentIndex(), 4);
  }

  void captionAndSaveButtonFollowTheProject() {
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.create();
    f.show();
    f.main->btnNewProjectClick();
    const QString name = Data->PrjTbl->fieldByName("PrjNam")->asString();
    QCOMPARE(f.main->windowTitle(), "Nuvasto®2.1 - Projekt: " + name);
    QVERIFY(!f.main->btnSave->isEnabled());
    Data->PrjTbl->edit();
    Data->PrjTbl->fieldByName("PrjTit")->setAsString("Ein Titel");
    QVERIFY(f.main->btnSave->isEnabled());  // through the data module's change event
    Data->PrjTbl->cancel();
    QVERIFY(!f.main->btnSave->isEnabled());
  }

  void tabsHiddenDuringARun() {
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.create();
    f.show();
    f.main->btnNewProjectClick();
    f.submission->running = true;
    f.submission->OnEnableControls(false);
    QCOMPARE(f.main->Page->isTabVisible(2), true);
    for (int i : {0, 1, 3, 4}) QVERIFY(!f.main->Page->isTabVisible(i));
    QVERIFY(!f.main->btnNewProject->isEnabled());
    QVERIFY(!f.main->btnOpen->isEnabled());
    QVERIFY(!f.main->btnPreferences->isEnabled());
    f.main->menAnsichtClick();
    QVERIFY(!f.main->menViewPage[0]->isEnabled());
    QVERIFY(f.main->menViewPage[2]->isEnabled());
    f.main->Optionen1Click();
    QVERIFY(!f.main->menPreferences->isEnabled());
    QVERIFY(!f.main->menUpdate->isEnabled());
    f.submission->running = false;
    f.submission->OnEnableControls(true);
    for (int i = 0; i < 5; ++i) QVERIFY(f.main->Page->isTabVisible(i));
    QVERIFY(f.main->btnNewProject->isEnabled());
    f.main->Optionen1Click();
    QVERIFY(f.main->menUpdate->isEnabled());
  }

  void closeQueryWithModifiedProject_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("title");
    QTest::newRow("yes saves") << int(ModalResult::Yes) << true << "Neuer Titel";
    QTest::newRow("no drops the change") << int(ModalResult::No) << true << "";
    QTest::newRow("cancel keeps the window") << int(ModalResult::Cancel) << false << "Neuer Titel";
  }
  void closeQueryWithModifiedProject() {
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(QString, title);
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.create();
    f.show();
    const int id = f.addProject("Shop");
    QVERIFY(Data->OpenProject(id));
    Data->PrjTbl->edit();
    Data->PrjTbl->fieldByName("PrjTit")->setAsString("Neuer Titel");
    f.dialogs.answer(ModalResult(answer));
    QCOMPARE(f.close(), closes);
    QCOMPARE(f.dialogs.messages(), QStringList{"Änderungen in Projekt Shop speichern?"});
    if (closes) {
      Data->PrjHlpTbl->refresh();
      QVERIFY(Data->PrjHlpTbl->locate("PrjInd", {id}));
      QCOMPARE(Data->PrjHlpTbl->fieldByName("PrjTit")->asString(), title);
    } else {
      QVERIFY(f.main->isVisible());
      QCOMPARE(Data->PrjTbl->fieldByName("PrjTit")->asString(), title);
    }
  }

  void closeQueryDuringARun() {
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.create();
    f.show();
    f.main->btnNewProjectClick();
    f.submission->running = true;
    // No keeps the window and the run.
    f.dialogs.answer(ModalResult::No);
    QVERIFY(!f.close());
    QCOMPARE(f.main->Page->currentIndex(), 2);
    QCOMPARE(f.dialogs.messages().last(), QString("Eintragsvorgang abbrechen?"));
    QCOMPARE(f.submission->cancels, 0);
    // Yes cancels the run; the close returns at once (no loop of its own
    // waits in it) and the window stays while the run winds down.
    f.dialogs.answer(ModalResult::Yes);
    f.submission->stopAfter = 500;
    int looksAtEnd = -1;
    const TEnableControlsEvent windowHandler = f.submission->OnEnableControls;
    f.submission->OnEnableControls = [&](bool enable) {
      if (enable && looksAtEnd < 0) looksAtEnd = f.submission->looks;
      windowHandler(enable);
    };
    QVERIFY(!f.close());
    const int looksAfterClose = f.submission->looks;
    QVERIFY(f.main->isVisible());
    QVERIFY(f.main->ClosingAfterRun());
    QCOMPARE(f.submission->cancels, 1);
    QVERIFY(f.submission->running);
    QCOMPARE(f.editor->hides, 0);
    // Another close meanwhile asks nothing and cancels nothing more.
    const int asked = f.dialogs.messages().size();
    QVERIFY(!f.close());
    QCOMPARE(f.dialogs.messages().size(), asked);
    QCOMPARE(f.submission->cancels, 1);
    // The run's end closes the window. Nothing polls the queue meanwhile:
    // it is looked at again only once the run reports its end.
    QTRY_VERIFY_WITH_TIMEOUT(f.main->isHidden(), 30000);
    QVERIFY(!f.submission->running);
    QCOMPARE(looksAtEnd, looksAfterClose);
    QCOMPARE(f.submission->cancels, 1);
    QCOMPARE(f.editor->hides, 1);  // the editor's tool window went with the close
    QVERIFY(!f.submission->OnEnableControls);
    QVERIFY(!f.main->ClosingAfterRun());
    QCOMPARE(f.dialogs.messages().size(), asked);
  }

  void closeQueryRunCancelledButSaveCancelled() {
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.create();
    f.show();
    const int id = f.addProject("Shop");
    QVERIFY(Data->OpenProject(id));
    Data->PrjTbl->edit();
    Data->PrjTbl->fieldByName("PrjTit")->setAsString("x");
    f.submission->running = true;
    f.dialogs.answer(ModalResult::Cancel);  // the save question
    f.dialogs.answer(ModalResult::Yes);     // cancel the run
    QVERIFY(!f.close());
    QCOMPARE(f.submission->cancels, 1);
    // The run's end does not close the window whose save was cancelled.
    QVERIFY(!f.main->ClosingAfterRun());
    QTRY_VERIFY_WITH_TIMEOUT(!f.submission->running, 30000);
    QVERIFY(f.main->isVisible());
  }

  void settingsAndToolbarsSurviveARestart() {
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\nChannels=7\r\n");
    // A stored place: the report tool bar in a second row, the engine bar
    // floating, a section of an unknown revision ignored.
    f.dir.write(
        "Nuvasto.ini",
        f.dir.read("Nuvasto.ini") +
            "[Toolbars_ReportToolbar]\r\nRev=3\r\nVisible=1\r\nDockedTo=Dock\r\nDockRow=1\r\nDockPos=40\r\n"
            "[Toolbars_EngineToolbar]\r\nRev=2\r\nVisible=1\r\nDockedTo=+\r\nFloatLeft=300\r\nFloatTop="
            "200\r\n"
            "[Toolbars_ProjectToolbar]\r\nRev=1\r\nVisible=0\r\n");
    f.create();
    QCOMPARE(f.submission->Channels(), 7);
    f.show();
    const int id = f.addProject("Shop");
    QVERIFY(Data->OpenProject(id));
    f.main->SetPageAreaVisible(true);
    f.main->SetPage(3);
    QTRY_VERIFY(f.main->ReportToolbar->isVisible());
    QVERIFY(f.main->ReportToolbar->y() > f.main->HelpToolbar->y());  // its own row
    QVERIFY(f.main->ProjectToolbar->isVisible());                    // Rev 1: ignored
    f.main->SetPage(1);
    QTRY_VERIFY(f.main->EngineToolbar->isVisible());
    QVERIFY(f.main->EngineToolbar->isFloating());
    f.submission->SetChannels(9);
    QVERIFY(f.close());

    IniFile ini(f.dir.file("Nuvasto.ini"));
    QCOMPARE(ini.readInteger("Settings", "Channels", 0), 9);
    QCOMPARE(ini.readInteger("Settings", "LastProject", 0), id);
    for (const QString bar : {"ProjectToolbar", "EngineToolbar", "ReportToolbar", "HelpToolbar"}) {
      const QString s = "Toolbars_" + bar;
      QCOMPARE(ini.readInteger(s, "Rev", 0), 3);
      QCOMPARE(ini.readString(s, "LastDock", "?"), QString("Dock"));
      QVERIFY(ini.valueExists(s, "DockRow"));
      QVERIFY(ini.valueExists(s, "DockPos"));
      QVERIFY(ini.valueExists(s, "FloatRightX"));
    }
    QCOMPARE(ini.readString("Toolbars_EngineToolbar", "DockedTo", ""), QString("+"));
    QCOMPARE(ini.readInteger("Toolbars_EngineToolbar", "FloatLeft", 0), 300);
    QCOMPARE(ini.readInteger("Toolbars_EngineToolbar", "FloatTop", 0), 200);
    QCOMPARE(ini.readString("Toolbars_ReportToolbar", "DockedTo", ""), QString("Dock"));
    QCOMPARE(ini.readInteger("Toolbars_ReportToolbar", "DockRow", 0), 1);
    QCOMPARE(ini.readInteger("Toolbars_ProjectToolbar", "DockRow", -1), 0);
    QCOMPARE(ini.readInteger("Toolbars_ProjectToolbar", "DockPos", -1), 0);
    QCOMPARE(ini.readInteger("Toolbars_ReportToolbar", "Visible", 0), 0);  // hidden on page 1
    f.destroy();

    // The restart: the last project opens (start dialog off), the places
    // come back.
    MainFixture g;
    g.dir.write("Nuvasto.ini", f.dir.read("Nuvasto.ini"));
    g.dir.write("Projects/Prj.dat", f.dir.read("Projects/Prj.dat"));
    g.create();
    QCOMPARE(g.submission->Channels(), 9);
    g.show();
    QVERIFY(g.main->PageAreaVisible());
    QCOMPARE(g.main->windowTitle(), QString("Nuvasto®2.1 - Projekt: Shop"));
    g.main->SetPage(1);
    QTRY_VERIFY(g.main->EngineToolbar->isVisible());
    QVERIFY(g.main->EngineToolbar->isFloating());
    g.main->SetPage(3);
    QTRY_VERIFY(g.main->ReportToolbar->isVisible());
    QVERIFY(g.main->ReportToolbar->y() > g.main->HelpToolbar->y());
  }

  // After a restart every page shows all buttons of its tool bars as soon as
  // the window is as wide as they are, whichever page the last run ended on,
  // with the pages' own tool bars as their windows bring them. The help bar
  // stands at the right end of its row; twice restarted, nothing drifts.
  void toolbarsComeBackOnEveryPage() {
    for (int closePage = 0; closePage < 5; ++closePage) {
      QByteArray ini;
      QByteArray projects;
      {
        MainFixture f(true);
        writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
        f.create();
        f.show();
        QVERIFY(Data->OpenProject(f.addProject("Shop")));
        f.main->SetPageAreaVisible(true);
        for (int page = 0; page < 5; ++page) f.main->SetPage(page);
        f.main->SetPage(closePage);
        QVERIFY(f.close());
        f.destroy();
        ini = f.dir.read("Nuvasto.ini");
        projects = f.dir.read("Projects/Prj.dat");
      }
      for (int restart = 1; restart <= 2; ++restart) {
        MainFixture g(true);
        g.dir.write("Nuvasto.ini", ini);
        g.dir.write("Projects/Prj.dat", projects);
        g.create();
        g.show();
        QVERIFY(g.main->PageAreaVisible());
        for (int page = 0; page < 5; ++page) {
          g.main->SetPage(page);
          const QString where =
              QString("ended on page %1, restart %2, page %3").arg(closePage).arg(restart).arg(page);
          QString out;
          QTRY_VERIFY2_WITH_TIMEOUT((out = buttonsOutOfSight(g.main)).isEmpty(),
                                    qPrintable(where + ": " + out), 2000);
          QToolBar* help = g.main->HelpToolbar;
          QVERIFY2(help->geometry().right() >= g.main->Panel1->width() - 12, qPrintable(where));
          // The page's own bars stand first: the project bar and the entry
          // page's bar, or on page 4 the editor's engine and save bars.
          QToolBar* first = page == 4 ? g.main->editor()->ToolbarMachine() : g.main->ProjectToolbar;
          QVERIFY2(first && first->x() <= 12, qPrintable(where));
          if (page == 4) {
            QToolBar* save = g.main->editor()->ToolbarSave();
            QVERIFY2(save && save->y() == first->y() && save->x() >= first->geometry().right(),
                     qPrintable(where));
          } else if (page == 0) {
            QToolBar* meta = g.main->entryPage()->metaToolbar();
            QVERIFY2(meta && meta->y() == first->y() && meta->x() >= first->geometry().right(),
                     qPrintable(where));
          }
        }
        g.main->SetPage(closePage);
        QVERIFY(g.close());
        g.destroy();
        ini = g.dir.read("Nuvasto.ini");
        projects = g.dir.read("Projects/Prj.dat");
      }
    }
  }

  // The settings keep each tool bar's row, its order in the row, whether it
  // floats and where, and whether it shows; a fresh window laid out in the
  // default order takes them all back.
  void toolbarPlacesRoundTrip() {
    QTemporaryDir tmp;
    const QString iniFile = tmp.filePath("Nuvasto.ini");
    auto build = [](QMainWindow& w) {
      QList<QToolBar*> bars;
      for (const char* name : {"A", "B", "C", "D"}) {
        auto* bar = new QToolBar(name, &w);
        bar->setObjectName(name);
        for (int i = 0; i < 3; ++i) bar->addAction(QString("%1%2").arg(name).arg(i));
        w.addToolBar(Qt::TopToolBarArea, bar);
        bars << bar;
      }
      w.setCentralWidget(new QWidget);
      w.resize(800, 300);
      w.show();
      return bars;
    };
    auto docked = [](QMainWindow& w) {
      QStringList out;
      for (const QList<QToolBar*>& line : TbPositions::readLines(&w)) {
        QStringList names;
        for (QToolBar* bar : line)
          if (!bar->isFloating()) names << bar->objectName();
        if (!names.isEmpty()) out << names.join("");
      }
      return out.join("|");
    };
    QMainWindow one;
    const QList<QToolBar*> a = build(one);
    QVERIFY(QTest::qWaitForWindowExposed(&one));
    QCOMPARE(docked(one), QString("ABCD"));
    one.insertToolBar(a[0], a[2]);  // C in front
    one.insertToolBarBreak(a[3]);   // D on a row of its own
    a[1]->hide();
    TbPositions::setFloating(a[0], true, QRect(300, 200, 90, 30));
    QTRY_VERIFY(a[0]->isFloating());
    QCOMPARE(docked(one), QString("CB|D"));
    QTRY_VERIFY(a[3]->y() > a[2]->y());
    TbPositions::SaveToolbarPositions(&one, a, iniFile, "Toolbars_");
    IniFile ini(iniFile);
    QCOMPARE(ini.readString("Toolbars_A", "DockedTo", ""), QString("+"));
    QCOMPARE(ini.readInteger("Toolbars_A", "FloatLeft", 0), 300);
    QCOMPARE(ini.readInteger("Toolbars_A", "FloatTop", 0), 200);
    QCOMPARE(ini.readInteger("Toolbars_A", "FloatRightX", 0), 90);
    QCOMPARE(ini.readInteger("Toolbars_C", "DockPos", -1), 0);
    QVERIFY(ini.readInteger("Toolbars_B", "DockPos", -1) > 0);
    QCOMPARE(ini.readInteger("Toolbars_B", "Visible", -1), 0);
    QCOMPARE(ini.readInteger("Toolbars_D", "DockRow", -1), 1);

    QMainWindow two;
    const QList<QToolBar*> b = build(two);
    QVERIFY(QTest::qWaitForWindowExposed(&two));
    TbPositions::LoadToolbarPositions(&two, b, iniFile, "Toolbars_");
    QCOMPARE(docked(two), QString("CB|D"));
    QTRY_VERIFY(b[0]->isVisible());
    QVERIFY(b[0]->isFloating());
    QCOMPARE(b[0]->geometry().topLeft(), QPoint(300, 200));
    QVERIFY(b[1]->isHidden());
    QTRY_VERIFY(b[3]->y() > b[2]->y());
    // Docked again, the floating bar goes back into its row.
    TbPositions::setFloating(b[0], false);
    QVERIFY(!b[0]->isFloating());
    QCOMPARE(two.toolBarArea(b[0]), Qt::TopToolBarArea);
    QVERIFY(docked(two).contains("A"));
  }

  void commandLineProjectByName_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("starts");
    QTest::addColumn<QString>("project");
    QTest::newRow("name in other case") << QStringList{" shop "} << true << 0 << "Shop";
    QTest::newRow("name and s starts a run") << QStringList{"Shop", "S"} << true << 1 << "Shop";
    QTest::newRow("stored with trailing blanks") << QStringList{"laden"} << true << 0 << "Laden  ";
    QTest::newRow("unknown name") << QStringList{"Nirgends"} << false << 0 << "";
    QTest::newRow("upper-case TXT is a name") << QStringList{"Shop.TXT"} << false << 0 << "";
    QTest::newRow("missing txt file") << QStringList{"/nowhere/p.txt"} << false << 0 << "";
  }
  void commandLineProjectByName() {
    QFETCH(QStringList, args);
    QFETCH(bool, taken);
    QFETCH(int, starts);
    QFETCH(QString, project);
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.create(args);
    f.addProject("Anderes");
    f.addProject("Shop");
    f.addProject("Laden  ");
    f.show();
    QCOMPARE(f.main->FStartDone, true);
    QCOMPARE(f.main->PageAreaVisible(), taken);
    QCOMPARE(f.submission->starts, starts);
    if (taken) {
      QCOMPARE(f.main->windowTitle(), "Nuvasto®2.1 - Projekt: " + project);
      QCOMPARE(f.main->Page->currentIndex(), starts ? 2 : 0);
      QVERIFY(f.entry->sets >= 1);
    }
    QVERIFY(f.dialogs.shown().isEmpty());
  }

  // A text file on the command line that is no project file is refused with
  // one box; no project is made and no run starts.
  void commandLineFileThatIsNoProject_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("a letter") << QByteArray("Dear reader,\r\nthis is a letter.\r\n");
    QTest::newRow("project fields, no name") << QByteArray("url=http://x.example\r\ntitle=T\r\n");
    QTest::newRow("empty file") << QByteArray();
  }
  void commandLineFileThatIsNoProject() {
    QFETCH(QByteArray, content);
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.dir.write("notes.txt", content);
    const QString file = f.dir.file("notes.txt");
    f.create({file});
    f.addProject("Shop");
    f.show();
    QVERIFY(f.main->FStartDone);
    QCOMPARE(f.dialogs.shown().size(), 1);
    QCOMPARE(f.dialogs.shown()[0].message.type, MsgType::Error);
    QVERIFY2(f.dialogs.messages()[0].startsWith(file + " ist keine Projektdatei"),
             qPrintable(f.dialogs.messages()[0]));
    QCOMPARE(Data->PrjTbl->recordCount(), 1);
    QCOMPARE(f.submission->starts, 0);
  }

  void startDialogChoices() {
    // New project.
    {
      MainFixture f;
      writeSettings(f.dir, "LastProject=-1\r\n");
      f.create();
      bool lastEnabled = true;
      const ModalWatch start = MainFixture::onWindow("frmProgrammStart", [&](QWidget* w) {
        auto* d = static_cast<QDialog*>(w);
        lastEnabled = d->findChild<QRadioButton*>("rbLastProject")->isEnabled();
        QVERIFY(d->findChild<QRadioButton*>("rbNewProject")->isChecked());
        d->findChild<QPushButton*>("btnOK")->click();
      });
      f.show();
      QVERIFY2(start.ran(), start.missing());
      QVERIFY(!lastEnabled);
      QVERIFY(f.main->PageAreaVisible());
      QCOMPARE(f.entry->clears, 1);
      QVERIFY(f.main->windowTitle().startsWith("Nuvasto®2.1 - Projekt: "));
      QCOMPARE(f.centre.shows, 0);
    }
    // The last project; "don't show again" ticked and Cancel: nothing opens,
    // the switch is kept, the automatic update check still runs.
    {
      MainFixture f;
      f.dir.write("Nuvasto.ini", "[Settings]\r\nLastProject=1\r\n[Upd]\r\nControl=1\r\n");
      f.create();
      f.addProject("Letztes");
      QString label;
      const ModalWatch start = MainFixture::onWindow("frmProgrammStart", [&](QWidget* w) {
        auto* d = static_cast<QDialog*>(w);
        QVERIFY(d->findChild<QRadioButton*>("rbLastProject")->isChecked());
        label = d->findChild<QLabel*>("lblLastProjectName")->text();
        d->findChild<QCheckBox*>("cbDontShowAgain")->setChecked(true);
        d->findChild<QPushButton*>("btnCancel")->click();
      });
      f.show();
      QVERIFY2(start.ran(), start.missing());
      QCOMPARE(label, QString("(Letztes)"));
      QVERIFY(!f.main->PageAreaVisible());
      QCOMPARE(f.main->windowTitle(), QString("Nuvasto®2.1"));
      QVERIFY(ProgramSettings.DontShowAgain);
      QCOMPARE(f.centre.shows, 1);
      QVERIFY(f.close());
      QCOMPARE(IniFile(f.dir.file("Nuvasto.ini")).readBool("Settings", "DontShowAgain", false), true);
    }
  }

  void lastProjectWithoutDialog() {
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=5\r\n");
    f.create();
    f.show();
    // Project 5 does not exist: the page area stays hidden.
    QVERIFY(!f.main->PageAreaVisible());
    QCOMPARE(f.main->windowTitle(), QString("Nuvasto®2.1"));
    QVERIFY(f.dialogs.shown().isEmpty());
    QCOMPARE(f.centre.shows, 0);
  }

  void databaseUpdateMarker_data() {
    QTest::addColumn<QByteArray>("dateTxt");
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<int>("shows");
    QTest::newRow("eight digits") << QByteArray("20030312\r\n") << QByteArray("20040101 neu\r\n")
                                  << "20040101" << 1;
    QTest::newRow("not eight digits")
        << QByteArray("20030312\r\n") << QByteArray("2004-1-1\r\n") << "20030312" << 1;
    QTest::newRow("old stamp: only deleted")
        << QByteArray("19990101\r\n") << QByteArray("20040101\r\n") << "19990101" << 0;
  }
  void databaseUpdateMarker() {
    QFETCH(QByteArray, dateTxt);
    QFETCH(QByteArray, marker);
    QFETCH(QString, stamp);
    QFETCH(int, shows);
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.dir.write("DB/Date.txt", dateTxt);
    f.dir.write("DB/Update.txt", marker);
    f.create();
    if (shows) f.dialogs.answer(ModalResult::OK);
    f.show();
    QVERIFY(!QFile::exists(f.dir.file("DB/Update.txt")));
    QCOMPARE(DbDate, stamp);
    QCOMPARE(f.centre.shows, shows);
    QCOMPARE(f.dir.read("DB/Date.txt"), dateTxt);
    if (shows)
      QCOMPARE(f.dialogs.messages(),
               QStringList{"Bitte jetzt auf verfügbares Datenbank-Update überprüfen\r\n\r\n"
                           "Please check now for machine update"});
  }

  // A report migration that stops shows why, once, and the start goes on.
  void reportMigrationThatStopsLetsTheProgramStart() {
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.dir.write("DB/Det.dat", "no table");
    f.create();
    f.dialogs.answer(ModalResult::Yes);
    f.show();
    QVERIFY(!f.main->TerminateRequested());
    QCOMPARE(f.dialogs.messages().size(), 2);
    QVERIFY(f.dialogs.messages()[0].startsWith("Neustrukturierung der Berichteverwaltung erforderlich."));
    QCOMPARE(f.dialogs.shown()[1].message.type, MsgType::Error);
    QVERIFY2(f.dialogs.messages()[1].contains("Det.dat"), qPrintable(f.dialogs.messages()[1]));
    QVERIFY(f.main->FStartDone);  // the rest of the start ran
    QCOMPARE(f.dir.read("DB/Det.dat"), QByteArray("no table"));
  }

  void reportMigrationRefusedEndsTheProgram() {
    MainFixture f;
    writeSettings(f.dir, "LastProject=-1\r\n");
    f.dir.write("DB/Det.dat", "");
    f.create();
    f.dialogs.answer(ModalResult::No);
    f.show();
    QVERIFY(f.main->TerminateRequested());
    QCOMPARE(f.dialogs.messages().size(), 1);
    QVERIFY(f.dialogs.messages()[0].startsWith("Neustrukturierung der Berichteverwaltung erforderlich."));
    QVERIFY(!f.main->FStartDone);  // no start dialog after No
    // The application was told to end; let a message loop run so that the
    // next test starts afresh.
    QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }

  void splashIsHandedOver() {
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.create();
    QVERIFY(frmSplash);
    emit Data->OnProgress("Lade Kategorien...", 30, 100);
    QCOMPARE(frmSplash->Statustext(), QString("Lade Kategorien..."));
    QCOMPARE(frmSplash->Progress(), 30);
    f.show();
    QCOMPARE(frmSplash, nullptr);
    emit Data->OnProgress("Lade Kategorien...", 70, 100);  // reaches no window that went
  }

  // The main window destroyed without a close (a failed start, a test's
  // fixture) while the data module lives on: the module's events reach
  // nothing of the window, and whatever else listens still hears them.
  void windowGoesBeforeTheDataModule_data() {
    QTest::addColumn<bool>("shown");
    QTest::newRow("never shown") << false;
    QTest::newRow("shown") << true;
  }
  void windowGoesBeforeTheDataModule() {
    QFETCH(bool, shown);
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.create();
    if (shown) f.show();
    const int id = f.addProject("Shop");
    QObject listener;
    QList<int> progress;
    int changes = 0;
    QObject::connect(Data, &TData::OnProgress, &listener, [&](const QString&, int p, int) { progress << p; });
    QObject::connect(Data, &TData::OnProjectDataChange, &listener, [&](QObject*) { ++changes; });
    delete frmSplash;  // the start-up splash, unless the window's activation ended it
    DialogService::instance().setParentWindow(nullptr);
    delete f.main;
    f.main = nullptr;
    QCOMPARE(frmMain, nullptr);
    QVERIFY(Data->OpenProject(id));
    Data->PrjTbl->edit();
    Data->PrjTbl->fieldByName("PrjTit")->setAsString("Neuer Titel");
    Data->PrjTbl->cancel();
    TCategoryTree tree;
    Data->GetTree("V", &tree);
    Data->GetTree("K", &tree);
    QVERIFY(changes > 0);
    QCOMPARE(progress, (QList<int>{0, 30}));
  }

  void pageChangesReachThePages() {
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.create();
    f.show();
    f.main->btnNewProjectClick();
    // Report page: the start view is rebuilt for another project or run only.
    QVERIFY(!f.main->tbbPrint->isEnabled());  // no report shown yet
    f.main->SetPage(3);
    QCOMPARE(f.report->menuBuilds, 1);
    f.main->SetPage(0);
    f.main->SetPage(3);
    QCOMPARE(f.report->menuBuilds, 1);  // same project, same run, a view shown
    Data->PrjTbl->edit();
    Data->PrjTbl->fieldByName("PrjCou")->setAsInteger(1);
    Data->PrjTbl->post();
    f.main->SetPage(0);
    f.main->SetPage(3);
    QCOMPARE(f.report->menuBuilds, 2);  // a new run
    // The report view's state sets its tool bar.
    f.report->view = TReportType::rtDetailOK;
    f.report->sites = 4;
    f.report->site = 2;
    f.report->OnStatuschanged(nullptr);
    QVERIFY(f.main->SpinPageNumberAction->isVisible());
    QCOMPARE(f.main->SpinPageNumber->value(), 3);
    QCOMPARE(f.report->details, 0);  // setting it shows nothing
    QVERIFY(!f.main->btnRptEMail->isEnabled());
    QVERIFY(f.main->tbbPrint->isEnabled());
    f.main->SpinPageNumber->setValue(5);
    QCOMPARE(f.report->site, 4);
    QCOMPARE(f.report->details, 1);
    f.report->view = TReportType::rtMenu;
    f.report->OnStatuschanged(nullptr);
    QVERIFY(!f.main->tbbPrint->isEnabled());
    QVERIFY(!f.main->tbbPrintSetup->isEnabled());
    QVERIFY(!f.main->SpinPageNumberAction->isVisible());
    // The editor page without a browser: page 0 and the error box.
    f.editor->browser = false;
    f.dialogs.answer(ModalResult::OK);
    f.main->SetPage(4);
    QCOMPARE(f.main->Page->currentIndex(), 0);
    QCOMPARE(f.dialogs.messages().last(),
             QString("Nuvasto®2.1 kann den Editor nicht zeigen: sein Browser startet nicht."));
    f.editor->browser = true;
    // The status bar's switch works on page 4 only, on the editor's browser.
    f.main->StatusPanel0Click();
    QVERIFY(!f.editor->offline);
    f.main->SetPage(4);
    f.main->StatusPanel0Click();
    QVERIFY(f.editor->offline);
    // A repair request shows the editor on the engine's address.
    f.main->SetPage(1);
    Data->MchTbl->first();
    f.report->OnMachineRepair(nullptr);
    QCOMPARE(f.main->Page->currentIndex(), 4);
    QCOMPARE(f.editor->loaded, Data->MchTbl->fieldByName("MchUrl")->asString());
    // Leaving page 4 switches the engine filter off.
    Data->MchTbl->setFilter("(MchTyp = 'M')");
    Data->MchTbl->setFiltered(true);
    f.main->SetPage(0);
    QVERIFY(!Data->MchTbl->filtered());
  }

  void handOverToTheUpdater() {
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    // A fake updater that writes each of its arguments on a line.
    f.dir.write(
        "Uplinker",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$(dirname \"$0\")/args.tmp\"; done\n"
        "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
    QFile::setPermissions(f.dir.file("Uplinker"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    f.dir.write("DB/Nuvasto", "the new program");
    f.dir.write("DB/release21.html", "<p>neu</p>");
    f.dir.write("Nuvasto30Deutsch.chm", "old help");
    QStringList launched;
    DesktopShell::setLauncher([&](const QString& t) {
      launched << t;
      return true;
    });
    f.create();
    f.show();
    // Delivered since the start: files that start like the program but are
    // none (sorted before it).
    f.dir.write("DB/NuvaHelp.chm", "help");
    f.dir.write("DB/NuvaAlpha.html", "page");
    // The update command: the update centre accepted a program update, the
    // window closes and hands over.
    f.centre.programUpdate = true;
    f.main->menUpdateClick();
    QVERIFY(f.main->isHidden());
    QVERIFY(f.main->FUpdatePending);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.dir.file("args.txt")), 10000);
    const QStringList args = QString::fromUtf8(f.dir.read("args.txt")).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(args,
             (QStringList{f.dir.file("DB/Nuvasto"), QCoreApplication::applicationFilePath(), "Nuvasto®2.1"}));
    QVERIFY(!QFile::exists(f.dir.file("Nuvasto30Deutsch.chm")));
    QVERIFY(!QFile::exists(f.dir.file("DB/release21.html")));
    QCOMPARE(f.dir.read("release21.html"), QByteArray("<p>neu</p>"));
    QCOMPARE(launched, QStringList{QFileInfo(f.dir.file("release21.html")).canonicalFilePath()});
    QVERIFY(f.dialogs.shown().isEmpty());
    DesktopShell::setLauncher({});
  }

  void noHandOverWithoutAProgramFile_data() {
    QTest::addColumn<bool>("withUplinker");
    QTest::addColumn<bool>("withProgram");
    QTest::newRow("updater but no program file") << true << false;
    QTest::newRow("program file but no updater") << false << true;
  }
  void noHandOverWithoutAProgramFile() {
    QFETCH(bool, withUplinker);
    QFETCH(bool, withProgram);
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    if (withUplinker) {
      f.dir.write("Uplinker", "#!/bin/sh\ntouch \"$(dirname \"$0\")/started.txt\"\n");
      QFile::setPermissions(f.dir.file("Uplinker"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (withProgram) f.dir.write("DB/Nuvasto", "the new program");
    f.dir.write("DB/NuvastoD.chm", "help");
    f.dir.write("DB/release21.html", "notes");
    f.create();
    f.show();
    // Delivered since the start: files that start like the program but are
    // none; the updater is never handed one of them.
    f.dir.write("DB/NuvaHelp.chm", "help");
    f.dir.write("DB/Nuva.txt", "text");
    f.main->FUpdatePending = true;
    f.dialogs.answer(ModalResult::OK);
    QVERIFY(f.close());
    // The box says in German why the update was not installed.
    QCOMPARE(
        f.dialogs.messages(),
        QStringList{withUplinker ? QString::fromUtf8("Das Programm-Update wurde nicht installiert: die "
                                                     "gelieferte Programmdatei fehlt im Datenbankordner.")
                                 : QString::fromUtf8("Das Programm-Update wurde nicht installiert: das "
                                                     "Update-Programm „Uplinker“ fehlt im Programmordner.")});
    QCOMPARE(f.dialogs.shown()[0].message.type, MsgType::Error);
    QVERIFY(!QFile::exists(f.dir.file("DB/Nuvasto")));
    QVERIFY(!QFile::exists(f.dir.file("DB/NuvastoD.chm")));
    QVERIFY(!QFile::exists(f.dir.file("DB/NuvaHelp.chm")));   // every help file goes
    QCOMPARE(f.dir.read("DB/Nuva.txt"), QByteArray("text"));  // what is no program stays
    QVERIFY(!QFile::exists(f.dir.file("DB/release21.html")));
    QTest::qWait(300);
    QVERIFY(!QFile::exists(f.dir.file("started.txt")));
  }

  void keysToolbarMenuAndManualSubmission() {
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.create();
    f.show();
    f.main->btnNewProjectClick();
    // Page 0 sees every key first; page 4 takes F12.
    QTest::keyClick(f.main->Page, Qt::Key_Down);
    QCOMPARE(f.entry->keys, 1);
    f.main->SetPage(4);
    QTest::keyClick(f.main->Page, Qt::Key_F12);
    QCOMPARE(f.editor->toggles, 1);
    QCOMPARE(f.entry->keys, 1);
    // The dock's menu: "Berichte" and "Suchmaschinen" act only on their pages.
    f.main->SetPage(0);
    f.main->popReports->trigger();
    f.main->popEngines->trigger();
    QVERIFY(f.main->ReportToolbar->isHidden());
    QVERIFY(f.main->EngineToolbar->isHidden());
    f.main->popProjects->trigger();
    QVERIFY(f.main->ProjectToolbar->isHidden());
    f.main->PopupToolbarPopup();
    QVERIFY(!f.main->popProjects->isChecked());
    QVERIFY(f.main->popMetaImport->isChecked());
    f.main->SetPage(1);
    f.main->popEngines->trigger();
    QVERIFY(f.main->EngineToolbar->isHidden());
    QVERIFY(!f.engines->byResult);  // the new project has no runs
    // A manual submission: page 4 and the filter of the selected manual
    // engines, kept only when it finds some.
    Data->MchTbl->first();
    Data->MchTbl->edit();
    Data->MchTbl->fieldByName("MchTyp")->setAsString("M");
    Data->MchTbl->fieldByName("MchSel")->setAsString("Y");
    Data->MchTbl->post();
    f.submission->OnManualSubmission(nullptr);
    QCOMPARE(f.main->Page->currentIndex(), 4);
    QVERIFY(Data->MchTbl->filtered());
    QCOMPARE(f.editor->manualFilters, 1);
    QCOMPARE(Data->MchTbl->fieldByName("MchTyp")->asString(), QString("M"));
    f.main->SetPage(0);
    QVERIFY(!Data->MchTbl->filtered());
  }

  void windowTextsComeFromTheLanguageTable() {
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    {
      // Another language's texts for two components.
      TdbDatabase db("Lng_DB");
      db.setLocation(f.dir.file("DB"));
      TdbTable t;
      t.setDatabaseName("Lng_DB");
      t.setTableName("Lng.dat");
      t.open();
      int id = t.recordCount() + 1000;
      for (auto [obj, kind, text] : {std::tuple{"menDatei", "Caption", "&File"},
                                     std::tuple{"ProjectToolbar", "Caption", "Project toolbar"}}) {
        t.append();
        t.fieldByName("LngInd")->setAsInteger(id++);
        t.fieldByName("LngSpr")->setAsInteger(2);
        t.fieldByName("LngFrm")->setAsString("frmMain");
        t.fieldByName("LngObj")->setAsString(obj);
        t.fieldByName("LngPro")->setAsString(kind);
        t.fieldByName("LngTxt")->setAsString(text);
        t.post();
      }
    }
    f.dir.write("Nuvasto.ini", f.dir.read("Nuvasto.ini") + "[Lng]\r\nInd=2\r\n");
    f.create();
    QCOMPARE(f.main->menDatei->title(), QString("&File"));
    QCOMPARE(f.main->ProjectToolbar->windowTitle(), QString("Project toolbar"));
    // Missing texts were added with the built-in German ones; the pages'
    // own components were left to their windows.
    QCOMPARE(HptDM->GetLngText("frmMain", "menAnsicht", "Caption", "?"), QString("&Ansicht"));
    QCOMPARE(HptDM->GetLngText("frmMain", "btnNewProject", "Hint", "?"), QString("Neues Projekt anlegen"));
    QCOMPARE(HptDM->GetLngText("frmMain", "EditorMenu", "Caption", "?"), QString("?"));
  }

  // Where a window goes on its screen: shrunk to fit where the screen is
  // smaller, centred with its frame.
  void fitOnScreen_data() {
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("placed");
    const QRect window(2, 399, 900, 640);
    QTest::newRow("1280x1024") << window << QRect(0, 0, 1280, 1024) << QRect(190, 204, 900, 640);
    QTest::newRow("1024x768") << window << QRect(0, 0, 1024, 768) << QRect(62, 76, 900, 640);
    QTest::newRow("800x600") << window << QRect(0, 0, 800, 600) << QRect(4, 28, 792, 568);
    QTest::newRow("panel on top") << window << QRect(0, 30, 800, 570) << QRect(4, 58, 792, 538);
  }
  void fitOnScreen() {
    QFETCH(QRect, window);
    QFETCH(QRect, available);
    QFETCH(QRect, placed);
    QCOMPARE(TfrmMain::FitOnScreen(window, QMargins(4, 28, 4, 4), available), placed);
  }

  // The main window opens whole on its screen (the test platform's screen
  // is 800 by 600 pixels, smaller than the window's own size).
  void opensWholeOnTheScreen() {
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.create();
    f.show();
    const QRect screen = f.main->screen()->availableGeometry();
    QVERIFY2(screen.contains(f.main->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                                      .arg(f.main->frameGeometry().x())
                                                                      .arg(f.main->frameGeometry().y())
                                                                      .arg(f.main->frameGeometry().width())
                                                                      .arg(f.main->frameGeometry().height())
                                                                      .arg(screen.width())
                                                                      .arg(screen.height())));
  }

  // The page menus open by their Alt letters, also while a field of the
  // page has the focus (which would otherwise get the letter): every title
  // of the menu bar has a letter of its own on every page.
  void pageMenusOpenByAltLetters() {
    MainFixture f(true);
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.create();
    f.show();
    f.main->btnNewProjectClick();
    f.main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.main));
    struct Case {
      int page;
      const char* title;
      Qt::Key key;
    };
    const Case cases[] = {
        {0, "&Eintragsdaten", Qt::Key_E}, {3, "&Berichte", Qt::Key_B}, {4, "&Editor", Qt::Key_E}};
    auto* url = f.main->findChild<QLineEdit*>(QStringLiteral("edtUrl"));
    QVERIFY(url);
    for (const Case& c : cases) {
      f.main->SetPage(c.page);
      QMenu* page = nullptr;
      QStringList letters;
      for (QAction* a : f.main->menuBar()->actions()) {
        if (!a->menu() || !a->isVisible()) continue;
        const QKeySequence letter = QKeySequence::mnemonic(a->menu()->title());
        QVERIFY2(!letter.isEmpty(), qPrintable(a->menu()->title()));
        QVERIFY2(!letters.contains(letter.toString()), qPrintable(a->menu()->title()));
        letters << letter.toString();
        if (a->menu()->title() == QString::fromUtf8(c.title)) page = a->menu();
      }
      QVERIFY2(page, c.title);
      QWidget* focus = c.page == 0 ? static_cast<QWidget*>(url) : f.main->Page->currentWidget();
      if (c.page == 0) {
        url->setFocus();
        QTRY_VERIFY(url->hasFocus());
      }
      const QString before = url->text();
      QTest::keyClick(focus, c.key, Qt::AltModifier);
      QTRY_VERIFY2(page->isVisible(), c.title);
      page->close();
      QCOMPARE(url->text(), before);
    }
  }

  void infoBoxFromTheHelpToolbar() {
    MainFixture f;
    writeSettings(f.dir, "DontShowAgain=1\r\nLastProject=-1\r\n");
    f.create();
    f.show();
    // Someone else listens to the data module's progress before the box
    // comes, and still does after it went.
    QObject listener;
    QList<int> heard;
    QObject::connect(Data, &TData::OnProgress, &listener, [&](const QString&, int p, int) { heard << p; });
    bool wasInfo = false;
    bool global = true;
    QString shown;
    const ModalWatch info = MainFixture::onWindow("frmSplash", [&](QWidget* w) {
      auto* box = static_cast<TfrmSplash*>(w);
      wasInfo = box->IsInfo();
      global = frmSplash == box;
      emit Data->OnProgress("Lade Kategorien...", 30, 100);
      shown = box->Statustext();
      QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(184, 140));
    });
    f.main->btnInfo->trigger();
    QVERIFY2(info.ran(), info.missing());
    QVERIFY(wasInfo);
    QVERIFY(!global);  // the box is not the start-up splash's global
    QCOMPARE(shown, QString("Lade Kategorien..."));
    QCOMPARE(frmSplash, nullptr);
    QVERIFY(!f.main->findChild<TfrmSplash*>());
    emit Data->OnProgress("Lade Kategorien...", 70, 100);
    QCOMPARE(heard, (QList<int>{30, 70}));
  }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
