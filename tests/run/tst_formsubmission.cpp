// Forms as a browser sends them: one table of add-URL pages served on
// 127.0.0.1, each submitted by a run, and the raw request the page server
// logged compared with the bytes of the HTML standard's form submission
// (URL-encoded, multipart/form-data with its boundary and part headers,
// text/plain; the defaults of fields the engine does not link; CR LF line
// breaks; the form's accept-charset; UTF-16 pages sent as UTF-8; byte-order
// mark before HTTP charset before META), then the outcome the run recorded.
// The same rows go to Chromium (the browser engine of this build): what it
// sends for each page must be the very bytes the rows expect.

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtTest>

#include "NuvaConst.h"
#include "NuvaMethods.h"
#include "SaveSettings.h"
#include "WaitFor.h"
#include "support/QueueHarness.h"

namespace {

constexpr int kSuccess = 0x20000;        // {22}
constexpr int kNoSuccessText = 0x48000;  // {23, 28}
const QString kTitle = QString::fromUtf8("Bücher & Söhne");
const QString kDescription = QStringLiteral("Zeile eins\nZeile zwei\rZeile drei");
const QByteArray kUrl = QueueHarness::ProjectUrlSent;
const QByteArray kSuccessAnswer = "<html><body><h1>Thank you for your submission</h1></body></html>";

QByteArray encoded(const QString& text, const char* encoding) {
  QStringEncoder encoder(encoding);
  return encoder.encode(text);
}

QByteArray utf8(const char* text) {
  return QByteArray(text);
}

// An add-URL page with one form: the hidden field id, the fields url and
// title that the engine links, then `more`; an unnamed submit button.
QString pageText(const QString& formAttributes, const QString& more, const QString& head = {}) {
  return "<html><head>" + head +
         "<title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post action=submit" +
         formAttributes + ">\n<input type=hidden name=id value=7>\n<input name=url>\n<input name=title>\n" +
         more + "\n<input type=submit value=Eintragen>\n</form></body></html>";
}
QByteArray page(const QByteArray& formAttributes, const QByteArray& more, const QByteArray& head = {}) {
  return "<html><head>" + head +
         "<title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post action=submit" +
         formAttributes + ">\n<input type=hidden name=id value=7>\n<input name=url>\n<input name=title>\n" +
         more + "\n<input type=submit value=Eintragen>\n</form></body></html>";
}

// One part of a multipart body; "<b>" stands for the boundary.
QByteArray part(const QByteArray& name, const QByteArray& value) {
  return "--<b>\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

// The boundary of a multipart Content-Type, empty for any other.
QByteArray boundaryOf(const QByteArray& contentType) {
  const qsizetype at = contentType.indexOf("boundary=");
  return contentType.startsWith("multipart/form-data") && at >= 0 ? contentType.mid(at + 9) : QByteArray();
}

// The request as the rows write it: method and target, Content-Type, body,
// with the boundary of a multipart body written "<b>".
struct Sent {
  QByteArray request, contentType, body;
};
Sent sentOf(const FarmRequest& r) {
  Sent s{r.method + ' ' + r.target, r.header("Content-Type"), r.body};
  const QByteArray boundary = boundaryOf(s.contentType);
  if (!boundary.isEmpty()) {
    s.contentType.replace(boundary, "<b>");
    s.body.replace(boundary, "<b>");
  }
  return s;
}

}  // namespace

class TestFormSubmission : public QObject {
  Q_OBJECT

  std::unique_ptr<QueueHarness> h;

 private slots:
  void init() {
    ProgramSettings = TProgramSettings{};
    h = std::make_unique<QueueHarness>();
  }
  void cleanup() {
    h.reset();
    ProgramSettings = TProgramSettings{};
  }

  void submission_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("pageType");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("answerType");
    QTest::addColumn<QString>("successText");
    QTest::addColumn<QByteArray>("request");  // method and target; empty: nothing submitted
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("status");  // the status text of the outcome

    const QByteArray html = "text/html";
    const QByteArray thanks = "Thank you";
    const QByteArray urlEncoded = "application/x-www-form-urlencoded";
    const QByteArray head = "id=7&url=" + kUrl + "&title=";
    const QByteArray titleUtf8 = "B%C3%BCcher+%26+S%C3%B6hne";
    const QByteArray title1252 = "B%FCcher+%26+S%F6hne";
    const QString success = StatusSetText({mssFinishSuccess}, 0);
    auto row = [&](const char* name, const QByteArray& pg, const QByteArray& type, const QByteArray& request,
                   const QByteArray& contentType, const QByteArray& body) {
      QTest::newRow(name) << pg << type << kSuccessAnswer << html << QString::fromLatin1(thanks) << request
                          << contentType << body << kSuccess << success;
    };

