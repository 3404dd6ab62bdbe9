/*
 * Qt Test cases for the help window that program windows open through ShowHelp, ShowHelpContents
 * and ShowHelpTopic. Each case builds a ManualFolder, drives those functions, and inspects the
 * single window that THelpWindow::current() returns. The checks cover the topic-to-anchor mapping,
 * the pictures, contents and history navigation, search, links, Escape and F1 keys, modal dialogs,
 * and closing and reopening. The ManualFolder destructor deletes that window and clears the help
 * file, so no window carries over from one case to the next.
 */
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include "HelpWindow.h"
#include "HtmlHelpAPI.h"
#include "ScriptedDialogs.h"
#include "TempProgramFolder.h"
#include "support/FakeDesktop.h"

namespace {

// Path of the manual in the source tree, from which the tests copy the manual and its pictures and
// read them directly.
QString shippedManual() {
  return sourceDir() + QStringLiteral("/data/manual/NuvastoD/index.html");
}

// A file that cannot be opened yields an empty array, so a missing manual leads to failing checks
// later rather than a failure in this helper.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program folder with the shipped manual beside the help file.
struct ManualFolder {
  // The manual is written into a NuvastoD folder next to the help file's path. Only that path is
  // set; no file is written under the .chm name.
  ManualFolder() {
    dir.write("NuvastoD/index.html", readAll(shippedManual()));
    SetHelpFile(dir.file("NuvastoD.chm"));
  }
  // The body runs before the members are destroyed, so the window is deleted while the temporary
  // folder still exists.
  ~ManualFolder() {
    delete THelpWindow::current();
    SetHelpFile({});
  }
  TempProgramFolder dir;
  ScriptedDialogs dialogs;
  FakeDesktop desktop;
};

}  // namespace

class TestHelpWindow : public QObject {
  Q_OBJECT
 private slots:
  // Every help topic a window of the program asks for has its section in the
  // shipped manual, and the help window opens there.
  void everyTopicHasItsSection_data() {
    // A topic is the backslash path a window passes; its anchor is the file's base name, e.g.
    // HTML\Schnelleinstieg\Domainauswahl.html gives Domainauswahl.
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("anchor");
    const struct {
      const char* window;
      const char* topic;
      const char* anchor;
    } rows[] = {
        {"start dialog", "HTML\\Hilfe_Buttons\\H_Projekt_auswaehlen.html", "H_Projekt_auswaehlen"},
        {"entry page", "HTML\\Schnelleinstieg\\Eintragsdaten.html", "Eintragsdaten"},
        {"domain picker", "HTML\\Schnelleinstieg\\Domainauswahl.html", "Domainauswahl"},
        {"keyword editor", "HTML\\Schnelleinstieg\\Schluesselwort-Editor.html", "Schluesselwort-Editor"},
        {"category picker", "HTML\\Schnelleinstieg\\Kategorieauswahl.html", "Kategorieauswahl"},
        {"engine page", "HTML\\Schnelleinstieg\\Suchmaschinen.html", "Suchmaschinen"},
        {"report page", "HTML\\Schnelleinstieg\\Berichtmanager.html", "Berichtmanager"},
        {"wizard", "HTML\\Tagsmith.html", "Tagsmith"},
        {"start page", "HTML\\Hilfe_Buttons\\H_Registerkarte_Start.html", "H_Registerkarte_Start"},
        {"editor page", "HTML\\Hilfe_Buttons\\H_Editor_Buttons.html", "H_Editor_Buttons"},
        {"engine tool window", "HTML\\Hilfe_Buttons\\H_Suchmaschineneigenschaften.html",
         "H_Suchmaschineneigenschaften"},
        {"manual submission", "HTML\\Hilfe_Buttons\\H_Manueller_Eintrag.html", "H_Manueller_Eintrag"},
        {"preferences, internet", "HTML\\Hilfe_Buttons\\H_Pref-Internet.html", "H_Pref-Internet"},
        {"preferences, runs", "HTML\\Hilfe_Buttons\\H_Pref-SubReps.html", "H_Pref-SubReps"},
        {"update centre", "HTML\\Hilfe_Buttons\\H_Web-Update.html", "H_Web-Update"},
    };
    // The window name serves as the row tag, so each name in the table must be unique.
    for (const auto& r : rows)
      QTest::newRow(r.window) << QString::fromUtf8(r.topic) << QString::fromUtf8(r.anchor);
  }
  void everyTopicHasItsSection() {
    QFETCH(QString, topic);
    QFETCH(QString, anchor);
    // HelpAnchor is checked before any folder exists, so the mapping is tested as a string rule
    // apart from the manual.
    QCOMPARE(HelpAnchor(topic), anchor);
    ManualFolder f;
    ShowHelpTopic(topic);
    // If a dialog was shown, its messages become the failure text.
    QVERIFY2(f.dialogs.shown().isEmpty(), qPrintable(f.dialogs.messages().join(u'\n')));
    // A topic must open inside the window, never through the desktop.
    QVERIFY(f.desktop.launched.isEmpty());
    THelpWindow* w = THelpWindow::current();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(w->anchors().contains(anchor));
    QCOMPARE(w->currentAnchor(), anchor);
  }

