// The keyword editor: its preview, OK and Cancel through the data module's
// shared fields, the export menu and its own meta import.

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "DataNuva.h"
#include "EngineFarm.h"
#include "Keywords.h"
#include "MetaFunc.h"
#include "support/EntryFixture.h"

namespace {

// Splits the preview memo into one entry per line. An empty memo gives an empty list rather than a
// list holding one empty string, so rows that expect no META line can compare against {}.
QStringList lines(const TfrmKeywords& dlg) {
  const QString text = dlg.memMeta->toPlainText();
  return text.isEmpty() ? QStringList() : text.split('\n');
}

// Clears every keyword edit first, then fills edits by their 1-based number, so key 1 writes
// edtKeyWord[0]. For example, {{1,"Brot"},{2,"Käse"}} leaves edit 3 onward empty. Each key must
// lie between 1 and the number of edits.
void setKeywords(TfrmKeywords& dlg, const QMap<int, QString>& byEdit) {
  for (QLineEdit* e : dlg.edtKeyWord) e->clear();
  for (auto it = byEdit.cbegin(); it != byEdit.cend(); ++it)
    dlg.edtKeyWord[it.key() - 1]->setText(it.value());
}

}  // namespace

// Drives TfrmKeywords through the shared Data module and the fixture's scripted dialogs. One
// fixture lives for the whole run, and init resets the shared state before each test function.
class TestKeywords : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void showingTakesTheSharedKeywords();
  void preview_data();
  void preview();
  void okCompactsAndJoins_data();
  void okCompactsAndJoins();
  void cancelWritesNothing();
  void keysMoveTheFocus();
  void exportSavesCopiesAndClears();
  void importFromFileFillsTheDialog();
  void importFromUrlFailureChangesNothing();
  void importFromUrlFollowsAnAcceptedRelocation();

 private:
  // Created in initTestCase and destroyed in cleanupTestCase. Its dialogs member queues answers
  // for file and message dialogs and records what each one showed.
  std::unique_ptr<EntryFixture> f;
};

// The fixture must exist before any test builds a TfrmKeywords, because the tests read Data and
// f->dialogs.
void TestKeywords::initTestCase() {
  f = std::make_unique<EntryFixture>();
  f->create();
}

void TestKeywords::cleanupTestCase() {
  f.reset();
}

// Runs before every test function and data row. KeywordLine is set to "alt" so a test can see
// whether showing or closing the dialog rewrote it. Clearing dialogs drops queued answers and
// recorded dialogs left by earlier tests.
void TestKeywords::init() {
  Data->KeywordArray.fill(QString());
  Data->ExtraKeywords.clear();
  Data->KeywordLine = "alt";
  Data->MetaFound = false;
  f->dialogs.clear();
}

// Showing copies the 16 shared slots into the edits slot by slot, without closing gaps: slot 3
// lands in edit 4. Values are trimmed on the way, so "  eins " becomes "eins". Showing also
// empties KeywordLine and focuses the first edit.
void TestKeywords::showingTakesTheSharedKeywords() {
  Data->KeywordArray[0] = "  eins ";
  Data->KeywordArray[3] = "vier";
  Data->ExtraKeywords = " mehr, noch ";
  TfrmKeywords dlg;
  QCOMPARE(dlg.windowTitle(), QString::fromUtf8("Schlüsselwort-Editor"));
  dlg.show();
  QCOMPARE(dlg.edtKeyWord[0]->text(), QStringLiteral("eins"));
  QCOMPARE(dlg.edtKeyWord[1]->text(), QString());
  QCOMPARE(dlg.edtKeyWord[3]->text(), QStringLiteral("vier"));
  QCOMPARE(dlg.edtAddKeywords->text(), QStringLiteral("mehr, noch"));
  QCOMPARE(Data->KeywordLine, QString());
  QCOMPARE(dlg.focusWidget(), dlg.edtKeyWord[0]);
  // The preview puts the non-empty edits first and the further keywords after them, all joined
  // with ", ".
  QCOMPARE(lines(dlg), QStringList{"<META NAME=\"keywords\" CONTENT=\"eins, vier, mehr, noch\">"});
  dlg.reject();
}

