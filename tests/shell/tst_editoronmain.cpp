// Page 4 in the main window with the program's own pages: the manual
// submission opens the editor with the selected manual engines, a repair
// from the engine list or a report opens the engine's add-URL page (served
// on 127.0.0.1), and the page's status goes to the main window's status bar.
// The page, made before the data module and the settings, is bound to both:
// engines saved in one sitting appear in its box, the browser sends the
// configured user agent and takes a changed one; edit mode survives a visit
// to another page. "Beenden" asks about an engine's unsaved changes as it
// asks about the project's; the tool window leaves the bars with
// "Speichern" and "Löschen" uncovered and fits a screen of 800 x 600.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>

#include "DataNuva.h"
#include "Editor2000.h"
#include "EditorBrowse.h"
#include "EditorToolbox.h"
#include "EmbeddedWB.h"
#include "EngineFarm.h"
#include "FrameEditorCommon.h"
#include "Main.h"
#include "MainPages.h"
#include "MiscNuvaUtils.h"
#include "SaveSettings.h"
#include "TdbTable.h"
#include "support/MainFixture.h"

class TestEditorOnMain : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    SetBrowserVersionProbe([] { return QStringLiteral("6"); });
  }
  void cleanup() { SetBrowserVersionProbe({}); }
  void manualSubmissionOpensTheManualEngines();
  void repairOpensTheEnginesPage();
  void boundToTheDataModuleAndTheSettings_data();
  void boundToTheDataModuleAndTheSettings();
  void editModeComesBackWithItsWindow();
  void quittingAsksAboutTheEngine_data();
  void quittingAsksAboutTheEngine();
  void theToolWindowLeavesTheBarsAndFitsTheScreen();
  void openingFocusesTheAddress();
  void browserThatCannotStartIsExplained();
};

namespace {

// Makes the first `count` engines of the cursor's order selected manual
// engines; returns their names.
QStringList makeManual(int count) {
  QStringList names;
  TdbTable* t = Data->MchTbl;
  t->first();
  while (!t->eof()) {
    t->edit();
    const bool manual = names.size() < count;
    t->fieldByName(QStringLiteral("MchTyp"))->setAsString(manual ? QStringLiteral("M") : QStringLiteral("S"));
    t->fieldByName(QStringLiteral("MchSel"))->setAsString(manual ? QStringLiteral("Y") : QStringLiteral("N"));
    if (manual) names << t->fieldByName(QStringLiteral("MchNam"))->asString().trimmed();
    t->post();
    t->next();
  }
  t->first();
  return names;
}

}  // namespace

void TestEditorOnMain::manualSubmissionOpensTheManualEngines() {
  MainFixture f(true);
  f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\n");
  f.create();
  f.show();
  f.main->btnNewProjectClick();
  auto* editor = f.main->findChild<TFrameEditor*>();
  QVERIFY(editor);
  QVERIFY(Data->MchTbl->recordCount() > 3);
  const QStringList manual = makeManual(2);
  // What the start page raises when "Fortfahren mit manuellem Eintrag?" is
  // answered with Yes.
  f.main->submission()->OnManualSubmission(nullptr);
  QCOMPARE(f.main->Page->currentIndex(), 4);
  QVERIFY(Data->MchTbl->filtered());
  QVERIFY(editor->memFilterManualSelection->isChecked());
  editor->DBLookupComboMachine->Refresh(true);
  QStringList shown;
  for (int i = 0; i < editor->DBLookupComboMachine->count(); ++i)
    shown << editor->DBLookupComboMachine->itemText(i);
  QCOMPARE(shown, manual);
  QCOMPARE(editor->DBLookupComboMachine->currentText(), manual.first());
  // The page shows the welcome page and the editor's tool bars.
  QVERIFY(editor->isVisible());
  QVERIFY(editor->ToolbarMachine->isVisible());
  QVERIFY(QTest::qWaitFor([&] { return editor->Browser()->LocationURL() == u"about:blank"; }, 20000));
  // Another page switches the filter off.
  f.main->SetPage(0);
  QVERIFY(!Data->MchTbl->filtered());
  f.close();
  f.destroy();
}

