// The meta-tag import: the parsing rules on pages of today's web, the
// decoding of the page's bytes, and the import over HTTP against a server the
// test starts on 127.0.0.1 (pages, HTTP errors, silent servers, refused and
// followed relocations, pages that arrive in tiny blocks).

#include <QTemporaryDir>
#include <QtTest>

#include "EngineFarm.h"
#include "MetaFunc.h"
#include "PageHead.h"
#include "WireServer.h"

namespace {

// Records the import's events in order, with Found at each OnReady.
struct Events {
  // Hooks all five callbacks of m. At each OnReady, the value of m.Found decides between "ready+"
  // and "ready-", and Info is copied so the test can read it after the import ends. With refuse
  // set, OnRedirect sets abort, so the import stops at the first relocation.
  explicit Events(TMetaImport& m, bool refuse = false) {
    m.OnBusy = [this](QObject*) { log << "busy"; };
    m.OnReady = [this, &m](QObject*) {
      log << (m.Found ? "ready+" : "ready-");
      info = m.Info;
    };
    m.OnTimeout = [this](QObject*) { log << "timeout"; };
    m.OnError = [this](QObject*, const QString& msg) {
      log << "error";
      errors << msg;
    };
    m.OnRedirect = [this, refuse](QObject*, const QString& url, bool& abort) {
      log << "redirect";
      redirects << url;
      abort = refuse;
    };
  }
  // Runs the event loop until either ready entry is logged or timeoutMs passes. It returns whether
  // a ready entry arrived.
  bool waitReady(int timeoutMs = 5000) {
    return QTest::qWaitFor([this] { return log.contains("ready+") || log.contains("ready-"); }, timeoutMs);
  }
  QStringList log;
  QStringList errors;
  QStringList redirects;
  TMetaInfo info;
};

// Copies Info.Keywords and drops empty slots from the end only, so expectations list just the
// filled slots. Empty slots between filled ones stay in the list.
QStringList slots16(const TMetaInfo& info) {
  QStringList out;
  for (const QString& k : info.Keywords) out << k;
  while (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
  return out;
}

// A page of today's web: UTF-8 without a charset declaration in the head,
// entities, attributes in any case and order, a keyword list over lines.
const QByteArray kModernPage =
    "<!DOCTYPE html>\n<html lang=\"de\"><head>\n"
    "<meta charset=\"utf-8\">\n<meta name=\"viewport\" content=\"width=device-width\">\n"
    "<title>Bäckerei M&uuml;ller &amp; Söhne – Łódź</title>\n"
    "<META NAME=\"Keywords\" CONTENT=\"Brot, Brötchen, Kuchen,\n  Torten, \xE6\x97\xA5\xE6\x9C\xAC\">\n"
    "<meta content=\"Frisches Brot seit 1920 &quot;täglich&quot;\" name=\"description\">\n"
    "<meta name=\"author\" content=\"info@mueller.de\">\n"
    "<meta name=\"page-topic\" content=\"Essen\">\n<meta name=\"language\" content=\"deutsch\">\n"
    "<script>if (a < b && c > d) { document.write('<title>no</title>'); }</script>\n"
    "</head><body><p>Hallo</p></body></html>\n";

// A short page for the tests that send it byte by byte.
const QByteArray kSmallPage =
    "<html><head><title>K\xC3\xA4se &amp; W\xC5\x82odzimierz</title>"
    "<meta name=keywords content=\"K\xC3\xA4se, \xE6\x97\xA5\xE6\x9C\xAC, Br\xC3\xB6t;chen\">"
    "<meta name=description content=\"\xE2\x82\xAC 5\"></head></html>";

}  // namespace

// Tests the parsing and decoding functions directly, then file and HTTP imports against local test
// servers. Each HTTP test waits on the event log that Events records.
class TestMetaFunc : public QObject {
  Q_OBJECT

 private slots:
  void splitKeywords_data();
  void splitKeywords();
  void parse_data();
  void parse();
  void laterMetasOverwrite();
  void decode_data();
  void decode();