// Each row gives the texts for edits 1 onward, the further keywords and the four setter values.
// The expected lines come in a fixed order: keywords, description, content-language, author,
// page-topic. A line appears only when its value is not blank.
void TestKeywords::preview_data() {
  QTest::addColumn<QStringList>("keywords");  // edits 1..n
  QTest::addColumn<QString>("extra");
  QTest::addColumn<QString>("description");
  QTest::addColumn<QString>("language");
  QTest::addColumn<QString>("author");
  QTest::addColumn<QString>("topic");
  QTest::addColumn<QStringList>("expected");

  QTest::newRow("nothing") << QStringList{} << ""
                           << ""
                           << ""
                           << ""
                           << "" << QStringList{};
  // Keyword edits are trimmed and blank ones skipped: {"a", "", " b "} plus "c, d" gives "a, b, c,
  // d". The title set in preview never shows up in the block.
  QTest::newRow("all rows") << QStringList{"a", "", " b "} << "c, d"
                            << "Beschreibung"
                            << "Deutschland"
                            << "Anna Muster"
                            << "Haus; Beete"
                            << QStringList{"<META NAME=\"keywords\" CONTENT=\"a, b, c, d\">",
                                           "<META NAME=\"description\" CONTENT=\"Beschreibung\">",
                                           "<META NAME=\"content-language\" CONTENT=\"Deutschland\">",
                                           "<META NAME=\"author\" CONTENT=\"Anna Muster\">",
                                           "<META NAME=\"page-topic\" CONTENT=\"Haus; Beete\">"};
  // No separator before further keywords when every edit is blank.
  QTest::newRow("only further keywords") << QStringList{" ", ""} << " x, y "
                                         << ""
                                         << ""
                                         << ""
                                         << "" << QStringList{"<META NAME=\"keywords\" CONTENT=\"x, y\">"};
  // The description "  " is blank, so its line is left out. The language " Deutsch " keeps its
  // spaces, so only keyword values are trimmed.
  QTest::newRow("blank values left out, others untrimmed")
      << QStringList{} << ""
      << "  "
      << " Deutsch "
      << ""
      << "" << QStringList{"<META NAME=\"content-language\" CONTENT=\" Deutsch \">"};
  // Double quotes in a value become &quot;. Characters outside code page 1252 appear unchanged in
  // the preview.
  QTest::newRow("quotes and text outside 1252")
      << QStringList{"Łódź", "日本"} << ""
      << "Der \"beste\" Laden"
      << ""
      << ""
      << ""
      << QStringList{"<META NAME=\"keywords\" CONTENT=\"Łódź, 日本\">",
                     "<META NAME=\"description\" CONTENT=\"Der &quot;beste&quot; Laden\">"};
}

// The setters run before show and the edits are filled after it. The lines are read right after
// setText without running the event loop, so the memo must follow the edits as they change.
void TestKeywords::preview() {
  QFETCH(QStringList, keywords);
  QFETCH(QString, extra);
  TfrmKeywords dlg;
  QFETCH(QString, description);
  QFETCH(QString, language);
  QFETCH(QString, author);
  QFETCH(QString, topic);
  dlg.SetTitle("Titel gehört nicht in den Block");
  dlg.SetDescription(description);
  dlg.SetLanguage(language);
  dlg.SetAuthor(author);
  dlg.SetPageTopic(topic);
  dlg.show();
  for (int i = 0; i < keywords.size(); ++i) dlg.edtKeyWord[i]->setText(keywords[i]);
  dlg.edtAddKeywords->setText(extra);
  QTEST(lines(dlg), "expected");
  dlg.reject();
}

// Edits are given as "n=text" with n counting from 1. The array column lists the 16 slots expected
// after OK, compacted to the front; missing entries mean empty slots. The line column is
// KeywordLine and extraStored is ExtraKeywords.
void TestKeywords::okCompactsAndJoins_data() {
  QTest::addColumn<QStringList>("edits");  // "n=text"
  QTest::addColumn<QString>("extra");
  QTest::addColumn<QStringList>("array");
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("extraStored");

  // Edits 2, 5 and 9 end up in slots 1 to 3, and " fünf " is trimmed to "fünf".
  QTest::newRow("gaps closed") << QStringList{"2=zwei", "5= fünf ", "9=neun"} << ""
                               << QStringList{"zwei", "fünf", "neun"} << "zwei, fünf, neun"
                               << "";
  // KeywordLine joins the edits with ", ", then adds a bare "," and the trimmed further keywords,
  // giving "a, p,x, y". ExtraKeywords keeps the text exactly as typed.
  QTest::newRow("with further") << QStringList{"1=a", "16=p"} << " x, y " << QStringList{"a", "p"}
                                << "a, p,x, y"
                                << " x, y ";
  // With no edit filled, KeywordLine is the further keywords alone, with no leading comma.
  QTest::newRow("only further") << QStringList{} << "x, y" << QStringList{} << "x, y"
                                << "x, y";
  // An edit holding only blanks counts as empty, so every slot ends empty, including those
  // prefilled with "alt".
  QTest::newRow("nothing") << QStringList{"3=  "} << "" << QStringList{} << ""
                           << "";
}