    // What works today, so that it stays.
    row("UTF-8 page by its header", page({}, {}), "text/html; charset=utf-8", "POST /f/submit", urlEncoded,
        head + titleUtf8);
    row("code page 1252 page by its bytes",
        page({},
             "<p>Gr\xFC\xDF"
             "e</p>"),
        html, "POST /f/submit", urlEncoded, head + title1252);
    row("windows-1251 page by its META",
        page({},
             "<input type=hidden name=gorod value=\"" + encoded(QString::fromUtf8("Москва"), "windows-1251") +
                 "\">",
             "<meta charset=windows-1251>"),
        html, "POST /f/submit", urlEncoded,
        head + "B%26%23252%3Bcher+%26+S%26%23246%3Bhne&gorod=%CC%EE%F1%EA%E2%E0");
    row("ISO-8859-2 page by its header",
        page({}, "<input type=hidden name=ort value=\"" + encoded(QString::fromUtf8("Łódź"), "ISO-8859-2") +
                     "\">"),
        "text/html; charset=ISO-8859-2", "POST /f/submit", urlEncoded, head + title1252 + "&ort=%A3%F3d%BC");
    // Four-byte sequences hold digits, which go as they are.
    row("GB18030 page by its META",
        page({},
             "<input type=hidden name=stadt value=\"" + encoded(QString::fromUtf8("北京"), "GB18030") + "\">",
             "<meta http-equiv=Content-Type content=\"text/html; charset=GB18030\">"),
        html, "POST /f/submit", urlEncoded, head + "B%A8%B9cher+%26+S%810%8B2hne&stadt=%B1%B1%BE%A9");
    row("Shift_JIS page by its header",
        page({}, "<input type=hidden name=stadt value=\"" + encoded(QString::fromUtf8("東京"), "Shift_JIS") +
                     "\">"),
        "text/html; charset=Shift_JIS", "POST /f/submit", urlEncoded,
        head + "B%26%23252%3Bcher+%26+S%26%23246%3Bhne&stadt=%93%8C%8B%9E");
    row("header charset before META",
        page({}, "<input type=hidden name=ort value=\"K\xC3\xB6ln\">", "<meta charset=iso-8859-1>"),
        "text/html; charset=utf-8", "POST /f/submit", urlEncoded, head + titleUtf8 + "&ort=K%C3%B6ln");
    {
      QByteArray get = page({}, {});
      get.replace("method=post action=submit", "method=get action=\"submit?alt=1\"");
      row("GET form", get, "text/html; charset=utf-8", "GET /f/submit?" + head + titleUtf8, {}, {});
    }
    row("named submit button", page({}, "<input type=submit name=aktion value=Eintragen>"),
        "text/html; charset=utf-8", "POST /f/submit", urlEncoded, head + titleUtf8 + "&aktion=Eintragen");

    // Pages in UTF-16: read by their encoding, sent as UTF-8.
    const QString withOrt = pageText({}, QString::fromUtf8("<input type=hidden name=ort value=\"Köln\">"));
    row("UTF-16LE page with its mark", "\xFF\xFE" + encoded(withOrt, "UTF-16LE"), html, "POST /f/submit",
        urlEncoded, head + titleUtf8 + "&ort=K%C3%B6ln");
    row("UTF-16BE page with its mark", "\xFE\xFF" + encoded(withOrt, "UTF-16BE"), "text/html; charset=utf-8",
        "POST /f/submit", urlEncoded, head + titleUtf8 + "&ort=K%C3%B6ln");

    // The byte-order mark wins over the header, for the form and the answer.
    QTest::newRow("UTF-8 mark against an ISO-8859-1 header")
        << "\xEF\xBB\xBF" + page({}, "<input type=hidden name=ort value=\"K\xC3\xB6ln\">")
        << QByteArray("text/html; charset=ISO-8859-1")
        << utf8("\xEF\xBB\xBF<html><body><p>Vielen Dank f\xC3\xBCr Ihren Eintrag!</p></body></html>")
        << QByteArray("text/html; charset=ISO-8859-1") << QString::fromUtf8("für Ihren Eintrag")
        << QByteArray("POST /f/submit") << urlEncoded << head + titleUtf8 + "&ort=K%C3%B6ln" << kSuccess
        << success;

