#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include "Editor2000.h"
#include "EditorToolbox.h"
#include "EngineFarm.h"
#include "HelpWindow.h"
#include "HtmlHelpAPI.h"
#include "Main.h"
#include "MainFixture.h"
#include "MiscNuvaUtils.h"
#include "Preferences.h"
#include "UpdateLink.h"

namespace {

QByteArray shippedManual() {
  QFile f(sourceDir() + QStringLiteral("/data/manual/NuvastoD/index.html"));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The main program with its own pages and the shipped manual in its folder.
struct HelpFixture : MainFixture {
  explicit HelpFixture(const QByteArray& settings = "[Settings]\r\nDontShowAgain=1\r\nFirstPreference=1\r\n")
      : MainFixture(true) {
    dir.write("NuvastoD/index.html", shippedManual());
    dir.write("Nuvasto.ini", settings);
  }
  ~HelpFixture() { delete THelpWindow::current(); }
};

// The help window is open at anchor, and the manual has it.
bool openAt(const QString& anchor, QString* why) {
  THelpWindow* w = THelpWindow::current();
  if (!w || !w->isVisible()) return *why = QStringLiteral("no help window"), false;
  if (w->currentAnchor() != anchor) return *why = QStringLiteral("at \"%1\"").arg(w->currentAnchor()), false;
  if (!anchor.isEmpty() && !w->anchors().contains(anchor))
    return *why = QStringLiteral("no such anchor"), false;
  return true;
}

void closeHelp() {
  delete THelpWindow::current();
}

QAbstractButton* helpButton(QWidget* window, const char* name) {
  return window->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

// Where the help window stands now ("none" without one); closes it.
QString takeAnchor() {
  THelpWindow* w = THelpWindow::current();
  const QString anchor = w && w->isVisible() ? w->currentAnchor() : QStringLiteral("none");
  closeHelp();
  return anchor;
}

// Presses window's help button, then F1 in keyTarget (the window itself
// when null); adds where the help window stood after each to seen.
void pressHelpAndF1(QWidget* window, const char* button, QStringList& seen, QWidget* keyTarget = nullptr) {
  helpButton(window, button)->click();
  seen << takeAnchor();
  QTest::keyClick(keyTarget ? keyTarget : window, Qt::Key_F1);
  seen << takeAnchor();
}

// The editor page of the fixture's main window with an add-URL page served
// on 127.0.0.1 loaded and read.
TFrameEditor* editorWithPage(HelpFixture& f, EngineFarm& farm) {
  farm.on("/anmeldung.html",
          EngineFarm::html("<html><head><title>Anmeldung</title></head><body><form action=/danke.html>"
                           "<input name=url><input name=titel><input type=submit value=Eintragen>"
                           "</form></body></html>"));
  f.create();
  f.show();
  f.main->btnNewProjectClick();
  f.main->SetPage(4);
  auto* editor = f.main->findChild<TFrameEditor*>();
  if (!editor) return nullptr;
  editor->ComboBoxUrl->setFocus();
  editor->ComboBoxUrl->setEditText(farm.url("/anmeldung.html"));
  editor->ComboBoxUrlChange(true);
  editor->ComboBoxUrlEnter();
  if (!QTest::qWaitFor([&] { return editor->Analysed(); }, 20000)) return nullptr;
  return editor;
}

}  // namespace

#define QVERIFY_HELP_AT(anchor)                                      \
  do {                                                               \
    QString why;                                                     \
    QVERIFY2(openAt(anchor, &why), qPrintable(anchor + ": " + why)); \
  } while (false)

// Walks every help button and F1 of the main program's windows and checks
// that each opens the manual at a section it has.
class TestHelpButtons : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    SetBrowserVersionProbe([] { return QStringLiteral("6"); });
  }
  void cleanup() { SetBrowserVersionProbe({}); }