  void fromFile();
  void missingFileRaisesNothing();
  void fromUrl();
  void httpErrorEndsWithoutResult();
  void silentServerTimesOut();
  void relocationRefusedAndFollowed();
  void relocationKeepsCookiesPerHost();
  void relocationToOtherSchemeIsAnError();
  void tinyBlocksGiveWhatTheFileGives_data();
  void tinyBlocksGiveWhatTheFileGives();
  void serversOfToday_data();
  void serversOfToday();
  void cutAnswerNeverCounts();
  void refusedConnection();
  void newImportSupersedesRunningOne();
  void pagesWithoutEndAreReadToABound_data();
  void pagesWithoutEndAreReadToABound();
};

// ---------------------------------------------------------------- parsing

void TestMetaFunc::splitKeywords_data() {
  // Commas and blanks both separate words, and so do double quotes. A trailing separator yields a
  // final empty word, and empty content yields one empty word. A semicolon attached to a word
  // stays part of it.
  QTest::addColumn<QString>("content");
  QTest::addColumn<QStringList>("words");
  QTest::newRow("commas") << "a, b,c" << QStringList{"a", "b", "c"};
  QTest::newRow("blanks") << "a b  c" << QStringList{"a", "b", "c"};
  // The closing quote at the end acts like a trailing separator, which is where the final "" comes
  // from.
  QTest::newRow("quotes") << "\"a\" \"b c\"" << QStringList{"a", "b", "c", ""};
  QTest::newRow("semicolon in word") << "a;b" << QStringList{"a;b"};
  QTest::newRow("semicolon behind word") << "a; b" << QStringList{"a;", "b"};
  // Left open and decided: a content starting with a separator keeps its
  // first character; a semicolon after separators starts a new keyword.
  QTest::newRow("leading comma") << ",alpha, beta" << QStringList{"alpha", "beta"};
  QTest::newRow("leading quote") << "\"alpha beta" << QStringList{"alpha", "beta"};
  QTest::newRow("semicolon after blank") << "a ;b" << QStringList{"a", "b"};
  QTest::newRow("semicolons after run") << "a , ;; b" << QStringList{"a", "b"};
  QTest::newRow("trailing separator") << "a, b," << QStringList{"a", "b", ""};
  QTest::newRow("empty") << "" << QStringList{""};
  QTest::newRow("plus and umlauts") << "C++ Kurs, Größe" << QStringList{"C++", "Kurs", "Größe"};
}

// The whole list is compared, empty entries included.
void TestMetaFunc::splitKeywords() {
  QFETCH(QString, content);
  QFETCH(QStringList, words);
  QCOMPARE(MetaFunc::SplitKeywords(content), words);
}

void TestMetaFunc::parse_data() {
  QTest::addColumn<QString>("html");
  QTest::addColumn<QStringList>("keywords");
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("more");
  QTest::addColumn<QString>("description");
  QTest::addColumn<QString>("title");

  // Builds "k1, k2, …, k20, " with a trailing separator, while first16 holds the 16 keywords
  // expected in the slots.
  QString twenty;
  QStringList first16;
  for (int i = 1; i <= 20; ++i) {
    twenty += QStringLiteral("k%1, ").arg(i);
    if (i <= 16) first16 << QStringLiteral("k%1").arg(i);
  }
  // A lang attribute other than "de" (in any case) makes the meta be skipped, for the description
  // as well as the keywords.
  QTest::newRow("lang en ignored")
      << "<meta name=keywords lang=en content=\"x, y\"><meta name=description lang=EN content=d>"
      << QStringList{} << ""
      << ""
      << ""
      << "";
  QTest::newRow("lang de any case") << "<meta name=KEYWORDS lang=De content=\"x, y\">"
                                    << QStringList{"x", "y"} << "x, y"
                                    << ""
                                    << ""
                                    << "";
  QTest::newRow("http-equiv") << "<meta http-equiv=\"keywords\" content=\"a, b\">" << QStringList{"a", "b"}
                              << "a, b"
                              << ""
                              << ""
                              << "";
  // The attribute "http-equive" is accepted just like "http-equiv".
  QTest::newRow("http-equive") << "<meta http-equive=\"Keywords\" content=\"a\">" << QStringList{"a"} << "a"
                               << ""
                               << ""
                               << "";
  // Only 16 slots exist. KeywordLine joins those 16, and the rest go to MoreKeywords as "k17, k18,
  // k19, k20", without the empty word after the trailing separator.
  QTest::newRow("twenty") << "<meta name=keywords content=\"" + twenty + "\">" << first16
                          << first16.join(", ") << "k17, k18, k19, k20"
                          << ""
                          << "";
  // CR, LF and tab inside a keyword are removed rather than treated as separators, so
  // "Haus\r\nboot" becomes "Hausboot".
  QTest::newRow("line break inside keyword") << "<meta name=keywords content=\"Haus\r\nboot, Au\tto\">"
                                             << QStringList{"Hausboot", "Auto"} << "Hausboot, Auto"
                                             << ""
                                             << ""
                                             << "";
  // The title's surrounding blanks and line breaks are trimmed away.
  QTest::newRow("title first text") << "<title>\n  Seite  \n</title><p>zwei</p>" << QStringList{} << ""
                                    << ""
                                    << ""
                                    << "Seite";
  QTest::newRow("no title") << "<p>Text</p>" << QStringList{} << ""
                            << ""
                            << ""
                            << "";
  QTest::newRow("entities") << "<meta name=description content=\"A &amp; B &lt;3 &#8364;\">" << QStringList{}
                            << ""
                            << ""
                            << "A & B <3 €"
                            << "";
  // A '>' inside a quoted attribute does not end the tag, so the keywords meta after it is still
  // read.
  QTest::newRow("gt inside attribute")
      << "<meta name=description content=\"a > b\"><meta name=keywords content=\"x\">" << QStringList{"x"}
      << "x"
      << ""
      << "a > b"
      << "";
}

// For every row, Found must equal whether KeywordLine is non-empty.
void TestMetaFunc::parse() {
  QFETCH(QString, html);
  TMetaImport m;
  m.ParseText(html);
  QFETCH(QStringList, keywords);
  QCOMPARE(slots16(m.Info), keywords);
  QTEST(m.Info.KeywordLine, "line");
  QTEST(m.Info.MoreKeywords, "more");
  QTEST(m.Info.Description, "description");
  QTEST(m.Info.Title, "title");
  QCOMPARE(m.Found, !m.Info.KeywordLine.isEmpty());
}

// A later meta overwrites an earlier one: the author becomes "second". The next check shows that a
// fresh parse also resets Title and Found.
void TestMetaFunc::laterMetasOverwrite() {
  TMetaImport m;
  // The second KEYWORDS starts at slot 1 again; slots it does not reach stay.
  m.ParseText(
      "<meta name=keywords content=\"a, b, c, d\"><meta name=keywords content=\"x, y\">"
      "<meta name=author content=first><meta name=author content=second>");
  QCOMPARE(slots16(m.Info), (QStringList{"x", "y", "c", "d"}));
  QCOMPARE(m.Info.KeywordLine, QStringLiteral("x, y, c, d"));
  QCOMPARE(m.Info.Author, QStringLiteral("second"));
  // A second parse of a page without title leaves the title empty.
  m.ParseText("<title>Eins</title>");
  m.ParseText("<p>ohne</p>");
  QCOMPARE(m.Info.Title, QString());
  QVERIFY(!m.Found);
}

// The expected texts show the order of choice. A byte order mark beats the header's charset, the
// header's charset beats a charset in the page, and a page charset is used even when the bytes
// would also read as UTF-8. With nothing declared, bytes valid as UTF-8 are read as UTF-8, and
// other bytes as code page 1252.
void TestMetaFunc::decode_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QByteArray>("contentType");
  QTest::addColumn<QString>("text");
  QTest::newRow("utf-8 undeclared") << QByteArray(
                                           "Gr\xC3\xB6\xC3\x9F"
                                           "e \xC5\x81\xC3\xB3"
                                           "d\xC5\xBA")
                                    << QByteArray() << QString::fromUtf8("Größe Łódź");
  QTest::newRow("cp1252 undeclared") << QByteArray(
                                            "Gr\xF6\xDF"
                                            "e \x80")
                                     << QByteArray() << QString::fromUtf8("Größe €");
  QTest::newRow("meta charset 1252") << QByteArray("<meta charset=windows-1252>\xC3\xB6") << QByteArray()
                                     << QString::fromUtf8("<meta charset=windows-1252>Ã¶");
  QTest::newRow("http-equiv charset")
      << QByteArray("<meta http-equiv=Content-Type content='text/html; charset=iso-8859-1'>\xE4")
      << QByteArray()
      << QString::fromUtf8("<meta http-equiv=Content-Type content='text/html; charset=iso-8859-1'>ä");
  QTest::newRow("header wins") << QByteArray("<meta charset=utf-8>\xE4")
                               << QByteArray("text/html; charset=ISO-8859-1")
                               << QString::fromUtf8("<meta charset=utf-8>ä");
  QTest::newRow("bom") << QByteArray("\xEF\xBB\xBF\xC3\xA4") << QByteArray("text/html; charset=iso-8859-1")
                       << QString::fromUtf8("ä");
  // The length 6 is given explicitly because the bytes contain zeros, which would otherwise end
  // the literal early.
  QTest::newRow("utf-16le bom") << QByteArray("\xFF\xFE\xE4\x00!\x00", 6) << QByteArray()
                                << QString::fromUtf8("ä!");
}