    // A part per field, with an empty file part; and a line per field.
    const QByteArray more =
        "<textarea name=beschreibung></textarea>\n<input type=file name=logo>\n"
        "<select name=kat><option value=1>Eins<option value=2 selected>Zwei</select>";
    row("multipart/form-data", page(" enctype=\"multipart/form-data\"", more), "text/html; charset=utf-8",
        "POST /f/submit", "multipart/form-data; boundary=<b>",
        part("id", "7") + part("url", QueueHarness::ProjectUrl) + part("title", kTitle.toUtf8()) +
            part("beschreibung", "Zeile eins\r\nZeile zwei\r\nZeile drei") +
            "--<b>\r\nContent-Disposition: form-data; name=\"logo\"; filename=\"\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n\r\n" +
            part("kat", "2") + "--<b>--\r\n");
    row("multipart/form-data in windows-1252, names with quote and line break",
        page(" enctype=\"MULTIPART/FORM-DATA\"",
             "<input type=hidden name=\"a&quot;b&#10;c\" value=x>\n"
             "<input type=hidden name=\"gr\xFC\xDF\" value=\"&euro; &#1078;\">"),
        "text/html; charset=windows-1252", "POST /f/submit", "multipart/form-data; boundary=<b>",
        part("id", "7") + part("url", QueueHarness::ProjectUrl) +
            part("title", encoded(kTitle, "windows-1252")) + part("a%22b%0D%0Ac", "x") +
            part("gr\xFC\xDF", "\x80 &#1078;") + "--<b>--\r\n");
    row("text/plain",
        page(" enctype=\"text/plain\"",
             "<textarea name=beschreibung></textarea>\n<input type=file name=logo>"),
        "text/html; charset=utf-8", "POST /f/submit", "text/plain",
        "id=7\r\nurl=" + QByteArray(QueueHarness::ProjectUrl) + "\r\ntitle=" + kTitle.toUtf8() +
            "\r\nbeschreibung=Zeile eins\r\nZeile zwei\r\nZeile drei\r\nlogo=\r\n");

    // Fields the engine does not link send what a browser sends for them.
    row("defaults of unlinked lists and buttons",
        page({},
             "<select name=art><option value=a>A<option value=b>B</select>\n"
             "<select name=land><option value=de>DE<option value=at selected>AT</select>\n"
             "<select name=sprachen multiple><option value=de selected>de<option value=en>en"
             "<option value=fr selected>fr</select>\n"
             "<select name=rubrik><option disabled>Bitte w&auml;hlen<option>  Computer &amp;   Internet "
             "</select>\n"
             "<select name=liste size=3><option value=x>x</select>\n"
             "<input type=radio name=typ value=privat><input type=radio name=typ value=firma checked>\n"
             "<input type=radio name=news value=ja><input type=radio name=news value=nein>\n"
             "<input name=hinweis value=\"bitte pr&uuml;fen\">"),
        "text/html; charset=utf-8", "POST /f/submit", urlEncoded,
        head + titleUtf8 +
            "&art=a&land=at&sprachen=de&sprachen=fr&rubrik=Computer+%26+Internet&typ=firma"
            "&hinweis=bitte+pr%C3%BCfen");

    // Values the page holds go in the form's encoding.
    row("page values in accept-charset UTF-8 on a windows-1252 page",
        page(" accept-charset=\"UTF-8\"", "<input type=hidden name=ort value=\"K\xF6ln\">"),
        "text/html; charset=windows-1252", "POST /f/submit", urlEncoded, head + titleUtf8 + "&ort=K%C3%B6ln");
    row("page values in accept-charset ISO-8859-1 on a UTF-8 page",
        page(" accept-charset=\"ISO-8859-1\"",
             "<input type=hidden name=gruss value=\"Gr\xC3\xBC\xC3\x9F"
             "e &#1078;\">\n<select name=ort><option>K\xC3\xB6ln</select>"),
        "text/html; charset=utf-8", "POST /f/submit", urlEncoded,
        head + title1252 + "&gruss=Gr%FC%DFe+%26%231078%3B&ort=K%F6ln");

    // Line breaks as CR LF.
    row("line breaks as CR LF", page({}, "<textarea name=beschreibung></textarea>"),
        "text/html; charset=utf-8", "POST /f/submit", urlEncoded,
        head + titleUtf8 + "&beschreibung=Zeile+eins%0D%0AZeile+zwei%0D%0AZeile+drei");

    // Every sign but letters, digits and "*-._" encoded.
    row("signs a browser encodes", page({}, "<input type=hidden name=t value=\"a!b'c(d)e,f~g*h-i.j_k$l\">"),
        "text/html; charset=utf-8", "POST /f/submit", urlEncoded,
        head + titleUtf8 + "&t=a%21b%27c%28d%29e%2Cf%7Eg*h-i.j_k%24l");

