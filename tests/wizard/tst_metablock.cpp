/*
 * Tests the meta block that the wizard builds and writes into pages. BuildMetaTags, KeywordList
 * and MetaValue are checked for lines, keyword lists and escaping, and InsertMetaBlock for where
 * the block goes. TMetaWriter is run over real page files in a temporary folder. Each WriterRow
 * there describes a page, how the folder is set up, and what the page must become byte for byte
 * outside the block. Further cases cover backup names, merging with a page's own robots, block
 * formatting, page encoding facts, the charset prescan and text detection.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QtTest>

#include "MetaBlock.h"
#include "TempProgramFolder.h"

using namespace Tagsmith;

namespace {

// The three blocks differ only in their leading line break; the insert cases expect it to follow
// the page's own line ends.
const QString kBlock = "\r\n<meta name=\"x\" content=\"y\">";
const QString kBlockLf = "\n<meta name=\"x\" content=\"y\">";
const QString kBlockCr = "\r<meta name=\"x\" content=\"y\">";
// The note expected when a page declares no charset and its bytes are neither ASCII nor UTF-8.
const QString kNoCharset =
    "ohne Zeichensatz-Angabe gelassen: die Seite nennt keinen, und ihre Bytes sind weder ASCII noch UTF-8";

// Edit 0 has surrounding blanks, edit 1 is empty, and edit 16 ends in a comma; block() expects
// them trimmed, skipped and cut, giving "eins, drei, mehr, noch mehr".
TWizardFields sample() {
  TWizardFields f;
  f.edits[0] = " eins ";
  f.edits[2] = "drei";
  f.edits[16] = "mehr, noch mehr,";
  f.description = "Die Seite";
  f.language = 0;
  f.category = 4;
  f.follow = true;
  return f;
}

// Each line is preceded by CR LF, so the result starts with a line break and ends without one, as
// a block does.
QString lines(const QStringList& l) {
  QString out;
  for (const QString& s : l) out += "\r\n" + s;
  return out;
}

// How a writer row's folder is laid out before the finish.
enum Setup {
  // The values are single bits, combined with | in WriterRow::setup and tested with & in writer().
  kPlain = 0,
  kUserOld = 1,      // the user's own "p.old" beside the page
  kSecondRun = 2,    // a second finish over the same page
  kLinkOutside = 4,  // the target is a link to a page outside the chosen folder
  kLinkInside = 8,   // the target is a link to a page in a sub folder
  kReadOnly = 16,    // the page is read-only
  kMissing = 32,     // the page is gone
  kDangling = 64,    // the target is a link that leads nowhere
};

// The defaults describe a cp1252 page with CR LF that gets changed, with the block adding no
// charset line and the default robots line; each row names only what differs.
struct WriterRow {
  QByteArray page{};
  QByteArray after{};         // what the block follows
  QByteArray enc = "cp1252";  // the encoding the values are expected in
  QByteArray charset{};       // the block's Content-Type charset; empty: no such line
  QByteArray eol = "\r\n";
  // "=" means that removing the block must give back the page exactly as it was before.
  QByteArray rest = "=";  // the page after, block taken out; "=": the page before
  bool xhtml = false;
  bool special = false;  // the description with Polish letters, "&", quotes, "<" and "€"
  int setup = kPlain;
  // Anything other than Changed makes writer() check that the folder is untouched rather than
  // check the block.
  TRewrite::TOutcome outcome = TRewrite::Changed;
  QString name = "p.html";
  QByteArray robots = "index, follow";  // the block's robots content; empty: no robots line
  bool nofollow = false;                // "Alle Links verfolgen" not ticked
  bool chosen = false;                  // ... set by the user's hand
  bool emptyFields = false;             // description and language left empty
  QString note{};                       // what the to-do list notes for the page; empty: nothing
};

// Keywords "Rad, Größe"; description "Grüße aus Köln", or the special one.
TWizardFields fields(bool special) {
  // Keywords in edits 0 and 1 come out as "Rad, Größe" in the block.
  TWizardFields f;
  f.edits[0] = "Rad";
  f.edits[1] = "Größe";
  // The special description mixes letters from several code pages with &, quotes, < and the euro
  // sign, so that each encoding has to write some of it as references.
  f.description = special ? "Zażółć gęślą jaźń & \"Grüße\" <€>" : "Grüße aus Köln";
  f.language = 0;
  f.category = 4;
  f.follow = true;
  return f;
}

// The values as the page's encoding holds them, written out by hand.
QByteArray keywordsIn(const QByteArray& enc) {
  // Code page 1252 and ISO-8859-2 both hold ö and ß as single bytes.
  if (enc == "cp1252" || enc == "iso-8859-2")
    return "Rad, Gr\xF6\xDF"
           "e";
  if (enc == "utf-8")
    return "Rad, Gr\xC3\xB6\xC3\x9F"
           "e";
  // Any other encoding, such as ascii, shift_jis or windows-1251 here, gets decimal character
  // references for the umlauts instead of raw bytes.
  return "Rad, Gr&#246;&#223;e";
}
// Each branch writes as raw bytes the characters its encoding holds and the rest as numeric
// references; &, the quotes, < and > are entities in every encoding.
QByteArray descriptionIn(const QByteArray& enc, bool special) {
  if (!special) {
    if (enc == "cp1252" || enc == "iso-8859-2")
      return "Gr\xFC\xDF"
             "e aus K\xF6ln";
    if (enc == "utf-8")
      return "Gr\xC3\xBC\xC3\x9F"
             "e aus K\xC3\xB6ln";
    return "Gr&#252;&#223;e aus K&#246;ln";
  }
  if (enc == "cp1252")
    return "Za&#380;\xF3&#322;&#263; g&#281;&#347;l&#261; ja&#378;&#324; &amp; &quot;Gr\xFC\xDF"
           "e&quot; &lt;\x80&gt;";
  if (enc == "iso-8859-2")
    return "Za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1 ja\xBC\xF1 &amp; &quot;Gr\xFC\xDF"
           "e&quot; &lt;&#8364;&gt;";
  if (enc == "utf-8")
    return "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84 &amp; "
           "&quot;Gr\xC3\xBC\xC3\x9F"
           "e&quot; &lt;\xE2\x82\xAC&gt;";
  if (enc == "windows-1251")
    return "Za&#380;&#243;&#322;&#263; g&#281;&#347;l&#261; ja&#378;&#324; &amp; &quot;Gr&#252;&#223;e&quot; "
           "&lt;\x88&gt;";
  // Shift_JIS holds none of them.
  return "Za&#380;&#243;&#322;&#263; g&#281;&#347;l&#261; ja&#378;&#324; &amp; &quot;Gr&#252;&#223;e&quot; "
         "&lt;&#8364;&gt;";
}

// Maps the row's flags onto the wizard fields. nofollow clears follow and chosen marks robots as
// set by hand. emptyFields clears the description and sets language to -1, which writes no
// language line.
TWizardFields fields(const WriterRow& r) {
  TWizardFields f = fields(r.special);
  f.follow = !r.nofollow;
  f.robotsChosen = r.chosen;
  if (r.emptyFields) {
    f.description.clear();
    f.language = -1;
  }
  return f;
}

// Builds the block that the writer must insert, in fixed line order: Content-Type, robots,
// language, keywords, description, distribution, page-topic. Lines for an empty charset, empty
// robots or empty fields are left out, and XHTML closes each element with " />".
QByteArray expectedBlock(const WriterRow& r) {
  const QByteArray close = r.xhtml ? " />" : ">";
  QByteArray b;
  auto line = [&](const QByteArray& attribute, const QByteArray& name, const QByteArray& content) {
    b += r.eol + "<meta " + attribute + "=\"" + name + "\" content=\"" + content + "\"" + close;
  };
  if (!r.charset.isEmpty()) line("http-equiv", "Content-Type", "text/html; charset=" + r.charset);
  if (!r.robots.isEmpty()) line("name", "robots", r.robots);
  // Language 0 writes "Deutsch" and category 4 writes "Computer", as block() shows.
  if (!r.emptyFields) line("name", "language", "Deutsch");
  line("name", "keywords", keywordsIn(r.enc));
  if (!r.emptyFields) line("name", "description", descriptionIn(r.enc, r.special));
  line("name", "distribution", "global");
  if (!r.emptyFields) line("name", "page-topic", "Computer");
  return b;
}

// Every file and link below the folder (hidden ones too), relative.
QStringList listing(const TempProgramFolder& dir) {
  // Paths are made relative by cutting off the folder prefix, and are sorted so that two listings
  // can be compared directly.
  QStringList names;
  // Hidden and system entries are listed too, so that leftover dot files or special entries change
  // the listing.
  QDirIterator it(dir.path(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) names.append(it.next().mid(dir.path().size()));
  names.sort();
  return names;
}

QByteArray read(const QString& path) {
  QFile f(path);
  // A missing file reads as "(missing)", so a comparison fails with a visible value instead of an
  // empty one.
  if (!f.open(QIODevice::ReadOnly)) return "(missing)";
  return f.readAll();
}

// One finish over one target.
TRewrite rewrite(const TWizardFields& f, const QString& target) {
  // A fresh writer whose only target is this one, with robotsChosen passed on as the hand-set
  // flag.
  TMetaWriter writer(MetaTags(f, QString()), {target}, f.robotsChosen);
  return writer.Rewrite(target);
}

}  // namespace

// Lets WriterRow be a data column for QFETCH.
Q_DECLARE_METATYPE(WriterRow)

class TestMetaBlock : public QObject {
  Q_OBJECT
 private slots:
  void block() {
    // With no explicit charset, BuildMetaTags writes iso-8859-1, and the lines follow the same
    // fixed order as expectedBlock.
    const QString expected = lines({
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">",
        "<meta name=\"robots\" content=\"index, follow\">",
        "<meta name=\"language\" content=\"Deutsch\">",
        "<meta name=\"keywords\" content=\"eins, drei, mehr, noch mehr\">",
        "<meta name=\"description\" content=\"Die Seite\">",
        "<meta name=\"distribution\" content=\"global\">",
        "<meta name=\"page-topic\" content=\"Computer\">",
    });
    QCOMPARE(BuildMetaTags(sample(), QString()), expected);
  }

  void blockLines_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("category");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<QString>("free");
    QTest::addColumn<QString>("languageLine");
    QTest::addColumn<QString>("topicLine");  // empty: no line
    // Per these rows, languages 0 to 3 write Deutsch, Englisch, Französisch and Spanisch. Only
    // German and English get a topic line, in their own language for the same category.
    QTest::newRow("german") << 0 << 9 << true << ""
                            << "Deutsch"
                            << "Grundstücke";
    QTest::newRow("english") << 1 << 20 << true << ""
                             << "Englisch"
                             << "Telecommunication";
    QTest::newRow("german telecom") << 0 << 20 << true << ""
                                    << "Deutsch"
                                    << "Telekommunikation";
    // French writes its language line but no topic line, even for a category that has one.
    QTest::newRow("french: no topic") << 2 << 3 << true << ""
                                      << "Französisch"
                                      << "";
    QTest::newRow("no language: no topic") << -1 << 3 << true << ""
                                           << ""
                                           << "";
    // Category -1 writes no topic line; follow false writes "nofollow".
    QTest::newRow("no category") << 0 << -1 << false << ""
                                 << "Deutsch"
                                 << "";
    // Category 25 takes the free text as the topic; an empty free text writes no topic line.
    QTest::newRow("other: free text, empty: no topic") << 1 << 25 << true << ""
                                                       << "Englisch"
                                                       << "";
    QTest::newRow("other: free text") << 3 << 25 << true << "Freies Thema"
                                      << "Spanisch"
                                      << "Freies Thema";
    // A category past the list writes no topic line.
    QTest::newRow("past the list") << 0 << 26 << true << ""
                                   << "Deutsch"
                                   << "";
  }
  void blockLines() {
    QFETCH(int, language);
    QFETCH(int, category);
    QFETCH(bool, follow);
    QFETCH(QString, free);
    QFETCH(QString, languageLine);
    QFETCH(QString, topicLine);
    TWizardFields f;
    f.language = language;
    f.category = category;
    f.follow = follow;
    const QString b = BuildMetaTags(f, free);
    // Every block starts with a line break and the Content-Type line, and never ends with a line
    // break.
    QVERIFY(b.startsWith("\r\n<meta http-equiv="));
    QVERIFY(!b.endsWith("\r\n"));
    QVERIFY(b.contains(
        QString("<meta name=\"robots\" content=\"index, %1\">").arg(follow ? "follow" : "nofollow")));
    QCOMPARE(b.count("name=\"robots\""), 1);  // one element of a name
    // A field left empty writes no line (the page's own element stays).
    if (languageLine.isEmpty())
      QVERIFY(!b.contains("name=\"language\""));
    else
      QVERIFY(b.contains(QString("<meta name=\"language\" content=\"%1\">").arg(languageLine)));
    // BuildMetaTags leaves out keywords and description when the fields are empty, and never
    // writes an empty content.
    QVERIFY(!b.contains("name=\"keywords\""));
    QVERIFY(!b.contains("name=\"description\""));
    QVERIFY(!b.contains("content=\"\""));
    if (topicLine.isEmpty())
      QVERIFY(!b.contains("page-topic"));
    else
      QVERIFY(b.endsWith(QString("\r\n<meta name=\"page-topic\" content=\"%1\">").arg(topicLine)));
  }

  // Edits are trimmed, blank ones are skipped, a trailing comma is cut, and the rest are joined
  // with ", ".
  void keywordList_data() {
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QString>("list");
    QTest::newRow("gap") << QStringList{"a", "", "c"} << "a, c";
    QTest::newRow("blank field") << QStringList{"a", "   ", "c"} << "a, c";
    QTest::newRow("trailing comma") << QStringList{"a", "b,"} << "a, b";
    QTest::newRow("none") << QStringList{} << "";
  }
  void keywordList() {
    QFETCH(QStringList, edits);
    QFETCH(QString, list);
    TWizardFields f;
    for (int i = 0; i < edits.size(); ++i) f.edits[i] = edits[i];
    QCOMPARE(KeywordList(f), list);
  }

  void values_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");
    // Quotes become &quot;, and < and > become &lt; and &gt;.
    QTest::newRow("quote") << "say \"hi\""
                           << "say &quot;hi&quot;";
    QTest::newRow("angle brackets") << "<script>"
                                    << "&lt;script&gt;";
    // & is escaped even when it already starts an entity, so "&amp;" becomes "&amp;amp;".
    QTest::newRow("ampersand") << "A & B &amp;"
                               << "A &amp; B &amp;amp;";
    // Characters outside ASCII pass unchanged here; whether they become references is decided when
    // the page is written.
    QTest::newRow("code page") << "Müller €"
                               << "Müller €";
    // What the page's encoding lacks becomes a reference when it is written.
    QTest::newRow("outside code page") << "Łódź"
                                       << "Łódź";
    QTest::newRow("astral") << "🙂"
                            << "🙂";
  }
  void values() {
    QFETCH(QString, value);
    QFETCH(QString, written);
    QCOMPARE(MetaValue(value), written);
    TWizardFields f;
    f.description = value;
    // The same escaping reaches the description line's content.
    QVERIFY(BuildMetaTags(f, QString()).contains("content=\"" + written + "\">"));
  }

  void insert_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("result");  // "-": no "</head>", nothing done
    // The block follows </title>. The keywords, Description and robots elements are removed
    // whatever their case or quoting, and a blank line stays before </head>.
    QTest::newRow("title and three metas")
        << "<html>\r\n<head>\r\n<title>T</title>\r\n<meta name=keywords content=1>\r\n\r\n<META "
           "name=Description>\r\n"
           "<meta name=robots content=\"2\">\r\n</head>\r\n<body>\r\n\r\n<p>x</p>\r\n</body>\r\n</html>"
        << "<html>\r\n<head>\r\n<title>T</title>" + kBlock +
               "\r\n\r\n</head>\r\n<body>\r\n\r\n<p>x</p>\r\n</body>\r\n</html>";
    // Without a title, the block follows the head start tag; an LF page gets an LF block.
    QTest::newRow("no title: after head")
        << "<html><head>\n<meta name=keywords>\n</head><body></body></html>\n"
        << "<html><head>" + kBlockLf + "\n</head><body></body></html>\n";
    // Without a head start tag, the block follows <html>, and the stray keywords element before
    // the title goes.
    QTest::newRow("no head start: after html")
        << "<!DOCTYPE html><html lang=de><meta name=keywords><title>T</title></head></html>"
        << "<!DOCTYPE html><html lang=de>" + kBlock + "<title>T</title></head></html>";
    QTest::newRow("no head start: after the document type")
        << "<!DOCTYPE html>\n<title>T</title></head>"
        << "<!DOCTYPE html>" + kBlockLf + "\n<title>T</title></head>";
    QTest::newRow("head with attribute")
        << "<html><head profile=\"x\"><title>T</title></head></html>"
        << "<html><head profile=\"x\"><title>T</title>" + kBlock + "</head></html>";
    // A > inside a quoted value does not end the tag, so the whole description element goes and
    // the link is untouched.
    QTest::newRow("gt inside a quoted value")
        << "<html><head><title>T</title><meta name=\"description\" content=\"a > b\"><link "
           "href=\"x>y\"></head>"
        << "<html><head><title>T</title>" + kBlock + "<link href=\"x>y\"></head>";
    // Apostrophes in text do not open a quoted value that would hide </head>.
    QTest::newRow("apostrophes in text")
        << "<html><head><title>Tom's page</title></head><body>it's</body>"
        << "<html><head><title>Tom's page</title>" + kBlock + "</head><body>it's</body>";
    QTest::newRow("blank lines in and after the head stay")
        << "<head>\r\n\r\n<title>a</title>\r\n\r\n</head>\r\n\r\n\r\n<pre>\r\n\r\n</pre>"
        << "<head>\r\n\r\n<title>a</title>" + kBlock + "\r\n\r\n</head>\r\n\r\n\r\n<pre>\r\n\r\n</pre>";
    // A meta in the body is outside the head and stays.
    QTest::newRow("meta in body stays")
        << "<head><title>a</title></head><body><meta name=x></body>"
        << "<head><title>a</title>" + kBlock + "</head><body><meta name=x></body>";
    QTest::newRow("META of a block name in the body stays")
        << "<head><title>a</title></head><body><meta name=\"description\" content=\"d\"></body>"
        << "<head><title>a</title>" + kBlock +
               "</head><body><meta name=\"description\" content=\"d\"></body>";
    QTest::newRow("upper case") << "<HTML><HEAD><TITLE>a</TITLE></HEAD></HTML>"
                                << "<HTML><HEAD><TITLE>a</TITLE>" + kBlock + "</HEAD></HTML>";
    // With lone CR line ends, the block's line break is a lone CR too.
    QTest::newRow("lone CR line ends") << "<head>\r<title>a</title>\r</head>\r"
                                       << "<head>\r<title>a</title>" + kBlockCr + "\r</head>\r";
    QTest::newRow("no head end") << "<html><head><meta name=a><title>x</title><body>"
                                 << "-";
    QTest::newRow("empty file") << ""
                                << "-";
    // A </head> found only inside a quoted value does not count, so nothing is done.
    QTest::newRow("head end in a quoted value only")
        << "<head><title>a</title><meta content=\"</head>\"><body>"
        << "-";
  }
  void insert() {
    QFETCH(QString, page);
    QFETCH(QString, result);
    // No value means that nothing was inserted and the page stays as it is.
    const std::optional<QString> out = InsertMetaBlock(page, kBlock);
    if (result == "-") {
      QVERIFY(!out);
      return;
    }
    QVERIFY(out);
    QCOMPARE(*out, result);
  }

  // The writer over page fixtures, a row per case: what the page becomes,
  // compared byte for byte outside the block with the page before.
  void writer_data() {
    // Each row is one WriterRow; writer() builds the folder and checks the result from it.
    QTest::addColumn<WriterRow>("row");
    // 5,000 bytes of comment push a charset declaration past the first 1024 bytes.
    const QByteArray big(5000, 'x');

    // What holds and must go on holding.
    QTest::newRow("today: own keywords and description go, CR LF, code page bytes stay") << WriterRow{
        .page =
            "<html>\r\n<head>\r\n<title>M\xFCller</title>\r\n<meta name=\"keywords\" content=\"alt\">\r\n\r\n"
            "<META name=Description content=alt>\r\n</head>\r\n<body>\r\n\r\n<p>\x81\x8D\xFF \x80</p>\r\n"
            "</body>\r\n</html>\r\n",
        .after = "</title>",
        .enc = "ascii",
        .rest =
            "<html>\r\n<head>\r\n<title>M\xFCller</title>\r\n\r\n</head>\r\n<body>\r\n\r\n<p>\x81\x8D\xFF "
            "\x80</p>\r\n"
            "</body>\r\n</html>\r\n",
        .note = kNoCharset};
    // Undeclared but valid UTF-8 gets a utf-8 charset line. Only keywords and DESCRIPTION go;
    // viewport, og, twitter and theme-color elements stay.
    QTest::newRow("today: viewport, og and head attributes stay, LF, undeclared UTF-8") << WriterRow{
        .page =
            "<!DOCTYPE html>\n<html lang=\"de\">\n<head lang=\"de\">\n"
            "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "  <meta property=\"og:title\" content=\"R\xC3\xA4"
            "der\">\n"
            "  <meta name=\"twitter:card\" content=\"summary\">\n  <meta name=\"theme-color\" "
            "content=\"#336699\">\n"
            "  <meta name=\"keywords\" content=\"alt\">\n  <meta name=\"DESCRIPTION\" content=\"alt\">\n"
            "  <title>R\xC3\xA4"
            "der</title>\n</head>\n<body>\n<p>x</p>\n</body>\n</html>\n",
        .after = "</title>",
        .enc = "utf-8",
        .charset = "utf-8",
        .eol = "\n",
        .rest =
            "<!DOCTYPE html>\n<html lang=\"de\">\n<head lang=\"de\">\n"
            "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "  <meta property=\"og:title\" content=\"R\xC3\xA4"
            "der\">\n"
            "  <meta name=\"twitter:card\" content=\"summary\">\n  <meta name=\"theme-color\" "
            "content=\"#336699\">\n"
            "  <title>R\xC3\xA4"
            "der</title>\n</head>\n<body>\n<p>x</p>\n</body>\n</html>\n"};
    // A plain ASCII page gets an iso-8859-1 declaration. Its own noindex robots element stays, so
    // the block has no robots line and the note says so.
    QTest::newRow("today: lone CR line ends, no title: after the head start") << WriterRow{
        .page =
            "<html>\r<head>\r<meta name=\"robots\" content=\"noindex\">\r</head>\r<body></body>\r</html>\r",
        .after = "<head>",
        .charset = "iso-8859-1",
        .eol = "\r",
        .robots = "",
        .note = "eigene Robots-Angabe \"noindex\" behalten"};
    // The page's "index" robots element is replaced by the default line, and the missing final
    // line break stays missing.
    QTest::newRow("today: head prefix, CR LF, no last line break") << WriterRow{
        .page =
            "<!DOCTYPE html>\r\n<html>\r\n<head prefix=\"og: http://ogp.me/ns#\">\r\n"
            "<meta name=\"viewport\" content=\"width=device-width\">\r\n"
            "<meta name=\"robots\" content=\"index\">\r\n</head>\r\n<body></body>\r\n</html>",
        .after = "<head prefix=\"og: http://ogp.me/ns#\">",
        .charset = "iso-8859-1",
        .rest =
            "<!DOCTYPE html>\r\n<html>\r\n<head prefix=\"og: http://ogp.me/ns#\">\r\n"
            "<meta name=\"viewport\" content=\"width=device-width\">\r\n</head>\r\n<body></body>\r\n</html>"};
    // Meta text inside script, style, a comment, the title and a textarea is not an element, so
    // nothing is removed and the page comes back unchanged.
    QTest::newRow("today: script, style, comment, title and textarea hold meta") << WriterRow{
        .page =
            "<html>\n<head>\n<script>\nvar s = \"<meta name=x>\";\nvar k = '<meta name=\"keywords\" "
            "content=\"k\">';\n"
            "if (a <b) { document.write(\"</head>\"); }\n</script>\n<style>/* <meta name=\"robots\"> */ p { "
            "}</style>\n"
            "<!-- <meta name=\"description\" content=\"c\"> -->\n<title>a <meta> b</title>\n</head>\n"
            "<body><textarea><meta name=\"keywords\" content=\"t\"></textarea></body>\n</html>\n",
        .after = "</title>",
        .charset = "iso-8859-1",
        .eol = "\n"};
    // Blank lines inside attribute values belong to the values and are kept.
    QTest::newRow("today: blank lines inside attribute values stay") << WriterRow{
        .page =
            "<html><head>\n<title>T</title>\n<meta property=\"og:description\" content=\"Zeile 1\n\nZeile "
            "2\">\n"
            "<link rel=\"alternate\" title=\"a\n\n\nb\" href=\"/x\">\n</head><body></body></html>\n",
        .after = "</title>",
        .charset = "iso-8859-1",
        .eol = "\n"};
    // A head start tag spread over two lines is matched whole, and <header> in the body is not
    // taken for the head.
    QTest::newRow("today: capitals, head start over two lines") << WriterRow{
        .page =
            "<HTML>\r\n<HEAD\r\n  LANG=\"de\">\r\n<META NAME=\"Keywords\" CONTENT=\"a\">\r\n</HEAD>\r\n"
            "<BODY><header>x</header></BODY>\r\n</HTML>\r\n",
        .after = "<HEAD\r\n  LANG=\"de\">",
        .charset = "iso-8859-1",
        .rest =
            "<HTML>\r\n<HEAD\r\n  LANG=\"de\">\r\n</HEAD>\r\n<BODY><header>x</header></BODY>\r\n</HTML>\r\n"};
    // A frameset page still has a head, and the block goes there.
    QTest::newRow("today: frameset page") << WriterRow{
        .page =
            "<html><head><title>F</title></head>\n<frameset cols=\"50%,50%\"><frame src=\"a.html\">"
            "<frame src=\"b.html\"></frameset></html>\n",
        .after = "</title>",
        .charset = "iso-8859-1",
        .eol = "\n"};
    // The link stays a link; the real page in site/real is rewritten and its backup lies beside
    // it.
    QTest::newRow("today: a link inside the chosen folder is followed")
        << WriterRow{.page = "<html>\n<head>\n<title>a</title>\n</head>\n</html>\n",
                     .after = "</title>",
                     .charset = "iso-8859-1",
                     .eol = "\n",
                     .setup = kLinkInside};
    // A read-only page is skipped with its permissions unchanged.
    QTest::newRow("today: a read-only page is left alone")
        << WriterRow{.page = "<html><head><title>a</title></head></html>\n",
                     .setup = kReadOnly,
                     .outcome = TRewrite::Skipped};
    // The length is given explicitly because the bytes contain NULs.
    QTest::newRow("today: a UTF-16 page is left alone")
        << WriterRow{.page = QByteArray("\xFF\xFE<\0h\0e\0a\0d\0>\0<\0/\0h\0e\0a\0d\0>\0", 28),
                     .outcome = TRewrite::Skipped};
    // A page with no </head> is skipped, with a reason.
    QTest::newRow("today: a page without </head> is left alone")
        << WriterRow{.page = "<html><body>no head end</body></html>", .outcome = TRewrite::Skipped};
    // A link to a missing file fails, and nothing is created in its place.
    QTest::newRow("today: a link that leads nowhere fails")
        << WriterRow{.page = "", .setup = kDangling, .outcome = TRewrite::Failed};

    // 1. The page's own encoding stays declared; the values go in it.
    QTest::newRow("1: ISO-8859-2 page keeps its declaration, values in ISO-8859-2") << WriterRow{
        .page =
            "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-2\">\n"
            "<title>Za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1 ja\xBC\xF1</title>\n<meta name=\"keywords\" "
            "content=\"stare\">\n"
            "</head>\n<body><p>\xBF\xF3\xB3\xE6</p></body>\n</html>\n",
        .after = "</title>",
        .enc = "iso-8859-2",
        .eol = "\n",
        .rest =
            "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-2\">\n"
            "<title>Za\xBF\xF3\xB3\xE6 g\xEA\xB6l\xB1 ja\xBC\xF1</title>\n"
            "</head>\n<body><p>\xBF\xF3\xB3\xE6</p></body>\n</html>\n",
        .special = true};
    // A page that declares its own charset gets no second charset line; Shift_JIS holds none of
    // the special letters, so all of them become references.
    QTest::newRow("1: Shift_JIS page") << WriterRow{
        .page =
            "<html>\r\n<head>\r\n<meta charset=\"Shift_JIS\">\r\n<title>\x83\x65\x83\x58\x83\x67</title>\r\n"
            "</head>\r\n<body>\x83\x65\x83\x58\x83\x67</body>\r\n</html>\r\n",
        .after = "</title>",
        .enc = "shift_jis",
        .special = true};
    // A declaration in capitals is found, and the values go in windows-1251.
    QTest::newRow("1: windows-1251 page") << WriterRow{
        .page =
            "<html><head><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">"
            "<title>\xCF\xF0\xE8\xE2\xE5\xF2</title></head><body>\xCF\xF0\xE8\xE2\xE5\xF2</body></html>",
        .after = "</title>",
        .enc = "windows-1251",
        .special = true};
    // A UTF-8 byte-order mark counts as the declaration, so no charset line is added.
    QTest::newRow("1: a UTF-8 byte-order mark declares the page")
        << WriterRow{.page =
                         "\xEF\xBB\xBF<html><head><title>R\xC3\xA4"
                         "der</title></head><body></body></html>",
                     .after = "</title>",
                     .enc = "utf-8",
                     .special = true};
    // Both of the page's own declarations stay, and only the old keywords element goes.
    QTest::newRow("1: META charset and Content-Type of a UTF-8 page stay")
        << WriterRow{.page =
                         "<!DOCTYPE html>\n<html>\n<head>\n  <meta charset=\"utf-8\">\n"
                         "  <meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n"
                         "  <meta name=\"keywords\" content=\"alt\">\n  <title>R\xC3\xA4"
                         "der</title>\n</head>\n</html>\n",
                     .after = "</title>",
                     .enc = "utf-8",
                     .eol = "\n",
                     .rest =
                         "<!DOCTYPE html>\n<html>\n<head>\n  <meta charset=\"utf-8\">\n"
                         "  <meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n"
                         "  <title>R\xC3\xA4"
                         "der</title>\n</head>\n</html>\n",
                     .special = true};
    // Code page bytes without a declaration leave the encoding unknown. No charset is guessed, the
    // values go in as references, and the note is given.
    QTest::newRow("1: an undeclared code page page gets no guessed declaration")
        << WriterRow{.page = "<html><head><title>K\xF6ln</title></head></html>",
                     .after = "</title>",
                     .enc = "ascii",
                     .special = true,
                     .note = kNoCharset};

    // 2. Only the head.
    QTest::newRow("2: META elements in the body stay") << WriterRow{
        .page =
            "<html>\n<head>\n<title>a</title>\n<meta name=\"description\" content=\"alt\">\n</head>\n<body>\n"
            "<meta name=\"description\" content=\"Teil der Seite\">\n"
            "<div><meta name=\"keywords\" content=\"k\"><META NAME=robots "
            "CONTENT=noindex></div>\n</body>\n</html>\n",
        .after = "</title>",
        .charset = "iso-8859-1",
        .eol = "\n",
        .rest =
            "<html>\n<head>\n<title>a</title>\n</head>\n<body>\n"
            "<meta name=\"description\" content=\"Teil der Seite\">\n"
            "<div><meta name=\"keywords\" content=\"k\"><META NAME=robots "
            "CONTENT=noindex></div>\n</body>\n</html>\n"};

    // 3. XHTML stays XML.
    QTest::newRow("3: XHTML with an XML declaration") << WriterRow{
        .page =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"de\">\n<head>\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" "
            "/>\n<title>Seite</title>\n"
            "<meta name=\"keywords\" content=\"alt\" />\n</head>\n<body><p>x</p></body>\n</html>\n",
        .after = "</title>",
        .enc = "utf-8",
        .eol = "\n",
        .rest =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"de\">\n<head>\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" "
            "/>\n<title>Seite</title>\n"
            "</head>\n<body><p>x</p></body>\n</html>\n",
        .xhtml = true,
        .special = true};
    // An XHTML page known only by its namespace gets a utf-8 charset line, and its elements close
    // with " />".
    QTest::newRow("3: XHTML by its namespace, undeclared") << WriterRow{
        .page =
            "<html "
            "xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<title>a</title>\n</head>\n<body/>\n</html>\n",
        .after = "</title>",
        .enc = "utf-8",
        .charset = "utf-8",
        .eol = "\n",
        .xhtml = true,
        .special = true};

    // 4. A user's file is never a backup's victim.
    QTest::newRow("4: a user's own .old stays, the backup takes a free name")
        << WriterRow{.page = "<html><head><title>a</title></head></html>\r\n",
                     .after = "</title>",
                     .charset = "iso-8859-1",
                     .setup = kUserOld};
    // A page declaring ISO-8859-1 is written in code page 1252, and the second finish is checked
    // in writer().
    QTest::newRow("4: a second finish keeps the first backup") << WriterRow{
        .page =
            "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=ISO-8859-1\">\r\n"
            "<title>K\xF6ln</title>\r\n<meta name=\"keywords\" content=\"alt\">\r\n</head>\r\n</html>\r\n",
        .after = "</title>",
        .rest =
            "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=ISO-8859-1\">\r\n"
            "<title>K\xF6ln</title>\r\n</head>\r\n</html>\r\n",
        .setup = kSecondRun};

    // 5. Nothing outside the chosen folder.
    QTest::newRow("5: a link leading outside the chosen folder is skipped")
        << WriterRow{.page = "<html><head><title>a</title></head></html>\n",
                     .setup = kLinkOutside,
                     .outcome = TRewrite::Skipped};

    // 6. A charset declared late.
    QTest::newRow("6: UTF-8 declared after a 5,000-byte comment")
        << WriterRow{.page = "<html>\n<head>\n<!-- " + big +
                             " -->\n<meta charset=\"utf-8\">\n<title>a</title>\n</head>\n</html>\n",
                     .after = "</title>",
                     .enc = "utf-8",
                     .eol = "\n",
                     .special = true};
    // A declaration past the first 1024 bytes but inside the head still sets the encoding.
    QTest::newRow("6: windows-1251 declared after a 5,000-byte comment")
        << WriterRow{.page = "<html><head><!-- " + big +
                             " --><meta http-equiv=\"Content-Type\" content=\"text/html; "
                             "charset=windows-1251\"><title>\xCF\xF0\xE8\xE2\xE5\xF2</title></"
                             "head><body>\xE0\xE1</body></html>",
                     .after = "</title>",
                     .enc = "windows-1251",
                     .special = true};

    // 7. Not HTML, not touched.
    QTest::newRow("7: a PNG named picture.html that holds <head></head>") << WriterRow{
        .page = QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29) +
                "<html><head></head></html>" + QByteArray(40, '\0'),
        .outcome = TRewrite::Skipped,
        .name = "picture.html"};
    // UTF-16 without a byte-order mark is recognised by its NUL bytes and skipped.
    QTest::newRow("7: UTF-16 without a byte-order mark") << WriterRow{
        .page = QByteArray("<\0h\0e\0a\0d\0>\0<\0/\0h\0e\0a\0d\0>\0", 26), .outcome = TRewrite::Skipped};

    // 8. Every page not changed says why (checked in every row); a page that
    // is gone is a failure.
    QTest::newRow("8: a page that is gone fails with its reason")
        << WriterRow{.page = "", .setup = kMissing, .outcome = TRewrite::Failed};

    // What is the page owner's stays: a page's own robots restrictions, its
    // own elements of fields left empty, its undeclared encoding and the
    // blank lines of its head.
    QTest::newRow("own robots: a thank-you page keeps its noindex, nofollow") << WriterRow{
        .page =
            "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>Vielen Dank f\xC3\xBCr Ihre Anfrage</title>\n"
            "<meta name=\"robots\" content=\"noindex, nofollow\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<link rel=\"stylesheet\" href=\"/css/site.css\">\n</head>\n<body>\n<h1>Vielen Dank!</h1>\n"
            "<p>Wir melden uns innerhalb von zwei Werktagen bei Ihnen.</p>\n"
            "<p><a href=\"/index.html\">Zur Startseite</a></p>\n</body>\n</html>\n",
        .after = "</title>",
        .enc = "utf-8",
        .eol = "\n",
        .name = "danke.html",
        .robots = "",
        .note = "eigene Robots-Angabe \"noindex, nofollow\" behalten"};
    // With follow unticked, the page's NOINDEX is kept inside the block's robots line. The page's
    // own element goes, and the note names what was kept.
    QTest::newRow("own robots: NOINDEX stays when the user unticks follow") << WriterRow{
        .page =
            "<HTML>\r\n<HEAD>\r\n<TITLE>Bestellung abgeschlossen</TITLE>\r\n<META NAME=\"ROBOTS\" "
            "CONTENT=\"NOINDEX\">\r\n</HEAD>\r\n<BODY>Danke</BODY>\r\n</HTML>\r\n",
        .after = "</TITLE>",
        .charset = "iso-8859-1",
        .rest =
            "<HTML>\r\n<HEAD>\r\n<TITLE>Bestellung abgeschlossen</TITLE>\r\n</HEAD>\r\n<BODY>Danke</BODY>\r\n"
            "</HTML>\r\n",
        .robots = "noindex, nofollow",
        .nofollow = true,
        .note = "eigene Robots-Angabe \"NOINDEX\": noindex behalten"};
    // Follow set by hand replaces only the page's nofollow; noindex and noarchive are kept, in the
    // page's order, ahead of follow.
    QTest::newRow("own robots: follow set by hand replaces only the page's nofollow") << WriterRow{
        .page =
            "<html>\n<head>\n<title>Newsletter abgemeldet</title>\n"
            "<meta name=\"robots\" "
            "content=\"noindex,nofollow,noarchive\">\n</head>\n<body></body>\n</html>\n",
        .after = "</title>",
        .charset = "iso-8859-1",
        .eol = "\n",
        .rest = "<html>\n<head>\n<title>Newsletter abgemeldet</title>\n</head>\n<body></body>\n</html>\n",
        .robots = "noindex, noarchive, follow",
        .chosen = true,
        .note = "eigene Robots-Angabe \"noindex,nofollow,noarchive\": noindex, noarchive behalten"};
    // The default follow does not override a page's nofollow: the whole element of the page stays,
    // and the block has no robots line.
    QTest::newRow("own robots: the default follow leaves a page's nofollow") << WriterRow{
        .page =
            "<html>\n<head>\n<title>Impressum</title>\n<meta name=\"robots\" content=\"index, nofollow\">\n"
            "</head>\n<body></body>\n</html>\n",
        .after = "</title>",
        .charset = "iso-8859-1",
        .eol = "\n",
        .robots = "",
        .note = "eigene Robots-Angabe \"index, nofollow\" behalten"};
    // INDEX,FOLLOW holds no restriction, so it is replaced with no note.
    QTest::newRow("own robots: a page's index, follow is replaced as before") << WriterRow{
        .page =
            "<html>\n<head>\n<title>Start</title>\n<meta name=\"robots\" content=\"INDEX,FOLLOW\">\n"
            "</head>\n<body></body>\n</html>\n",
        .after = "</title>",
        .charset = "iso-8859-1",
        .eol = "\n",
        .rest = "<html>\n<head>\n<title>Start</title>\n</head>\n<body></body>\n</html>\n"};
    // Empty description and language fields leave the page's own elements of those names in place.
    // The block then has no language, description or topic line, while keywords are still
    // replaced.
    QTest::newRow("empty field: the page's own description and language stay") << WriterRow{
        .page =
            "<!DOCTYPE html>\r\n<html lang=\"de\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
            "<title>Installation unter Linux</title>\r\n"
            "<meta name=\"description\" content=\"Schritt f\xC3\xBCr Schritt: den Server unter Linux "
            "installieren und starten.\">\r\n"
            "<meta name=\"language\" content=\"de\">\r\n<meta name=\"keywords\" content=\"alt, "
            "veraltet\">\r\n"
            "</head>\r\n<body><h1>Installation</h1></body>\r\n</html>\r\n",
        .after = "</title>",
        .enc = "utf-8",
        .rest =
            "<!DOCTYPE html>\r\n<html lang=\"de\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
            "<title>Installation unter Linux</title>\r\n"
            "<meta name=\"description\" content=\"Schritt f\xC3\xBCr Schritt: den Server unter Linux "
            "installieren und starten.\">\r\n"
            "<meta name=\"language\" content=\"de\">\r\n"
            "</head>\r\n<body><h1>Installation</h1></body>\r\n</html>\r\n",
        .emptyFields = true};
    // EUC-KR bytes without a declaration are neither ASCII nor UTF-8, so no charset is written and
    // the note is given.
    QTest::newRow("undeclared: an EUC-KR page gets no charset declaration")
        << WriterRow{.page =
                         "<html>\r\n<head>\r\n<title>\xBE\xC6\xC6\xC4\xC4\xA1 \xBC\xB3\xC4\xA1 "
                         "\xBE\xC8\xB3\xBB</title>\r\n"
                         "<link rel=\"stylesheet\" type=\"text/css\" "
                         "href=\"../style/manual.css\">\r\n</head>\r\n<body>\r\n"
                         "<h1>\xBC\xB3\xC4\xA1</h1>\r\n<p>\xBC\xB3\xC4\xA1 \xB9\xE6\xB9\xFD\xC0\xBB "
                         "\xBC\xB3\xB8\xED\xC7\xD5"
                         "\xB4\xCF\xB4\xD9.</p>\r\n</body>\r\n</html>\r\n",
                     .after = "</title>",
                     .enc = "ascii",
                     .special = true,
                     .name = "install.html",
                     .note = kNoCharset};
    // The same holds for undeclared Shift_JIS; the rows differ in line ends and bytes.
    QTest::newRow("undeclared: a Shift_JIS page gets no charset declaration") << WriterRow{
        .page =
            "<html>\n<head>\n<title>\x83"
            "C\x83\x93\x83X\x83g\x81[\x83\x8B\x8E\xE8\x8F\x87</title>\n"
            "</head>\n<body>\n<p>\x82\xB1\x82\xCC\x83y\x81[\x83W\x82\xC5\x82\xCD\x83"
            "C\x83\x93\x83X\x83g\x81["
            "\x83\x8B\x82\xCC\x8E\xE8\x8F\x87\x82\xF0\x90\xE0\x96\xBE\x82\xB5\x82\xDC\x82\xB7\x81"
            "B</p>\n"
            "</body>\n</html>\n",
        .after = "</title>",
        .enc = "ascii",
        .eol = "\n",
        .special = true,
        .note = kNoCharset};
    // Blank lines and a blank line of spaces in the head stay; only the keywords element and its
    // line break go. The page declares ISO-8859-1, so no charset line is added.
    QTest::newRow("blank lines: a head with blank lines keeps them") << WriterRow{
        .page =
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<html>\r\n<head>\r\n\r\n"
            "<title>Kapitel 3: Netzwerk einrichten</title>\r\n\r\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">\r\n"
            "<meta name=\"keywords\" content=\"Netzwerk\">\r\n\r\n"
            "<link rel=\"stylesheet\" type=\"text/css\" href=\"doc.css\">\r\n\r\n\r\n"
            "<script type=\"text/javascript\" src=\"nav.js\"></script>\r\n   \r\n</head>\r\n"
            "<body>\r\n<h1>Kapitel 3</h1>\r\n\r\n<p>Gr\xFC\xDF"
            "e</p>\r\n</body>\r\n</html>\r\n",
        .after = "</title>",
        .rest =
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<html>\r\n<head>\r\n\r\n"
            "<title>Kapitel 3: Netzwerk einrichten</title>\r\n\r\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">\r\n\r\n"
            "<link rel=\"stylesheet\" type=\"text/css\" href=\"doc.css\">\r\n\r\n\r\n"
            "<script type=\"text/javascript\" src=\"nav.js\"></script>\r\n   \r\n</head>\r\n"
            "<body>\r\n<h1>Kapitel 3</h1>\r\n\r\n<p>Gr\xFC\xDF"
            "e</p>\r\n</body>\r\n</html>\r\n"};
  }
  // Builds the row's folder, runs one finish on site/<name>, and checks the outcome and notes. For
  // a page left unchanged it checks that the folder is untouched; for a changed page it checks the
  // backup, the permissions and the page byte for byte outside the block.
  void writer() {
    QFETCH(WriterRow, row);
    TempProgramFolder dir;
    // site stands for the chosen folder; outside holds a page that a link leads to from site.
    dir.mkdir("site");
    dir.mkdir("outside");
    const QString target = dir.file("site/" + row.name);
    QString real = "site/" + row.name;  // where the page lies
    if (row.setup & kLinkOutside) {
      real = "outside/" + row.name;
      dir.write(real, row.page);
      // The target in site is a link to a page outside the chosen folder.
      QVERIFY(QFile::link(dir.file(real), target));
    } else if (row.setup & kLinkInside) {
      real = "site/real/" + row.name;
      dir.write(real, row.page);
      QVERIFY(QFile::link(dir.file(real), target));
    } else if (row.setup & kDangling) {
      // A link to a file that was never written.
      QVERIFY(QFile::link(dir.file("site/gone.html"), target));
    } else if (!(row.setup & kMissing)) {
      dir.write(real, row.page);
    }
    const QByteArray userOld = "Meine eigenen Notizen";
    if (row.setup & kUserOld) dir.write("site/p.old", userOld);
    // Owner and group may only read, so the page cannot be replaced.
    if (row.setup & kReadOnly) QFile::setPermissions(dir.file(real), QFile::ReadOwner | QFile::ReadGroup);
    // The listing and permissions taken now are compared after the finish.
    const QStringList before = listing(dir);
    const QFile::Permissions permissions = QFile::permissions(dir.file(real));

    const TRewrite r = rewrite(fields(row), target);
    QCOMPARE(r.outcome, row.outcome);
    // What was kept of the page's own is named, and only that.
    if (row.note.isEmpty())
      QVERIFY2(r.notes.isEmpty(), qPrintable(r.notes.join(" | ")));
    else
      QCOMPARE(r.notes, QStringList{row.note});
    // A page left unchanged must give a reason, keep its bytes unless there were none, leave the
    // listing as it was and keep its permissions.
    if (row.outcome != TRewrite::Changed) {
      QVERIFY(!r.reason.isEmpty());
      if (!(row.setup & (kMissing | kDangling))) QCOMPARE(dir.read(real), row.page);
      QCOMPARE(listing(dir), before);  // no backup, no new file, nothing beside a link's target
      QCOMPARE(QFile::permissions(dir.file(real)), permissions);
      return;
    }

    // The page as it was is in a backup no file had before.
    const QString folder = QFileInfo(dir.file(real)).absolutePath();
    // With the user's own p.old present, the backup takes index 1, the next free name.
    const QString backup = folder + "/" + BackupName(row.name, row.setup & kUserOld ? 1 : 0);
    QCOMPARE(r.backup, backup);
    QCOMPARE(read(backup), row.page);
    if (row.setup & kUserOld) QCOMPARE(dir.read("site/p.old"), userOld);
    QByteArray now = dir.read(real);
    QCOMPARE(QFile::permissions(dir.file(real)), permissions);
    // Exactly one new entry, the backup; a leftover temporary file would make this fail.
    QCOMPARE(listing(dir).size(), before.size() + 1);  // the backup, no temporary file
    // Through an inside link, the backup goes beside the real page, not beside the link.
    if (row.setup & kLinkInside) {
      QVERIFY(QFileInfo(target).isSymLink());
      QVERIFY(!QFile::exists(dir.file("site/p.old")));
    }
    // The first backup keeps the original, the second holds the first result, and the page is
    // unchanged because the block is the same.
    if (row.setup & kSecondRun) {
      // The first backup stays; the second holds the page as the first left it.
      const TRewrite again = rewrite(fields(row), target);
      QCOMPARE(again.outcome, TRewrite::Changed);
      QCOMPARE(again.backup, folder + "/p.1.old");
      QCOMPARE(read(folder + "/p.old"), row.page);
      QCOMPARE(read(folder + "/p.1.old"), now);
      QCOMPARE(dir.read(real), now);  // the same block again: the same page
    }

    // Byte for byte outside the block.
    const QByteArray block = expectedBlock(row);
    // The block must appear once, right after row.after. Removing it must give the expected rest,
    // or the page as it was.
    const qsizetype at = now.indexOf(block);
    QVERIFY2(at >= 0, now.constData());
    QCOMPARE(now.count(block), 1);
    QVERIFY(now.left(at).endsWith(row.after));
    now.remove(at, block.size());
    QCOMPARE(now, row.rest == "=" ? row.page : row.rest);
    // An XHTML result must still parse as XML to its end.
    if (row.xhtml) {
      QXmlStreamReader xml(dir.read(real));
      while (!xml.atEnd()) xml.readNext();
      QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }
  }

  // Several targets of one finish whose backups would share a name, a target
  // named like a backup, and a target that is another's backup name: each
  // backup takes a name no file has.
  void backupNames() {
    // One writer over all five targets reserves backup names across the whole finish.
    TempProgramFolder dir;
    const QByteArray page = "<html><head><title>a</title></head></html>\r\n";
    dir.write("w/a.html", page);
    dir.write("w/a.htm", page);
    dir.write("w/c.old", page);
    dir.write("w/d.html", page);
    dir.write("w/d.old", "a target itself");
    const QStringList targets = {dir.file("w/a.html"), dir.file("w/a.htm"), dir.file("w/c.old"),
                                 dir.file("w/d.html"), dir.file("w/d.old")};
    // Built without a robots flag, so the robots choice counts as not set by hand.
    TMetaWriter writer(MetaTags(fields(false), QString()), targets);
    QCOMPARE(writer.Rewrite(dir.file("w/a.html")).backup, dir.file("w/a.old"));
    // a.htm's backup would also be a.old, which a.html's backup already took, so it gets a.1.old.
    QCOMPARE(writer.Rewrite(dir.file("w/a.htm")).backup, dir.file("w/a.1.old"));
    // c.old would back up onto itself, so it gets c.1.old.
    QCOMPARE(writer.Rewrite(dir.file("w/c.old")).backup, dir.file("w/c.1.old"));
    // d.old is another target, so d.html's backup gets d.1.old and d.old is never overwritten.
    QCOMPARE(writer.Rewrite(dir.file("w/d.html")).backup, dir.file("w/d.1.old"));
    QCOMPARE(dir.read("w/d.old"), QByteArray("a target itself"));
    for (const char* b : {"w/a.old", "w/a.1.old", "w/c.1.old", "w/d.1.old"}) QCOMPARE(dir.read(b), page);
  }

  // A page's own robots restrictions against the user's choice.
  void robotsForPage_data() {
    // page lists the content of each robots element the page has; "=" in content means the page
    // keeps its own elements.
    QTest::addColumn<QStringList>("page");
    QTest::addColumn<bool>("follow");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("content");  // "=": the page's own elements stay
    QTest::addColumn<QString>("note");
    QTest::newRow("no robots of its own") << QStringList{} << true << false << "index, follow"
                                          << "";
    // With follow unticked and no restriction of the page's own, the line is simply "index,
    // nofollow" with no note.
    QTest::newRow("index, follow") << QStringList{"index, follow"} << false << false << "index, nofollow"
                                   << "";
    // ALL counts as no restriction.
    QTest::newRow("all") << QStringList{"ALL"} << true << true << "index, follow"
                         << "";
    // The default follow keeps a page's restrictions as they are.
    QTest::newRow("noindex, nofollow, default follow")
        << QStringList{"noindex, nofollow"} << true << false << "="
        << "eigene Robots-Angabe \"noindex, nofollow\" behalten";
    // Follow by hand replaces only nofollow and keeps noindex.
    QTest::newRow("noindex, nofollow, follow by hand")
        << QStringList{"noindex, nofollow"} << true << true << "noindex, follow"
        << "eigene Robots-Angabe \"noindex, nofollow\": noindex behalten";
    QTest::newRow("noindex, nofollow, nofollow") << QStringList{"noindex, nofollow"} << false << false << "="
                                                 << "eigene Robots-Angabe \"noindex, nofollow\" behalten";
    // none counts as noindex plus nofollow.
    QTest::newRow("none, follow by hand") << QStringList{"none"} << true << true << "noindex, follow"
                                          << "eigene Robots-Angabe \"none\": noindex behalten";
    // The page's noindex merges with the user's nofollow.
    QTest::newRow("noindex, nofollow ticked off")
        << QStringList{"noindex"} << false << false << "noindex, nofollow"
        << "eigene Robots-Angabe \"noindex\": noindex behalten";
    // With only nofollow on the page, a hand-set follow replaces it entirely, and the note says
    // so.
    QTest::newRow("nofollow, follow by hand") << QStringList{"nofollow"} << true << true << "index, follow"
                                              << "eigene Robots-Angabe \"nofollow\" durch Ihre Wahl ersetzt";
    // Content from several elements is joined with " / " in the note.
    QTest::newRow("two elements") << QStringList{"noindex", "nofollow"} << true << false << "="
                                  << "eigene Robots-Angabe \"noindex / nofollow\" behalten";
    // noarchive is a restriction too and keeps the page's own element.
    QTest::newRow("noarchive") << QStringList{"noarchive"} << true << false << "="
                               << "eigene Robots-Angabe \"noarchive\" behalten";
  }
  void robotsForPage() {
    QFETCH(QStringList, page);
    QFETCH(bool, follow);
    QFETCH(bool, chosen);
    QFETCH(QString, content);
    QFETCH(QString, note);
    const TRobotsLine line = RobotsForPage(page, follow, chosen);
    QCOMPARE(line.keepPage, content == "=");
    if (!line.keepPage) QCOMPARE(line.content, content);
    QCOMPARE(line.note, note);
  }

  // The block's values: markup escaped in HTML and XHTML alike.
  void formatBlock() {
    // A charset in the style adds a Content-Type line first; xhtml closes elements with " />".
    TBlockStyle style;
    style.xhtml = true;
    style.lineBreak = "\n";
    style.charset = "utf-8";
    QCOMPARE(FormatMetaBlock({{"name", "description", "a & b <c> \"d\""}}, style),
             QString("\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
                     "\n<meta name=\"description\" content=\"a &amp; b &lt;c&gt; &quot;d&quot;\" />"));
    // The default style uses CR LF and HTML closing, with no charset line.
    style = TBlockStyle();
    QCOMPARE(FormatMetaBlock({{"name", "keywords", "x"}}, style),
             QString("\r\n<meta name=\"keywords\" content=\"x\">"));
  }

  // What a page declares, found where a browser looks and then in the whole head.
  void pageFacts_data() {
    // declared is the label as the page writes it; encoding is the name the page is read with.
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("declared");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("xhtml");
    QTest::newRow("meta charset") << QByteArray("<meta charset=\"ISO-8859-2\"><head></head>")
                                  << QByteArray("ISO-8859-2") << QByteArray("ISO-8859-2") << false;
    // The label koi8-r reads as KOI8-R, and an unquoted content value is understood.
    QTest::newRow("content type, unquoted")
        << QByteArray("<head><meta http-equiv=Content-Type content=text/html;charset=koi8-r></head>")
        << QByteArray("koi8-r") << QByteArray("KOI8-R") << false;
    // A declaration inside a comment does not count, and an undeclared ASCII page reads as
    // windows-1252.
    QTest::newRow("in a comment only") << QByteArray("<head><!-- <meta charset=\"utf-8\"> --></head>")
                                       << QByteArray() << QByteArray("windows-1252") << false;
    // An iso-8859-1 label reads as windows-1252, as browsers treat it.
    QTest::newRow("latin-1 reads as code page")
        << QByteArray("<head><meta charset=iso-8859-1></head>") << QByteArray("iso-8859-1")
        << QByteArray("windows-1252") << false;
    // A UTF-16 label on a byte page reads as UTF-8.
    QTest::newRow("UTF-16 label in a byte page") << QByteArray("<head><meta charset=utf-16></head>")
                                                 << QByteArray("utf-16") << QByteArray("UTF-8") << false;
    // An unknown label reads as US-ASCII.
    QTest::newRow("unknown label: ASCII") << QByteArray("<head><meta charset=x-nothing></head>")
                                          << QByteArray("x-nothing") << QByteArray("US-ASCII") << false;
    // The XML declaration's encoding counts, and it marks the page as XHTML.
    QTest::newRow("XML declaration")
        << QByteArray("<?xml version='1.0' encoding='ISO-8859-2'?><html><head></head></html>")
        << QByteArray("ISO-8859-2") << QByteArray("ISO-8859-2") << true;
    // A declaration outside both the first 1024 bytes and the head is not the page's. The \xFC
    // byte then leaves the encoding unknown, read as US-ASCII.
    QTest::newRow("past the first 1024 bytes and the head: not the page's")
        << QByteArray("<head></head><body>") + QByteArray(1100, 'x') + "<meta charset=utf-8>\xFC</body>"
        << QByteArray() << QByteArray("US-ASCII") << false;
    // Undeclared: only plain ASCII and valid UTF-8 tell their encoding.
    QTest::newRow("undeclared ASCII")
        << QByteArray("<head><title>a</title></head>") << QByteArray() << QByteArray("windows-1252") << false;
    // Valid UTF-8 without a declaration reads as UTF-8.
    QTest::newRow("undeclared UTF-8") << QByteArray("<head><title>K\xC3\xB6ln</title></head>") << QByteArray()
                                      << QByteArray("UTF-8") << false;
    // Bytes that are neither ASCII nor valid UTF-8 read as US-ASCII, meaning unknown.
    QTest::newRow("undeclared EUC-KR: unknown") << QByteArray("<head><title>\xBC\xB3\xC4\xA1</title></head>")
                                                << QByteArray() << QByteArray("US-ASCII") << false;
    QTest::newRow("undeclared Latin-1: unknown") << QByteArray("<head><title>K\xF6ln</title></head>")
                                                 << QByteArray() << QByteArray("US-ASCII") << false;
  }
  void pageFacts() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, declared);
    QFETCH(QByteArray, encoding);
    QFETCH(bool, xhtml);
    const TPageFacts f = ReadPageFacts(page);
    // Every page here has a head end.
    QVERIFY(f.headEnd);
    QCOMPARE(f.declared, declared);
    QCOMPARE(f.encoding, encoding);
    QCOMPARE(f.xhtml, xhtml);
  }

  void prescan() {
    // The first 1024 bytes, as a browser looks.
    QCOMPARE(PrescanCharset("<html><meta charset=\"utf-8\">"), QByteArray("utf-8"));
    // A declaration starting past byte 1024 is not found.
    QCOMPARE(PrescanCharset(QByteArray(1100, ' ') + "<meta charset=\"utf-8\">"), QByteArray());
    // The prescan skips comments and metas without a charset, and takes the first real
    // declaration.
    QCOMPARE(PrescanCharset("<!-- <meta charset=x> --><meta name=a content=b><meta charset=y>"),
             QByteArray("y"));
    // A quoted attribute value that looks like a meta is not taken.
    QCOMPARE(PrescanCharset("<title x='<meta charset=z>'><meta charset=w>"), QByteArray("w"));
  }

  void notText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("text");
    // Tab, form feed and line breaks count as text.
    QTest::newRow("html") << QByteArray("<html>\r\n\t\f</html>") << true;
    // The escape byte of ISO-2022-JP counts as text.
    QTest::newRow("ISO-2022-JP escape") << QByteArray("<p>\x1B$B$3\x1B(B</p>") << true;
    // A trailing end-of-file byte counts as text.
    QTest::newRow("DOS end") << QByteArray("<p></p>\r\n\x1A") << true;
    QTest::newRow("NUL") << QByteArray("<p>\0</p>", 8) << false;
    QTest::newRow("control byte") << QByteArray("<p>\x02</p>") << false;
    // A NUL at offset 5000 passes, so only a leading part of the file is examined.
    QTest::newRow("NUL after the first block") << QByteArray(5000, ' ') + QByteArray(1, '\0') << true;
    // A UTF-32 byte-order mark marks the file as not text.
    QTest::newRow("UTF-32") << QByteArray("\xFF\xFE\0\0<\0\0\0", 8) << false;
  }
  void notText() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, text);
    QCOMPARE(NotTextReason(bytes).isEmpty(), text);
  }

  void backupName_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("backup");
    // The extension after the last dot of the file name is replaced by .old, and a name without
    // one gets .old added.
    QTest::newRow("html") << "/w/index.html"
                          << "/w/index.old";
    QTest::newRow("htm") << "/w/index.htm"
                         << "/w/index.old";
    QTest::newRow("none") << "/w/index"
                          << "/w/index.old";
    // A dot in the folder name is not an extension.
    QTest::newRow("dot in folder") << "/w.x/index"
                                   << "/w.x/index.old";
    QTest::newRow("two dots") << "/w/a.b.html"
                              << "/w/a.b.old";
    // A file already named .old maps onto itself; writer collisions like this are resolved in
    // backupNames().
    QTest::newRow("old itself") << "/w/a.old"
                                << "/w/a.old";
  }
  void backupName() {
    QFETCH(QString, file);
    QFETCH(QString, backup);
    QCOMPARE(BackupName(file), backup);
  }

  // A file is rewritten byte for byte in code page 1252; its backup holds
  // the original; the new file keeps the original's permissions.
  void rewriteFile() {
    TempProgramFolder dir;
    const QByteArray original =
        "<html><head>\r\n<title>M\xFCller \x80</title>\r\n<meta name=\"keywords\" "
        "content=\"alt\">\r\n</head>\r\n"
        "<body>\x81\x8D\xFF bytes</body></html>\r\n";
    dir.write("site/index.html", original);
    const QString file = dir.file("site/index.html");
    // Unusual permissions, so that the check below shows they were carried over.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    TWizardFields f = sample();
    f.description = "Grüße €";
    TMetaWriter writer(MetaTags(f, QString()), {file});
    const TRewrite r = writer.Rewrite(file);
    QCOMPARE(r.outcome, TRewrite::Changed);
    // r.file is the canonical path of the page that was written.
    QCOMPARE(r.file, QFileInfo(file).canonicalFilePath());
    QCOMPARE(dir.read("site/index.old"), original);
    const QByteArray now = dir.read("site/index.html");
    // The page declares no charset and its bytes tell none: no guess goes in,
    // and the values are references every encoding reads alike.
    QVERIFY(now.startsWith("<html><head>\r\n<title>M\xFCller \x80</title>\r\n<meta name=\"robots\""));
    QVERIFY(!now.contains("charset"));
    QVERIFY(now.contains("content=\"Gr&#252;&#223;e &#8364;\">"));
    QVERIFY(now.contains("<body>\x81\x8D\xFF bytes</body>"));
    QVERIFY(!now.contains("content=\"alt\""));
    // The page and its backup end up with the same permissions as the original.
    QCOMPARE(QFile::permissions(file), QFile::permissions(dir.file("site/index.old")));
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.file("site")).entryList(QDir::Files | QDir::Hidden).size(), 2);
  }

  // A folder that cannot take the new file leaves the target as it was.
  void folderNotWritable() {
    TempProgramFolder dir;
    const QByteArray page = "<html><head><title>a</title></head></html>\r\n";
    dir.write("ro/p.html", page);
    // Read and execute only: the folder's files can be read, but no file can be made in it.
    QFile::setPermissions(dir.file("ro"), QFile::ReadOwner | QFile::ExeOwner);
    // Some users, root for one, can still write here, so this probe decides whether the test can
    // run.
    QFile probe(dir.file("ro/probe"));
    const bool writable = probe.open(QIODevice::WriteOnly);
    if (writable) {
      probe.remove();
      // Restores write permission before skipping, so the temporary folder can still be removed.
      QFile::setPermissions(dir.file("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      QSKIP("this user may write into a read-only folder");
    }
    const TRewrite r = rewrite(fields(false), dir.file("ro/p.html"));
    QCOMPARE(r.outcome, TRewrite::Failed);
    QVERIFY(!r.reason.isEmpty());
    QCOMPARE(dir.read("ro/p.html"), page);
    // Restores write permission so that the temporary folder can be removed.
    QFile::setPermissions(dir.file("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
};

QTEST_GUILESS_MAIN(TestMetaBlock)
#include "tst_metablock.moc"
