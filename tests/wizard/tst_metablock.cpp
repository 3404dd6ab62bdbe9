#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include "Cp1252.h"
#include "MetaBlock.h"
#include "TempProgramFolder.h"

using namespace Tagsmith;

namespace {

const QString kBlock = "\r\n<meta name=\"x\" content=\"y\">";
const QString kBlockLf = "\n<meta name=\"x\" content=\"y\">";
const QString kBlockCr = "\r<meta name=\"x\" content=\"y\">";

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

QString lines(const QStringList& l) {
  QString out;
  for (const QString& s : l) out += "\r\n" + s;
  return out;
}

}  // namespace

class TestMetaBlock : public QObject {
  Q_OBJECT
 private slots:
  void block() {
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
    QTest::newRow("german") << 0 << 9 << true << "" << "Deutsch" << "Grundstücke";
    QTest::newRow("english") << 1 << 20 << true << "" << "Englisch" << "Telecommunication";
    QTest::newRow("german telecom") << 0 << 20 << true << "" << "Deutsch" << "Telekommunikation";
    QTest::newRow("french: no topic") << 2 << 3 << true << "" << "Französisch" << "";
    QTest::newRow("no language: no topic") << -1 << 3 << true << "" << "" << "";
    QTest::newRow("no category") << 0 << -1 << false << "" << "Deutsch" << "";
    QTest::newRow("other: free text, empty") << 1 << 25 << true << "" << "Englisch" << "=EMPTY";
    QTest::newRow("other: free text") << 3 << 25 << true << "Freies Thema" << "Spanisch" << "Freies Thema";
    QTest::newRow("past the list") << 0 << 26 << true << "" << "Deutsch" << "";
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
    QVERIFY(b.startsWith("\r\n<meta http-equiv="));
    QVERIFY(!b.endsWith("\r\n"));
    QVERIFY(b.contains(QString("<meta name=\"robots\" content=\"index, %1\">").arg(follow ? "follow" : "nofollow")));
    QCOMPARE(b.count("name=\"robots\""), 1);  // one element of a name
    QVERIFY(b.contains(QString("<meta name=\"language\" content=\"%1\">").arg(languageLine)));
    QVERIFY(b.contains("<meta name=\"keywords\" content=\"\">"));
    if (topicLine.isEmpty())
      QVERIFY(!b.contains("page-topic"));
    else
      QVERIFY(b.endsWith(QString("\r\n<meta name=\"page-topic\" content=\"%1\">")
                             .arg(topicLine == "=EMPTY" ? QString() : topicLine)));
  }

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
    QTest::newRow("quote") << "say \"hi\"" << "say &quot;hi&quot;";
    QTest::newRow("angle brackets") << "<script>" << "&lt;script&gt;";
    QTest::newRow("ampersand stays") << "A & B &amp;" << "A & B &amp;";
    QTest::newRow("code page") << "Müller €" << "Müller €";
    QTest::newRow("outside code page") << "Łódź" << "&#321;ód&#378;";
    QTest::newRow("astral") << "🙂" << "&#128578;";
  }
  void values() {
    QFETCH(QString, value);
    QFETCH(QString, written);
    QCOMPARE(MetaValue(value), written);
    TWizardFields f;
    f.description = value;
    QVERIFY(BuildMetaTags(f, QString()).contains("content=\"" + written + "\">"));
  }

  void insert_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("result");  // "-": no "</head>", nothing done
    QTest::newRow("title and three metas")
        << "<html>\r\n<head>\r\n<title>T</title>\r\n<meta name=keywords content=1>\r\n\r\n<META name=Description>\r\n"
           "<meta name=robots content=\"2\">\r\n</head>\r\n<body>\r\n\r\n<p>x</p>\r\n</body>\r\n</html>"
        << "<html>\r\n<head>\r\n<title>T</title>" + kBlock +
               "\r\n</head>\r\n<body>\r\n\r\n<p>x</p>\r\n</body>\r\n</html>";
    QTest::newRow("no title: after head")
        << "<html><head>\n<meta name=keywords>\n</head><body></body></html>\n"
        << "<html><head>" + kBlockLf + "\n</head><body></body></html>\n";
    QTest::newRow("no head start: after html")
        << "<!DOCTYPE html><html lang=de><meta name=keywords><title>T</title></head></html>"
        << "<!DOCTYPE html><html lang=de>" + kBlock + "<title>T</title></head></html>";
    QTest::newRow("no head start: after the document type")
        << "<!DOCTYPE html>\n<title>T</title></head>" << "<!DOCTYPE html>" + kBlockLf + "\n<title>T</title></head>";
    QTest::newRow("head with attribute")
        << "<html><head profile=\"x\"><title>T</title></head></html>"
        << "<html><head profile=\"x\"><title>T</title>" + kBlock + "</head></html>";
    QTest::newRow("gt inside a quoted value")
        << "<html><head><title>T</title><meta name=\"description\" content=\"a > b\"><link href=\"x>y\"></head>"
        << "<html><head><title>T</title>" + kBlock + "<link href=\"x>y\"></head>";
    QTest::newRow("apostrophes in text")
        << "<html><head><title>Tom's page</title></head><body>it's</body>"
        << "<html><head><title>Tom's page</title>" + kBlock + "</head><body>it's</body>";
    QTest::newRow("blank lines after head stay")
        << "<head>\r\n\r\n<title>a</title>\r\n\r\n</head>\r\n\r\n\r\n<pre>\r\n\r\n</pre>"
        << "<head>\r\n<title>a</title>" + kBlock + "\r\n</head>\r\n\r\n\r\n<pre>\r\n\r\n</pre>";
    QTest::newRow("meta in body stays")
        << "<head><title>a</title></head><body><meta name=x></body>"
        << "<head><title>a</title>" + kBlock + "</head><body><meta name=x></body>";
    QTest::newRow("upper case") << "<HTML><HEAD><TITLE>a</TITLE></HEAD></HTML>"
                                << "<HTML><HEAD><TITLE>a</TITLE>" + kBlock + "</HEAD></HTML>";
    QTest::newRow("lone CR line ends") << "<head>\r<title>a</title>\r</head>\r"
                                       << "<head>\r<title>a</title>" + kBlockCr + "\r</head>\r";
    QTest::newRow("no head end") << "<html><head><meta name=a><title>x</title><body>" << "-";
    QTest::newRow("empty file") << "" << "-";
    QTest::newRow("head end in a quoted value only")
        << "<head><title>a</title><meta content=\"</head>\"><body>" << "-";
  }
  void insert() {
    QFETCH(QString, page);
    QFETCH(QString, result);
    const std::optional<QString> out = InsertMetaBlock(page, kBlock);
    if (result == "-") {
      QVERIFY(!out);
      return;
    }
    QVERIFY(out);
    QCOMPARE(*out, result);
  }

  // Real-looking pages: the block goes into the head, the page keeps every
  // byte but its own META elements of the block's names.
  void pages_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("expected");  // the page after the rewrite, block taken out
    QTest::addColumn<QByteArray>("after");     // what the block follows
    QTest::addColumn<QByteArray>("eol");
    QTest::newRow("head lang, viewport and og, LF")
        << QByteArray("<!DOCTYPE html>\n<html lang=\"de\">\n<head lang=\"de\">\n  <meta charset=\"utf-8\">\n"
                      "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "  <meta property=\"og:title\" content=\"R\xC3\xA4" "der\">\n"
                      "  <meta name=\"twitter:card\" content=\"summary\">\n"
                      "  <meta name=\"theme-color\" content=\"#336699\">\n"
                      "  <meta name=\"keywords\" content=\"alt\">\n  <meta name=\"DESCRIPTION\" content=\"alt\">\n"
                      "  <meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">\n"
                      "  <title>R\xC3\xA4" "der</title>\n</head>\n<body>\n<p>x</p>\n</body>\n</html>\n")
        << QByteArray("<!DOCTYPE html>\n<html lang=\"de\">\n<head lang=\"de\">\n  <meta charset=\"utf-8\">\n"
                      "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "  <meta property=\"og:title\" content=\"R\xC3\xA4" "der\">\n"
                      "  <meta name=\"twitter:card\" content=\"summary\">\n"
                      "  <meta name=\"theme-color\" content=\"#336699\">\n"
                      "  <title>R\xC3\xA4" "der</title>\n</head>\n<body>\n<p>x</p>\n</body>\n</html>\n")
        << QByteArray("</title>") << QByteArray("\n");
    QTest::newRow("head prefix, CR LF, no last line break")
        << QByteArray("<!DOCTYPE html>\r\n<html>\r\n<head prefix=\"og: http://ogp.me/ns#\">\r\n"
                      "<meta name=\"viewport\" content=\"width=device-width\">\r\n"
                      "<meta name=\"robots\" content=\"noindex\">\r\n</head>\r\n<body></body>\r\n</html>")
        << QByteArray("<!DOCTYPE html>\r\n<html>\r\n<head prefix=\"og: http://ogp.me/ns#\">\r\n"
                      "<meta name=\"viewport\" content=\"width=device-width\">\r\n</head>\r\n<body></body>\r\n</html>")
        << QByteArray("<head prefix=\"og: http://ogp.me/ns#\">") << QByteArray("\r\n");
    const QByteArray scripted =
        "<html>\n<head>\n<script>\nvar s = \"<meta name=x>\";\nvar k = '<meta name=\"keywords\" content=\"k\">';\n"
        "if (a <b) { document.write(\"</head>\"); }\n</script>\n<style>/* <meta name=\"robots\"> */ p { }</style>\n"
        "<!-- <meta name=\"description\" content=\"c\"> -->\n<title>a <meta> b</title>\n</head>\n<body></body>\n</html>\n";
    QTest::newRow("script, style and comment hold meta") << scripted << scripted << QByteArray("</title>")
                                                         << QByteArray("\n");
    const QByteArray values =
        "<html><head>\n<title>T</title>\n<meta property=\"og:description\" content=\"Zeile 1\n\nZeile 2\">\n"
        "<link rel=\"alternate\" title=\"a\n\n\nb\" href=\"/x\">\n</head><body></body></html>\n";
    QTest::newRow("blank lines inside attribute values") << values << values << QByteArray("</title>")
                                                         << QByteArray("\n");
    QTest::newRow("head in capitals with attributes on lines")
        << QByteArray("<HTML>\r\n<HEAD\r\n  LANG=\"de\">\r\n<META NAME=\"Keywords\" CONTENT=\"a\">\r\n</HEAD>\r\n"
                      "<BODY><header>x</header></BODY>\r\n</HTML>\r\n")
        << QByteArray("<HTML>\r\n<HEAD\r\n  LANG=\"de\">\r\n</HEAD>\r\n<BODY><header>x</header></BODY>\r\n</HTML>\r\n")
        << QByteArray("<HEAD\r\n  LANG=\"de\">") << QByteArray("\r\n");
  }
  void pages() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, eol);
    TempProgramFolder dir;
    dir.write("site/p.html", page);
    TWizardFields f = sample();
    const QString block = BuildMetaTags(f, QString());
    TMetaWriter writer(block, {dir.file("site/p.html")});
    QVERIFY(writer.InsertMetaTags(dir.file("site/p.html")));
    QCOMPARE(dir.read("site/p.old"), page);
    QByteArray now = dir.read("site/p.html");
    // The block as the page holds it: its line breaks and encoding.
    QString own = block;
    own.replace("\r\n", QString::fromLatin1(eol));
    if (PageIsUtf8(page)) own.replace("charset=iso-8859-1", "charset=utf-8");
    const QByteArray blockBytes = PageIsUtf8(page) ? own.toUtf8() : Cp1252::fromUnicode(own);
    const qsizetype at = now.indexOf(blockBytes);
    QVERIFY2(at >= 0, now.constData());
    QVERIFY(now.left(at).endsWith(after));
    now.remove(at, blockBytes.size());
    QCOMPARE(now, expected);  // byte for byte outside the block
    // The block sits in the head, after the document type.
    const QByteArray rewritten = dir.read("site/p.html");
    QVERIFY(at < rewritten.toLower().lastIndexOf("</head>"));
    if (page.startsWith("<!DOCTYPE")) QVERIFY(rewritten.startsWith("<!DOCTYPE"));
    // Never two META elements of one name the block writes: the block's own
    // is the only one but what script text holds.
    for (const char* name : {"name=\"keywords\"", "name=\"description\"", "name=\"robots\"", "name=\"language\"",
                             "name=\"distribution\"", "http-equiv=\"content-type\""}) {
      const qsizetype inText = expected.toLower().count(name);
      QCOMPARE(inText, page.contains("<script>") ? inText : 0);
      QCOMPARE(rewritten.toLower().count(name), inText + 1);
    }
  }

  // A target reached through a symbolic link: the page it points to is
  // rewritten, its backup beside it, and the link stays.
  void symbolicLink() {
    TempProgramFolder dir;
    const QByteArray page = "<html>\n<head>\n<title>a</title>\n</head>\n</html>\n";
    dir.write("real/p.html", page);
    QDir().mkpath(dir.file("site"));
    QVERIFY(QFile::link(dir.file("real/p.html"), dir.file("site/p.html")));
    TMetaWriter writer(kBlock, {dir.file("site/p.html")});
    QVERIFY(writer.InsertMetaTags(dir.file("site/p.html")));
    QVERIFY(QFileInfo(dir.file("site/p.html")).isSymLink());
    QCOMPARE(QFileInfo(dir.file("site/p.html")).symLinkTarget(), QFileInfo(dir.file("real/p.html")).absoluteFilePath());
    QCOMPARE(dir.read("real/p.old"), page);
    QCOMPARE(dir.read("real/p.html"), QByteArray("<html>\n<head>\n<title>a</title>") + kBlockLf.toLatin1() +
                                          "\n</head>\n</html>\n");
    QVERIFY(!QFile::exists(dir.file("site/p.old")));
    // A link that points nowhere fails and stays.
    QVERIFY(QFile::link(dir.file("real/gone.html"), dir.file("site/gone.html")));
    QVERIFY(!writer.InsertMetaTags(dir.file("site/gone.html")));
    QVERIFY(QFileInfo(dir.file("site/gone.html")).isSymLink());
  }

  // A page its owner made read-only is left alone and reported as failed.
  void readOnlyFile() {
    TempProgramFolder dir;
    const QByteArray page = "<html><head><title>a</title></head></html>\n";
    dir.write("p.html", page);
    QFile::setPermissions(dir.file("p.html"), QFile::ReadOwner | QFile::ReadGroup);
    TMetaWriter writer(kBlock, {dir.file("p.html")});
    QVERIFY(!writer.InsertMetaTags(dir.file("p.html")));
    QCOMPARE(dir.read("p.html"), page);
    QVERIFY(!QFile::exists(dir.file("p.old")));
    QCOMPARE(QFile::permissions(dir.file("p.html")) & QFile::WriteOwner, QFile::Permissions());
  }

  void backupName_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("backup");
    QTest::newRow("html") << "/w/index.html" << "/w/index.old";
    QTest::newRow("htm") << "/w/index.htm" << "/w/index.old";
    QTest::newRow("none") << "/w/index" << "/w/index.old";
    QTest::newRow("dot in folder") << "/w.x/index" << "/w.x/index.old";
    QTest::newRow("two dots") << "/w/a.b.html" << "/w/a.b.old";
    QTest::newRow("old itself") << "/w/a.old" << "/w/a.old";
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
        "<html><head>\r\n<title>M\xFCller \x80</title>\r\n<meta name=\"keywords\" content=\"alt\">\r\n</head>\r\n"
        "<body>\x81\x8D\xFF bytes</body></html>\r\n";
    dir.write("site/index.html", original);
    const QString file = dir.file("site/index.html");
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    TWizardFields f = sample();
    f.description = "Grüße €";
    const QString block = BuildMetaTags(f, QString());
    TMetaWriter writer(block, {file});
    QVERIFY(writer.InsertMetaTags(file));
    QCOMPARE(dir.read("site/index.old"), original);
    const QByteArray now = dir.read("site/index.html");
    QVERIFY(now.startsWith("<html><head>\r\n<title>M\xFCller \x80</title>\r\n<meta http-equiv="));
    QVERIFY(now.contains("content=\"Gr\xFC\xDF" "e \x80\">"));
    QVERIFY(now.contains("<body>\x81\x8D\xFF bytes</body>"));
    QVERIFY(!now.contains("content=\"alt\""));
    QCOMPARE(QFile::permissions(file), QFile::permissions(dir.file("site/index.old")));
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.file("site")).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A second finish replaces the backup with the file as the first left it.
    TMetaWriter again(block, {file});
    QVERIFY(again.InsertMetaTags(file));
    QCOMPARE(dir.read("site/index.old"), now);
    QCOMPARE(dir.read("site/index.html"), now);  // the same block again: the same page
  }

  // A page in UTF-8 keeps its bytes and gets the block in UTF-8, declared so.
  void utf8Page_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("declared") << QByteArray("<html><head><meta charset=\"utf-8\"><title>x</title></head></html>") << true;
    QTest::newRow("undeclared, UTF-8 bytes")
        << QByteArray("<html><head><title>Gr\xC3\xBC\xC3\x9F" "e</title></head></html>") << true;
    QTest::newRow("declared Latin-1")
        << QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">"
                      "<title>x</title></head></html>")
        << false;
    QTest::newRow("code page bytes") << QByteArray("<html><head><title>Gr\xFC\xDF" "e</title></head></html>") << false;
    QTest::newRow("plain ASCII") << QByteArray("<html><head><title>x</title></head></html>") << false;
  }
  void utf8Page() {
    QFETCH(QByteArray, page);
    QFETCH(bool, utf8);
    TempProgramFolder dir;
    dir.write("p.html", page);
    TWizardFields f;
    f.description = "Grüße € Łódź";
    TMetaWriter writer(BuildMetaTags(f, QString()), {dir.file("p.html")});
    QVERIFY(writer.InsertMetaTags(dir.file("p.html")));
    const QByteArray now = dir.read("p.html");
    const QByteArray title = page.mid(page.indexOf("<title>"), page.indexOf("</title>") - page.indexOf("<title>"));
    QVERIFY(now.contains(title));  // the page's own bytes
    if (utf8) {
      QVERIFY(now.contains("content=\"text/html; charset=utf-8\">"));
      QVERIFY(now.contains("content=\"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC &#321;\xC3\xB3" "d&#378;\">"));
    } else {
      QVERIFY(now.contains("content=\"text/html; charset=iso-8859-1\">"));
      QVERIFY(now.contains("content=\"Gr\xFC\xDF" "e \x80 &#321;\xF3" "d&#378;\">"));
    }
  }

  void failures() {
    TempProgramFolder dir;
    const QByteArray page = "<html><head><title>a</title></head></html>\r\n";
    dir.write("w/a.html", page);
    dir.write("w/a.htm", page);
    dir.write("w/b.html", "<html><body>no head end</body></html>");
    dir.write("w/c.old", page);
    dir.write("w/d.html", page);
    dir.write("w/d.old", "a target itself");
    const QStringList targets = {dir.file("w/a.html"), dir.file("w/a.htm"), dir.file("w/b.html"),
                                 dir.file("w/c.old"), dir.file("w/missing.html"), dir.file("w/d.html"),
                                 dir.file("w/d.old")};
    TMetaWriter writer(kBlock, targets);
    QVERIFY(writer.InsertMetaTags(dir.file("w/a.html")));
    // The backup name "a.old" is taken by this finish: left as it was.
    QVERIFY(!writer.InsertMetaTags(dir.file("w/a.htm")));
    QCOMPARE(dir.read("w/a.htm"), page);
    QCOMPARE(dir.read("w/a.old"), page);
    // No "</head>": unchanged, no backup.
    QVERIFY(!writer.InsertMetaTags(dir.file("w/b.html")));
    QCOMPARE(dir.read("w/b.html"), QByteArray("<html><body>no head end</body></html>"));
    QVERIFY(!QFile::exists(dir.file("w/b.old")));
    // A file whose backup would be itself.
    QVERIFY(!writer.InsertMetaTags(dir.file("w/c.old")));
    QCOMPARE(dir.read("w/c.old"), page);
    QVERIFY(!writer.InsertMetaTags(dir.file("w/missing.html")));
    // The backup would replace another target of the same finish.
    QVERIFY(!writer.InsertMetaTags(dir.file("w/d.html")));
    QCOMPARE(dir.read("w/d.old"), QByteArray("a target itself"));
  }


  // A folder that cannot take the new file leaves the target as it was.
  void folderNotWritable() {
    TempProgramFolder dir;
    const QByteArray page = "<html><head><title>a</title></head></html>\r\n";
    dir.write("ro/p.html", page);
    QFile::setPermissions(dir.file("ro"), QFile::ReadOwner | QFile::ExeOwner);
    QFile probe(dir.file("ro/probe"));
    const bool writable = probe.open(QIODevice::WriteOnly);
    if (writable) {
      probe.remove();
      QFile::setPermissions(dir.file("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      QSKIP("this user may write into a read-only folder");
    }
    TMetaWriter writer(kBlock, {dir.file("ro/p.html")});
    QVERIFY(!writer.InsertMetaTags(dir.file("ro/p.html")));
    QCOMPARE(dir.read("ro/p.html"), page);
    QFile::setPermissions(dir.file("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
};

QTEST_GUILESS_MAIN(TestMetaBlock)
#include "tst_metablock.moc"
