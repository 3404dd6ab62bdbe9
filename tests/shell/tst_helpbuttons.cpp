#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QTabWidget>
#include <QtTest>

#include "HelpWindow.h"
#include "HtmlHelpAPI.h"
#include "Main.h"
#include "MainFixture.h"
#include "Preferences.h"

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

  void startDialog() {
    HelpFixture f("[Settings]\r\nFirstPreference=1\r\n");
    f.create();
    bool pressed = false, keyed = false;
    MainFixture::onWindow("frmProgrammStart", [&](QWidget* w) {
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
    QTRY_VERIFY(pressed);
    QVERIFY(keyed);
  }

  void preferences() {
    HelpFixture f;
    f.create();
    f.show();
    QStringList seen;
    MainFixture::onWindow("frmPreferences", [&](QWidget* w) {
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

  // The entry page's three dialogs: button and F1.
  void entryDialogs_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("window");
    QTest::newRow("keywords") << "Schluesselworte1"
                              << "frmKeywords";
    QTest::newRow("category") << "Kategorie1"
                              << "frmCategory";
    QTest::newRow("domain") << "Domainauswahl1"
                            << "frmDomain";
  }
  void entryDialogs() {
    QFETCH(QString, action);
    QFETCH(QString, window);
    HelpFixture f;
    f.create();
    f.show();
    f.main->btnNewProjectClick();
    QStringList seen;
    MainFixture::onWindow(window, [&](QWidget* w) {
      helpButton(w, "btnHelp")->click();
      seen << THelpWindow::current()->currentAnchor();
      closeHelp();
      QTest::keyClick(w, Qt::Key_F1);
      seen << (THelpWindow::current() ? THelpWindow::current()->currentAnchor() : QString("none"));
      closeHelp();
      helpButton(w, "btnCancel")->click();
    });
    QAction* open = f.main->findChild<QAction*>(action);
    QVERIFY(open);
    open->trigger();
    QCOMPARE(seen, QStringList({"Eintragsdaten", "Eintragsdaten"}));
  }
};

QTEST_MAIN(TestHelpButtons)
#include "tst_helpbuttons.moc"