    // Success texts against the text, not the markup.
    QTest::newRow("references in the answer")
        << page({}, {}) << QByteArray("text/html; charset=utf-8")
        << QByteArray(
               "<html><body><p>Vielen Dank f&uuml;r Ihren&nbsp;Eintrag &#8211; bis bald</p></body></html>")
        << html << QString::fromUtf8("für Ihren Eintrag – bis") << QByteArray("POST /f/submit") << urlEncoded
        << head + titleUtf8 << kSuccess << success;
    QTest::newRow("success text selected on the shown answer")
        << page({}, {}) << QByteArray("text/html; charset=utf-8")
        << QByteArray("<html><body><p>Vielen <b>Dank</b><br>\n   f&uuml;r Ihren Eintrag</p></body></html>")
        << html << QString::fromUtf8("Vielen Dank für Ihren Eintrag") << QByteArray("POST /f/submit")
        << urlEncoded << head + titleUtf8 << kSuccess << success;
    QTest::newRow("another text in the answer")
        << page({}, {}) << QByteArray("text/html; charset=utf-8")
        << QByteArray("<html><body><p>Eintrag abgelehnt: pr&uuml;fen Sie die Adresse</p></body></html>")
        << html << QString::fromUtf8("für Ihren Eintrag") << QByteArray("POST /f/submit") << urlEncoded
        << head + titleUtf8 << kNoSuccessText << StatusSetText({mssFinishResultParserError}, 0);

    // A form in a frame: nothing is sent and the user learns why.
    QTest::newRow("form in a frame")
        << QByteArray(
               "<html><body><h1>Eintrag</h1><iframe src=\"form.html\" width=600></iframe></body></html>")
        << html << kSuccessAnswer << html << QString::fromLatin1(thanks) << QByteArray() << QByteArray()
        << QByteArray() << (0x40000 | 0x4000) << QString::fromUtf8("Formular in einem Rahmen");
  }

  void submission() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, pageType);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, answerType);
    QFETCH(QString, successText);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, mask);
    QFETCH(QString, status);
    const FarmEngine e = QueueHarness::engine("f");
    h->addFarmEngine(1, e, {{"MchSuc", successText}});
    h->farm.on(e.addUrlPath(), EngineFarm::typed(page, pageType));
    h->farm.on("/f/form.html", EngineFarm::html(EngineFarm::formPage({QueueHarness::simpleForm()})));
    h->farm.on(e.submitPath(), EngineFarm::typed(answer, answerType));
    h->linkField("beschreibung", NuvaConst::vkBes);
    QVERIFY(h->start());
    h->setProject({{"PrjTit", kTitle}, {"PrjDes", kDescription}});
    QVERIFY(h->run());

    const QList<FarmRequest> sent = h->farm.requestsTo(e.submitPath());
    if (request.isEmpty()) {
      QCOMPARE(sent.size(), 0);
    } else {
      QCOMPARE(sent.size(), 1);
      const Sent s = sentOf(sent[0]);
      QCOMPARE(s.request, request);
      QCOMPARE(s.contentType, contentType);
      QCOMPARE(s.body, body);
      // A boundary as browsers make it.
      const QByteArray boundary = boundaryOf(sent[0].header("Content-Type"));
      if (!boundary.isEmpty())
        QVERIFY2(QRegularExpression("^----WebKitFormBoundary[A-Za-z0-9]{16}$").match(boundary).hasMatch(),
                 boundary.constData());
    }
    QCOMPARE(h->mask(1), mask);
    QCOMPARE(StatusSetText(h->machine(1)->Status, h->machine(1)->HttpCode), status);
  }

  // Chromium, given the same pages and typing the project's values into the
  // linked fields, sends the very bytes the rows expect.
  void browserSendsTheSameBytes_data() { submission_data(); }
  void browserSendsTheSameBytes() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, pageType);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    if (request.isEmpty()) QSKIP("nothing is sent for this page");
    EngineFarm farm;
    farm.on("/f/addurl.html", EngineFarm::typed(page, pageType));
    farm.on("/f/submit", EngineFarm::successPage());
    QWebEngineProfile profile;
    QWebEnginePage browser(&profile);
    bool loaded = false;
    connect(&browser, &QWebEnginePage::loadFinished, this, [&](bool ok) { loaded = ok; });
    browser.load(QUrl(farm.url("/f/addurl.html")));
    QVERIFY(waitFor([&] { return loaded; }));
    // The values as a user types them; then Enter (the first submit button).
    const QJsonObject values{
        {"url", QueueHarness::ProjectUrl}, {"title", kTitle}, {"beschreibung", kDescription}};
    const QString script =
        "(function(v){var f=document.forms[0];for(var k in v){if(f.elements[k])f.elements[k].value=v[k];}"
        "f.requestSubmit(f.querySelector('input[type=submit],button[type=submit],button:not([type])'));})(" +
        QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)) + ")";
    browser.runJavaScript(script);
    QVERIFY(waitFor([&] { return !farm.requestsTo("/f/submit").isEmpty(); }));
    const Sent s = sentOf(farm.requestsTo("/f/submit").first());
    QCOMPARE(s.request, request);
    QCOMPARE(s.contentType, contentType);
    QCOMPARE(s.body, body);
  }
};

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QGuiApplication app(argc, argv);
  TestFormSubmission tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}

#include "tst_formsubmission.moc"
