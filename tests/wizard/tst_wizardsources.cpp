/*
 * Tests the wizard's sources of field values: the category and language lists, splitting keyword
 * text into 17 edit fields, finding a language index, reading meta tags from a page, decoding page
 * bytes, and reading Scorvel and Veltro project files. Most tests are data-driven: a *_data slot
 * builds rows that the matching slot reads with QFETCH. The small helpers build expected values or
 * run the parser. Many tests start from non-default fields so that they can show which fields a
 * call overwrites, clears or leaves alone. A failed project read must leave the fields as they
 * were.
 */
#include <QtTest>

#include "Cp1252.h"
#include "WizardSources.h"
#include "hpReg.h"
#include "support/ProjectFiles.h"

using namespace Tagsmith;

namespace {

// Flattens the 17 edit fields into one list, so QCOMPARE checks them all at once and prints the
// difference.
QStringList keywordsOf(const TWizardFields& f) {
  QStringList l;
  for (const QString& e : f.edits) l << e;
  return l;
}

// Pads the expected list with empty strings up to 17 entries: {"a","b"} becomes a, b and fifteen
// empties. The tests therefore expect fields without a word to be cleared, not left stale.
QStringList padded(QStringList l, int n = 17) {
  while (l.size() < n) l << QString();
  return l;
}

// Runs ParseMetaTags on a page, starting from the given fields, so that a row can check which
// fields the parse overwrites and which it keeps.
TWizardFields metaOf(const QString& page, TWizardFields start = {}) {
  TTokHtmlParser parser;
  parser.SetContentText(page);
  ParseMetaTags(parser, start);
  return start;
}

}  // namespace

class TestWizardSources : public QObject {
  Q_OBJECT
 private slots:
  void categoryResource() {
    // The order of the language list matters: LanguageIndexOf results below are positions in it, 0
    // Deutsch to 4 Italienisch.
    QCOMPARE(CategoryItems().size(), 26);
    QCOMPARE(CategoryItems().first(), QString("Ausbildung"));
    QCOMPARE(CategoryItems()[1], QString("Auskünfte"));
    QCOMPARE(CategoryItems().last(), QString("Sonstiges"));
    QCOMPARE(LanguageItems(), (QStringList{"Deutsch", "Englisch", "Französisch", "Spanisch", "Italienisch"}));
  }

