/*
 * Drives the meta-tag wizard window end to end with Qt Test: each private slot builds a
 * WizardFixture, whose scratch folder (fx.dir) and recorded dialogs (fx.dialogs) it uses
 * throughout, creates a TWizard from given start arguments, then clicks, types or sends events
 * before comparing widget states, settings and written files. Data-driven slots pair a _data
 * method that declares columns and rows with a body that fetches them by the same names. Web tests
 * answer the wizard's requests from local test servers, and whenModal callbacks receive and then
 * close the settings, picker or file dialog that the following click opens.
 */
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <QFileDialog>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextList>
#include <QTreeView>
#include "BzNavigatorGauge.h"
#include "DesktopShell.h"
#include "EngineFarm.h"
#include "FileDropLists.h"
#include "HelpWindow.h"
#include "HttpCli.h"
#include "IniFile.h"
#include "Inv_Wait.h"
#include "MetaBlock.h"
#include "PageHead.h"
#include "PrjAuswahl.h"
#include "QtTranslations.h"
#include "U_Info.h"
#include "U_Tagsmith.h"
#include "U_WwwDde.h"
#include "WireServer.h"
#include "support/LzhEncoder.h"
#include "support/ProjectFiles.h"
#include "support/StoreWriter.h"
#include "support/WizardFixture.h"

using namespace Tagsmith;

namespace {

// Looks up a child widget by object name and type; a missing one ends the whole run through qFatal
// rather than failing one test, because every caller dereferences the result at once.
template <typename T>
T* child(QWidget& w, const char* name) {
  T* c = w.findChild<T*>(QString::fromLatin1(name));
  if (!c) qFatal("no child %s", name);
  return c;
}

// Clicks the source radio button at the given index. The tests use 0 for a project file, 1 for a
// local page, 2 for the web, 3 for the custom source with no input, and 4 for the predecessor's
// project store.
void chooseSource(TWizard& w, int source) {
  w.rbQuelleButtons[source]->click();
}

// The heading label text, which names the current page and, after a finish, whether every target
// took the block.
QString title(TWizard& w) {
  return child<QLabel>(w, "Label20")->text();
}

// A complete page with CRLF line ends whose keywords, description and language meta tags the web,
// local-file and typed-path tests expect in the keyword fields, the description and the language
// box.
const QByteArray kMetaPage =
    "<!DOCTYPE html>\r\n<html lang=\"de\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>Fahrr\xC3\xA4"
    "der</title>\r\n"
    "<meta name=\"keywords\" content=\"Fahrrad, R\xC3\xA4"
    "der, Werkstatt\">\r\n"
    "<meta name=\"description\" content=\"Alles rund ums Rad\">\r\n"
    "<meta name=\"language\" content=\"de\">\r\n</head>\r\n<body><p>Willkommen</p></body>\r\n</html>\r\n";

}  // namespace

