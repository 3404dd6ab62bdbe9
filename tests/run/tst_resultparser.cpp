/*
 * Tests how TResultParser decides whether an answer page contains an engine's success or failure
 * text. The page bytes are read as code page 1252, as UTF-8 when they are UTF-8, or in the
 * encoding the answer's header named, then reduced to the text a browser shows: tags, scripts,
 * styles, comments, text areas and attribute values left out, character references resolved. The
 * search folds letter case, umlauts and sharp s included, and FoundAt reports the position in that
 * shown text. EngineName keeps the engine of the last call and Steps the work of the last search,
 * which one test bounds to prove the search linear.
 */
#include <QtTest>

#include "Cp1252.h"
#include "ResultParser.h"

class TestResultParser : public QObject {
  Q_OBJECT
 private slots:
  void search_data() {
    // Pages are raw bytes while success texts are QStrings, so every row also tests how the bytes
    // are decoded.
    QTest::addColumn<QByteArray>("page");  // bytes as received (code page 1252)
    QTest::addColumn<QString>("success");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("at");
    // A single byte 0xFC, the code page 1252 form of "ü"; a UTF-8 page would need two bytes for
    // it.
    const QByteArray fuer = "f\xFCr";  // "für" in code page 1252
    QTest::newRow("letter case A-Z folded") << "<b>VIELEN DANK</b> " + fuer + " ..."
                                            << "Vielen Dank" << true << 0;
    // The text as the page shows it: a success text selected on the page.
    QTest::newRow("markup of the shown text")
        << QByteArray("Vielen <b>Dank</b>") << "Vielen Dank" << true << 0;
    // The <br> and the line break with its indent collapse into one blank, giving the shown text
    // "Vielen Dank für", where "Dank" starts at index 7.
    QTest::newRow("line break tag between words")
        << QByteArray("<p>Vielen Dank<br>\r\n  f&uuml;r</p>") << QString::fromUtf8("Dank für") << true << 7;
    // Script and style contents are dropped and what lies between the paragraphs leaves one blank,
    // so "Vielen Dank" still matches.
    QTest::newRow("script text does not match the shown text")
        << QByteArray("<p>Vielen</p><script>x</script> <style>y</style><p>Dank</p>") << "Vielen Dank" << true
        << 0;
    // A success text stored with markup, as older engines hold it: looked
    // for as the page shows it.
    QTest::newRow("markup in the success text")
        << QByteArray("<p>Vielen <b>Dank</b></p>") << "<b>dank</b>" << true << 7;
    QTest::newRow("references in the success text")
        << QByteArray("<p>Vielen Dank f\xFCr</p>") << "Dank f&uuml;r" << true << 7;
    // Only what the page shows counts: not scripts, styles, comments or
    // attribute values.
    QTest::newRow("only in a script")
        << QByteArray("<p>Fehler</p><script>var t='Vielen Dank';</script>") << "Vielen Dank" << false << -1;
    QTest::newRow("only in a style") << QByteArray("<style>/* Vielen Dank */</style><p>Fehler</p>")
                                     << "Vielen Dank" << false << -1;
    QTest::newRow("only in a comment")
        << QByteArray("<p>Fehler</p><!-- Vielen Dank -->") << "Vielen Dank" << false << -1;
    // A form sent back with an error holds the entry in its text area.
    QTest::newRow("only in a text area")
        << QByteArray("<p>Bitte E-Mail pr&uuml;fen</p><textarea name=t>Vielen Dank</textarea>")
        << "Vielen Dank" << false << -1;
    QTest::newRow("only in an attribute")
        << QByteArray("<p>Fehler</p><input type=hidden value='Vielen Dank'><img alt=\"Vielen Dank\">")
        << "Vielen Dank" << false << -1;
    // Character references resolved, the no-break space a blank.
    QTest::newRow("references translated") << QByteArray("Vielen&nbsp;Dank") << "Vielen Dank" << true << 0;
    QTest::newRow("named reference") << QByteArray("Vielen Dank f&uuml;r Ihren Eintrag")
                                     << QString::fromUtf8("für Ihren Eintrag") << true << 12;
    QTest::newRow("numeric references")
        << QByteArray("Gr&#252;&#xDF;e") << QString::fromUtf8("Grüße") << true << 0;
    // A no-break space typed into the success text matches an ordinary blank on the page.
    QTest::newRow("no-break space typed")
        << QByteArray("Vielen Dank") << QString::fromUtf8("Vielen\u00A0Dank") << true << 0;
    // Escaped angle brackets resolve to text, so the page shows "<b>Danke</b>" literally and the
    // success text matches it.
    QTest::newRow("escaped markup is text")
        << QByteArray("&lt;b&gt;Danke&lt;/b&gt;") << "<b>Danke</b>" << true << 0;
    // Every letter's case is ignored, umlauts too.
    QTest::newRow("umlauts folded") << QByteArray(
                                           "GR\xDC\xDF"
                                           "E")
                                    << QString::fromUtf8("Grüße") << true << 0;
    QTest::newRow("upper-case umlaut in the success text")
        << QByteArray(
               "<h1>Eintrag \xFC"
               "ber Sie gespeichert</h1>")
        << QString::fromUtf8("EINTRAG ÜBER SIE GESPEICHERT") << true << 0;
    QTest::newRow("capital sharp s") << QByteArray(
                                            "Gr\xFC\xDF"
                                            "e")
                                     << QString::fromUtf8("GRÜẞE") << true << 0;
    // Neither "ss" nor "ue" is taken for "ß" or "ü": folding maps letter to letter and never
    // expands one into two.
    QTest::newRow("ss is not sharp s")
        << QByteArray("GRUESSE GRUSSE") << QString::fromUtf8("Grüße") << false << -1;
    QTest::newRow("umlaut exact") << QByteArray(
                                         "Viele Gr\xFC\xDF"
                                         "e!")
                                  << QString::fromUtf8("Grüße") << true << 6;
    QTest::newRow("at the very end") << QByteArray("xxxxok") << "OK" << true << 4;
    QTest::newRow("at the start") << QByteArray("ok") << "ok" << true << 0;
    QTest::newRow("empty answer") << QByteArray() << "ok" << false << -1;
    // Both rows need the search to resume inside a partial match after a mismatch: "aab" starts at
    // 1 in "aaab", "ababca" at 2 in "abababca".
    QTest::newRow("failure table steps back") << QByteArray("aaab") << "aab" << true << 1;
    QTest::newRow("overlapping prefix") << QByteArray("abababca") << "ababca" << true << 2;
    QTest::newRow("partial at the end") << QByteArray("danke sch") << "danke schoen" << false << -1;
    // Byte 0x80 reads as the euro sign in code page 1252; "5 €" starts after the six characters
    // "Preis ".
    QTest::newRow("euro sign as byte 0x80")
        << QByteArray("Preis 5 \x80 gespeichert") << QString::fromUtf8("5 €") << true << 6;
    // The blanks around the success text are dropped: " Dank " is found at 2, where "Dank" starts,
    // not at the blank before it.
    QTest::newRow("blanks around the success text") << QByteArray("a Dank b") << " Dank " << true << 2;
    // A blank or empty success text counts as found, but FoundAt stays -1 since there is nothing
    // to point to.
    QTest::newRow("blank success text") << QByteArray("anything") << "   " << true << -1;
    QTest::newRow("empty success text") << QByteArray() << "" << true << -1;
    // "✓" has no byte in code page 1252, so a page in that code page cannot show it and the text
    // is not found.
    QTest::newRow("not in the code page")
        << QByteArray("Danke ?") << QString::fromUtf8("Danke \u2713") << false << -1;
    // Today's answers are in UTF-8: they are read in their own encoding.
    QTest::newRow("UTF-8 answer, umlaut in the success text")
        << QByteArray("<h1>Vielen Dank f\xC3\xBCr Ihren Eintrag!</h1>")
        << QString::fromUtf8("für Ihren Eintrag") << true << 12;
    QTest::newRow("UTF-8 answer, letter case folded A to Z")
        << QByteArray(
               "GR\xC3\x9C\xC3\x9F"
               "E AN ALLE")
        << QString::fromUtf8("GRÜßE an alle") << true << 0;
    QTest::newRow("UTF-8 answer, character beyond the code page")
        << QByteArray("Eintrag \xE2\x9C\x93 gespeichert") << QString::fromUtf8("Eintrag \u2713") << true << 0;
    // The byte-order mark is not counted in positions, so "Dank" still starts at 7.
    QTest::newRow("UTF-8 marked answer")
        << QByteArray("\xEF\xBB\xBFVielen Dank f\xC3\xBCr") << QString::fromUtf8("Dank für") << true << 7;
    // Longer than 256 characters: matched whole.
    const QByteArray longText = QByteArray("Ihre Anmeldung ") + QByteArray(300, 'x') + "erfolgreich";
    // The text is 326 characters long: 15 for "Ihre Anmeldung ", 300 for the 'x' run and 11 for
    // "erfolgreich".
    QTest::newRow("long success text found")
        << "<p>" + longText.toUpper() + "</p>" << QString::fromLatin1(longText) << true << 0;
    QByteArray nearly = longText;
    // Only the last character changes ('h' becomes 'Y'), far past position 256, so the row fails
    // if just the first 256 characters were compared.
    nearly[longText.size() - 1] = 'X' + 1;
    QTest::newRow("long success text differs past 256")
        << "<p>" + nearly + "</p>" << QString::fromLatin1(longText) << false << -1;
  }
  void search() {
    QFETCH(QByteArray, page);
    QFETCH(QString, success);
    QFETCH(bool, found);
    QFETCH(int, at);
    TResultParser p;
    QCOMPARE(p.FindSuccessText(page, "Engine", success), found);
    // FoundAt is compared as qsizetype, since QCOMPARE needs both sides of one type.
    QCOMPARE(p.FoundAt(), qsizetype(at));
    QCOMPARE(p.EngineName(), QString("Engine"));
  }