// DecodePage is called with a content type here. serversOfToday calls it with the bytes only.
void TestMetaFunc::decode() {
  QFETCH(QByteArray, bytes);
  QFETCH(QByteArray, contentType);
  QTEST(MetaFunc::DecodePage(bytes, contentType), "text");
}

// ---------------------------------------------------------------- file

void TestMetaFunc::fromFile() {
  QTemporaryDir dir;
  const QString file = dir.filePath("seite.html");
  QFile f(file);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(kModernPage);
  f.close();
  TMetaImport m;
  Events e(m);
  m.ImportFromFile(file);
  // Raised inside the call.
  QCOMPARE(e.log, (QStringList{"busy", "ready+"}));
  QCOMPARE(slots16(m.Info), (QStringList{"Brot", "Brötchen", "Kuchen", "Torten", "日本"}));
  QCOMPARE(m.Info.Title, QString::fromUtf8("Bäckerei Müller & Söhne – Łódź"));
  QCOMPARE(m.Info.Description, QString::fromUtf8("Frisches Brot seit 1920 \"täglich\""));
  QCOMPARE(m.Info.Author, QStringLiteral("info@mueller.de"));
  QCOMPARE(m.Info.PageTopic, QStringLiteral("Essen"));
  QCOMPARE(m.Info.Language, QStringLiteral("deutsch"));
}