// Every slot starts as "alt", so any slot that OK fails to rewrite shows up. array.value(i) yields
// an empty string past the list's end, which means slots after the compacted keywords must be
// empty. The edits are cleared after show to drop the "alt" values that showing put into them.
void TestKeywords::okCompactsAndJoins() {
  QFETCH(QStringList, edits);
  QFETCH(QString, extra);
  Data->KeywordArray.fill("alt");
  TfrmKeywords dlg;
  dlg.show();
  for (QLineEdit* e : dlg.edtKeyWord) e->clear();
  for (const QString& e : edits) {
    const int n = e.section('=', 0, 0).toInt();
    dlg.edtKeyWord[n - 1]->setText(e.section('=', 1));
  }
  dlg.edtAddKeywords->setText(extra);
  dlg.btnClose->click();
  QCOMPARE(dlg.result(), int(QDialog::Accepted));
  QFETCH(QStringList, array);
  for (int i = 0; i < 16; ++i) QCOMPARE(Data->KeywordArray[i], array.value(i));
  QTEST(Data->KeywordLine, "line");
  QTEST(Data->ExtraKeywords, "extraStored");
}

// KeywordLine is empty here because showing clears it, not because Cancel writes it. The array and
// ExtraKeywords keep their values from before show.
void TestKeywords::cancelWritesNothing() {
  Data->KeywordArray[0] = "bleibt";
  Data->ExtraKeywords = "auch";
  TfrmKeywords dlg;
  dlg.SetTitle("T");
  dlg.show();
  dlg.edtKeyWord[0]->setText("neu");
  dlg.edtAddKeywords->setText("neu");
  dlg.btnCancel->click();
  QCOMPARE(dlg.result(), int(QDialog::Rejected));
  QCOMPARE(Data->KeywordArray[0], QStringLiteral("bleibt"));
  QCOMPARE(Data->ExtraKeywords, QStringLiteral("auch"));
  QCOMPARE(Data->KeywordLine, QString());
}

// The window must be exposed and active before key events reach the focused edit. Down and Return
// move forward and Up moves back. A result of 0 means the dialog was neither accepted nor
// rejected.
void TestKeywords::keysMoveTheFocus() {
  TfrmKeywords dlg;
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  dlg.activateWindow();
  dlg.edtKeyWord[0]->setFocus();
  QTest::keyClick(dlg.edtKeyWord[0], Qt::Key_Down);
  QCOMPARE(dlg.focusWidget(), dlg.edtKeyWord[1]);
  QTest::keyClick(dlg.edtKeyWord[1], Qt::Key_Return);
  QCOMPARE(dlg.focusWidget(), dlg.edtKeyWord[2]);
  QTest::keyClick(dlg.edtKeyWord[2], Qt::Key_Up);
  QCOMPARE(dlg.focusWidget(), dlg.edtKeyWord[1]);
  // Enter never reaches the default button: the dialog stays open.
  QVERIFY(dlg.isVisible());
  QCOMPARE(dlg.result(), 0);
  dlg.reject();
}