  // Each row gives raw keyword text and all 17 fields expected afterwards. The first 16 fields
  // hold single words, and the 17th holds the rest of the text after the sixteenth word, unsplit.
  void splitKeywords_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields");  // Edit1 .. Edit17
    QTest::newRow("three words") << "alpha, beta, gamma" << padded({"alpha", "beta", "gamma"});
    QTest::newRow("one letter words") << "a, b" << padded({"a", "b"});
    QTest::newRow("leading quote") << "\"quoted, words\"" << padded({"quoted", "words"});
    QTest::newRow("double commas") << "one,,two, ,three" << padded({"one", "two", "three"});
    // Tab, CR and LF are removed before splitting, so they join the letters around them instead of
    // separating words.
    QTest::newRow("tab inside a word") << "ab\tcd,e\r\nf" << padded({"abcd", "ef"});
    QTest::newRow("only separators") << " , \" ," << padded({});
    QStringList twenty;
    for (int i = 1; i <= 20; ++i) twenty << QString("kw%1").arg(i);
    QStringList first16 = twenty.mid(0, 16);
    // With twenty words, the rest after kw16 keeps its commas and blanks as the single field
    // "kw17, kw18, kw19, kw20".
    QTest::newRow("twenty keywords") << twenty.join(", ") << first16 + QStringList{"kw17, kw18, kw19, kw20"};
    QTest::newRow("exactly sixteen") << first16.join(", ") << padded(first16);
    // A trailing separator after the sixteenth word still leaves an empty rest.
    QTest::newRow("sixteen and trailing comma") << first16.join(", ") + ", " << padded(first16);
    // The 16th word also occurs earlier: the rest starts after its own place.
    QStringList repeat = first16;
    repeat[15] = "kw3";
    // The rest also loses its CR LF, which gives "more,and more".
    QTest::newRow("repeated sixteenth word") << repeat.join(", ") + ", more,\r\nand more"
                                             << repeat + QStringList{"more,and more"};
    // "we" is also the start of "web". The expected rest "rest" shows that the rest is measured
    // from the sixteenth word's own occurrence, not from the first substring match.
    QTest::newRow("sixteenth inside an earlier word")
        << QString("web, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, we, rest")
        << QStringList{"web", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12",
                       "a13", "a14", "a15", "we", "rest"};
  }
  void splitKeywords() {
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    TWizardFields f;
    // Every field starts stale, so each row proves the split clears fields it has no word for. The
    // 17th starts empty because padded expects an empty rest, and splitKeepsExtra shows that a
    // short text leaves the 17th field alone.
    f.edits.fill("stale");
    f.edits[16] = "";
    SplitKeywords(text, f);
    QCOMPARE(keywordsOf(f), fields);
  }

  // Fewer than 16 words leave the extra keywords as they were.
  void splitKeepsExtra() {
    TWizardFields f;
    f.edits[16] = "kept";
    SplitKeywords("a, b", f);
    QCOMPARE(f.edits[16], QString("kept"));
  }

  // Expected values are positions in LanguageItems, and -1 means no match. Codes, German and
  // English names, and "at" all map. Matching is on whole words, so "dex" fails.
  void languageIndexOf_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("index");
    QTest::newRow("de") << "de" << 0;
    QTest::newRow("German word") << "Deutsch" << 0;
    QTest::newRow("region code") << "de-DE" << -1;  // the hyphen joins: no word matches
    QTest::newRow("en then de") << "en, de" << 0;     // table order, not text order
    QTest::newRow("english") << "English" << 1;
    QTest::newRow("in quotes") << "\"fr\"" << 2;
    QTest::newRow("spanish") << "(es)" << 3;
    QTest::newRow("italian") << "it;en" << 1;  // "en" comes before "it" in the table
    QTest::newRow("italy") << "Italy" << 4;
    QTest::newRow("austria") << "at" << 0;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("unknown") << "nl" << -1;
    QTest::newRow("part of a word") << "dex" << -1;
    // Here a tab does not join x and de into one word, unlike in SplitKeywords.
    QTest::newRow("control characters") << "x\tde\n" << 0;
  }
  void languageIndexOf() {
    QFETCH(QString, content);
    QFETCH(int, index);
    QCOMPARE(LanguageIndexOf(content), index);
  }

  // Rows start from fields set to "old" and language 3 (see parseMetaTags). Description and all 17
  // keyword fields come back cleared even when the page lacks those tags. The language stays 3
  // unless a language tag is found.
  void parseMetaTags_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<int>("language");
    const QString head = "<html><head><title>T</title>";
    QTest::newRow("keywords and description")
        << head + "<meta name=\"keywords\" content=\"a, b, c\"><meta name=\"description\" content=\"Seite\"></head>"
        << "Seite" << padded({"a", "b", "c"}) << 3;
    QTest::newRow("lang de in capitals")
        << head + "<META NAME=\"Keywords\" LANG=\"DE\" CONTENT=\"x, y\"></head>" << "" << padded({"x", "y"}) << 3;
    QTest::newRow("lang de small") << head + "<meta name=keywords lang=de content=\"x\"></head>" << ""
                                   << padded({"x"}) << 3;
    // Keywords or a description marked with another lang are skipped entirely, so the cleared
    // fields stay empty.
    QTest::newRow("other lang ignored")
        << head + "<meta name=\"keywords\" lang=\"en\" content=\"x\"><meta name=\"description\" lang=\"fr\" "
                  "content=\"d\"></head>"
        << "" << padded({}) << 3;
    // The expected 0 is the index of "de" in the second tag, not 1 from the first tag's "en".
    QTest::newRow("http-equiv language") << head + "<meta http-equiv=\"Content-Language\" content=\"en\">"
                                                   "<meta http-equiv=\"language\" content=\"de\"></head>"
                                         << "" << padded({}) << 0;
    // A language tag that is found but matches nothing sets -1, which replaces the start value 3.
    QTest::newRow("language without match") << head + "<meta name=\"language\" content=\"de-DE\"></head>" << ""
                                            << padded({}) << -1;
    // Entities in the content are decoded, and the &gt; inside the quoted value does not end the
    // tag.
    QTest::newRow("entities and gt in value")
        << head + "<meta name=\"description\" content=\"M&uuml;ller &amp; S&ouml;hne &gt; 3\"></head>"
        << "Müller & Söhne > 3" << padded({}) << 3;
    QTest::newRow("name padded")
        << head + "<meta name=\" description \" content=\"d\"></head>" << "d" << padded({}) << 3;
    // Neither html lang, og:description nor other meta names change the fields. "+" stays part of
    // a keyword.
    QTest::newRow("html5 and og tags")
        << "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width\"><meta property=\"og:description\" content=\"og\">"
           "<meta name=\"keywords\" content=\"c++, qt+widgets\"></head>"
        << "" << padded({"c++", "qt+widgets"}) << 3;
  }
  void parseMetaTags() {
    QFETCH(QString, page);
    QFETCH(QString, description);
    QFETCH(QStringList, keywords);
    QFETCH(int, language);
    // Category and follow get non-default values because ParseMetaTags never sets them; they must
    // come back unchanged.
    TWizardFields start;
    start.edits.fill("old");
    start.description = "old";
    start.language = 3;
    start.category = 7;
    start.follow = false;
    const TWizardFields f = metaOf(page, start);
    QCOMPARE(f.description, description);
    QCOMPARE(keywordsOf(f), keywords);
    QCOMPARE(f.language, language);
    QCOMPARE(f.category, 7);  // never touched
    QVERIFY(!f.follow);
  }

  // ParseMetaTags returns whether the page holds any meta tag at all, even one it takes nothing
  // from.
  void metaSeen() {
    TTokHtmlParser parser;
    TWizardFields f;
    parser.SetContentText("<html><head><title>x</title></head><body>no meta</body></html>");
    QVERIFY(!ParseMetaTags(parser, f));
    parser.SetContentText("<html><head><meta name=\"generator\" content=\"x\"></head></html>");
    QVERIFY(ParseMetaTags(parser, f));
  }

  // Without a declared charset, bytes that are valid UTF-8 are read as UTF-8 and others as
  // Windows-1252, so \x80 becomes €. A header charset overrides this, a meta charset inside the
  // page is honoured, and a UTF-8 byte order mark is dropped.
  void decodePageBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("text");
    QTest::newRow("utf-8 undeclared") << QByteArray("B\xC3\xBC" "cher") << QByteArray() << "Bücher";
    QTest::newRow("1252 undeclared") << QByteArray("B\xFC" "cher \x80") << QByteArray() << "Bücher €";
    QTest::newRow("header utf-8") << QByteArray("\xC3\xBC") << QByteArray("text/html; charset=UTF-8") << "ü";
    // The same two bytes as in the previous row read as two characters, because the header names
    // iso-8859-1.
    QTest::newRow("header latin") << QByteArray("\xC3\xBC") << QByteArray("text/html; charset=iso-8859-1") << "Ã¼";
    QTest::newRow("meta charset") << QByteArray("<meta charset=\"windows-1252\">\xC3\xBC") << QByteArray()
                                  << "<meta charset=\"windows-1252\">Ã¼";
    QTest::newRow("meta http-equiv utf-8")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\xE2\x82\xAC")
        << QByteArray() << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">€";
    QTest::newRow("bom") << QByteArray("\xEF\xBB\xBFok") << QByteArray() << "ok";
  }
  void decodePageBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, header);
    QFETCH(QString, text);
    QCOMPARE(DecodePageBytes(bytes, header), text);
  }

  void scorvelProject() {
    ProjectFiles::Scorvel p;
    p.description = "Eine\tBeschreibung\r\nmit Umbruch";
    for (int i = 1; i <= 16; ++i) p.keywords << QString("wort%1").arg(i);
    // A 17th keyword that contains commas comes back as one field, not split.
    p.keywords << "mehr, noch mehr";
    p.language = 1;
    p.follow = false;
    p.category = 25;
    TWizardFields f;
    QVERIFY(ReadScorvelProject(ProjectFiles::scorvel(p), f));
    QCOMPARE(f.description, QString("EineBeschreibungmit Umbruch"));  // TAB, CR and LF dropped
    QCOMPARE(keywordsOf(f), p.keywords);
    QCOMPARE(f.language, 1);
    QVERIFY(!f.follow);
    QCOMPARE(f.category, 25);
  }

  // Each row is a written Scorvel file or a damaged copy of one. "read" says whether
  // ReadScorvelProject accepts it, and "description" what it yields.
  void scorvelFailures_data() {
    ProjectFiles::Scorvel good;
    good.description = "desc";
    for (int i = 0; i < 17; ++i) good.keywords << QString("k%1").arg(i);
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("description");
    QTest::newRow("good") << ProjectFiles::scorvel(good) << true << "desc";
    ProjectFiles::Scorvel other = good;
    // Another version string is rejected, while blanks around the expected one are ignored.
    other.version = "2.0";
    QTest::newRow("other version") << ProjectFiles::scorvel(other) << false << "";
    other.version = " 1.0 Alpha ";
    QTest::newRow("version with blanks") << ProjectFiles::scorvel(other) << true << "desc";
    const QByteArray whole = ProjectFiles::scorvel(good);
    // Truncations at various points, from the last integer down to inside the version, all fail.
    QTest::newRow("last integer missing") << whole.chopped(2) << false << "";
    QTest::newRow("cut in the keywords") << whole.left(whole.indexOf("k5")) << false << "";
    // The first 2008 bytes come before the 4-byte count that the rows below overwrite at offset
    // 2008.
    QTest::newRow("only the header") << whole.left(2008) << false << "";
    QTest::newRow("shorter than the version") << whole.left(20) << false << "";
    ProjectFiles::Scorvel longOne = good;
    longOne.unusedBefore = QString(600, u'x');  // skipped whole: the fields after it are right
    QTest::newRow("over-long string skipped") << ProjectFiles::scorvel(longOne) << true << "desc";
    ProjectFiles::Scorvel longDesc = good;
    longDesc.description = QString(513, u'y');
    // A 513-byte description is not taken, but the file still reads; 512 bytes is the longest
    // accepted.
    QTest::newRow("over-long description") << ProjectFiles::scorvel(longDesc) << true << "";
    longDesc.description = QString(512, u'y');
    QTest::newRow("512 bytes taken") << ProjectFiles::scorvel(longDesc) << true << QString(512, u'y');
    QByteArray negative = whole;
    negative.replace(2008, 4, QByteArray("\xFF\xFF\xFF\xFF", 4));  // a count of -1
    QTest::newRow("negative count") << negative << false << "";
    QByteArray huge = whole;
    huge.replace(2008, 4, QByteArray("\xFF\xFF\xFF\x7F", 4));
    // A count this large also fails without taking anything.
    QTest::newRow("huge count") << huge << false << "";
  }
  void scorvelFailures() {
    QFETCH(QByteArray, file);
    QFETCH(bool, read);
    QFETCH(QString, description);
    TWizardFields f;
    f.description = "untouched";
    f.edits[3] = "untouched";
    // A failed read must leave every field as it was, so a partial file never half-fills the
    // wizard.
    QCOMPARE(ReadScorvelProject(file, f), read);
    if (!read) {
      QCOMPARE(f.description, QString("untouched"));  // nothing taken
      QCOMPARE(f.edits[3], QString("untouched"));
      return;
    }
    // On success, k3 and k16 show that the keywords still line up after skipped or dropped
    // strings.
    QCOMPARE(f.description, description);
    QCOMPARE(f.edits[3], QString("k3"));
    QCOMPARE(f.edits[16], QString("k16"));
  }

  // Categories 4 and 24 are taken as they are, while 25 and -1 become -1. Country "Deutschland",
  // after trimming, sets language 0; any other country leaves the previous language 2.
  void veltroProject_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("country");
    QTest::addColumn<int>("expectedCategory");
    QTest::addColumn<int>("expectedLanguage");
    QTest::newRow("germany") << 4 << "Deutschland" << 4 << 0;
    QTest::newRow("other country") << 24 << "Österreich" << 24 << 2;
    QTest::newRow("category 25") << 25 << " Deutschland " << -1 << 0;
    QTest::newRow("category -1") << -1 << "" << -1 << 2;
  }
  void veltroProject() {
    QFETCH(int, category);
    QFETCH(QString, country);
    QFETCH(int, expectedCategory);
    QFETCH(int, expectedLanguage);
    ProjectFiles::Veltro p;
    p.category = category;
    p.country = country;
    p.description = "  Beschreibung  ";
    p.extraKeywords = "zusatz, mehr";
    for (int i = 1; i <= 16; ++i) p.keywords << QString("w%1").arg(i);
    TWizardFields f;
    f.language = 2;
    f.category = 9;
    // The description is trimmed, the 16 keywords fill edits 0 to 15, and the extra keyword string
    // goes whole into the 17th field.
    QVERIFY(ReadVeltroProject(ProjectFiles::veltro(p), f));
    QCOMPARE(f.category, expectedCategory);
    QCOMPARE(f.language, expectedLanguage);
    QCOMPARE(f.description, QString("Beschreibung"));
    QCOMPARE(f.edits[0], QString("w1"));
    QCOMPARE(f.edits[15], QString("w16"));
    QCOMPARE(f.edits[16], QString("zusatz, mehr"));
    // Too short to hold the strings: nothing taken.
    TWizardFields g;
    QVERIFY(!ReadVeltroProject(ProjectFiles::veltro(p).chopped(1), g));
    // Comparing against a default-built value checks every field at once.
    QCOMPARE(g, TWizardFields());
  }
};

QTEST_GUILESS_MAIN(TestWizardSources)
#include "tst_wizardsources.moc"