// A missing file raises no event at all, not even busy, and leaves Info untouched. The process id
// in the name keeps parallel runs from sharing a path.
void TestMetaFunc::missingFileRaisesNothing() {
  TMetaImport m;
  Events e(m);
  m.Info.Title = "bleibt";
  m.ImportFromFile(QDir::temp().filePath("gibt-es-nicht-%1.html").arg(QCoreApplication::applicationPid()));
  QVERIFY(e.log.isEmpty());
  QCOMPARE(m.Info.Title, QStringLiteral("bleibt"));
}

// ---------------------------------------------------------------- internet

void TestMetaFunc::fromUrl() {
  EngineFarm farm;
  farm.on("/seite.html", EngineFarm::html(kModernPage));
  TMetaImport m;
  Events e(m);
  m.Url = "  " + farm.url("/seite.html") + " ";
  m.ImportFromUrl();
  QCOMPARE(e.log, QStringList{"busy"});
  QVERIFY(m.Busy());
  QVERIFY(e.waitReady());
  QCOMPARE(e.log, (QStringList{"busy", "ready+"}));
  QCOMPARE(e.info.KeywordLine, QString::fromUtf8("Brot, Brötchen, Kuchen, Torten, 日本"));
  QCOMPARE(e.info.Title, QString::fromUtf8("Bäckerei Müller & Söhne – Łódź"));
  QCOMPARE(farm.lastTo("/seite.html").method, QByteArray("GET"));
}

// The 404 body is a full page with metas, yet nothing from it reaches Info. The error text has the
// form "HTTP-Fehler <code> (<reason>)".
void TestMetaFunc::httpErrorEndsWithoutResult() {
  EngineFarm farm;
  FarmResponse notFound = EngineFarm::html(kModernPage, 404);
  farm.on("/weg.html", notFound);
  TMetaImport m;
  Events e(m);
  m.Url = farm.url("/weg.html");
  m.ImportFromUrl();
  QVERIFY(e.waitReady());
  QCOMPARE(e.log, (QStringList{"busy", "error", "ready-"}));
  QCOMPARE(e.errors, QStringList{"HTTP-Fehler 404 (Not Found)"});
  // The error page's META data are no result.
  QCOMPARE(e.info.KeywordLine, QString());
  QCOMPARE(e.info.Title, QString());
}