// Speichern1 asks for a path through the fixture, suggesting "Metatag.txt" under its own title.
// Lines end with CRLF. There is no page-topic line because none was set, and the title is never
// written.
void TestKeywords::exportSavesCopiesAndClears() {
  QTemporaryDir dir;
  TfrmKeywords dlg;
  dlg.SetDescription("Beschreibung");
  dlg.SetAuthor("Anna");
  dlg.SetTitle("Titel");
  dlg.SetLanguage("Deutschland");
  dlg.show();
  setKeywords(dlg, {{1, "Brot"}, {2, "Käse"}});
  // Code page 1252 when every character fits.
  const QString plain = dir.filePath("Metatag.txt");
  f->dialogs.answerFile(plain);
  dlg.Speichern1->trigger();
  QCOMPARE(f->dialogs.shown().last().file.fileName, QStringLiteral("Metatag.txt"));
  QCOMPARE(f->dialogs.shown().last().file.title, QStringLiteral("Meta-Tags speichern"));
  QFile file(plain);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), QByteArray("<META NAME=\"keywords\" CONTENT=\"Brot, K\xE4se\">\r\n"
                                      "<META NAME=\"description\" CONTENT=\"Beschreibung\">\r\n"
                                      "<META NAME=\"content-language\" CONTENT=\"Deutschland\">\r\n"
                                      "<META NAME=\"author\" CONTENT=\"Anna\">\r\n"));
  file.close();
  // UTF-8 with a mark when not; nothing turned into "?".
  setKeywords(dlg, {{1, "日本"}});
  const QString wide = dir.filePath("wide.txt");
  f->dialogs.answerFile(wide);
  dlg.Speichern1->trigger();
  QFile w(wide);
  QVERIFY(w.open(QIODevice::ReadOnly));
  const QByteArray bytes = w.readAll();
  QVERIFY(bytes.startsWith("\xEF\xBB\xBF<META NAME=\"keywords\" CONTENT=\"\xE6\x97\xA5\xE6\x9C\xAC\">\r\n"));
  // Cancelled: nothing written.
  f->dialogs.answerFile(QString());
  dlg.Speichern1->trigger();

  // Copying shows a message that needs an answer, so one OK is queued for it. The clipboard then
  // holds the memo's text, and the memo cursor moves back to the start.
  f->dialogs.answer(ModalResult::OK);
  dlg.Kopieren1->trigger();
  QCOMPARE(QGuiApplication::clipboard()->text(), dlg.memMeta->toPlainText());
  QCOMPARE(f->dialogs.messages().last(), QStringLiteral("Meta-Tags erfolgreich in Zwischenablage kopiert!"));
  QCOMPARE(dlg.memMeta->textCursor().position(), 0);

  // Clearing empties every keyword edit, the further keywords, the description, the title and the
  // author, but keeps the language. So only the content-language line stays in the preview.
  // unanswered() being 0 shows that every queued answer was used.
  dlg.AlleWoerterloeschen1->trigger();
  for (QLineEdit* e : dlg.edtKeyWord) QVERIFY(e->text().isEmpty());
  QVERIFY(dlg.edtAddKeywords->text().isEmpty());
  QCOMPARE(dlg.Description(), QString());
  QCOMPARE(dlg.Title(), QString());
  QCOMPARE(dlg.Author(), QString());
  QCOMPARE(dlg.Language(), QStringLiteral("Deutschland"));
  QCOMPARE(lines(dlg), QStringList{"<META NAME=\"content-language\" CONTENT=\"Deutschland\">"});
  QCOMPARE(f->dialogs.unanswered(), 0);
  dlg.reject();
}

// The three cases show the rule for authors: only an author holding both '@' and '.' replaces the
// one handed in, and the other two keep "Alt Autor". Keywords and title come from the page.
void TestKeywords::importFromFileFillsTheDialog() {
  QTemporaryDir dir;
  struct Case {
    const char* author;
    const char* expectedAuthor;
  } cases[] = {{"neu@beispiel.de", "neu@beispiel.de"},
               {"ohne-punkt@beispiel", "Alt Autor"},
               {"kein.at.zeichen", "Alt Autor"}};
  for (const Case& c : cases) {
    const QString page = dir.filePath("seite.html");
    QFile out(page);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(QByteArray("<title>Neuer Titel</title><meta name=keywords content=\"a, b, c\">"
                         "<meta name=author content=\"") +
              c.author + "\">");
    out.close();
    // Reset for each case, because Data is shared and init runs only once for this test function.
    Data->MetaFound = false;
    TfrmKeywords dlg;
    dlg.SetAuthor("Alt Autor");
    dlg.SetDescription("Alte Beschreibung");
    dlg.show();
    f->dialogs.answerFile(page);
    // Lokal1 asks for a file through a dialog titled "Meta-Import". The results are checked right
    // after the trigger, so a file import has finished by the time the trigger returns.
    dlg.Lokal1->trigger();
    QVERIFY(Data->MetaFound);
    QCOMPARE(dlg.edtKeyWord[0]->text(), QStringLiteral("a"));
    QCOMPARE(dlg.edtKeyWord[2]->text(), QStringLiteral("c"));
    QCOMPARE(dlg.Title(), QStringLiteral("Neuer Titel"));
    QCOMPARE(dlg.Author(), QString::fromLatin1(c.expectedAuthor));
    // The page has no description: the one handed in stays.
    QCOMPARE(dlg.Description(), QStringLiteral("Alte Beschreibung"));
    QVERIFY(dlg.btnMetaImport->isEnabled());
    QCOMPARE(f->dialogs.shown().last().file.title, QStringLiteral("Meta-Import"));
    dlg.reject();
  }
}

