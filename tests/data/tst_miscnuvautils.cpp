/*
 * Tests the free helpers in MiscNuvaUtils. These cover the project name prompt, centring a form on
 * the main form, and the rules that decide which addresses and files OpenDocument hands to the
 * desktop. They also cover browser version checks, the first-start preferences prompt, the
 * program's own version, and the help calls that open a help file or manual page or report a
 * missing file. The main form, preferences runner, browser hooks, help file and ProgramSettings
 * are global. cleanup, which QtTest runs after every test, resets them. ScriptedDialogs and
 * FakeDesktop record what would have been shown or launched.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QWidget>
#include <QtTest>

#include "HelpWindow.h"
#include "HtmlHelpAPI.h"
#include "MiscNuvaUtils.h"
#include "NuvaError.h"
#include "SaveSettings.h"
#include "ScriptedDialogs.h"
#include "TempProgramFolder.h"
#include "support/FakeDesktop.h"

namespace {

// The expected messages must match the program's texts character for character, including the CRLF
// breaks.
const QString kPreferencesText = QString::fromUtf8(
    "Sie haben noch keine Programm-Einstellungen vorgenommen. Ohne korrekte Einstellungen "
    "können Sie eventuell keine Internet-Verbindung herstellen.\r\nMöchten Sie die Einstellungen "
    "jetzt vornehmen?");
// The refused target is appended after the final CRLF.
const QString kRefusedText = QString::fromUtf8(
    "Dieses Dokument wird nicht geöffnet. Geöffnet werden nur Internet- und eMail-Adressen und Dateien im "
    "Programmordner:\r\n");

}  // namespace

class TestMiscNuvaUtils : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() {
    SetMainForm(nullptr);
    SetPreferencesDialogRunner({});
    SetBrowserVersionProbe({});
    SetBrowserEngineVersion({});
    SetHelpFile({});
    ProgramSettings = TProgramSettings();
  }

  void askProjectNameAsksAgainWhileBlank() {
    ScriptedDialogs dialogs;
    // A blank answer is rejected and the prompt comes back, showing the rejected text. Only the
    // second answer is accepted.
    dialogs.answerInput("   ");
    dialogs.answerInput("  Shop ");
    QString name = "Projekt1";
    QVERIFY(AskProjectName(name));
    QCOMPARE(name, QString("  Shop "));  // as typed
    QCOMPARE(dialogs.shown().size(), 2);
    for (const auto& s : dialogs.shown()) {
      QCOMPARE(s.input.caption, QString("Neues Projekt"));
      QCOMPARE(s.input.prompt, QString("Projektname: "));
    }
    QCOMPARE(dialogs.shown()[0].input.value, QString("Projekt1"));
    QCOMPARE(dialogs.shown()[1].input.value, QString("   "));
  }

  void askProjectNameCancel() {
    ScriptedDialogs dialogs;
    dialogs.answerInput("", false);
    QString name = "Projekt1";
    QVERIFY(!AskProjectName(name));
    QCOMPARE(name, QString("Projekt1"));
    // Only the single cancelled prompt was used, so no second prompt follows a cancel.
    QCOMPARE(dialogs.unanswered(), 0);
  }

  void centerOnMainForm_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("position");
    // The main form is at 10,20 and 400 by 300. The left edge is 10 + (400-200)/2 = 110, and the
    // top is 20 + (300-101)/2 = 20 + 99.
    QTest::newRow("smaller") << QSize(200, 101) << QPoint(10 + 100, 20 + 99);
    // Larger than the main window: left of and above it; the halves
    // truncate toward zero.
    QTest::newRow("larger") << QSize(601, 501) << QPoint(10 - 100, 20 - 100);
  }
  void centerOnMainForm() {
    QFETCH(QSize, size);
    QFETCH(QPoint, position);
    QWidget main;
    main.setGeometry(10, 20, 400, 300);
    SetMainForm(&main);
    QWidget dialog;
    dialog.resize(size);
    CenterOnMainForm(&dialog);
    QCOMPARE(dialog.pos(), position);
  }

  void centerWithoutMainFormLeavesTheForm() {
    QWidget dialog;
    dialog.move(5, 6);
    // Without a main form, the position is left as it was.
    CenterOnMainForm(&dialog);
    QCOMPARE(dialog.pos(), QPoint(5, 6));
  }

  void openDocument_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("handed");  // empty: refused; "=": the target itself
    QTest::newRow("http") << "http://www.example.com/a?b=1"
                          << "=";
    QTest::newRow("https upper case") << "HTTPS://example.com/"
                                      << "=";
    QTest::newRow("mailto") << "mailto:info@example.com"
                            << "=";
    // A mail address carries only the address, subject and body.
    QTest::newRow("mailto with subject and body") << "mailto:info@example.com?subject=Hallo%20Welt&body=Text"
                                                  << "=";
    // attach is dropped, and so are cc and bcc below, whatever the letter case of their names. An
    // encoded & inside the subject stays part of it.
    QTest::newRow("mailto attach") << "mailto:info@example.com?attach=/home/user/.ssh/id_rsa"
                                   << "mailto:info@example.com";
    QTest::newRow("mailto attach among others")
        << "mailto:a@example.com?subject=Hi&ATTACH=%2Fetc%2Fpasswd&cc=b@example.com&body=x&bcc=c@example.com"
        << "mailto:a@example.com?subject=Hi&body=x";
    QTest::newRow("mailto with & in the subject") << "mailto:a@example.com?subject=A%26B%3Dc&attach=x"
                                                  << "mailto:a@example.com?subject=A%26B%3Dc";
    QTest::newRow("umlaut and blank") << QString::fromUtf8("http://www.bäcker.test/mein shop.html") << "=";
    // An http address needs a host, and any other scheme is refused.
    QTest::newRow("http without host") << "http://"
                                       << "";
    QTest::newRow("ftp") << "ftp://example.com/x"
                         << "";
    QTest::newRow("script") << "javascript:alert(1)"
                            << "";
    QTest::newRow("file address outside") << "file:///etc/passwd"
                                          << "";
    QTest::newRow("path outside") << "/etc/passwd"
                                  << "";
    QTest::newRow("option-like") << "--help"
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
    // Files inside the program folder are opened by their full canonical path. Backslashes are
    // accepted as delimiters, and ".." is allowed while the path stays inside.
    QTest::newRow("relative file") << "release21.html"
                                   << "release21.html";
    QTest::newRow("full path") << "%1release21.html"
                               << "release21.html";
    QTest::newRow("file address") << "file://%1Html/x.html"
                                  << "Html/x.html";
    QTest::newRow("windows delimiter") << "Html\\x.html"
                                       << "Html/x.html";
    QTest::newRow("folder") << "%1Html"
                            << "Html";
    QTest::newRow("dot dot inside") << "%1Html/../release21.html"
                                    << "release21.html";
    QTest::newRow("dot dot out") << "%1../outside.txt"
                                 << "";
    // link.txt is a symbolic link to a folder outside, so it resolves outside and is refused.
    QTest::newRow("link leading out") << "%1link.txt"
                                      << "";
    QTest::newRow("missing file") << "%1gone.html"
                                  << "";
  }
  void openDocument() {
    QFETCH(QString, target);
    QFETCH(QString, handed);
    TempProgramFolder dir;
    dir.write("release21.html", "notes");
    dir.write("Html/x.html", "page");
    QTemporaryDir outside;
    QFile::link(outside.path(), dir.file("link.txt"));
    // %1 stands for the program folder's path, which ends in a delimiter.
    target.replace("%1", dir.path());
    ScriptedDialogs dialogs;
    FakeDesktop desktop;
    const bool ok = OpenDocument(target);
    // The desktop is only asked to open the target, never to run a command.
    QVERIFY(desktop.commands.isEmpty());
    if (handed.isEmpty()) {
      QVERIFY(!ok);
      QVERIFY(desktop.launched.isEmpty());
      QCOMPARE(dialogs.messages(), QStringList({kRefusedText + target}));
      QCOMPARE(dialogs.shown()[0].message.type, MsgType::Warning);
      QCOMPARE(dialogs.shown()[0].message.buttons, MsgButtons(MsgButton::OK));
    } else {
      QVERIFY(ok);
      QVERIFY(dialogs.shown().isEmpty());
      // Expected is the target itself, the shortened mailto address, or the canonical path of the
      // file in the program folder.
      const QString expected = handed == "=" ? target
                               : handed.startsWith("mailto:")
                                   ? handed
                                   : QFileInfo(dir.file(handed)).canonicalFilePath();
      QCOMPARE(desktop.launched, QStringList({expected}));
    }
  }

  void browserRules_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("ie4");
    QTest::addColumn<bool>("ie5");
    QTest::addColumn<bool>("ie6sp1");
    QTest::newRow("5.50") << "5.50.4807.2300" << true << true << false;
    QTest::newRow("6 SP2") << "6.0.2900.2180" << true << true << true;
    QTest::newRow("6 without a 1") << "6.0.2800.0000" << true << true << false;
    QTest::newRow("4") << "4.72.3110.0" << true << false << false;
    QTest::newRow("3") << "3.02" << false << false << false;
    QTest::newRow("missing") << "0" << false << false << false;
    // Only the first character is read as the main version, so 11 counts as 1.
    QTest::newRow("11: first character only") << "11.0.9600.16428" << false << false << false;
    QTest::newRow("stand-in") << BrowserVersionTextForEngine() << true << true << false;
  }
  void browserRules() {
    QFETCH(QString, version);
    QFETCH(bool, ie4);
    QFETCH(bool, ie5);
    QFETCH(bool, ie6sp1);
    QCOMPARE(HasIE4(version), ie4);
    QCOMPARE(HasIE5(version), ie5);
    QCOMPARE(HasIE6SP1(version), ie6sp1);
  }

  void browserRulesNeedADigit() {
    // A version that does not start with a digit, or is empty, raises EConvertError.
    QVERIFY_THROWS_EXCEPTION(EConvertError, HasIE4("x5"));
    QVERIFY_THROWS_EXCEPTION(EConvertError, HasIE6SP1(""));
  }

  void browserStandIn() {
    // What the engine linked into the program answers counts, not files on
    // disk: this test links none, so it has no browser.
    QCOMPARE(BrowserVersionText(), QString("0"));
    QVERIFY(!HasIE4());
    {
      // A program that links the engine: it answers its version.
      SetBrowserEngineVersion([] { return QString("6.4.2"); });
      // When the engine answers with a version, BrowserVersionText gives the text that
      // BrowserVersionTextForEngine returns, not the engine's own number.
      QCOMPARE(BrowserVersionText(), BrowserVersionTextForEngine());
      QVERIFY(HasIE4() && HasIE5() && !HasIE6SP1());
      // The engine cannot start (its helper process is missing).
      SetBrowserEngineVersion([] { return QString(); });
      QCOMPARE(BrowserVersionText(), QString("0"));
    }
    SetBrowserEngineVersion([] { return QString("6.4.2"); });
    // A set probe overrides the engine. Clearing the probe brings the engine's answer back.
    SetBrowserVersionProbe([] { return QString("0"); });
    QVERIFY(!HasIE4() && !HasIE5() && !HasIE6SP1());
    SetBrowserVersionProbe({});
    QVERIFY(HasIE4());
  }

  void ensurePreferencesWhenSet() {
    ScriptedDialogs dialogs;
    ProgramSettings.FirstPreference = true;
    bool ran = false;
    SetPreferencesDialogRunner([&](QWidget*) { return ran = true; });
    // With FirstPreference already set, the call returns true without any message or dialog.
    QVERIFY(EnsurePreferences());
    QVERIFY(!ran);
    QVERIFY(dialogs.shown().isEmpty());
  }

  void ensurePreferences_data() {
    QTest::addColumn<int>("answer");  // ModalResult
    QTest::addColumn<int>("dialog");  // -1: no dialog registered, 0: Cancel, 1: OK
    QTest::addColumn<bool>("result");
    QTest::newRow("cancel") << int(ModalResult::Cancel) << 1 << false;
    QTest::newRow("yes, dialog OK") << int(ModalResult::Yes) << 1 << true;
    QTest::newRow("yes, dialog cancelled") << int(ModalResult::Yes) << 0 << false;
    QTest::newRow("yes, no dialog yet") << int(ModalResult::Yes) << -1 << false;
  }
  // With FirstPreference unset, the warning is shown once. The runner is called only after Yes,
  // and only when one is registered, with the main form as owner. The result follows what the
  // dialog returns.
  void ensurePreferences() {
    QFETCH(int, answer);
    QFETCH(int, dialog);
    QFETCH(bool, result);
    TempProgramFolder dir;
    FakeDesktop desktop;
    ScriptedDialogs dialogs;
    dialogs.answer(ModalResult(answer));
    QWidget main;
    SetMainForm(&main);
    ProgramSettings.Browserpath = "b";
    QWidget* owner = nullptr;
    int runs = 0;
    if (dialog >= 0) {
      SetPreferencesDialogRunner([&](QWidget* o) {
        owner = o;
        ++runs;
        ProgramSettings.FirstPreference = dialog == 1;
        return dialog == 1;
      });
    }
    QCOMPARE(EnsurePreferences(), result);
    QCOMPARE(dialogs.messages(), QStringList({kPreferencesText}));
    QCOMPARE(dialogs.shown()[0].message.type, MsgType::Warning);
    QCOMPARE(dialogs.shown()[0].message.buttons, MsgButton::Yes | MsgButton::Cancel);
    QCOMPARE(runs, answer == int(ModalResult::Yes) && dialog >= 0 ? 1 : 0);
    if (runs) QCOMPARE(owner, &main);
    // Only an OK stores the settings.
    QCOMPARE(QFile::exists(dir.file("Nuvasto.ini")), result);
    if (result) QVERIFY(dir.read("Nuvasto.ini").contains("FirstPreference=1"));
  }

  void ownFileVersion() {
    // The version must be four dot-separated numbers and not all zero.
    QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(OwnFileVersion()).hasMatch());
    QVERIFY(OwnFileVersion() != "0.0.0.0");
  }

  void helpFileMissing() {
    TempProgramFolder dir;
    ScriptedDialogs dialogs;
    FakeDesktop desktop;
    SetHelpFile(dir.file("NuvastoD.chm"));
    ShowHelp();
    ShowHelpTopic("HTML\\Hilfe_Buttons\\H_Pref-Internet.html");
    ShowHelpContents();
    QVERIFY(desktop.launched.isEmpty());
    // Each of the three help calls reports the same missing file as an error and opens nothing.
    const QString text = "Die Hilfedatei wurde nicht gefunden:\r\n" + dir.file("NuvastoD.chm");
    QCOMPARE(dialogs.messages(), QStringList({text, text, text}));
    QCOMPARE(dialogs.shown()[0].message.type, MsgType::Error);
    dialogs.clear();
    SetHelpFile({});
    ShowHelp();
    // With no help file set, ShowHelp still reports one message.
    QCOMPARE(dialogs.messages().size(), 1);
  }

  void helpFileWithoutPages() {
    TempProgramFolder dir;
    dir.write("NuvastoD.chm", "compiled");
    ScriptedDialogs dialogs;
    FakeDesktop desktop;
    SetHelpFile(dir.file("NuvastoD.chm"));
    ShowHelp();
    ShowHelpTopic("HTML\\Hilfe_Buttons\\H_Pref-Internet.html");
    ShowHelpContents();
    const QString file = dir.file("NuvastoD.chm");
    // With the compiled file present and no manual folder, every call hands the file to the
    // desktop, and the topic is not used.
    QCOMPARE(desktop.launched, QStringList({file, file, file}));
    QVERIFY(dialogs.shown().isEmpty());
  }

  // The manual beside the help file opens in the program's help window, at
  // the anchor of the topic; the desktop is never asked.
  void helpPages() {
    TempProgramFolder dir;
    // The manual is looked for in a folder named after the help file without its extension, as
    // index.html.
    dir.write("NuvastoD/index.html",
              "<html><body><h2 id=\"Start\">Start</h2><h2 id=\"H_Pref-Internet\">Internet</h2></body></html>");
    dir.write("secret.txt", "not help");
    ScriptedDialogs dialogs;
    FakeDesktop desktop;
    SetHelpFile(dir.file("NuvastoD.chm"));  // the compiled file itself need not be there
    ShowHelp();
    QVERIFY(THelpWindow::current());
    QCOMPARE(THelpWindow::current()->currentAnchor(), QString());
    ShowHelpContents();
    QCOMPARE(THelpWindow::current()->currentAnchor(), QString());
    ShowHelpTopic("HTML\\Hilfe_Buttons\\H_Pref-Internet.html");
    // The topic's file name without .html becomes the anchor to show.
    QCOMPARE(THelpWindow::current()->currentAnchor(), QString("H_Pref-Internet"));
    QCOMPARE(THelpWindow::current()->manualFile(), QFileInfo(dir.file("NuvastoD/index.html")).absoluteFilePath());
    QVERIFY(desktop.launched.isEmpty());
    QVERIFY(dialogs.shown().isEmpty());
    // An unknown anchor, or a path leading out, changes nothing in the window and reports the
    // manual plus the file name as an anchor. Only "secret" is used, never the file outside.
    ShowHelpTopic("HTML\\Hilfe_Buttons\\H_Missing.html");
    ShowHelpTopic("..\\secret.txt");
    QVERIFY(desktop.launched.isEmpty());
    QCOMPARE(THelpWindow::current()->currentAnchor(), QString("H_Pref-Internet"));
    const QString manual = QDir::toNativeSeparators(QFileInfo(dir.file("NuvastoD/index.html")).absoluteFilePath());
    QCOMPARE(dialogs.messages(), QStringList({"Die Hilfeseite wurde nicht gefunden:\r\n" + manual + "#H_Missing",
                                              "Die Hilfeseite wurde nicht gefunden:\r\n" + manual + "#secret"}));
    // The help window outlives the test, so it is deleted here and later tests start without one.
    delete THelpWindow::current();
  }

 private:
  // The version text the tests expect when an engine answers. "5.0" passes HasIE4 and HasIE5 but
  // not HasIE6SP1.
  static QString BrowserVersionTextForEngine() { return QStringLiteral("5.0"); }
};

// QTEST_MAIN creates the application object the widgets need and runs every private slot.
QTEST_MAIN(TestMiscNuvaUtils)
#include "tst_miscnuvautils.moc"