// The default timeout is 30000; 300 keeps the test short. The check for at least 250 leaves room
// for timer slack. Both a server that never answers and one that stops in the middle of the page
// end with timeout and then ready-, and Busy() is false afterwards.
void TestMetaFunc::silentServerTimesOut() {
  EngineFarm farm;
  farm.on("/still", EngineFarm::neverAnswer());
  // Headers and the first half of the page, then silence.
  FarmResponse half = EngineFarm::trickle(kModernPage, kModernPage.size() / 2, 60000);
  farm.on("/halb", half);
  for (const QByteArray& path : {QByteArray("/still"), QByteArray("/halb")}) {
    TMetaImport m;
    QCOMPARE(m.TimeoutInterval(), 30000);
    m.SetTimeoutInterval(300);
    Events e(m);
    m.Url = farm.url(path);
    QElapsedTimer clock;
    clock.start();
    m.ImportFromUrl();
    QVERIFY2(e.waitReady(10000), qPrintable(e.log.join(',')));
    QVERIFY(clock.elapsed() >= 250);
    QCOMPARE(e.log, (QStringList{"busy", "timeout", "ready-"}));
    // Half a page never counts.
    QCOMPARE(e.info.Title, QString());
    QCOMPARE(e.info.KeywordLine, QString());
    QVERIFY(!m.Busy());
  }
}

// A refused relocation ends with ready- and no error, and the new address is never requested. The
// URL passed to OnRedirect is absolute, though the relocation named only "/neu.html".
void TestMetaFunc::relocationRefusedAndFollowed() {
  EngineFarm farm;
  farm.on("/alt", EngineFarm::redirect("/neu.html", 301));
  farm.on("/neu.html", EngineFarm::html(kModernPage));
  {
    TMetaImport m;
    Events e(m, /*refuse*/ true);
    m.Url = farm.url("/alt");
    m.ImportFromUrl();
    QVERIFY(e.waitReady());
    QCOMPARE(e.log, (QStringList{"busy", "redirect", "ready-"}));
    QCOMPARE(e.redirects, QStringList{farm.url("/neu.html")});
    QVERIFY(e.errors.isEmpty());
    QVERIFY(farm.requestsTo("/neu.html").isEmpty());
  }
  {
    TMetaImport m;
    Events e(m, /*refuse*/ false);
    m.Url = farm.url("/alt");
    m.ImportFromUrl();
    QVERIFY(e.waitReady());
    QCOMPARE(e.log, (QStringList{"busy", "redirect", "ready+"}));
    QCOMPARE(e.info.PageTopic, QStringLiteral("Essen"));
    QCOMPARE(farm.requestsTo("/neu.html").size(), 1);
  }
}

// Cookies set on a relocation go back to the same host on the next request, with values holding
// '+', '/' and '=' unchanged. The host change sends none of them, not even the lang set by /zwei.
// A second import on the same object starts with no cookies.
void TestMetaFunc::relocationKeepsCookiesPerHost() {
  EngineFarm farm;
  FarmResponse first = EngineFarm::redirect("/zwei", 302);
  first.setCookie("sid=a+b/c=; Path=/; HttpOnly").setCookie("lang=de; Path=/");
  farm.on("/eins", first);
  // The page relocates once more, now to another host name of the same server.
  FarmResponse second =
      EngineFarm::redirect(QStringLiteral("http://localhost:%1/drei").arg(farm.port()).toLatin1(), 302);
  second.setCookie("lang=en");
  farm.on("/zwei", second);
  farm.on("/drei", EngineFarm::html("<meta name=keywords content=\"ok\">"));
  TMetaImport m;
  Events e(m);
  m.Url = farm.url("/eins");
  m.ImportFromUrl();
  QVERIFY(e.waitReady());
  QCOMPARE(e.log, (QStringList{"busy", "redirect", "redirect", "ready+"}));
  const FarmRequest two = farm.lastTo("/zwei");
  QVERIFY(two.hasCookie("sid=a+b/c="));
  QVERIFY(two.hasCookie("lang=de"));
  // Another host gets none of them.
  QVERIFY(!farm.lastTo("/drei").hasHeader("Cookie"));
  // A new import starts without the cookies of the last one.
  farm.clearLog();
  m.Url = farm.url("/zwei");
  e.log.clear();
  m.ImportFromUrl();
  QVERIFY(e.waitReady());
  QVERIFY(!farm.lastTo("/zwei").hasHeader("Cookie"));
}