  void mainWindow() {
    HelpFixture f;
    f.create();
    f.show();
    QVERIFY(HelpFile().endsWith("NuvastoD.chm"));
    QTest::keyClick(f.main, Qt::Key_F1);
    QVERIFY_HELP_AT(QString());
    closeHelp();
    f.main->findChild<QAction*>("btnHelp")->trigger();
    QVERIFY_HELP_AT(QString());
    closeHelp();
    f.main->findChild<QAction*>("menHelpContents")->trigger();
    QVERIFY_HELP_AT(QString());
    QVERIFY(f.dialogs.shown().isEmpty());
  }

  // F1 in the main window opens the section of the page shown, as the
  // page's own help button does; the menu's entry beside F1 does the same,
  // its "Inhalt und Index" and the tool bar's button the manual's start.
  void f1PerPage_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("anchor");
    QTest::newRow("Eintragsdaten") << 0 << "Eintragsdaten";
    QTest::newRow("Suchmaschinen") << 1 << "Suchmaschinen";
    QTest::newRow("Start") << 2 << "H_Registerkarte_Start";
    QTest::newRow("Berichtmanager") << 3 << "Berichtmanager";
    QTest::newRow("Editor") << 4 << "H_Editor_Buttons";
  }
  void f1PerPage() {
    QFETCH(int, page);
    QFETCH(QString, anchor);
    HelpFixture f;
    f.create();
    f.show();
    f.main->btnNewProjectClick();
    f.main->SetPage(page);
    QCOMPARE(f.main->Page->currentIndex(), page);
    f.main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.main));
    QWidget* focus = f.main->focusWidget() ? f.main->focusWidget() : f.main;
    QTest::keyClick(focus, Qt::Key_F1);
    QVERIFY_HELP_AT(anchor);
    closeHelp();
    f.main->findChild<QAction*>("menHelpTopic")->trigger();
    QVERIFY_HELP_AT(anchor);
    closeHelp();
    f.main->findChild<QAction*>("menHelpContents")->trigger();
    QVERIFY_HELP_AT(QString());
    closeHelp();
    f.main->findChild<QAction*>("btnHelp")->trigger();
    QVERIFY_HELP_AT(QString());
    closeHelp();
    QVERIFY(f.dialogs.shown().isEmpty());
  }

  void startDialog() {
    HelpFixture f("[Settings]\r\nFirstPreference=1\r\n");
    f.create();
    bool pressed = false, keyed = false;
    const ModalWatch start = MainFixture::onWindow("frmProgrammStart", [&](QWidget* w) {
      helpButton(w, "btnHelp")->click();
      QString why;
      pressed = openAt("H_Projekt_auswaehlen", &why);
      closeHelp();
      QTest::keyClick(w, Qt::Key_F1);
      keyed = openAt("H_Projekt_auswaehlen", &why);
      closeHelp();
      w->findChild<QAbstractButton*>("rbNewProject")->setChecked(true);
      helpButton(w, "btnOK")->click();
    });
    f.show();
    QTRY_VERIFY2_WITH_TIMEOUT(start.ran(), start.missing(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(pressed, 30000);
    QVERIFY(keyed);
  }

  void preferences() {
    HelpFixture f;
    f.create();
    f.show();
    QStringList seen;
    const ModalWatch prefs = MainFixture::onWindow("frmPreferences", [&](QWidget* w) {
      auto* d = static_cast<TfrmPreferences*>(w);
      d->PageControl->setCurrentIndex(0);
      d->btnHelp->click();
      seen << THelpWindow::current()->currentAnchor();
      closeHelp();
      d->PageControl->setCurrentIndex(1);
      QTest::keyClick(d->PageControl, Qt::Key_F1);
      seen << (THelpWindow::current() ? THelpWindow::current()->currentAnchor() : QString("none"));
      QVERIFY(THelpWindow::current()->anchors().contains("H_Pref-SubReps"));
      closeHelp();
      d->btnCancel->click();
    });
    f.main->btnPreferencesClick();
    QVERIFY2(prefs.ran(), prefs.missing());
    QCOMPARE(seen, QStringList({"H_Pref-Internet", "H_Pref-SubReps"}));
  }

  void startPage() {
    HelpFixture f;
    f.create();
    f.show();
    f.main->btnNewProjectClick();
    f.main->SetPage(2);
    QAbstractButton* button = helpButton(f.main->submission()->widget(), "ButtonHelp");
    QVERIFY(button);
    button->click();
    QVERIFY_HELP_AT(QString("H_Registerkarte_Start"));
  }

  void editorPage() {
    HelpFixture f;
    f.create();
    f.show();
    f.main->btnNewProjectClick();
    f.main->SetPage(4);
    QAction* help = f.main->findChild<QAction*>("HelpBtn");
    QVERIFY(help);
    help->trigger();
    QVERIFY_HELP_AT(QString("H_Editor_Buttons"));
  }

  // The entry page's three dialogs: button and F1 open the dialog's own
  // section.
  void entryDialogs_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("anchor");
    QTest::newRow("keywords") << "Schluesselworte1"
                              << "frmKeywords"
                              << "Schluesselwort-Editor";
    QTest::newRow("category") << "Kategorie1"
                              << "frmCategory"
                              << "Kategorieauswahl";
    QTest::newRow("domain") << "Domainauswahl1"
                            << "frmDomain"
                            << "Domainauswahl";
    QTest::newRow("region") << "Bundesland1"
                            << "CtrLngFrm"
                            << "Laenderauswahl";
    QTest::newRow("country") << "Land1"
                             << "CtrLngFrm"
                             << "Laenderauswahl";
    QTest::newRow("language") << "Sprache1"
                              << "CtrLngFrm"
                              << "Laenderauswahl";
  }
  void entryDialogs() {
    QFETCH(QString, action);
    QFETCH(QString, window);
    QFETCH(QString, anchor);
    HelpFixture f;
    f.create();
    f.show();
    f.main->btnNewProjectClick();
    QStringList seen;
    const ModalWatch shown = MainFixture::onWindow(window, [&](QWidget* w) {
      helpButton(w, "btnHelp")->click();
      seen << THelpWindow::current()->currentAnchor();
      closeHelp();
      QTest::keyClick(w, Qt::Key_F1);
      seen << (THelpWindow::current() ? THelpWindow::current()->currentAnchor() : QString("none"));
      closeHelp();
      (helpButton(w, "btnCancel") ? helpButton(w, "btnCancel") : helpButton(w, "ExtBtn"))->click();
    });
    QAction* open = f.main->findChild<QAction*>(action);
    QVERIFY(open);
    open->trigger();
    QVERIFY2(shown.ran(), shown.missing());
    QCOMPARE(seen, QStringList({anchor, anchor}));
  }

  // The project picker ("Projekt öffnen"): help button and F1 open the
  // manual's section on projects.
  void projectPicker() {
    HelpFixture f;
    f.create();
    f.show();
    f.addProject(QStringLiteral("Eins"));
    QStringList seen;
    const ModalWatch picker = MainFixture::onWindow("frmProjektAuswahl", [&](QWidget* w) {
      pressHelpAndF1(w, "btnHelp", seen, w->findChild<QWidget*>("cbProject"));
      helpButton(w, "btnCancel")->click();
    });
    f.main->btnOpenClick();
    QVERIFY2(picker.ran(), picker.missing());
    QCOMPARE(seen, QStringList({"Projekte", "Projekte"}));
    QVERIFY(f.dialogs.shown().isEmpty());
  }

  // The help window's contents show every entry whole at the window's
  // size: none is cut.
  void helpContentsReadWhole() {
    HelpFixture f;
    f.create();
    ShowHelp();
    THelpWindow* w = THelpWindow::current();
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTreeWidget* tree = w->contents;
    QVERIFY(tree->topLevelItemCount() > 10);
    const QFontMetrics fm(tree->font());
    QStringList cut;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
      const int need = fm.horizontalAdvance(item->text(0)) + tree->indentation() * (depth + 1);
      if (need > tree->columnWidth(0) || tree->columnWidth(0) > tree->viewport()->width())
        cut << item->text(0);
      for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
    closeHelp();
  }

  // "Optionen" > "UpdateCheck" opens the program's update centre: its help
  // button and F1.
  void updateCentre() {
    HelpFixture f;
    f.create();
    f.show();
    UpdateCentre() = &ProgramUpdateCentre();
    QStringList seen;
    const ModalWatch centre = MainFixture::onWindow("UpdFrm", [&](QWidget* w) {
      pressHelpAndF1(w, "BitBtn1", seen, helpButton(w, "UpdBtn"));
      helpButton(w, "CanBtn")->click();
    });
    QAction* update = f.main->findChild<QAction*>("menUpdate");
    QVERIFY(update);
    update->trigger();
    QVERIFY2(centre.ran(), centre.missing());
    QCOMPARE(seen, QStringList({"H_Web-Update", "H_Web-Update"}));
    QVERIFY(f.dialogs.shown().isEmpty());
  }

  // The editor's tool window "Eigenschaften" in edit mode: every tab's help
  // button and F1 on that tab.
  void engineToolWindow() {
    EngineFarm farm;
    HelpFixture f;
    TFrameEditor* editor = editorWithPage(f, farm);
    QVERIFY(editor);
    editor->ButtonEdit->trigger();
    TfrmEditorToolbox* box = editor->Toolbox();
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("Eigenschaften"));
    // As after a click into it: the tool window is the active one, while the
    // main window's own F1 (the manual's start) stays bound beside it.
    box->activateWindow();
    QTRY_VERIFY(box->isActiveWindow());
    QStringList tabs, seen, expected;
    for (int i = 0; i < box->PageControlToolbox->count(); ++i) {
      if (!box->PageControlToolbox->isTabEnabled(i) || !box->PageControlToolbox->isTabVisible(i)) continue;
      box->PageControlToolbox->setCurrentIndex(i);
      QWidget* tab = box->PageControlToolbox->currentWidget();
      tabs << box->PageControlToolbox->tabText(i);
      QAbstractButton* button = helpButton(tab, "ButtonHelp");
      QVERIFY2(button && button->isVisible(), qPrintable(tabs.last()));
      pressHelpAndF1(tab, "ButtonHelp", seen);
      expected << "H_Suchmaschineneigenschaften"
               << "H_Suchmaschineneigenschaften";
    }
    QVERIFY2(tabs.size() >= 3, qPrintable(tabs.join(", ")));
    QCOMPARE(seen, expected);
    QVERIFY(f.dialogs.shown().isEmpty());
  }

  // The question of the manual submission, which the tool window asks when
  // the page's form is submitted: help button and F1.
  void manualSubmission() {
    EngineFarm farm;
    HelpFixture f;
    TFrameEditor* editor = editorWithPage(f, farm);
    QVERIFY(editor);
    QStringList seen;
    const ModalWatch question = MainFixture::onWindow("frmSubmitDlg", [&](QWidget* w) {
      pressHelpAndF1(w, "btnHelp", seen);
      helpButton(w, "BtnCancel")->click();
    });
    bool perform = true;
    editor->Toolbox()->FormSubmit(nullptr, perform);
    QVERIFY2(question.ran(), question.missing());
    QVERIFY(!perform);
    QCOMPARE(seen, QStringList({"H_Manueller_Eintrag", "H_Manueller_Eintrag"}));
    QCOMPARE(farm.requestsTo("/danke.html").size(), 0);
  }
};

QTEST_MAIN(TestHelpButtons)
#include "tst_helpbuttons.moc"