// mid(7) drops the first seven characters of the farm's address. The server answers 500 even
// though the body holds a keywords meta.
void TestKeywords::importFromUrlFailureChangesNothing() {
  EngineFarm farm;
  farm.on("/fehler", EngineFarm::html("<meta name=keywords content=\"x\">", 500));
  TfrmKeywords dlg;
  // Without "http" the address gets it in front.
  dlg.SetUrl(farm.url("/fehler").mid(7));
  dlg.show();
  dlg.edtKeyWord[0]->setText("meins");
  // A single Cancel answer is queued for the error box. The import button is disabled while the
  // request runs and enabled again afterwards. The edits, MetaFound and the one request sent show
  // that a failed import changes nothing.
  f->dialogs.answer(ModalResult::Cancel);
  dlg.btnMetaImport->click();
  QVERIFY(!dlg.btnMetaImport->isEnabled());
  QTRY_VERIFY(dlg.btnMetaImport->isEnabled());
  QTRY_COMPARE(f->dialogs.shown().size(), 1);
  QCOMPARE(f->dialogs.messages().last(),
           QStringLiteral("Beim Meta-Import ist ein Fehler aufgetreten:\r\nMeldung: HTTP-Fehler 500 "
                          "(Internal Server Error)"));
  QCOMPARE(f->dialogs.shown().last().message.type, MsgType::Error);
  QCOMPARE(f->dialogs.shown().last().message.buttons, MsgButtons(MsgButton::Cancel));
  QCOMPARE(dlg.edtKeyWord[0]->text(), QStringLiteral("meins"));
  QVERIFY(!Data->MetaFound);
  QCOMPARE(farm.requestsTo("/fehler").size(), 1);
  dlg.reject();
}

// The relocation warning is answered Yes, which makes the import follow it. Afterwards Url holds
// the new address, and OK builds KeywordLine from the imported keywords.
void TestKeywords::importFromUrlFollowsAnAcceptedRelocation() {
  EngineFarm farm;
  farm.on("/alt", EngineFarm::redirect("/neu.html"));
  farm.on("/neu.html", EngineFarm::html("<title>Neu</title><meta name=keywords content=\"x, y\">"
                                        "<meta name=description content=\"Neu beschrieben\">"));
  TfrmKeywords dlg;
  dlg.SetUrl(farm.url("/alt"));
  dlg.show();
  f->dialogs.answer(ModalResult::Yes);
  dlg.Internet1->trigger();
  QTRY_COMPARE(dlg.edtKeyWord[1]->text(), QStringLiteral("y"));
  QCOMPARE(dlg.Url(), farm.url("/neu.html"));
  QCOMPARE(dlg.Title(), QStringLiteral("Neu"));
  QCOMPARE(dlg.Description(), QStringLiteral("Neu beschrieben"));
  QVERIFY(Data->MetaFound);
  QCOMPARE(f->dialogs.shown().size(), 1);
  QCOMPARE(f->dialogs.shown().first().message.type, MsgType::Warning);
  QVERIFY(f->dialogs.messages().first().startsWith("Es wurde eine automatische Weiterleitung auf \r\n" +
                                                   farm.url("/neu.html") + " gefunden."));
  QVERIFY(lines(dlg).contains("<META NAME=\"keywords\" CONTENT=\"x, y\">"));
  dlg.btnClose->click();
  QCOMPARE(Data->KeywordLine, QStringLiteral("x, y"));
}

QTEST_MAIN(TestKeywords)
#include "tst_keywords.moc"