  // The manual is German, readable as UTF-8, and walks a first run, the
  // pages, the editor with an engine of one's own, the update centre, the
  // wizard and the command line.
  void manualHoldsItsChapters() {
    // Reads the shipped file itself, not the window's copy, so these checks hold for the manual as
    // shipped.
    const QString html = QString::fromUtf8(readAll(shippedManual()));
    QVERIFY(html.contains(u"charset=\"utf-8\""));
    const QSet<QString> anchors = HelpManualAnchors(html);
    for (const char* a : {"Start", "Erster_Eintrag", "H_Projekt_auswaehlen", "Eintragsdaten", "Suchmaschinen",
                          "H_Registerkarte_Start", "Berichtmanager", "H_Editor_Buttons",
                          "Eigene_Suchmaschine", "H_Web-Update", "Tagsmith", "Kommandozeile"})
      QVERIFY2(anchors.contains(QString::fromLatin1(a)), a);
    QVERIFY(html.contains(QString::fromUtf8("Schritt für Schritt")));
    // Every picture it shows is shipped with it.
    static const QRegularExpression img(QStringLiteral("<img[^>]*src=\"([^\"]+)\""));
    for (auto it = img.globalMatch(html); it.hasNext();) {
      const QString src = it.next().captured(1);
      QVERIFY2(QFileInfo::exists(QFileInfo(shippedManual()).absolutePath() + u'/' + src), qPrintable(src));
    }
  }