// The log has no "redirect" entry: a relocation to another scheme never reaches OnRedirect and
// ends as an error.
void TestMetaFunc::relocationToOtherSchemeIsAnError() {
  EngineFarm farm;
  farm.on("/ftp", EngineFarm::redirect("ftp://127.0.0.1/datei.html"));
  TMetaImport m;
  Events e(m);
  m.Url = farm.url("/ftp");
  m.ImportFromUrl();
  QVERIFY(e.waitReady());
  QCOMPARE(e.log, (QStringList{"busy", "error", "ready-"}));
}

// Each row sets the block size used to send the page. Blocks of one, two and five bytes split
// characters and tags at different points.
void TestMetaFunc::tinyBlocksGiveWhatTheFileGives_data() {
  QTest::addColumn<int>("blockSize");
  QTest::newRow("1 byte") << 1;
  QTest::newRow("2 bytes") << 2;
  QTest::newRow("5 bytes") << 5;
}

// The file import is the reference. The import over HTTP, fed block by block, must give the same
// slots, keyword line, title, description and author.
void TestMetaFunc::tinyBlocksGiveWhatTheFileGives() {
  QFETCH(int, blockSize);
  QTemporaryDir dir;
  const QString file = dir.filePath("seite.html");
  QFile f(file);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(kSmallPage);
  f.close();
  TMetaImport fromFile;
  fromFile.ImportFromFile(file);
  QVERIFY(fromFile.Found);
  QCOMPARE(fromFile.Info.Title, QString::fromUtf8("Käse & Włodzimierz"));
  // The semicolon inside "Bröt;chen" stays part of the keyword.
  QCOMPARE(fromFile.Info.KeywordLine, QString::fromUtf8("Käse, 日本, Bröt;chen"));

  EngineFarm farm;
  // The bytes of multi-byte characters and of tags fall into different blocks.
  farm.on("/seite.html", EngineFarm::trickle(kSmallPage, blockSize, 1));
  TMetaImport m;
  Events e(m);
  m.Url = farm.url("/seite.html");
  m.ImportFromUrl();
  QVERIFY(e.waitReady(20000));
  QCOMPARE(e.log, (QStringList{"busy", "ready+"}));
  QCOMPARE(slots16(e.info), slots16(fromFile.Info));
  QCOMPARE(e.info.KeywordLine, fromFile.Info.KeywordLine);
  QCOMPARE(e.info.Title, fromFile.Info.Title);
  QCOMPARE(e.info.Description, fromFile.Info.Description);
  QCOMPARE(e.info.Author, fromFile.Info.Author);
}

// Covers chunked transfer, gzip, deflate over chunks, a relocation on a server that closes after
// each answer, a corrupted compressed body, and a body that decompresses to 400 MiB. Rows with
// found set to false must end with busy, error, ready-.
void TestMetaFunc::serversOfToday_data() {
  QTest::addColumn<QByteArray>("kind");
  QTest::addColumn<bool>("found");
  QTest::newRow("chunked in tiny chunks") << QByteArray("chunked") << true;
  QTest::newRow("gzip") << QByteArray("gzip") << true;
  QTest::newRow("deflate chunked") << QByteArray("deflate") << true;
  QTest::newRow("relocation, connection closed after each answer") << QByteArray("close") << true;
  QTest::newRow("broken compressed body") << QByteArray("broken") << false;
  QTest::newRow("decompression bomb") << QByteArray("bomb") << false;
}