void TestEditorOnMain::repairOpensTheEnginesPage() {
  EngineFarm farm;
  farm.on(
      "/add/engine.html",
      EngineFarm::html("<html><head><title>Add URL. Repair</title></head><body><form action=/go method=post>"
                       "<input name=url><input type=submit value='Add URL'></form></body></html>"));
  MainFixture f(true);
  f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\n");
  f.create();
  f.show();
  f.main->btnNewProjectClick();
  auto* editor = f.main->findChild<TFrameEditor*>();
  QVERIFY(editor);
  TdbTable* t = Data->MchTbl;
  t->first();
  t->next();
  const QString name = t->fieldByName(QStringLiteral("MchNam"))->asString().trimmed();
  t->edit();
  t->fieldByName(QStringLiteral("MchUrl"))->setAsString(farm.url("/add/engine.html"));
  t->post();
  // The engine list's repair.
  QVERIFY(f.main->engineList());
  f.main->engineList()->OnRepair(nullptr);
  QCOMPARE(f.main->Page->currentIndex(), 4);
  QVERIFY(QTest::qWaitFor([&] { return farm.requestsTo("/add/engine.html").size() == 1; }, 20000));
  QVERIFY(QTest::qWaitFor([&] { return editor->UrlBrowse()->History.contains(farm.url("/add/engine.html")); },
                          20000));
  QCOMPARE(editor->DBLookupComboMachine->currentText(), name);
  QVERIFY(editor->ButtonEdit->isEnabled());
  // The editor's menu is merged while page 4 is shown.
  bool merged = false;
  for (QAction* a : f.main->menuBar()->actions()) merged |= a->menu() == editor->menEditor;
  QVERIFY(merged);
  // A report's repair goes the same way.
  f.main->SetPage(0);
  f.main->report()->OnMachineRepair(nullptr);
  QCOMPARE(f.main->Page->currentIndex(), 4);
  QVERIFY(QTest::qWaitFor([&] { return farm.requestsTo("/add/engine.html").size() == 2; }, 20000));
  // The page's status reaches the main window's status bar.
  editor->StatusTextChange(QStringLiteral("Fertig"));
  QCOMPARE(f.main->StatusPanel2->text(), QStringLiteral("Fertig"));
  f.close();
  f.destroy();
}

void TestEditorOnMain::boundToTheDataModuleAndTheSettings_data() {
  QTest::addColumn<int>("engines");
  QTest::newRow("two engines in one sitting") << 2;
  QTest::newRow("three engines in one sitting") << 3;
}

void TestEditorOnMain::boundToTheDataModuleAndTheSettings() {
  QFETCH(int, engines);
  EngineFarm farm;
  MainFixture f(true);
  f.dir.write("Nuvasto.ini",
              "[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\nAgent=Nuvasto-Test/27 (aus der Datei)\r\n");
  f.create();
  f.show();
  f.main->btnNewProjectClick();
  auto* editor = f.main->findChild<TFrameEditor*>();
  QVERIFY(editor);
  f.main->SetPage(4);
  QCOMPARE(editor->Browser()->UserAgent(), QStringLiteral("Nuvasto-Test/27 (aus der Datei)"));
  const int before = Data->MchTbl->recordCount();
  QStringList saved;
  for (int n = 1; n <= engines; ++n) {
    const QByteArray path = "/site" + QByteArray::number(n) + "/add.html";
    const QString name = QStringLiteral("Seite %1").arg(n);
    farm.on(path,
            EngineFarm::html(
                "<html><head><title>" + name.toUtf8() +
                ". Eintrag</title></head><body><form action=/go method=post>"
                "<input name=url><input name=zzunbekannt><input type=submit value=Go></form></body></html>"));
    editor->ComboBoxUrl->setFocus();
    editor->ComboBoxUrl->setEditText(farm.url(path));
    editor->ComboBoxUrlChange(true);
    editor->ComboBoxUrlEnter();
    QVERIFY(QTest::qWaitFor(
        [&] { return editor->UrlBrowse()->History.contains(farm.url(path)) && editor->Analysed(); }, 20000));
    QVERIFY(
        QTest::qWaitFor([&] { return editor->Toolbox()->TabEditorCommon->MachineName() == name; }, 20000));
    if (n == 1)
      QCOMPARE(farm.lastTo(path).header("User-Agent"), QByteArray("Nuvasto-Test/27 (aus der Datei)"));
    QVERIFY(editor->NoEngineChosen());
    editor->ButtonEdit->trigger();
    editor->Toolbox()->DataChanged();
    f.dialogs.answer(ModalResult::Ignore);
    editor->ButtonSave->trigger();
    saved << name;
    QCOMPARE(editor->DBLookupComboMachine->currentText(), name);
    QVERIFY(editor->FreeUpdBtn->isEnabled());
    editor->ButtonBrowse->trigger();
  }
  QCOMPARE(Data->MchTbl->recordCount(), before + engines);
  QStringList shown;
  for (int i = 0; i < editor->DBLookupComboMachine->count(); ++i)
    shown << editor->DBLookupComboMachine->itemText(i);
  for (const QString& name : saved) QVERIFY2(shown.contains(name), qPrintable(name));
  // A new agent in the preferences reaches the browser at once.
  PreferencesDialog() = [](QWidget*) {
    ProgramSettings.Agent = QStringLiteral("Nuvasto-Test/27 (geaendert)");
    return true;
  };
  f.main->btnPreferencesClick();
  PreferencesDialog() = nullptr;
  QCOMPARE(editor->Browser()->UserAgent(), QStringLiteral("Nuvasto-Test/27 (geaendert)"));
  f.close();
  f.destroy();
}