  // The help window shows every picture of the manual shipped beside it,
  // each no wider than the text beside the contents; without the pictures
  // in the program folder it names the ones it cannot show.
  void picturesShowInTheWindow_data() {
    QTest::addColumn<bool>("withPictures");
    QTest::newRow("pictures beside the manual") << true;
    QTest::newRow("manual alone") << false;
  }
  void picturesShowInTheWindow() {
    QFETCH(bool, withPictures);
    ManualFolder f;
    // Pictures are taken from the source tree; the folder only receives copies when withPictures
    // is true.
    const QDir pictures(QFileInfo(shippedManual()).absolutePath() + QStringLiteral("/bilder"));
    const QStringList files = pictures.entryList({QStringLiteral("*.png")}, QDir::Files);
    QVERIFY(files.size() >= 6);
    // In the false row only index.html lies in the temporary folder.
    if (withPictures)
      for (const QString& file : files)
        f.dir.write(QStringLiteral("NuvastoD/bilder/") + file, readAll(pictures.filePath(file)));
    ShowHelpContents();
    THelpWindow* w = THelpWindow::current();
    QVERIFY(w);
    QStringList named;
    // Walks every fragment of every block and collects the names of the image fragments in
    // document order.
    for (QTextBlock block = w->browser->document()->begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        if (!format.isImageFormat()) continue;
        const QTextImageFormat image = format.toImageFormat();
        named << image.name();
        if (!withPictures) continue;
        // Loads the picture by file name alone, so the check does not depend on the path form the
        // window put into the image name.
        const QImage picture(pictures.filePath(QFileInfo(image.name()).fileName()));
        QVERIFY2(!picture.isNull(), qPrintable(image.name()));
        // An explicit width in the format wins; otherwise the picture's own width counts, e.g. no
        // width set and an 800-pixel picture gives 800, which exceeds 560.
        const qreal width = image.width() > 0 ? image.width() : picture.width();
        QVERIFY2(width <= 560, qPrintable(image.name() + QStringLiteral(": %1").arg(width)));
      }
    }
    QVERIFY(named.size() >= 6);
    // Without pictures, the missing list must equal the named images in the same order.
    QCOMPARE(w->missingPictures(), withPictures ? QStringList() : named);
  }

  void startContentsBackForward() {
    ManualFolder f;
    ShowHelpContents();
    THelpWindow* w = THelpWindow::current();
    QVERIFY(w);
    // An empty anchor means the window shows the top of the manual.
    QCOMPARE(w->currentAnchor(), QString());
    QVERIFY(w->contents->topLevelItemCount() >= 10);
    QVERIFY(w->windowTitle().contains(u"Handbuch"));
    // A click in the contents goes to its section.
    QTreeWidgetItem* commandLine = nullptr;
    for (int i = 0; i < w->contents->topLevelItemCount(); ++i)
      if (w->contents->topLevelItem(i)->text(0) == u"Die Kommandozeile")
        commandLine = w->contents->topLevelItem(i);
    QVERIFY(commandLine);
    // Emits the tree's signal directly instead of simulating a mouse click on the item.
    emit w->contents->itemClicked(commandLine, 0);
    QCOMPARE(w->currentAnchor(), QString("Kommandozeile"));
    ShowHelpTopic("HTML\\Hilfe_Buttons\\H_Web-Update.html");
    // A second topic request reuses the open window instead of creating another.
    QCOMPARE(w, THelpWindow::current());  // one window
    QCOMPARE(w->currentAnchor(), QString("H_Web-Update"));
    // The history is now Kommandozeile then H_Web-Update, so only Back can move.
    QVERIFY(w->btnBack->isEnabled());
    QVERIFY(!w->btnForward->isEnabled());
    w->btnBack->click();
    QCOMPARE(w->currentAnchor(), QString("Kommandozeile"));
    QVERIFY(w->btnForward->isEnabled());
    w->btnForward->click();
    QCOMPARE(w->currentAnchor(), QString("H_Web-Update"));
    // Start goes back to the top, which again gives an empty anchor.
    w->btnStart->click();
    QCOMPARE(w->currentAnchor(), QString());
  }

  // Escape closes the help window, wherever its focus is.
  void escapeCloses_data() {
    QTest::addColumn<QString>("focus");
    // Object names looked up with findChild, so renaming these widgets breaks this case.
    QTest::newRow("text") << "HelpBrowser";
    QTest::newRow("contents") << "HelpContents";
    QTest::newRow("search") << "edtHelpSearch";
  }
  void escapeCloses() {
    QFETCH(QString, focus);
    ManualFolder f;
    ShowHelpTopic("HTML\\Hilfe_Buttons\\H_Web-Update.html");
    QPointer<THelpWindow> w = THelpWindow::current();
    QVERIFY(w);
    w->activateWindow();
    // Key events reach the focused widget only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(w));
    QWidget* target = w->findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    // The window may be destroyed only after the event loop runs, so QTRY_VERIFY polls until the
    // QPointer is cleared.
    QTRY_VERIFY(!w);
    QVERIFY(!THelpWindow::current());
  }

  void search_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("umlaut") << QString::fromUtf8("Schlüsselwort-Editor") << true;
    QTest::newRow("case") << "kommandozeile" << true;
    QTest::newRow("missing") << "Quantenverschränkung" << false;
  }
  void search() {
    QFETCH(QString, text);
    QFETCH(bool, found);
    ManualFolder f;
    ShowHelp();
    THelpWindow* w = THelpWindow::current();
    w->edtSearch->setText(text);
    w->btnSearch->click();
    // Found means the browser selection matches the text ignoring case, e.g. kommandozeile selects
    // Kommandozeile; the label is empty only then.
    QCOMPARE(w->browser->textCursor().selectedText().compare(text, Qt::CaseInsensitive) == 0, found);
    QCOMPARE(w->lblSearch->text().isEmpty(), found);
    if (found) {
      // The next search finds it again, starting over at the top.
      for (int i = 0; i < 20; ++i) QVERIFY(w->search(text));
    }
  }

  // Links to the web go to the desktop; nothing outside the manual's folder
  // is shown in the window.
  void links() {
    ManualFolder f;
    // The file lies one level above the manual's NuvastoD folder, the target of the ../secret.txt
    // link below.
    f.dir.write("secret.txt", "not help");
    ShowHelpTopic("HTML\\Hilfe_Buttons\\H_Pref-Internet.html");
    THelpWindow* w = THelpWindow::current();
    emit w->browser->anchorClicked(QUrl("https://example.org/faq"));
    QCOMPARE(f.desktop.launched, QStringList({"https://example.org/faq"}));
    // None of these three links may launch anything or move the browser off the manual file.
    emit w->browser->anchorClicked(QUrl("../secret.txt"));
    emit w->browser->anchorClicked(QUrl("file:///etc/passwd"));
    emit w->browser->anchorClicked(QUrl("javascript:alert(1)"));
    QCOMPARE(f.desktop.launched.size(), 1);
    QCOMPARE(w->browser->source().toLocalFile(), w->manualFile());
    // A fragment-only link moves within the manual to that anchor.
    emit w->browser->anchorClicked(QUrl("#Tagsmith"));
    QCOMPARE(w->currentAnchor(), QString("Tagsmith"));
  }

  // Opened from a modal dialog, the help window belongs to that dialog, so
  // that it takes input beside it; afterwards it belongs to no window again.
  void besideAModalDialog() {
    ManualFolder f;
    QDialog dialog;
    dialog.setObjectName("dlgModal");
    QPointer<THelpWindow> seen;
    // Runs inside the dialog's own exec loop, once the dialog is modal.
    QTimer::singleShot(0, &dialog, [&] {
      // QTRY_VERIFY returns early on failure; the guard still accepts the dialog, without which
      // exec would not return.
      const auto close = qScopeGuard([&] { dialog.accept(); });  // also when a check fails
      QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
      ShowHelpTopic("HTML\\Hilfe_Buttons\\H_Pref-SubReps.html");
      seen = THelpWindow::current();
    });
    dialog.exec();
    QVERIFY(seen);
    // Parented to the modal dialog while still being a top-level window of its own.
    QCOMPARE(seen->parentWidget(), &dialog);
    QVERIFY(seen->isWindow());
    QCOMPARE(seen->currentAnchor(), QString("H_Pref-SubReps"));
    // Called with no modal dialog open, the same window is reparented to no window.
    ShowHelp();
    QCOMPARE(THelpWindow::current(), seen.data());
    QCOMPARE(seen->parentWidget(), nullptr);
    // With WA_QuitOnClose off, closing the help window does not count toward quitting the
    // application.
    QVERIFY(!seen->testAttribute(Qt::WA_QuitOnClose));
  }

  // F1 presses the help button of the window it is pressed in, whatever the
  // window calls it.
  void f1PressesTheHelpButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("opens");
    // The leading space checks that the button text is matched after trimming.
    QTest::newRow("btnHelp") << "btnHelp"
                             << " &Hilfe" << true;
    QTest::newRow("ButtonHelp") << "ButtonHelp"
                                << "&Hilfe" << true;
    QTest::newRow("BitBtn1") << "BitBtn1"
                             << "&Hilfe" << true;
    // Same object name as the row before but other text, so the name alone does not make a help
    // button.
    QTest::newRow("another button") << "BitBtn1"
                                    << "&Schließen" << false;
  }
  void f1PressesTheHelpButton() {
    QFETCH(QString, button);
    QFETCH(QString, text);
    QFETCH(bool, opens);
    ManualFolder f;
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* help = new QPushButton(text, &window);
    help->setObjectName(button);
    // Moved below the line edit so the two widgets do not overlap.
    help->move(0, 40);
    connect(help, &QPushButton::clicked,
            [] { ShowHelpTopic("HTML\\Hilfe_Buttons\\H_Manueller_Eintrag.html"); });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    edit->setFocus();
    // F1 goes to the line edit, not to the button, so the window must find its help button itself.
    QTest::keyClick(edit, Qt::Key_F1);
    QCOMPARE(THelpWindow::current() != nullptr, opens);
    if (opens) QCOMPARE(THelpWindow::current()->currentAnchor(), QString("H_Manueller_Eintrag"));
  }

  // Closing the window frees it; the next help opens a new one.
  void closeAndOpenAgain() {
    ManualFolder f;
    ShowHelp();
    QPointer<THelpWindow> first = THelpWindow::current();
    // Closing is enough to destroy the window; QTRY_VERIFY waits for the QPointer to clear.
    first->close();
    QTRY_VERIFY(!first);
    ShowHelpTopic("HTML\\Hilfe_Buttons\\H_Web-Update.html");
    QVERIFY(THelpWindow::current());
    QCOMPARE(THelpWindow::current()->currentAnchor(), QString("H_Web-Update"));
  }
};

QTEST_MAIN(TestHelpWindow)
#include "tst_helpwindow.moc"