void TestMetaFunc::serversOfToday() {
  QFETCH(QByteArray, kind);
  QFETCH(bool, found);
  // The reference comes from parsing the decoded bytes directly, with DecodePage given no content
  // type.
  TMetaImport fromText;
  fromText.ParseText(MetaFunc::DecodePage(kSmallPage));
  EngineFarm farm;
  QByteArray path = "/seite.html";
  if (kind == "chunked") farm.on(path, EngineFarm::chunked(kSmallPage, 3, 1));
  if (kind == "gzip") farm.on(path, EngineFarm::compressed(EngineFarm::html(kSmallPage)));
  if (kind == "deflate") farm.on(path, EngineFarm::compressed(EngineFarm::chunked(kSmallPage, 5), "deflate"));
  if (kind == "close") {
    farm.setCloseAfterEachAnswer(true);
    farm.on("/alt", EngineFarm::redirect(path));
    farm.on(path, EngineFarm::html(kSmallPage));
    // The import starts at the relocation, so it has to open a new connection after the server
    // closes the first one.
    path = "/alt";
  }
  if (kind == "broken") farm.on(path, EngineFarm::brokenCompressed(kSmallPage + QByteArray(4000, ' ')));
  if (kind == "bomb") farm.on(path, EngineFarm::bomb(400 * 1024 * 1024, "gzip", true));
  TMetaImport m;
  Events e(m);
  m.Url = farm.url(path);
  m.ImportFromUrl();
  QVERIFY(e.waitReady(20000));
  if (found) {
    QCOMPARE(e.log.last(), QStringLiteral("ready+"));
    QVERIFY(!e.log.contains("error"));
    QCOMPARE(e.info.KeywordLine, fromText.Info.KeywordLine);
    QCOMPARE(e.info.Title, fromText.Info.Title);
    QCOMPARE(e.info.Description, fromText.Info.Description);
  } else {
    QCOMPARE(e.log, (QStringList{"busy", "error", "ready-"}));
    QCOMPARE(e.info.Title, QString());
  }
}

// The answer breaks off after three quarters of the page. The title lies in the part that arrived,
// yet it must stay empty: an error is logged and the import ends with ready-.
void TestMetaFunc::cutAnswerNeverCounts() {
  EngineFarm farm;
  farm.on("/cut", EngineFarm::cut(kModernPage, kModernPage.size() * 3 / 4));
  TMetaImport m;
  Events e(m);
  m.Url = farm.url("/cut");
  m.ImportFromUrl();
  QVERIFY(e.waitReady());
  QCOMPARE(e.log.first(), QStringLiteral("busy"));
  QVERIFY(e.log.contains("error"));
  QCOMPARE(e.log.last(), QStringLiteral("ready-"));
  QCOMPARE(e.info.Title, QString());
}

// A refused connection reports exactly the error text shown and ends with ready-.
void TestMetaFunc::refusedConnection() {
  TMetaImport m;
  Events e(m);
  m.Url = EngineFarm::refusedUrl("/seite.html");
  m.ImportFromUrl();
  QVERIFY(e.waitReady());
  QCOMPARE(e.log, (QStringList{"busy", "error", "ready-"}));
  QCOMPARE(e.errors, QStringList{"Windows Socketfehler"});
}

// waitForRequests makes sure the first request has reached the server before the second import
// starts. The second start raises busy again, and the first import never raises ready or timeout.
// qWait gives any late event from the first import the chance to show up in the log.
void TestMetaFunc::newImportSupersedesRunningOne() {
  EngineFarm farm;
  farm.on("/still", EngineFarm::neverAnswer());
  farm.on("/seite.html", EngineFarm::html(kModernPage));
  TMetaImport m;
  Events e(m);
  m.Url = farm.url("/still");
  m.ImportFromUrl();
  QVERIFY(farm.waitForRequests(1));
  m.Url = farm.url("/seite.html");
  m.ImportFromUrl();
  QVERIFY(e.waitReady());
  QTest::qWait(50);
  // The first import ends silently; the second brings the page.
  QCOMPARE(e.log, (QStringList{"busy", "busy", "ready+"}));
}