  // The encoding the answer's header named decides over its bytes.
  void encodingOfTheAnswer_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("success");
    QTest::addColumn<bool>("found");
    QTest::newRow("UTF-8 named") << QByteArray("Danke sch\xC3\xB6n") << QByteArray("UTF-8")
                                 << QString::fromUtf8("Danke schön") << true;
    // Under windows-1252 the two UTF-8 bytes of "ö" read as two other characters, so the header's
    // encoding makes the match fail though the bytes are valid UTF-8.
    QTest::newRow("code page 1252 named, UTF-8 bytes")
        << QByteArray("Danke sch\xC3\xB6n") << QByteArray("windows-1252") << QString::fromUtf8("Danke schön")
        << false;
    QTest::newRow("code page 1252 named") << QByteArray("Danke sch\xF6n") << QByteArray("windows-1252")
                                          << QString::fromUtf8("Danke schön") << true;
    // Bytes of a code page other than 1252 or UTF-8 are read in the encoding the header named and
    // match the Cyrillic success text.
    QTest::newRow("KOI8-R named") << QByteArray("\xF3\xD0\xC1\xD3\xC9\xC2\xCF") << QByteArray("KOI8-R")
                                  << QString::fromUtf8("Спасибо") << true;
  }
  void encodingOfTheAnswer() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, success);
    QFETCH(bool, found);
    TResultParser p;
    QCOMPARE(p.FindSuccessText(page, "Engine", success, encoding), found);
  }

  // The failure text is found by the same rule; a blank one never is.
  void failureText_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("found");
    QTest::newRow("shown") << QByteArray("<p>Fehler: Eintrag bereits vorhanden</p>") << "EINTRAG BEREITS"
                           << true;
    QTest::newRow("umlaut in other case")
        << QByteArray("<p>UNG\xDCLTIGE ADRESSE</p>") << QString::fromUtf8("ungültige Adresse") << true;
    QTest::newRow("only in a comment") << QByteArray("<p>Danke</p><!-- Fehler -->") << "Fehler" << false;
    QTest::newRow("only in a script")
        << QByteArray("<p>Danke</p><script>alert('Fehler')</script>") << "Fehler" << false;
    // Unlike a blank success text, which counts as found, a blank failure text never matches.
    QTest::newRow("blank") << QByteArray("<p>Fehler</p>") << "  " << false;
  }
  void failureText() {
    QFETCH(QByteArray, page);
    QFETCH(QString, failure);
    QFETCH(bool, found);
    TResultParser p;
    QCOMPARE(p.FindFailureText(page, "Engine", failure), found);
  }

  void reusedForManyRequests() {
    TResultParser p;
    // One parser serves several calls in turn; each result and EngineName belong to that call
    // alone, not to an earlier one.
    QVERIFY(p.FindSuccessText("thank you", "A", "Thank"));
    QVERIFY(!p.FindSuccessText("thank you", "B", "Danke"));
    QVERIFY(p.FindSuccessText("ok", "C", "o"));
    QCOMPARE(p.EngineName(), QString("C"));
  }

  void linearOnRepetitivePages() {
    // Worst case for a naive search: many near-matches (a naive search takes
    // about 5000 steps a character here).
    const QByteArray page = QByteArray(4 * 1024 * 1024, 'a') + "b";
    // 4 MiB of 'a' with one 'b' at the end, searched for 5000 'a' and a 'b': nearly every position
    // is a long partial match that fails only at the last character.
    TResultParser p;
    QVERIFY(p.FindSuccessText(page, "E", QString(5000, 'a') + "b"));
    // Found in the first text searched: at most two steps a character.
    QVERIFY2(p.Steps() <= 2 * page.size(), qPrintable(QString::number(p.Steps())));
    // The same page with a final 'c' is never found; Steps then covers the whole search of the
    // shown text.
    QVERIFY(!p.FindSuccessText(page, "E", QString(5000, 'a') + "c"));
    // Not found: the shown text searched once.
    QVERIFY2(p.Steps() <= 4 * page.size(), qPrintable(QString::number(p.Steps())));
    // The search that fails must still read the whole page, so Steps cannot fall below the page
    // size.
    QVERIFY(p.Steps() >= page.size());
  }
};

QTEST_GUILESS_MAIN(TestResultParser)
#include "tst_resultparser.moc"