void TestEditorOnMain::editModeComesBackWithItsWindow() {
  EngineFarm farm;
  farm.on("/mode/add.html", EngineFarm::html("<html><head><title>Modus</title></head><body><form action=/go>"
                                             "<input name=url></form></body></html>"));
  MainFixture f(true);
  f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\n");
  f.create();
  f.show();
  f.main->btnNewProjectClick();
  auto* editor = f.main->findChild<TFrameEditor*>();
  QVERIFY(editor);
  f.main->SetPage(4);
  editor->ComboBoxUrl->setEditText(farm.url("/mode/add.html"));
  editor->ComboBoxUrlEnter();
  QVERIFY(QTest::qWaitFor([&] { return editor->Analysed() && editor->ButtonEdit->isEnabled(); }, 20000));
  editor->ButtonEdit->trigger();
  QVERIFY(editor->ToolWindowVisible());
  // Another page hides the window; back on page 4 it is there again.
  f.main->SetPage(0);
  QVERIFY(!editor->ToolWindowVisible());
  QCOMPARE(editor->EditorMode(), TEditorMode::emEdit);
  f.main->SetPage(4);
  QVERIFY(editor->ToolWindowVisible());
  // In browse mode the window stays hidden when coming back.
  editor->ButtonBrowse->trigger();
  f.main->SetPage(0);
  f.main->SetPage(4);
  QVERIFY(!editor->ToolWindowVisible());
  f.close();
  f.destroy();
}

void TestEditorOnMain::quittingAsksAboutTheEngine_data() {
  QTest::addColumn<int>("answer");  // to "save the changes of the engine?"
  QTest::addColumn<bool>("closed");
  QTest::addColumn<QString>("stored");  // the engine's name in the table afterwards
  QTest::newRow("Ja: saved, then the program ends") << int(ModalResult::Yes) << true << "Umbenannt";
  QTest::newRow("Nein: dropped, the program ends") << int(ModalResult::No) << true << "Beenden-Test";
  QTest::newRow("Abbrechen: the program stays") << int(ModalResult::Cancel) << false << "Beenden-Test";
}