// A page that does not end, however it comes: the import reads the head it
// needs, no more than PageHead::MaxBytes in any case (and says so when it
// cuts), and a server that trickles without end meets the total limit.
// Each row runs on a connection kept alive (the import's own way) and on
// one that asks to be closed: one verdict for both.
void TestMetaFunc::pagesWithoutEndAreReadToABound_data() {
  // In every row the client may read past PageHead::MaxBytes by at most one THttpCli::BlockSize.
  // When the head ends, reading must stop within 64 KiB plus one block. An endless head gives the
  // cut message but still ready+ with its keywords. The gzip and trickle rows end with no
  // keywords, and a trickle past the total limit is reported as timeout.
  QTest::addColumn<QByteArray>("kind");
  QTest::addColumn<bool>("keepAlive");
  QTest::addColumn<QStringList>("log");
  QTest::addColumn<QString>("keywords");
  QTest::addColumn<qint64>("mostRead");  // bytes of the page the client may have read
  const qint64 bound = PageHead::MaxBytes + THttpCli::BlockSize;
  for (const bool keepAlive : {true, false}) {
    const QString way = keepAlive ? QStringLiteral(" (kept alive)") : QStringLiteral(" (closing)");
    QTest::newRow(qPrintable("a head without end" + way))
        << QByteArray("endless head") << keepAlive << QStringList{"busy", "error", "ready+"} << "a, b"
        << bound;
    QTest::newRow(qPrintable("a head that ends, a body without end" + way))
        << QByteArray("endless body") << keepAlive << QStringList{"busy", "ready+"} << "a, b"
        << qint64(64 * 1024 + THttpCli::BlockSize);
    QTest::newRow(qPrintable("gzip just under the bomb ratio, without end" + way))
        << QByteArray("gzip") << keepAlive << QStringList{"busy", "error", "ready-"} << "" << bound;
    QTest::newRow(qPrintable("a trickle without end" + way))
        << QByteArray("trickle") << keepAlive << QStringList{"busy", "timeout", "ready-"} << "" << bound;
  }
}

// The wait ends at a ready entry, or once more than eight times the allowed byte count has
// arrived. An unbounded read then fails the size check instead of hanging the test. Cancel runs
// after the byte count is taken.
void TestMetaFunc::pagesWithoutEndAreReadToABound() {
  QFETCH(QByteArray, kind);
  QFETCH(bool, keepAlive);
  QFETCH(QStringList, log);
  QFETCH(QString, keywords);
  QFETCH(qint64, mostRead);
  const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
  const QByteArray head = "<html><head><title>Endlos</title><meta name=keywords content=\"a, b\">";
  const QByteArray filler = "<p>" + QByteArray(2000, 'x') + "</p>\n";
  WireServer server;
  if (kind == "endless head") server.on("/seite", {send(ok + "\r\n" + head), flood(filler, -1)});
  if (kind == "endless body")
    server.on("/seite", {send(ok + "\r\n" + head + "</head><body>"), flood(filler, -1)});
  if (kind == "gzip") {
    const EndlessGzip g = endlessGzip();
    // Guards the row's premise: each repeated unit decompresses to between 30 and 40 times its
    // size.
    QVERIFY(g.plain > 30 * g.unit.size() && g.plain < 40 * g.unit.size());
    server.on("/seite", {send(ok + "Content-Encoding: gzip\r\n\r\n" + g.header), flood(g.unit, -1)});
  }
  if (kind == "trickle") {
    Wire wire{send(ok + "\r\n<html><head><title>")};
    // 20000 single bytes, each followed by a pause of 20, so the page never ends on its own.
    for (int i = 0; i < 20000; ++i) wire << send("x") << pause(20);
    server.on("/seite", wire);
  }
  TMetaImport m;
  QCOMPARE(m.TotalLimit(), TMetaImport::DefaultTotalLimit);
  // Lowered from the default so the trickle row reaches the limit quickly. setKeepAlive picks the
  // row's connection mode.
  m.SetTotalLimit(1500);
  m.Client()->setKeepAlive(keepAlive);
  Events e(m);
  m.Url = server.url("/seite");
  m.ImportFromUrl();
  // Ready, or (without a bound) far beyond one: the read stops either way.
  QVERIFY(QTest::qWaitFor(
      [&] {
        return e.log.contains("ready+") || e.log.contains("ready-") || m.Client()->rcvdCount() > 8 * mostRead;
      },
      60000));
  const qint64 read = m.Client()->rcvdCount();
  m.Cancel();
  QVERIFY2(read <= mostRead, qPrintable(QStringLiteral("read %1 bytes").arg(read)));
  QCOMPARE(e.log, log);
  QCOMPARE(e.info.KeywordLine, keywords);
  // The same cut message is expected in every row that logs an error.
  if (log.contains("error"))
    QCOMPARE(e.errors,
             QStringList{"Die Seite ist größer als 1 MB, ohne dass ihr Kopf vorher endet: gelesen wurde "
                         "nur ihr Anfang."});
  // The client let go of the connection.
  QTRY_COMPARE_WITH_TIMEOUT(server.open(), 0, 30000);
  QVERIFY(!m.Busy());
}

QTEST_MAIN(TestMetaFunc)
#include "tst_metafunc.moc"