class TestWizard : public QObject {
  Q_OBJECT
 private slots:
  // Each row gives the start arguments and the expected labels of sources 0, 1 and 4, whether the
  // options button shows, the proxy and time-out picked up, and whether the program folder is
  // kept. Only the exact, case-sensitive "Nuva2000" argument changes the labels; "nuva2000" and
  // "--help" fall back to the plain start.
  void startModes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("source0");
    QTest::addColumn<QString>("source1");
    QTest::addColumn<QString>("source4");
    QTest::addColumn<bool>("options");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<bool>("programPath");
    const QString local = QStringLiteral("Lokal (Festplatte)");
    // Started by the main program, the recommended source is one its user
    // has: the site's own page (the main program's projects are not kept in
    // the predecessor's store).
    const QString localRecommended = QStringLiteral("Lokal (Festplatte) (empfohlen)");
    // No arguments: settings come from Tagsmith.ini (proxy "tagsmith.proxy", time-out 77) and no
    // program folder is kept.
    QTest::newRow("none") << QStringList{} << "Scorvel Projekt" << local << "Nuvasto2000" << true
                          << "tagsmith.proxy" << 77 << false;
    // The rows started with "Nuva2000" expect the proxy and time-out set on the predecessor's key
    // rather than those in either ini file.
    QTest::newRow("main program") << QStringList{"Nuva2000", "FOLDER"} << "Scorvel Projekt"
                                  << localRecommended << "Nuvasto®2000 Projekt" << true << "reg.proxy" << 99
                                  << true;
    // A folder that does not exist still changes the labels, but ProgramPath() stays empty.
    QTest::newRow("main program, folder missing")
        << QStringList{"Nuva2000", "/no/such folder/"} << "Scorvel Projekt" << localRecommended
        << "Nuvasto®2000 Projekt" << true << "reg.proxy" << 99 << false;
    // Started with "Nuvasto", the options button is hidden, the settings come from the
    // [Einstellungen] section of Nuvasto.ini, and the program folder comes from its ProgramPath
    // entry.
    QTest::newRow("older predecessor") << QStringList{"Nuvasto"} << "Nuvasto Projekt" << local
                                       << "Nuvasto2000" << false << "nuvasto.proxy" << 33 << true;
    QTest::newRow("other case") << QStringList{"nuva2000", "FOLDER"} << "Scorvel Projekt (empfohlen)" << local
                                << "Nuvasto2000" << true << "tagsmith.proxy" << 77 << false;
    QTest::newRow("anything") << QStringList{"--help"} << "Scorvel Projekt (empfohlen)" << local
                              << "Nuvasto2000" << true << "tagsmith.proxy" << 77 << false;
  }
  void startModes() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, source0);
    QFETCH(QString, source1);
    QFETCH(QString, source4);
    QFETCH(bool, options);
    QFETCH(QString, proxy);
    QFETCH(int, timeout);
    QFETCH(bool, programPath);
    WizardFixture fx;
    // A program folder with a blank in its name arrives whole.
    const QString folder = fx.dir.mkdir("Mein Nuvasto");
    // Replaces the "FOLDER" placeholder, since the data rows are built before the scratch folder
    // exists.
    for (QString& a : arguments)
      if (a == "FOLDER") a = folder;
    fx.dir.write("Tagsmith.ini", "[options]\r\nproxy=tagsmith.proxy\r\ntimeout=77\r\n");
    fx.dir.write("Nuvasto.ini",
                 "[Einstellungen]\r\nProxy=nuvasto.proxy\r\ntimeout=33\r\n[Nuva2000]\r\nProgramPath=" +
                     folder.toUtf8() + "\r\n");
    // Sets the predecessor's key values before the wizard is built, because the constructor reads
    // them.
    PredecessorRegistry::SetKey(PredecessorRegistry::Values{{"Proxy", "reg.proxy"}, {"Timeout", "99"}});
    TWizard w(arguments);
    w.show();
    QCOMPARE(w.windowTitle(), QString("Nuvasto®2000 Meta-Tag Wizard"));
    QCOMPARE(w.rbQuelleButtons[0]->text(), source0);
    QCOMPARE(w.rbQuelleButtons[1]->text(), source1);
    QCOMPARE(w.rbQuelleButtons[2]->text(), QString("Web"));
    QCOMPARE(w.rbQuelleButtons[3]->text(), QString("Benutzerdefiniert"));
    QCOMPARE(w.rbQuelleButtons[4]->text(), source4);
    QCOMPARE(child<QPushButton>(w, "btnOptions")->isVisible(), options);
    QCOMPARE(w.Settings().proxy, proxy);
    QCOMPARE(w.Settings().timeout, timeout);
    QCOMPARE(w.ProgramPath(), programPath ? folder : QString());
    // The start state.
    QCOMPARE(title(w), QString("  Willkommen beim Tagsmith - Quellenauswahl"));
    QVERIFY(!child<QPushButton>(w, "Weiter")->isEnabled());
    QVERIFY(!child<QPushButton>(w, "Zurueck")->isEnabled());
    QVERIFY(!child<QLineEdit>(w, "Eingabe")->isEnabled());
    // The disabled input field is painted grey (192, 192, 192), not just greyed out by the style.
    QCOMPARE(child<QLineEdit>(w, "Eingabe")->palette().color(QPalette::Base), QColor(192, 192, 192));
    QVERIFY(child<QLabel>(w, "lblStatus")->isHidden());
    QVERIFY(!w.Gauge->Active());
    // No source is checked at start, so checkedId() is -1 and the forward button has nothing to
    // judge.
    QCOMPARE(w.rbQuelleItems->checkedId(), -1);
    QCOMPARE(child<QComboBox>(w, "cbCategory")->count(), 0);
  }

  // The help button and F1 open the main program's manual at its chapter on
  // the wizard, in the program's own help window.
  void helpOpensTheWizardChapter() {
    WizardFixture fx;
    QFile manual(sourceDir() + QStringLiteral("/data/manual/NuvastoD/index.html"));
    QVERIFY(manual.open(QIODevice::ReadOnly));
    fx.dir.write("NuvastoD/index.html", manual.readAll());
    TWizard w({"Nuva2000", fx.dir.path()});
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QPushButton* help = child<QPushButton>(w, "btnHelp");
    QVERIFY(help && help->isVisible());
    QVERIFY(help->text().contains("Hilfe"));
    help->click();
    QVERIFY(THelpWindow::current());
    QCOMPARE(THelpWindow::current()->currentAnchor(), QString("Tagsmith"));
    delete THelpWindow::current();
    QTest::keyClick(&w, Qt::Key_F1);
    QVERIFY(THelpWindow::current());
    QCOMPARE(THelpWindow::current()->currentAnchor(), QString("Tagsmith"));
    delete THelpWindow::current();
    QVERIFY(fx.dialogs.shown().isEmpty());
  }

  // Started by the main program on this platform the predecessor's key never
  // opens: the settings come from "Tagsmith.ini", else from the main
  // program's "Nuvasto.ini", and the close writes none the user did not set.
  void mainProgramSettings_data() {
    // An empty value here means the file is not written at all.
    QTest::addColumn<QByteArray>("tagsmithIni");  // empty: no file
    QTest::addColumn<QByteArray>("nuvastoIni");
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("timeout");
    // The password is stored scrambled and made safe for an ini line, so the row expects "Geheim"
    // back only if reading undoes both steps.
    const QByteArray password = IniSafeBytes(Tagsmith::ScramblePassword("Geheim")).toLatin1();
    const QByteArray mainIni = "[Settings]\r\nProxy=main.proxy\r\nProxyport=3128\r\nTimeout=90\r\n";
    QTest::newRow("own file") << "[options]\r\nproxy=own.proxy\r\nproxyport=8888\r\nproxyusername=ich\r\n"
                                 "proxypassword=" +
                                     password + "\r\ntimeout=45\r\n"
                              << mainIni << "own.proxy"
                              << "8888"
                              << "ich"
                              << "Geheim" << 45;
    // No Tagsmith.ini: proxy, port and time-out come from the main program's [Settings]; user and
    // password stay empty because that file holds none.
    QTest::newRow("main program's proxy") << QByteArray() << mainIni << "main.proxy"
                                          << "3128"
                                          << ""
                                          << "" << 90;
    // An own file with only a time-out still takes the proxy and port from the main program's
    // file, so the sources are merged key by key.
    QTest::newRow("own time-out, main program's proxy")
        << QByteArray("[options]\r\ntimeout=30\r\n") << mainIni << "main.proxy"
        << "3128"
        << ""
        << "" << 30;
    // With neither file the defaults hold: port "8080" and time-out 60.
    QTest::newRow("nothing anywhere") << QByteArray() << QByteArray() << ""
                                      << "8080"
                                      << ""
                                      << "" << 60;
  }
  void mainProgramSettings() {
    QFETCH(QByteArray, tagsmithIni);
    QFETCH(QByteArray, nuvastoIni);
    QFETCH(QString, proxy);
    QFETCH(QString, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, timeout);
    WizardFixture fx;
    if (!tagsmithIni.isEmpty()) fx.dir.write("Tagsmith.ini", tagsmithIni);
    if (!nuvastoIni.isEmpty()) fx.dir.write("Nuvasto.ini", nuvastoIni);
    // Field order of TWizardSettings as the rows use it: proxy, port, user, password, time-out.
    const TWizardSettings expected{proxy, port, user, password, timeout};
    // Read before the wizard exists, so the later comparison shows that a start, a cancelled
    // dialog and a close write nothing new.
    const TWizardSettings before = ReadTagsmithIni(fx.dir.file("Tagsmith.ini"));
    {
      TWizard w({"Nuva2000", fx.dir.path()});
      QCOMPARE(w.Settings(), expected);
      QCOMPARE(w.ProgramPath(), fx.dir.path());
      // Registers the handler for the modal opened by the next click; it checks the dialog shows
      // the merged proxy and then presses "BitBtn1", which leaves the settings unchanged.
      whenModal([&](QWidget* modal) {
        QCOMPARE(modal->findChild<QLineEdit*>("ProxyEdit")->text(), proxy);
        modal->findChild<QPushButton*>("BitBtn1")->click();
      });
      w.btnOptions->click();
      w.close();
    }
    // What the user set stays; nothing taken from elsewhere is written.
    const IniFile ini(fx.dir.file("Tagsmith.ini"));
    // The close must not copy values taken from Nuvasto.ini into Tagsmith.ini.
    QCOMPARE(ReadTagsmithIni(fx.dir.file("Tagsmith.ini")), before);
    if (!tagsmithIni.isEmpty()) {
      QCOMPARE(ini.readString("options", "proxy", "-"),
               tagsmithIni.contains("proxy=") ? proxy : QString("-"));
      QCOMPARE(ini.readInteger("options", "timeout", -1), timeout);
    }
    // Where the user never set a proxy in the own file, neither proxy nor port keys may appear
    // after the close.
    if (tagsmithIni.isEmpty() || !tagsmithIni.contains("proxy=")) {
      QVERIFY(!ini.valueExists("options", "proxy"));
      QVERIFY(!ini.valueExists("options", "proxyport"));
    }
    // A second start from the same files must merge to the same result, proving the first run left
    // the sources as they were.
    TWizard again({"Nuva2000", fx.dir.path()});
    QCOMPARE(again.Settings(), expected);
  }

  // A fresh program folder: the settings dialog shows the time-out the
  // README names as the default, in every start mode with the dialog.
  void timeoutDefault_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList{};
    QTest::newRow("main program") << QStringList{"Nuva2000", "="};
    QTest::newRow("anything") << QStringList{"x"};
  }
  // Reads the documented default from README.md so the test follows the text; simplified() joins
  // wrapped lines so the pattern matches across line breaks.
  void timeoutDefault() {
    QFETCH(QStringList, arguments);
    QFile readme(sourceDir() + "/README.md");
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll()).simplified();
    const QRegularExpressionMatch m =
        QRegularExpression("the defaults \\(time-out (\\d+) seconds\\)").match(text);
    QVERIFY2(m.hasMatch(), "the README names the default time-out");
    const int documented = m.captured(1).toInt();
    WizardFixture fx;
    // Only the "Nuva2000" row has a second argument; it becomes the scratch folder so the start
    // finds an empty program folder.
    if (arguments.size() > 1) arguments[1] = fx.dir.path();
    TWizard w(arguments);
    // Stays -1 if the dialog never opened, which would fail the comparison below.
    int shown = -1;
    whenModal([&](QWidget* modal) {
      shown = modal->findChild<QSpinBox*>("Timeout")->value();
      modal->findChild<QPushButton*>("BitBtn1")->click();
    });
    w.btnOptions->click();
    QCOMPARE(shown, documented);
    QCOMPARE(w.Settings().timeout, documented);
  }

  // Settings changed in the dialog of a start by the main program are there
  // at the next such start.
  void mainProgramSettingsChanged() {
    WizardFixture fx;
    // The own file has proxy, user and time-out but no port, and the main program's file has no
    // port either.
    fx.dir.write("Tagsmith.ini", "[options]\r\nproxy=alt.proxy\r\nproxyusername=alt\r\ntimeout=45\r\n");
    fx.dir.write("Nuvasto.ini", "[Settings]\r\nProxy=main.proxy\r\nTimeout=90\r\n");
    {
      TWizard w({"Nuva2000", fx.dir.path()});
      whenModal([](QWidget* modal) {
        modal->findChild<QLineEdit*>("ProxyEdit")->setText("neu.proxy");
        modal->findChild<QLineEdit*>("ProxyPassword_Edit")->setText("Schlüssel");
        modal->findChild<QSpinBox*>("Timeout")->setValue(120);
        modal->findChild<QPushButton*>("Uebernehmen")->click();
      });
      w.btnOptions->click();
      w.close();
    }
    TWizard again({"Nuva2000", fx.dir.path()});
    // Changed proxy, password and time-out come back; the untouched user "alt" is kept, and the
    // port, set nowhere, falls back to "8080".
    QCOMPARE(again.Settings(), (TWizardSettings{"neu.proxy", "8080", "alt", "Schlüssel", 120}));
  }

  void eingabeChange_data() {
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("web prefix only") << 2 << "http://www." << false;
    QTest::newRow("web address") << 2 << "http://www.x" << true;
    QTest::newRow("web secure") << 2 << "https://www.example.com/" << true;
    QTest::newRow("web without www") << 2 << "http://example.com/" << false;
    QTest::newRow("file exists") << 1 << "EXISTING" << true;
    QTest::newRow("file missing") << 1 << "/no/such/file.html" << false;
    QTest::newRow("folder is no file") << 0 << "FOLDER" << false;
    QTest::newRow("project file") << 0 << "EXISTING" << true;
    QTest::newRow("manual") << 3 << "" << true;
  }
  // The "EXISTING" and "FOLDER" placeholders become real paths in the scratch folder; for the
  // custom source (3) nothing is typed, as its input is disabled.
  void eingabeChange() {
    QFETCH(int, source);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    WizardFixture fx;
    fx.dir.write("page.html", "<html></html>");
    TWizard w({});
    chooseSource(w, source);
    if (text == "EXISTING") text = fx.dir.file("page.html");
    if (text == "FOLDER") text = fx.dir.path();
    if (source != 3) w.Eingabe->setText(text);
    QCOMPARE(child<QPushButton>(w, "Weiter")->isEnabled(), enabled);
  }

  // Switching sources reconfigures the same buttons: the web source relabels back and forward as
  // Stop and Start and shows the status line and gauge, the custom source restores them and hides
  // the status.
  void chooseSourceStates() {
    WizardFixture fx;
    TWizard w({});
    w.show();
    chooseSource(w, 2);
    QCOMPARE(w.Eingabe->text(), QString("http://www."));
    QCOMPARE(w.Zurueck->text(), QString("St&op"));
    QCOMPARE(w.Weiter->text(), QString("&Start"));
    QVERIFY(w.lblStatus->isVisible());
    QCOMPARE(w.lblStatus->text(), QString("Status: --"));
    QVERIFY(w.Gauge->isVisible());
    QVERIFY(!w.EingabeButton->icon().isNull());
    // Leaving the web source clears the address it filled in and drops the browse icon, since the
    // custom source has nothing to browse.
    chooseSource(w, 3);
    QVERIFY(w.Eingabe->text().isEmpty());
    QVERIFY(!w.Eingabe->isEnabled());
    QVERIFY(w.EingabeButton->icon().isNull());
    QCOMPARE(w.Zurueck->text(), QString::fromUtf8("&Zurück"));
    QCOMPARE(w.Weiter->text(), QString("&Weiter"));
    QVERIFY(w.lblStatus->isHidden());
    QVERIFY(w.Weiter->isEnabled());
    // The local-file source enables the input, but the forward button waits for an existing file.
    chooseSource(w, 1);
    QVERIFY(w.Eingabe->isEnabled());
    QVERIFY(!w.EingabeButton->icon().isNull());
    QVERIFY(!w.Weiter->isEnabled());
    // Enter in the input acts as the forward button while that is enabled.
    chooseSource(w, 3);
    // The input is disabled for the custom source, so it is enabled by hand to send it the key.
    w.Eingabe->setEnabled(true);
    QTest::keyClick(w.Eingabe, Qt::Key_Return);
    QCOMPARE(w.Notebook->currentIndex(), 1);
  }

  void pageWalk() {
    WizardFixture fx;
    fx.dir.write("site/a.html", "<html><head><title>a</title></head></html>");
    TWizard w({});
    w.show();
    chooseSource(w, 3);
    // One heading per page index 0 to 3; the loops below compare the heading against this list
    // both ways.
    const QStringList titles = {"  Willkommen beim Tagsmith - Quellenauswahl", "  Schlüsselworte",
                                "  Beschreibung, Sprache und Kategorieauswahl", "  Auswahl der Zieldateien"};
    for (int page = 1; page <= 3; ++page) {
      w.Weiter->click();
      QCOMPARE(w.Notebook->currentIndex(), page);
      QCOMPARE(title(w), titles[page]);
      QVERIFY(w.Zurueck->isEnabled());
    }
    // Page 3 with no targets: finishing is not possible.
    QCOMPARE(w.Weiter->text(), QString("&Fertigstellen"));
    // With no target files the finish button and "Keine" (clear all) are disabled.
    QVERIFY(!w.Weiter->isEnabled());
    QVERIFY(!w.Keine->isEnabled());
    w.SetFolder(fx.dir.file("site"));
    QCOMPARE(w.FileListBox->count(), 1);
    QVERIFY(w.Alle->isEnabled());
    // "Rechts" (add selected) needs a selection in the file list, while "Alle" only needs files
    // there.
    QVERIFY(!w.Rechts->isEnabled());
    w.FileListBox->item(0)->setSelected(true);
    QVERIFY(w.Rechts->isEnabled());
    w.Rechts->click();
    QVERIFY(w.Weiter->isEnabled());
    QVERIFY(w.Keine->isEnabled());
    // After the move nothing is selected in the target list, so "Links" (remove selected) is off.
    QVERIFY(!w.Links->isEnabled());
    w.Keine->click();
    QVERIFY(!w.Weiter->isEnabled());
    // Back to the start.
    for (int page = 2; page >= 0; --page) {
      w.Zurueck->click();
      QCOMPARE(w.Notebook->currentIndex(), page);
      QCOMPARE(title(w), titles[page]);
      QVERIFY(w.Weiter->isEnabled());
    }
    // Back on page 0 there is nowhere further back.
    QVERIFY(!w.Zurueck->isEnabled());
  }

  // Targets are kept by full path: the same file name in another folder is a separate target,
  // while a repeated file, also one reached through "..", is added once.
  void targetList() {
    WizardFixture fx;
    fx.dir.write("one/index.html", "x");
    fx.dir.write("two/index.html", "x");
    TWizard w({});
    w.AddTarget(fx.dir.file("one/index.html"));
    w.AddTarget(fx.dir.file("two/index.html"));  // same name, another folder: its own target
    w.AddTarget(fx.dir.file("one/index.html"));  // the same file: once
    w.AddTarget(fx.dir.file("one/../one/index.html"));
    QCOMPARE(w.Targets(), (QStringList{fx.dir.file("one/index.html"), fx.dir.file("two/index.html")}));
    // A missing file is refused with an error box naming only the file name.
    w.AddTarget(fx.dir.file("one/gone.html"));
    QCOMPARE(fx.dialogs.messages(), QStringList{"Datei: gone.html nicht gefunden!"});
    QCOMPARE(fx.dialogs.shown().last().message.type, MsgType::Error);
    // Del removes the selected targets.
    w.Dateien->topLevelItem(0)->setSelected(true);
    QTest::keyClick(w.Dateien, Qt::Key_Delete);
    QCOMPARE(w.Targets(), QStringList{fx.dir.file("two/index.html")});
    // Enter in the file list with one file chosen adds it.
    w.SetFolder(fx.dir.file("one"));
    // Switches the file filter before selecting, so the list holds the one index.html of that
    // folder.
    w.FilterComboBox->setCurrentIndex(1);
    w.FileListBox->item(0)->setSelected(true);
    QTest::keyClick(w.FileListBox, Qt::Key_Return);
    QCOMPARE(w.Targets().size(), 2);

    // Dragging: files onto the target list add them, targets onto the file
    // or folder list remove them; drags from elsewhere are refused.
    auto drop = [](QAbstractItemView* onto, const QByteArray& from) {
      QMimeData mime;
      mime.setData(kListDragMime, from);
      // The drop goes where the drag entered.
      QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(onto->viewport(), &enter);
      if (!enter.isAccepted()) return false;
      QDropEvent event(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(onto->viewport(), &event);
      return event.isAccepted();
    };
    // Clears all targets before the drag checks start counting.
    w.KeineClick();
    w.FileListBox->item(0)->setSelected(true);
    // A folder dragged onto the target list is refused.
    QVERIFY(!drop(w.Dateien, "DirectoryListBox"));
    QCOMPARE(w.Targets().size(), 0);
    QVERIFY(drop(w.Dateien, "FileListBox"));
    QCOMPARE(w.Targets(), QStringList{fx.dir.file("one/index.html")});
    w.Dateien->topLevelItem(0)->setSelected(true);
    // Dragging file-list items back onto the file list is refused; only targets may be dropped
    // there.
    QVERIFY(!drop(w.FileListBox, "FileListBox"));
    QCOMPARE(w.Targets().size(), 1);
    // Targets dropped onto the folder list remove them, just as onto the file list.
    QVERIFY(drop(w.DirectoryListBox, "Dateien"));
    QCOMPARE(w.Targets().size(), 0);
  }

  // Three targets end three ways: a.html has a head and is changed, b.htm has no </head> and is
  // skipped, and c.html is deleted after being chosen so writing it fails, giving counts 1, 1 and
  // 1 of 3.
  void finish() {
    WizardFixture fx;
    const QByteArray page =
        "<html>\r\n<head>\r\n<title>a</title>\r\n<meta name=\"keywords\" content=\"alt\">\r\n"
        "</head>\r\n<body></body>\r\n</html>\r\n";
    fx.dir.write("site/a.html", page);
    fx.dir.write("site/b.htm", "<html><body>no head</body></html>");
    fx.dir.write("site/c.html", page);
    TWizard w({});
    w.show();
    chooseSource(w, 3);
    w.Weiter->click();
    // Keywords in fields 0 and 5 with the ones between empty; the block lists them as "Rad,
    // Werkstatt" with no gaps.
    w.Edits[0]->setText("Rad");
    w.Edits[5]->setText("Werkstatt");
    w.Weiter->click();
    // Quotes and angle brackets in the description are written as &quot;, &lt; and &gt; inside the
    // attribute.
    w.descript->setPlainText("Alles \"rund\" ums <Rad>");
    w.cbLanguage->setCurrentIndex(0);
    w.Weiter->click();
    w.SetFolder(fx.dir.file("site"));
    w.Alle->click();
    QCOMPARE(w.Targets().size(), 3);
    QVERIFY(QFile::remove(fx.dir.file("site/c.html")));  // gone before the finish
    w.Weiter->click();                                   // "&Fertigstellen"
    QCOMPARE(w.Notebook->currentIndex(), 4);
    // Not every page took the block: the page says so, and how many.
    QCOMPARE(title(w), QString("  Meta-Tags nicht in alle Seiten eingebaut"));
    QCOMPARE(w.lblGlueckwunsch->text(), QString("Achtung:"));
    QVERIFY(w.lblErfolg->text().startsWith("Ihre Meta-Tags wurden erzeugt, aber nicht in alle"));
    QCOMPARE(w.lblErgebnis->text(),
             QString("Geändert: 1, übersprungen: 1, fehlgeschlagen: 1 (von 3 Seiten)"));
    QCOMPARE(w.FinishCounts().changed, 1);
    QCOMPARE(w.Weiter->text(), QString("&Schließen"));
    QVERIFY(w.Weiter->isEnabled());
    const QByteArray now = fx.dir.read("site/a.html");
    QVERIFY(now.contains("<meta name=\"keywords\" content=\"Rad, Werkstatt\">"));
    QVERIFY(now.contains("content=\"Alles &quot;rund&quot; ums &lt;Rad&gt;\">"));
    // The untouched original is kept beside the page with the extension swapped for ".old".
    QCOMPARE(fx.dir.read("site/a.old"), page);
    // The block shown after the finish is the one BuildMetaTags makes from the entered fields with
    // an empty second argument.
    QCOMPARE(w.MetaBlock(), BuildMetaTags(w.Fields(), QString()));
    // The to-do list: one bullet a target, with its backup, or marked with
    // the reason it was left alone.
    const QString text = w.ToDoList->toPlainText();
    QVERIFY(text.startsWith("Scorvel Meta-Tag Wizard Aufgabenliste"));
    QVERIFY(!text.contains("{DATEINAME}"));
    // Entries follow the target order and end with newlines; skipped and failed ones are prefixed
    // with a marker and their reason.
    QVERIFY2(text.contains(fx.dir.file("site/a.html") + " (Sicherung: a.old)\n!ÜBERSPRUNGEN! " +
                           fx.dir.file("site/b.htm") + ": kein </head> gefunden\n!FEHLER! " +
                           fx.dir.file("site/c.html") + ": Datei nicht gefunden\n"),
             qPrintable(text));
    QVERIFY(text.contains(
        "Sie haben in 1 von 3 Dateien Meta-Tags eingefügt (übersprungen: 1, fehlgeschlagen: 1); "
        "die markierten Dateien blieben unverändert."));
    QVERIFY(!text.contains("Sie haben in die folgenden Dateien"));
    // Counts blocks that belong to a text list, one per target, so three here.
    int bullets = 0;
    for (QTextBlock b = w.ToDoList->document()->begin(); b.isValid(); b = b.next())
      if (b.textList()) ++bullets;
    QCOMPARE(bullets, 3);
    // The cursor is left at the top of the list, and copying to the clipboard must not move it.
    QCOMPARE(w.ToDoList->textCursor().position(), 0);

    // Clipboard.
    w.btnClipboard->click();
    QCOMPARE(fx.dialogs.messages().last(), QString("Aufgabenliste erfolgreich in Zwischenablage kopiert"));
    QVERIFY(QApplication::clipboard()->text().contains("!FEHLER! " + fx.dir.file("site/c.html") +
                                                       ": Datei nicht gefunden"));
    QCOMPARE(w.ToDoList->textCursor().position(), 0);

    // Printing, into a PDF.
    QString printedName;
    // Replaces the printer choice with a hook that prints into a PDF file and confirms, so no
    // print dialog opens.
    w.ChoosePrinter = [&](QPrinter& printer) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(fx.dir.file("todo.pdf"));
      return true;
    };
    w.btnPrint->click();
    // A non-trivial size and the "%PDF" signature show the list was actually rendered.
    QVERIFY(QFileInfo(fx.dir.file("todo.pdf")).size() > 500);
    QVERIFY(fx.dir.read("todo.pdf").startsWith("%PDF"));

    // Back and finish again: the first backup stays, the second holds the
    // first result; with every target changed, the page says so.
    w.Zurueck->click();
    QCOMPARE(w.Notebook->currentIndex(), 3);
    QCOMPARE(w.Weiter->text(), QString("&Fertigstellen"));
    w.Dateien->clear();
    w.AddTarget(fx.dir.file("site/a.html"));
    // The second finish must not overwrite a.old; the next backup gets a numbered name, a.1.old,
    // holding the first result.
    w.Weiter->click();
    QCOMPARE(fx.dir.read("site/a.old"), page);
    QCOMPARE(fx.dir.read("site/a.1.old"), now);
    QCOMPARE(title(w), QString("  Meta-Tags erfolgreich eingebaut"));
    QCOMPARE(w.lblGlueckwunsch->text(), QString("Herzlichen Glückwunsch,"));
    QCOMPARE(
        w.lblErfolg->text(),
        QString(
            "Ihre Meta-Tags wurden erfolgreich erzeugt und in die von Ihnen gewählten Seiten eingebaut."));
    // With one page the count ends with the singular "Seite".
    QCOMPARE(w.lblErgebnis->text(), QString("Geändert: 1, übersprungen: 0, fehlgeschlagen: 0 (von 1 Seite)"));
    QVERIFY(w.ToDoList->toPlainText().contains("Sie haben in die folgenden Dateien Meta-Tags eingefügt."));
    QVERIFY(w.ToDoList->toPlainText().contains(fx.dir.file("site/a.html") + " (Sicherung: a.1.old)"));
    // "&Schließen" closes the window.
    w.Weiter->click();
    QVERIFY(!w.isVisible());
  }

  void webPage_data() {
    QTest::addColumn<int>("blockSize");
    // Block size 0 sends the answer at once; 7 and 1 split it into small pieces a millisecond
    // apart, so the parser must join tags and multi-byte characters cut across reads.
    QTest::newRow("one block") << 0;
    QTest::newRow("tiny chunks") << 7;
    QTest::newRow("single bytes") << 1;
  }
  void webPage() {
    QFETCH(int, blockSize);
    WizardFixture fx;
    EngineFarm farm;
    FarmResponse answer = EngineFarm::html(kMetaPage);
    answer.header("Content-Type", "text/html; charset=utf-8");
    answer.blockSize = blockSize;
    answer.blockIntervalMs = blockSize ? 1 : 0;
    farm.on("/site.html", answer);
    TWizard w({});
    w.show();
    chooseSource(w, 2);
    // The test server's address has no "www.": the request starts as "&Start" starts it.
    w.Eingabe->setText(farm.url("/site.html"));
    w.StartWebRequest();
    // While the request runs only Stop is usable and the address field is locked.
    QVERIFY(!w.Weiter->isEnabled());
    QVERIFY(w.Zurueck->isEnabled());
    QVERIFY(!w.Eingabe->isEnabled());
    QVERIFY(w.Gauge->Active());
    QVERIFY(w.Wait->Running());
    QTRY_COMPARE(w.lblStatus->text(), QString("Status: OK (200)"));
    // The request carries this fixed User-Agent header.
    QCOMPARE(farm.last().header("User-Agent"), QByteArray("Mozilla/3.0 (compatible)"));
    QVERIFY(!w.Gauge->Active());
    QVERIFY(!w.Wait->Running());
    QCOMPARE(w.Weiter->text(), QString("&Weiter"));
    QCOMPARE(w.Zurueck->text(), QString::fromUtf8("&Zurück"));
    QVERIFY(w.Weiter->isEnabled());
    // Back on page 0 after success, the back button is off again.
    QVERIFY(!w.Zurueck->isEnabled());
    QVERIFY(w.Eingabe->isEnabled());
    QCOMPARE(w.Edits[0]->text(), QString("Fahrrad"));
    QCOMPARE(w.Edits[1]->text(), QString("Räder"));
    QCOMPARE(w.Edits[2]->text(), QString("Werkstatt"));
    QCOMPARE(w.descript->toPlainText(), QString("Alles rund ums Rad"));
    // The page's "de" language tag selects "Deutsch".
    QCOMPARE(w.cbLanguage->currentText(), QString("Deutsch"));
    QVERIFY(fx.dialogs.shown().isEmpty());
    w.Weiter->click();
    QCOMPARE(w.Notebook->currentIndex(), 1);
  }

  void webFailures_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    // A 404 shows only in the status line with no box; a 200 page without meta tags brings a
    // warning naming the address.
    QTest::newRow("not found") << QByteArray("/missing") << "Status: Not Found (404)"
                               << "";
    QTest::newRow("no meta") << QByteArray("/plain") << "Status: OK (200)"
                             << "Im Dokument\r\n\"URL\"\r\nkonnten keine Meta-Informationen gefunden werden!";
  }
  void webFailures() {
    QFETCH(QByteArray, path);
    QFETCH(QString, status);
    QFETCH(QString, message);
    WizardFixture fx;
    EngineFarm farm;
    farm.on("/plain", EngineFarm::html(EngineFarm::page("x", "no meta here")));
    TWizard w({});
    chooseSource(w, 2);
    w.Eingabe->setText(farm.url(path));
    w.StartWebRequest();
    QTRY_COMPARE(w.lblStatus->text(), status);
    // An HTTP error keeps the button as "&Start" for another try; a page without meta data brings
    // the warning box instead.
    if (message.isEmpty()) {
      QCOMPARE(w.Weiter->text(), QString("&Start"));  // another try
      QVERIFY(fx.dialogs.shown().isEmpty());
    } else {
      QCOMPARE(fx.dialogs.messages(), QStringList{message.replace("URL", farm.url(path))});
      QCOMPARE(fx.dialogs.shown().first().message.type, MsgType::Warning);
    }
    QVERIFY(w.Weiter->isEnabled());
  }

  // A refused connection has no HTTP status, so the line shows 0 with a German reason.
  void webRefused() {
    WizardFixture fx;
    TWizard w({});
    chooseSource(w, 2);
    w.Eingabe->setText(EngineFarm::refusedUrl("/x"));
    w.StartWebRequest();
    QTRY_VERIFY(w.lblStatus->text().endsWith("(0)"));
    QCOMPARE(w.lblStatus->text(), QString("Status: Verbindung abgelehnt (0)"));  // told in German
    QCOMPARE(w.Weiter->text(), QString("&Start"));
  }

  // The countdown ends a request that gets no answer.
  void webTimeout() {
    WizardFixture fx;
    EngineFarm farm;
    farm.on("/hang", EngineFarm::neverAnswer());
    TWizard w({});
    // Time-out 2 with manual ticks makes the countdown run only when Tick() is called, so the
    // expiry comes on the second tick and not by wall-clock time.
    w.Settings().timeout = 2;
    w.Wait->SetManualTicks(true);
    chooseSource(w, 2);
    w.Eingabe->setText(farm.url("/hang"));
    w.StartWebRequest();
    // Waits until the server has the request, so the countdown starts against a live connection.
    QVERIFY(farm.waitForRequests(1));
    w.Wait->Tick();
    // After the first of two ticks the status still waits.
    QCOMPARE(w.lblStatus->text(), QString("Status: warte.."));
    w.Wait->Tick();
    QTRY_VERIFY(w.HttpCli->isReady());
    QTRY_COMPARE(w.lblStatus->text(), QString::fromUtf8("Status: Zeitüberschreitung"));
    QVERIFY(!w.Gauge->Active());
    QCOMPARE(w.Weiter->text(), QString("&Start"));
    QVERIFY(w.Weiter->isEnabled());
    QVERIFY(fx.dialogs.shown().isEmpty());
  }

  // During a request the back button is the Stop button; pressing it aborts and, once the client
  // is idle, returns to page 0 where back is disabled.
  void webStop() {
    WizardFixture fx;
    EngineFarm farm;
    farm.on("/hang", EngineFarm::neverAnswer());
    TWizard w({});
    chooseSource(w, 2);
    w.Eingabe->setText(farm.url("/hang"));
    w.StartWebRequest();
    QVERIFY(farm.waitForRequests(1));
    QCOMPARE(w.Zurueck->text(), QString("St&op"));
    w.Zurueck->click();
    QTRY_VERIFY(w.HttpCli->isReady());
    QTRY_VERIFY(!w.Zurueck->isEnabled());
    QCOMPARE(w.lblStatus->text(), QString("Status: Anfrage abgebrochen (0)"));
    QVERIFY(!w.Wait->Running());
    QCOMPARE(w.Weiter->text(), QString("&Start"));
  }

  // A page that does not end: the wizard reads the head it needs, no more
  // than PageHead::MaxBytes in any case, and says so when it cuts. One
  // verdict on a connection kept alive (the wizard's own way) and on one
  // that asks to be closed.
  void webPageWithoutEnd_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<bool>("keepAlive");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<qint64>("mostRead");
    // The bound allows one client block past the head limit, since the cut can only come after a
    // whole block has arrived.
    const qint64 bound = PageHead::MaxBytes + THttpCli::BlockSize;
    for (const bool keepAlive : {true, false}) {
      const QString way = keepAlive ? QStringLiteral(" (kept alive)") : QStringLiteral(" (closing)");
      // A head that never closes is cut at the limit and the status says so; the keyword read
      // before the cut still counts.
      QTest::newRow(qPrintable("a head without end" + way))
          << QByteArray("endless head") << keepAlive << "Status: OK (200), nach 1 MB abgeschnitten"
          << "Rad" << bound;
      // Once </head> has arrived the read stops early: at most 64 KiB plus one block, with no cut
      // noted in the status.
      QTest::newRow(qPrintable("a head that ends, a body without end" + way))
          << QByteArray("endless body") << keepAlive << "Status: OK (200)"
          << "Rad" << qint64(64 * 1024 + THttpCli::BlockSize);
      // A compressed stream that inflates to an endless head: the cut applies to the inflated
      // bytes, and nothing usable is found.
      QTest::newRow(qPrintable("gzip just under the bomb ratio, without end" + way))
          << QByteArray("gzip") << keepAlive << "Status: OK (200), nach 1 MB abgeschnitten"
          << "" << bound;
    }
  }
  void webPageWithoutEnd() {
    QFETCH(QByteArray, kind);
    QFETCH(bool, keepAlive);
    QFETCH(QString, status);
    QFETCH(QString, keyword);
    QFETCH(qint64, mostRead);
    WizardFixture fx;
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    const QByteArray head = "<html><head><meta name=keywords content=\"Rad\">";
    const QByteArray filler = "<p>" + QByteArray(2000, 'x') + "</p>\n";
    WireServer server;
    // A flood count of -1 repeats the filler for as long as the client reads.
    if (kind == "endless head") server.on("/site.html", {send(ok + "\r\n" + head), flood(filler, -1)});
    if (kind == "endless body")
      server.on("/site.html", {send(ok + "\r\n" + head + "</head><body>"), flood(filler, -1)});
    if (kind == "gzip") {
      const EndlessGzip g = endlessGzip();
      server.on("/site.html", {send(ok + "Content-Encoding: gzip\r\n\r\n" + g.header), flood(g.unit, -1)});
    }
    TWizard w({});
    w.HttpCli->setKeepAlive(keepAlive);
    chooseSource(w, 2);
    w.Eingabe->setText(server.url("/site.html"));
    w.StartWebRequest();
    // Done, or (without a bound) far beyond one: the read stops either way.
    QVERIFY(QTest::qWaitFor([&] { return w.HttpCli->isReady() || w.HttpCli->rcvdCount() > 8 * mostRead; },
                            60000));
    const qint64 read = w.HttpCli->rcvdCount();
    // Stops a read that did not end by itself, so the remaining checks and the server shutdown can
    // proceed.
    if (!w.HttpCli->isReady()) w.Zurueck->click();
    QVERIFY2(read <= mostRead, qPrintable(QStringLiteral("read %1 bytes").arg(read)));
    QTRY_COMPARE(w.lblStatus->text(), status);
    QCOMPARE(w.Edits[0]->text(), keyword);
    QCOMPARE(w.Weiter->text(), QString("&Weiter"));
    // Every connection must be closed, kept-alive ones included, before the server goes away.
    QTRY_COMPARE_WITH_TIMEOUT(server.open(), 0, 30000);
  }

  void webProxy() {
    WizardFixture fx;
    EngineFarm proxy;
    // The proxy demands credentials, so success shows the user and password from the settings were
    // sent.
    proxy.requireProxyAuth("puser", "ppass");
    proxy.on("/*", EngineFarm::html(kMetaPage));
    TWizard w({});
    w.Settings().proxy = "127.0.0.1";
    w.Settings().proxyPort = QString::number(proxy.port());
    w.Settings().proxyUser = "puser";
    w.Settings().proxyPassword = "ppass";
    chooseSource(w, 2);
    // This host cannot resolve, so the page can only arrive through the proxy.
    w.Eingabe->setText("http://www.example.invalid/page.html");
    // With the web source the forward button starts the request.
    w.Weiter->click();
    QTRY_COMPARE(w.lblStatus->text(), QString("Status: OK (200)"));
    // The proxy sees the absolute address as the request target, the form requests to a proxy
    // take.
    QCOMPARE(proxy.last().target, QByteArray("http://www.example.invalid/page.html"));
    QCOMPARE(w.Edits[0]->text(), QString("Fahrrad"));
  }

  // The source button of the web source shows the address in the browser:
  // the browser program gets the address as its one argument.
  void browser() {
    WizardFixture fx;
    TWizard w({});
    // The shell is used as a browser that surely exists; the fixture records each start in
    // fx.started.
    w.WwwDde->ServiceApplication = QStandardPaths::findExecutable("sh");
    chooseSource(w, 2);
    // Blanks and shell characters must reach the browser unchanged as a single argument.
    w.Eingabe->setText("http://www.example.com/a b?x=1;rm -rf");
    w.EingabeButton->click();
    QCOMPARE(fx.started.size(), 1);
    QCOMPARE(fx.started[0].first, w.WwwDde->ServiceApplication);
    QCOMPARE(fx.started[0].second, QStringList{"http://www.example.com/a b?x=1;rm -rf"});
    // No browser: the box says so, nothing starts.
    w.WwwDde->ServiceApplication = "/no/such/browser";
    w.EingabeButton->click();
    QCOMPARE(fx.dialogs.messages().last(),
             QString::fromUtf8(
                 "/no/such/browser wurde nicht gefunden. Bitte prüfen Sie den eingestellten Web-Browser."));
    // Not a web address.
    w.WwwDde->ServiceApplication = QStandardPaths::findExecutable("sh");
    // Only web addresses are opened; a file address is refused with a box and starts nothing.
    QVERIFY(!w.WwwDde->OpenUrl("file:///etc/passwd"));
    QCOMPARE(fx.dialogs.messages().last(), QString::fromUtf8("Der Link konnte nicht geöffnet werden"));
    QCOMPARE(fx.started.size(), 1);
    // With no browser configured, opening reports failure.
    w.WwwDde->ServiceApplication.clear();
    QVERIFY(!w.WwwDde->OpenUrl("http://www.example.com/"));
  }

  // A real browser command: a script that writes down what it received.
  void fakeBrowserCommand() {
    WizardFixture fx;
    // An empty starter removes the recording one, so a real process runs.
    TWwwDde::SetStarter({});
    const QString script = fx.dir.file("browser.sh");
    // The script writes each argument followed by "|" into a file beside itself, so one "|" at the
    // end proves exactly one argument.
    fx.dir.write("browser.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.out\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TWwwDde dde;
    dde.ServiceApplication = script;
    QVERIFY(dde.OpenUrl("http://www.example.com/with blank?a=1&b=$(id)"));
    QTRY_VERIFY(QFileInfo::exists(script + ".out"));
    // "$(id)" comes back literally: the address was not expanded by a shell.
    QTRY_COMPARE(fx.dir.read("browser.sh.out"), QByteArray("http://www.example.com/with blank?a=1&b=$(id)|"));
  }

  void normalizeUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("http stays") << "http://www.X.de/a\\b"
                                << "http://www.X.de/a/b";
    QTest::newRow("ftp") << "FTP://host/path"
                         << "ftp://host/path";
    QTest::newRow("no scheme") << "www.x.de/a"
                               << "http:///www.x.de/a";
    QTest::newRow("host only") << "//host/p"
                               << "http://host/p";
  }
  void normalizeUrl() {
    QFETCH(QString, url);
    QFETCH(QString, normalized);
    QCOMPARE(TWwwDde::NormalizeUrl(url), normalized);
  }

  // A project file with 17 keywords, language 1, category 4 and follow off fills all 17 keyword
  // fields, picks "Englisch" and "Computer", unchecks follow and loads the 26-entry category list.
  void scorvelSource() {
    WizardFixture fx;
    ProjectFiles::Scorvel p;
    p.description = "Aus Scorvel";
    for (int i = 0; i < 17; ++i) p.keywords << QString("s%1").arg(i + 1);
    p.language = 1;
    p.follow = false;
    p.category = 4;
    fx.dir.write("p.prj", ProjectFiles::scorvel(p));
    // The same project written under version "0.9"; the wizard takes nothing from it and shows no
    // box.
    p.version = "0.9";
    fx.dir.write("old.prj", ProjectFiles::scorvel(p));
    TWizard w({});
    chooseSource(w, 0);
    fx.dialogs.answerFile(fx.dir.file("p.prj"));
    w.EingabeButton->click();
    const FileRequest& asked = fx.dialogs.shown().last().file;
    QCOMPARE(asked.title, QString("Scorvel-Projektdatei auswählen"));
    // The filter is kept as pipe-separated pairs of label and pattern.
    QCOMPARE(asked.filter, QString("Scorvel Projekt (*.prj)|*.prj|Alle Dateien (*.*)|*.*"));
    QCOMPARE(w.Eingabe->text(), fx.dir.file("p.prj"));
    QCOMPARE(w.descript->toPlainText(), QString("Aus Scorvel"));
    QCOMPARE(w.Edits[16]->text(), QString("s17"));
    QCOMPARE(w.cbLanguage->currentText(), QString("Englisch"));
    QVERIFY(!w.chbMetaFollow->isChecked());
    QCOMPARE(w.cbCategory->count(), 26);
    QCOMPARE(w.cbCategory->currentText(), QString("Computer"));
    QVERIFY(w.Weiter->isEnabled());
    // Another version: silently nothing taken.
    w.descript->setPlainText("kept");
    fx.dialogs.answerFile(fx.dir.file("old.prj"));
    w.EingabeButton->click();
    QCOMPARE(w.descript->toPlainText(), QString("kept"));
    QVERIFY(w.Weiter->isEnabled());  // the file exists
    // A cancelled dialog does nothing.
    fx.dialogs.answerFile("");
    w.EingabeButton->click();
    QCOMPARE(w.Eingabe->text(), fx.dir.file("old.prj"));
    // An unreadable file: an error box.
    fx.dir.write("locked.prj", "x");
    QFile::setPermissions(fx.dir.file("locked.prj"), QFileDevice::Permissions());
    QFile probe(fx.dir.file("locked.prj"));
    // The check runs only where the file really cannot be opened, since some accounts read it
    // despite the cleared permissions.
    if (!probe.open(QIODevice::ReadOnly)) {
      fx.dialogs.answerFile(fx.dir.file("locked.prj"));
      w.EingabeButton->click();
      QVERIFY(fx.dialogs.messages().last().contains("kann nicht geöffnet werden"));
    }
  }

  // The older predecessor's project format: category 2 is "Automobil" and the country
  // "Deutschland" selects language index 0.
  void veltroSource() {
    WizardFixture fx;
    ProjectFiles::Veltro p;
    p.category = 2;
    p.country = "Deutschland";
    p.description = "Alt";
    p.keywords = QStringList{"v1", "v2"};
    fx.dir.write("alt.veltro", ProjectFiles::veltro(p));
    TWizard w({"Nuvasto"});
    chooseSource(w, 0);
    fx.dialogs.answerFile(fx.dir.file("alt.veltro"));
    w.EingabeButton->click();
    QCOMPARE(fx.dialogs.shown().last().file.title, QString("Nuvasto-Projektdatei auswählen"));
    QCOMPARE(w.descript->toPlainText(), QString("Alt"));
    QCOMPARE(w.Edits[1]->text(), QString("v2"));
    QCOMPARE(w.cbCategory->currentText(), QString("Automobil"));
    QCOMPARE(w.cbLanguage->currentIndex(), 0);
    QVERIFY(w.Weiter->isEnabled());
  }

  void localPage() {
    WizardFixture fx;
    fx.dir.write("meta.html", kMetaPage);
    fx.dir.write("bare.html", "<html><head><title>x</title></head></html>");
    TWizard w({});
    chooseSource(w, 1);
    // A language chosen beforehand is overridden by the page's own language tag.
    w.cbLanguage->setCurrentIndex(4);
    fx.dialogs.answerFile(fx.dir.file("meta.html"));
    w.EingabeButton->click();
    QCOMPARE(fx.dialogs.shown().last().file.title, QString("Meta-Tag Quelle auswählen (HTML-Datei)"));
    QCOMPARE(fx.dialogs.shown().last().file.defaultExt, QString("html"));
    QCOMPARE(w.Edits[1]->text(), QString("Räder"));
    QCOMPARE(w.cbLanguage->currentIndex(), 0);
    QVERIFY(w.Weiter->isEnabled());
    fx.dialogs.answerFile(fx.dir.file("bare.html"));
    w.EingabeButton->click();
    QCOMPARE(fx.dialogs.messages().last(), "In der Datei\r\n\"" + fx.dir.file("bare.html") +
                                               "\"\r\nkonnten keine Meta-Informationen gefunden werden!");
    // The fields are cleared before reading, so a page without meta data leaves them empty rather
    // than keeping older values.
    QVERIFY(w.Edits[1]->text().isEmpty());  // emptied before the page was read
  }

  // A path typed into the source field is read as one chosen by the button.
  void typedPath_data() {
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("keyword2");  // Edit2 afterwards
    QTest::addColumn<int>("page");          // after the first forward click
    QTest::addColumn<QString>("message");
    // Each row gives the source, the file typed, keyword field 1 afterwards, the page reached by
    // the first forward click and any expected box.
    QTest::newRow("local page") << 1 << "meta.html"
                                << "Räder" << 1 << "";
    QTest::newRow("local page without meta")
        << 1 << "bare.html"
        << "" << 0 << "In der Datei\r\n\"FILE\"\r\nkonnten keine Meta-Informationen gefunden werden!";
    QTest::newRow("Scorvel project") << 0 << "p.prj"
                                     << "s2" << 1 << "";
  }
  void typedPath() {
    QFETCH(int, source);
    QFETCH(QString, file);
    QFETCH(QString, keyword2);
    QFETCH(int, page);
    QFETCH(QString, message);
    WizardFixture fx;
    fx.dir.write("meta.html", kMetaPage);
    fx.dir.write("bare.html", "<html><head><title>x</title></head></html>");
    fx.dir.write("other.html", kMetaPage);
    ProjectFiles::Scorvel p;
    for (int i = 0; i < 17; ++i) p.keywords << QString("s%1").arg(i + 1);
    p.category = 4;
    fx.dir.write("p.prj", ProjectFiles::scorvel(p));
    TWizard w({});
    chooseSource(w, source);
    // Set before typing so the test can tell whether the typed source was read.
    w.Edits[1]->setText("alt");
    // Typed key by key, so the field's change handling runs as for a user.
    QTest::keyClicks(w.Eingabe, fx.dir.file(file));
    QVERIFY(w.Weiter->isEnabled());
    w.Weiter->click();
    QCOMPARE(w.Notebook->currentIndex(), page);
    QCOMPARE(w.Edits[1]->text(), keyword2);
    QCOMPARE(w.cbCategory->count(), 26);  // the category list as after the button
    if (message.isEmpty()) {
      QVERIFY(fx.dialogs.shown().isEmpty());
    } else {
      // The box is shown once and the wizard stays on page 0; the next forward click moves on
      // without reading again.
      QCOMPARE(fx.dialogs.messages(), QStringList{message.replace("FILE", fx.dir.file(file))});
      // Told once; the next click goes on.
      w.Weiter->click();
      QCOMPARE(w.Notebook->currentIndex(), 1);
      QCOMPARE(fx.dialogs.shown().size(), 1);
    }
    // Back on page 0 and forward again: not read a second time.
    w.Edits[1]->setText("eigene");
    w.Zurueck->click();
    w.Weiter->click();
    QCOMPARE(w.Edits[1]->text(), QString("eigene"));
    // Enter in the field acts as the forward button.
    w.Zurueck->click();
    w.Eingabe->clear();
    // A different path counts as a new source and is read when Enter is pressed.
    QTest::keyClicks(w.Eingabe, fx.dir.file("other.html"));
    QTest::keyClick(w.Eingabe, Qt::Key_Return);
    if (source == 1) QCOMPARE(w.Edits[1]->text(), QString("Räder"));
    QCOMPARE(w.Notebook->currentIndex(), 1);
  }

  // The status line speaks German for every failure of the client itself.
  void clientErrorTexts() {
    const QStringList english = {"Request", "aborted", "connection", "refused", "error", "Host", "not found"};
    QSet<QString> texts;
    // Walks every client error code from ErrAborted to ErrNetwork inclusive; each text must be
    // non-empty and free of the listed English words, and more than 10 distinct texts must come
    // out.
    for (int e = THttpCli::ErrAborted; e <= THttpCli::ErrNetwork; ++e) {
      const QString text = TWizard::ClientErrorText(e);
      QVERIFY(!text.isEmpty());
      for (const QString& word : english) QVERIFY2(!text.contains(word), qPrintable(text));
      texts.insert(text);
    }
    QCOMPARE(TWizard::ClientErrorText(THttpCli::ErrAborted), QString("Anfrage abgebrochen"));
    QVERIFY(texts.size() > 10);
  }

  void storeSource() {
    WizardFixture fx;
    const QString folder = fx.dir.mkdir("Nuvasto 2000");
    // Store projects list id, name, keywords, extra keywords, description, language and category;
    // each category lists id, parent (-1 for top level), depth, a fourth field and name.
    StoreWriter::Project p1{5, "Alter Laden", {"a1", "a2"}, "", "", "Deutsch", 1};
    StoreWriter::Project p2{9, "Neuer Laden", {}, "extra, mehr", "Neue Beschreibung", "englisch", 3};
    // Sixteen keywords fill fields 0 to 15, and the extra keyword text lands whole in field 16.
    for (int i = 1; i <= 16; ++i) p2.keywords << QString("k%1").arg(i);
    // Category 3 sits under category 1 and its stored name doubles the ampersand, shown as a
    // single one in the box.
    StoreWriter::writeStore(
        folder, StoreWriter::projects({p1, p2}),
        StoreWriter::categories(
            {{1, -1, 0, 2, "Computer"}, {2, -1, 0, 2, "Reisen"}, {3, 1, 1, 2, "Software && Spiele"}}));
    fx.dir.write("site/a.html", "<html><head><title>a</title></head></html>");
    TWizard w({"Nuva2000", folder});
    chooseSource(w, 4);
    // The picker lists "Neuer Laden" at index 0; choosing it and OK loads project 9.
    whenModal([](QWidget* modal) {
      auto* picker = qobject_cast<TfrmProjektAuswahl*>(modal);
      QVERIFY(picker);
      QCOMPARE(picker->cbProject->itemText(0), QString("Neuer Laden"));
      picker->cbProject->setCurrentIndex(0);
      picker->btnOK->click();
    });
    w.EingabeButton->click();
    QCOMPARE(w.Eingabe->text(), QString("Neuer Laden"));
    QCOMPARE(w.ProjectId(), 9);
    QCOMPARE(w.Edits[0]->text(), QString("k1"));
    QCOMPARE(w.Edits[15]->text(), QString("k16"));
    QCOMPARE(w.Edits[16]->text(), QString("extra, mehr"));
    QCOMPARE(w.descript->toPlainText(), QString("Neue Beschreibung"));
    QCOMPARE(w.cbLanguage->currentText(), QString("Englisch"));
    // Only the two top-level categories fill the box; the project's sub-category shows as the path
    // "Computer; Software & Spiele".
    QCOMPARE(w.cbCategory->count(), 2);
    QCOMPARE(w.cbCategory->itemText(1), QString("Reisen"));
    QCOMPARE(w.cbCategory->currentText(), QString("Computer; Software & Spiele"));
    QVERIFY(w.Weiter->isEnabled());
    QCOMPARE(w.Data().DataPath(), folder);

    // The finish names the predecessor in the to-do list's heading.
    w.Weiter->click();
    w.Weiter->click();
    w.Weiter->click();
    w.AddTarget(fx.dir.file("site/a.html"));
    w.Weiter->click();
    QVERIFY(w.ToDoList->toPlainText().startsWith("Nuvasto®2000 Meta-Tag Wizard Aufgabenliste"));
    // Closing keeps the store's folder.
    w.close();
    // The store's folder is written under [Nuva2000] as ProgramPath when the window closes.
    QCOMPARE(IniFile(fx.dir.file("Tagsmith.ini")).readString("Nuva2000", "ProgramPath", ""), folder);
  }

  void storeFailures() {
    WizardFixture fx;
    const QString folder = fx.dir.mkdir("store");
    TWizard w({"Nuva2000", folder});
    chooseSource(w, 4);
    // No store: the folder is asked for, after a box that says which folder
    // the store needs; refused, no (empty) picker follows.
    fx.dialogs.answer(ModalResult::OK);
    fx.dialogs.answerFile("");
    QPointer<QWidget> picker;
    // Polls every 10 ms and rejects any modal dialog, remembering it; an empty pointer afterwards
    // shows no picker opened.
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, &watch, [&picker] {
      if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        picker = modal;
        modal->reject();
      }
    });
    watch.start();
    w.EingabeButton->click();
    watch.stop();
    QVERIFY(!picker);
    QCOMPARE(fx.dialogs.shown().size(), 2);
    QCOMPARE(fx.dialogs.shown()[0].kind, QString("message"));
    QCOMPARE(fx.dialogs.shown()[0].message.type, MsgType::Information);
    QVERIFY(fx.dialogs.messages()[0].contains("\"Data/Project.dat\" und \"Data/Category.dat\""));
    QVERIFY(fx.dialogs.messages()[0].contains(
        "Die Projekte des Hauptprogramms Nuvasto werden nicht in dieser Form"));
    QCOMPARE(fx.dialogs.shown()[1].kind, QString("file"));
    QVERIFY(w.Eingabe->text().isEmpty());
    QVERIFY(!w.Weiter->isEnabled());
    // Both queued answers were used: exactly one box and one file dialog came up.
    QCOMPARE(fx.dialogs.unanswered(), 0);
    // A damaged store: an error box, no picker.
    StoreWriter::writeStore(folder, StoreWriter::projects({}), StoreWriter::categories({}));
    // A store whose project file is not compressed is rejected with the decoder's message.
    fx.dir.write("store/Data/Project.dat", "not packed");
    w.EingabeButton->click();
    QCOMPARE(fx.dialogs.messages().last(), QString("Not LZH Compressed !"));
    QVERIFY(!w.Weiter->isEnabled());
    // A store whose table text is damaged: the box says why in German.
    StoreWriter::Table broken = StoreWriter::projects({{5, "Laden", {}, "", "", "Deutsch", 1}});
    // A number field holding text: the box gives the row, the value and the field name in German.
    broken.rows[0][0] = "fünf";
    StoreWriter::writeStore(folder, broken, StoreWriter::categories({}));
    w.EingabeButton->click();
    QVERIFY2(fx.dialogs.messages().last().startsWith("Ungültige Tabellendaten (Zeile "),
             qPrintable(fx.dialogs.messages().last()));
    QVERIFY(fx.dialogs.messages().last().contains("\"fünf\" ist keine Zahl für das Feld \"projectid\""));
    QVERIFY(!w.Weiter->isEnabled());
  }

  // What is the page owner's stays: a thank-you page's noindex, a page's own
  // description when the field is left empty, an undeclared EUC-KR page's
  // lack of a declaration; the to-do list names what was kept.
  void finishKeepsWhatIsThePages() {
    WizardFixture fx;
    // Three pages with content the wizard must keep: a robots tag, a description of its own, and
    // an encoding left undeclared.
    const QByteArray thanks =
        "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Vielen Dank f\xC3\xBCr Ihre Bestellung</title>\n<meta name=\"robots\" content=\"noindex, "
        "nofollow\">\n"
        "</head>\n<body><p>Ihre Bestellung ist eingegangen.</p></body>\n</html>\n";
    const QByteArray guide =
        "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">\r\n"
        "<title>Anleitung</title>\r\n<meta name=\"description\" content=\"So montieren Sie Ihr Fahrrad\">\r\n"
        "<meta name=\"keywords\" content=\"alt\">\r\n</head>\r\n<body></body>\r\n</html>\r\n";
    // Non-UTF-8 bytes with no charset declaration; the finish must leave them byte for byte and
    // add no charset.
    const QByteArray korean =
        "<html>\r\n<head>\r\n<title>\xBC\xB3\xC4\xA1 "
        "\xBE\xC8\xB3\xBB</title>\r\n</head>\r\n<body>\xBC\xB3\xC4\xA1"
        "</body>\r\n</html>\r\n";
    fx.dir.write("site/danke.html", thanks);
    fx.dir.write("site/anleitung.html", guide);
    fx.dir.write("site/install.html", korean);
    TWizard w({});
    w.show();
    chooseSource(w, 3);
    w.Weiter->click();
    w.Edits[0]->setText("Fahrrad");
    // The description and language stay empty, so no description or language tag is written and
    // the page's own description stays.
    w.Weiter->click();  // description and language left empty
    QVERIFY(w.descript->toPlainText().isEmpty());
    QCOMPARE(w.cbLanguage->currentIndex(), -1);
    w.Weiter->click();
    w.SetFolder(fx.dir.file("site"));
    w.Alle->click();
    w.Weiter->click();
    QCOMPARE(w.FinishCounts().changed, 3);

    const QByteArray thanksNow = fx.dir.read("site/danke.html");
    QVERIFY(thanksNow.contains("<meta name=\"robots\" content=\"noindex, nofollow\">\n"));
    // The page's robots tag is kept and no second one is added.
    QCOMPARE(thanksNow.count("robots"), 1);
    const QByteArray guideNow = fx.dir.read("site/anleitung.html");
    QVERIFY(guideNow.contains("<meta name=\"description\" content=\"So montieren Sie Ihr Fahrrad\">\r\n"));
    QVERIFY(guideNow.contains("<meta name=\"keywords\" content=\"Fahrrad\">"));
    QVERIFY(!guideNow.contains("content=\"alt\""));
    for (const QByteArray& page : {thanksNow, guideNow, fx.dir.read("site/install.html")}) {
      // No tag with empty content is written on any page.
      QVERIFY(!page.contains("content=\"\""));
      QVERIFY(!page.contains("name=\"language\""));
    }
    const QByteArray koreanNow = fx.dir.read("site/install.html");
    QVERIFY(!koreanNow.contains("charset"));
    QVERIFY(koreanNow.contains("<title>\xBC\xB3\xC4\xA1 \xBE\xC8\xB3\xBB</title>"));

    const QString text = w.ToDoList->toPlainText();
    // Each kept item is named in the entry after the backup, separated by a semicolon.
    QVERIFY2(text.contains(fx.dir.file("site/danke.html") +
                           " (Sicherung: danke.old; eigene Robots-Angabe \"noindex, nofollow\" behalten)"),
             qPrintable(text));
    QVERIFY(text.contains(fx.dir.file("site/anleitung.html") + " (Sicherung: anleitung.old)\n"));
    QVERIFY(text.contains(fx.dir.file("site/install.html") +
                          " (Sicherung: install.old; ohne Zeichensatz-Angabe gelassen"));

    // "Alle Links verfolgen" set by hand: the page's nofollow gives way, its
    // noindex stays.
    w.Zurueck->click();
    w.Zurueck->click();
    // Two clicks leave the box checked but mark follow as set by hand, which replaces the page's
    // nofollow while its noindex stays.
    w.chbMetaFollow->click();
    w.chbMetaFollow->click();
    QVERIFY(w.chbMetaFollow->isChecked());
    w.Weiter->click();
    w.Dateien->clear();
    w.AddTarget(fx.dir.file("site/danke.html"));
    w.Weiter->click();
    const QByteArray again = fx.dir.read("site/danke.html");
    QVERIFY(again.contains("<meta name=\"robots\" content=\"noindex, follow\">"));
    QCOMPARE(again.count("robots"), 1);
  }

  // The window can be left: "Abbrechen", Escape and the close box; the
  // close asks only when work would be lost, and "Nein" keeps the window.
  void leaveTheWindow_data() {
    // Rows combine what was entered, how leaving is attempted, the answer queued for a question,
    // whether one is asked, whether the window closes and what the question says is lost.
    QTest::addColumn<QString>("work");  // "none", "keyword", "target", "finished", "changed after finish"
    QTest::addColumn<QString>("how");   // "Escape", "Abbrechen", "close"
    QTest::addColumn<int>("answer");    // the answer to the question, if one comes
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("lost");  // what the question says is lost
    // With nothing entered, or everything finished, the window closes without asking.
    QTest::newRow("nothing entered, Escape") << "none"
                                             << "Escape" << 0 << false << true << "";
    QTest::newRow("nothing entered, Abbrechen") << "none"
                                                << "Abbrechen" << 0 << false << true << "";
    QTest::newRow("a keyword typed, Escape, Nein") << "keyword"
                                                   << "Escape" << int(ModalResult::No) << true << false
                                                   << "Ihre Eingaben gehen verloren; es wurden noch keine";
    QTest::newRow("a keyword typed, Abbrechen, Ja")
        << "keyword"
        << "Abbrechen" << int(ModalResult::Yes) << true << true << "Ihre Eingaben gehen verloren";
    QTest::newRow("a target chosen, close box, Nein")
        << "target"
        << "close" << int(ModalResult::No) << true << false
        << "Ihre Eingaben und die gewählten Zieldateien gehen verloren; es wurden noch keine";
    QTest::newRow("only a target chosen, Escape, Nein")
        << "only target"
        << "Escape" << int(ModalResult::No) << true << false << "Die gewählten Zieldateien gehen verloren";
    QTest::newRow("finished, Escape") << "finished"
                                      << "Escape" << 0 << false << true << "";
    QTest::newRow("changed after the finish, close box, Ja")
        << "changed after finish"
        << "close" << int(ModalResult::Yes) << true << true << "seit dem Fertigstellen";
  }
  void leaveTheWindow() {
    QFETCH(QString, work);
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    QFETCH(QString, lost);
    WizardFixture fx;
    fx.dir.write("site/a.html", "<html><head><title>a</title></head></html>\n");
    TWizard w({});
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.btnAbbrechen->text(), QString("&Abbrechen"));
    QVERIFY(w.btnAbbrechen->isVisible());
    if (work != "none") {
      chooseSource(w, 3);
      w.Weiter->click();
      // "only target" skips the keyword, so the question mentions only the target files.
      if (work != "only target") w.Edits[0]->setText("Rad");
    }
    // Also true for both finish rows, which need targets before finishing.
    if (work.contains("target") || work.contains("finish")) {
      w.Weiter->click();
      w.Weiter->click();
      w.SetFolder(fx.dir.file("site"));
      w.Alle->click();
    }
    if (work.contains("finish")) {
      w.Weiter->click();
      QCOMPARE(w.Notebook->currentIndex(), 4);
      // After the finish the cancel button is hidden, so no row leaves that way.
      QVERIFY(!w.btnAbbrechen->isVisible());  // nothing left to cancel
    }
    if (work == "changed after finish") {
      w.Zurueck->click();
      w.Zurueck->click();
      w.descript->setPlainText("Neu");
    }
    // Queued before the action, since the question opens inside it.
    if (asked) fx.dialogs.answer(ModalResult(answer));
    if (how == "Escape")
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Escape);
    else if (how == "Abbrechen")
      w.btnAbbrechen->click();
    else
      w.close();
    QCOMPARE(fx.dialogs.shown().size(), asked ? 1 : 0);
    if (asked) {
      const MessageRequest& q = fx.dialogs.shown().first().message;
      QCOMPARE(q.type, MsgType::Confirmation);
      QCOMPARE(q.buttons, MsgButtons(MsgButton::Yes | MsgButton::No));
      QCOMPARE(q.defaultButton, MsgButtons(MsgButton::No));
      QVERIFY2(q.text.startsWith("Möchten Sie den Tagsmith beenden?"), qPrintable(q.text));
      QVERIFY2(q.text.contains(lost), qPrintable(q.text));
    }
    QCOMPARE(!w.isVisible(), closed);
    // The settings are written when the window really closes, and only then.
    QCOMPARE(QFileInfo::exists(fx.dir.file("Tagsmith.ini")), closed);
  }

  // The file dialogs show dates and sizes in German, as the main program's
  // texts, also on a machine whose own locale is not German.
  void fileDialogsShowGermanDates() {
    WizardFixture fx;
    QtTranslations::install("de");  // as the program starts
    fx.dir.write("seiten/alt.html", QByteArray(2048, 'x'));
    QFile page(fx.dir.file("seiten/alt.html"));
    QVERIFY(page.open(QIODevice::ReadWrite));
    // A fixed time and a 2048-byte size give known texts to compare in German form.
    const QDateTime when(QDate(2026, 12, 16), QTime(4, 7));
    QVERIFY(page.setFileTime(when, QFileDevice::FileModificationTime));
    page.close();
    // A null backend makes the wizard use Qt's own file dialog instead of the recorder.
    DialogService::instance().setBackend(nullptr);  // Qt's own dialog
    TWizard w({});
    chooseSource(w, 1);
    QString date, size, lookIn;
    whenModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog);
      dialog->setDirectory(fx.dir.file("seiten"));
      auto* view = dialog->findChild<QTreeView*>("treeView");
      QVERIFY(view);
      // Finds the row for alt.html under the view's root and returns the text of the given column;
      // 3 is the date and 1 the size.
      auto row = [&](int column) -> QString {
        const QAbstractItemModel* model = view->model();
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
          if (model->index(r, 0, view->rootIndex()).data().toString() == "alt.html")
            return model->index(r, column, view->rootIndex()).data().toString();
        return {};
      };
      // The file model fills in the background, so the date is polled until it appears.
      QTRY_VERIFY(!row(3).isEmpty());
      date = row(3);
      size = row(1);
      lookIn = dialog->findChild<QLabel*>("lookInLabel")->text();
      dialog->reject();
    });
    w.EingabeButton->click();
    // The recorder, translations and locale are put back before the comparisons, because a failing
    // QCOMPARE returns at once and would leave them changed for later tests.
    DialogService::instance().setBackend(&fx.dialogs);
    QtTranslations::install({});
    QLocale::setDefault(QLocale::system());
    QCOMPARE(date, QString("16.12.26 04:07"));
    // 2048 bytes read as "2,00 KiB", with the German decimal comma.
    QCOMPARE(size, QString("2,00 KiB"));
    QCOMPARE(lookIn, QString("Suchen in:"));
  }

  void settingsDialogAndClose() {
    WizardFixture fx;
    {
      TWizard w({});
      whenModal([](QWidget* modal) {
        QCOMPARE(modal->windowTitle(), QString("Einstellungen"));
        QCOMPARE(modal->findChild<QLineEdit*>("ProxyPortEdit")->text(), QString("8080"));
        QCOMPARE(modal->findChild<QSpinBox*>("Timeout")->value(), 60);
        modal->findChild<QLineEdit*>("ProxyEdit")->setText("proxy.local");
        modal->findChild<QLineEdit*>("Proxyusername_Edit")->setText("ich");
        modal->findChild<QLineEdit*>("ProxyPassword_Edit")->setText("Geheim €=%;");
        QCOMPARE(modal->findChild<QLineEdit*>("ProxyPassword_Edit")->echoMode(), QLineEdit::Password);
        // 300 is entered but the stored time-out below is 240, so values above that are cut down.
        modal->findChild<QSpinBox*>("Timeout")->setValue(300);
        modal->findChild<QPushButton*>("Uebernehmen")->click();
      });
      w.btnOptions->click();
      QCOMPARE(w.Settings(), (TWizardSettings{"proxy.local", "8080", "ich", "Geheim €=%;", 240}));
      // "Abbruch" changes nothing.
      whenModal([](QWidget* modal) {
        modal->findChild<QLineEdit*>("ProxyEdit")->setText("other");
        // "BitBtn1" cancels: the changed proxy text is dropped.
        modal->findChild<QPushButton*>("BitBtn1")->click();
      });
      w.btnOptions->click();
      QCOMPARE(w.Settings().proxy, QString("proxy.local"));
      w.close();
    }
    const QByteArray ini = fx.dir.read("Tagsmith.ini");
    // The password must not appear in plain text in the written file, yet the next start reads it
    // back exactly.
    QVERIFY(!ini.contains("Geheim"));
    TWizard again({});
    QCOMPARE(again.Settings(), (TWizardSettings{"proxy.local", "8080", "ich", "Geheim €=%;", 240}));
  }

  void infoBox() {
    WizardFixture fx;
    fx.dir.write("Tagsmith.ini", "[Info]\r\nHomepage=https://www.scorvel.example/\r\n");
    QStringList launched;
    // Records the address instead of opening it, so the single launch can be checked.
    DesktopShell::setLauncher([&](const QString& t) {
      launched << t;
      return true;
    });
    TWizard w({});
    whenModal([](QWidget* modal) {
      QCOMPARE(modal->windowTitle(), QString("Info"));
      QVERIFY(modal->findChild<QLabel*>("lblOS")->text().startsWith("Linux "));
      QVERIFY(modal->findChild<QLabel*>("lblMem")->text().startsWith("Freier Speicher: "));
      QVERIFY(modal->findChild<QLabel*>("lblMem")->text().endsWith(" KB"));
      QVERIFY(!modal->findChild<QLabel*>("Image1")->pixmap().isNull());
      // Clicking the image opens the homepage from the [Info] section; then "SpeedButton1" is
      // clicked.
      QTest::mouseClick(modal->findChild<QLabel*>("Image1"), Qt::LeftButton);
      modal->findChild<QToolButton*>("SpeedButton1")->click();
    });
    w.btnInfo->click();
    QCOMPARE(launched, QStringList{"https://www.scorvel.example/"});
    // Free memory in KB is written with dots grouping thousands: 1234567 becomes "1.234.567 KB".
    QCOMPARE(TInfo::FreeMemoryText(1234567), QString("Freier Speicher: 1.234.567 KB"));
  }
};

// Creates the application object the widgets need and runs every private slot in order; the moc
// include below is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestWizard)
#include "tst_wizard.moc"