void TestEditorOnMain::quittingAsksAboutTheEngine() {
  QFETCH(int, answer);
  QFETCH(bool, closed);
  QFETCH(QString, stored);
  EngineFarm farm;
  // A form without fields: the save asks about none.
  farm.on("/quit/add.html", EngineFarm::html("<html><head><title>Beenden-Test</title></head><body>"
                                             "<form action=/go method=post>"
                                             "<input type=submit value=Go></form></body></html>"));
  MainFixture f(true);
  f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\n");
  f.create();
  f.show();
  f.main->btnNewProjectClick();
  auto* editor = f.main->findChild<TFrameEditor*>();
  QVERIFY(editor);
  f.main->SetPage(4);
  editor->ComboBoxUrl->setEditText(farm.url("/quit/add.html"));
  editor->ComboBoxUrlEnter();
  QVERIFY(QTest::qWaitFor([&] { return editor->Analysed() && editor->ButtonEdit->isEnabled(); }, 20000));
  QVERIFY(QTest::qWaitFor(
      [&] { return editor->Toolbox()->TabEditorCommon->MachineName() == u"Beenden-Test"; }, 20000));
  // Stored first, then renamed and not saved.
  editor->ButtonEdit->trigger();
  editor->Toolbox()->DataChanged();
  editor->ButtonSave->trigger();
  const int id = editor->Toolbox()->EngineId();
  QVERIFY(id > 0);
  QLineEdit* name = editor->Toolbox()->TabEditorCommon->EditMachineName;
  name->setText(QStringLiteral("Umbenannt"));
  emit name->textEdited(name->text());
  QVERIFY(editor->Toolbox()->Modified());
  const qsizetype boxes = f.dialogs.messages().size();
  f.dialogs.answer(ModalResult(answer));
  QCOMPARE(f.close(), closed);
  QCOMPARE(f.dialogs.messages().size(), boxes + 1);
  QVERIFY2(f.dialogs.messages().last().contains(QStringLiteral("Beenden-Test")) ||
               f.dialogs.messages().last().contains(QStringLiteral("Umbenannt")),
           qPrintable(f.dialogs.messages().last()));
  QVERIFY(f.dialogs.messages().last().contains(QStringLiteral("Änderungen speichern")));
  QString name2;
  {
    TdbTable engines;
    engines.setDatabaseName(Data->MchTbl->databaseName());
    engines.setTableName(Data->MchTbl->tableName());
    engines.open();
    QVERIFY(engines.locate(QStringLiteral("MchInd"), {id}));
    name2 = engines.fieldByName(QStringLiteral("MchNam"))->asString().trimmed();
  }
  QCOMPARE(name2, stored);
  QCOMPARE(f.dialogs.unanswered(), 0);
  if (!closed) {
    QVERIFY(editor->Toolbox()->Modified());
    f.dialogs.answer(ModalResult::No);
    QVERIFY(f.close());
  }
  f.destroy();
}

void TestEditorOnMain::theToolWindowLeavesTheBarsAndFitsTheScreen() {
  EngineFarm farm;
  farm.on("/fit/add.html", EngineFarm::html("<html><head><title>Platz</title></head><body>"
                                            "<form action=/go method=post><input name=url>"
                                            "<input type=submit value=Go></form></body></html>"));
  MainFixture f(true);
  f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\n");
  f.create();
  // A small screen (this test's headless one is 800 x 600, its windows
  // framed), the main window filling it.
  const QRect screen = f.main->screen()->availableGeometry();
  QVERIFY(screen.width() <= 800 && screen.height() <= 600);
  f.main->setGeometry(screen);
  f.show();
  f.main->btnNewProjectClick();
  auto* editor = f.main->findChild<TFrameEditor*>();
  QVERIFY(editor);
  f.main->SetPage(4);
  editor->ComboBoxUrl->setEditText(farm.url("/fit/add.html"));
  editor->ComboBoxUrlEnter();
  QVERIFY(QTest::qWaitFor([&] { return editor->Analysed() && editor->ButtonEdit->isEnabled(); }, 20000));
  editor->ButtonEdit->trigger();
  TfrmEditorToolbox* box = editor->Toolbox();
  QVERIFY(QTest::qWaitForWindowExposed(box));
  const QRect window = box->frameGeometry();
  // "Speichern" and "Löschen" stay in sight.
  for (QAction* action : {editor->ButtonSave, editor->ButtonDelete}) {
    QWidget* button = editor->ToolbarSave->widgetForAction(action);
    QVERIFY(button && button->isVisible());
    const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
    QVERIFY2(!window.intersects(at), qPrintable(action->objectName()));
  }
  // On the screen, and every control of "Allgemein" in the window, where
  // the tab scrolls it into sight as it does for the focus.
  QVERIFY2(screen.contains(window), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                   .arg(window.x())
                                                   .arg(window.y())
                                                   .arg(window.width())
                                                   .arg(window.height())));
  box->PageControlToolbox->setCurrentWidget(box->TabEditorCommon);
  QCoreApplication::processEvents();
  // Reached from the keyboard: Tab from the name on.
  box->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(box));
  box->TabEditorCommon->EditMachineName->setFocus(Qt::TabFocusReason);
  for (QWidget* w : std::initializer_list<QWidget*>{box->TabEditorCommon->SpinEditSiteCount,
                                                    box->TabEditorCommon->ButtonHelp}) {
    QVERIFY(w->isVisible());
    for (int tabs = 0; tabs < 40 && QApplication::focusWidget() != w &&
                       !(QApplication::focusWidget() && w->isAncestorOf(QApplication::focusWidget()));
         ++tabs)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY2(QApplication::focusWidget() == w || w->isAncestorOf(QApplication::focusWidget()),
             qPrintable(w->objectName()));
    QCoreApplication::processEvents();
    const QRect at(w->mapTo(box, QPoint(0, 0)), w->size());
    QVERIFY2(box->rect().contains(at), qPrintable(w->objectName()));
    // Not cut off by the tab page either.
    QWidget* page = box->PageControlToolbox->currentWidget();
    const QRect inPage(w->mapTo(page, QPoint(0, 0)), w->size());
    QVERIFY2(page->rect().contains(inPage), qPrintable(w->objectName()));
  }
  f.close();
  f.destroy();
}

// Opening "Editor/Manueller Eintrag" puts the focus into its address box,
// ready for typing (by menu, by tab and by a repair alike).
void TestEditorOnMain::openingFocusesTheAddress() {
  MainFixture f(true);
  f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\n");
  f.create();
  f.show();
  f.main->btnNewProjectClick();
  auto* editor = f.main->findChild<TFrameEditor*>();
  QVERIFY(editor);
  f.main->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f.main));
  f.main->menViewPage[4]->trigger();
  QCOMPARE(f.main->Page->currentIndex(), 4);
  auto inAddress = [&] {
    QWidget* w = QApplication::focusWidget();
    return w && (w == editor->ComboBoxUrl || editor->ComboBoxUrl->isAncestorOf(w));
  };
  QTRY_VERIFY2_WITH_TIMEOUT(inAddress(),
                            qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                                   : QStringLiteral("none")),
                            20000);
  // Typing goes into it.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
  QVERIFY(editor->ComboBoxUrl->currentText().endsWith(u'x'));
  f.main->SetPage(0);
  f.main->SetPage(4);
  QTRY_VERIFY_WITH_TIMEOUT(inAddress(), 20000);
  f.close();
  f.destroy();
}

// Where the browser cannot start (here: its helper program is not where
// the engine looks), "Berichtmanager" and "Editor/Manueller Eintrag" say why
// in German, and the program goes on on "Eintragsdaten".
void TestEditorOnMain::browserThatCannotStartIsExplained() {
  SetBrowserVersionProbe({});
  qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
  const auto restore = qScopeGuard([] { qunsetenv("QTWEBENGINEPROCESS_PATH"); });
  MainFixture f(true);
  f.dir.write("Nuvasto.ini", "[Settings]\r\nDontShowAgain=1\r\nLastProject=-1\r\n");
  f.create();
  f.show();
  f.main->btnNewProjectClick();
  for (const int page : {3, 4}) {
    f.dialogs.clear();
    f.dialogs.answer(ModalResult::OK);
    f.main->menViewPage[page]->trigger();
    QCOMPARE(f.main->Page->currentIndex(), 0);
    QCOMPARE(f.dialogs.messages().size(), 1);
    const QString box = f.dialogs.messages().value(0);
    QVERIFY2(box.startsWith(QString::fromUtf8("Nuvasto®2.1 kann den ")), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("Browser startet nicht")), qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("QtWebEngineProcess")), qPrintable(box));
    QVERIFY(!box.contains(QStringLiteral("Internet Explorer")));
    QCOMPARE(f.dialogs.shown().value(0).message.type, MsgType::Error);
  }
  // The program goes on.
  QVERIFY(f.main->isVisible());
  f.main->SetPage(1);
  QCOMPARE(f.main->Page->currentIndex(), 1);
  f.close();
  f.destroy();
}

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  TestEditorOnMain tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}
#include "tst_editoronmain.moc"
