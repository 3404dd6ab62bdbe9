// Forms as a browser sends them: one table of add-URL pages served on
// 127.0.0.1, each submitted by a run, and the raw request the page server
// logged compared with the bytes of the HTML standard's form submission
// (URL-encoded, multipart/form-data with its boundary and part headers,
// text/plain; the defaults of fields the engine does not link; CR LF line
// breaks; the form's accept-charset; UTF-16 pages sent as UTF-8; byte-order
// mark before HTTP charset before META), then the outcome the run recorded.
// The same rows go to Chromium (the browser engine of this build): what it
// sends for each page must be the very bytes the rows expect.
//
// A second table holds the controls and answers real directories rely on
// (check boxes, lists and radio groups linked to project data, the submit
// button's own target, <base>, form=, disabled controls, maxlength, the
// action's encoding, _charset_, ISO-2022-JP, the web's encoding labels): each
// row's bytes are what a current Chromium sent for the page when a user typed
// the project's values into the linked fields, chose the options the project
// names and pressed Enter.

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QtTest>

#include "DataFixture.h"
#include "NuvaConst.h"
#include "NuvaMethods.h"
#include "SaveSettings.h"
#include "WaitFor.h"
#include "support/QueueHarness.h"

namespace {

constexpr int kSuccess = 0x20000;        // {22}
constexpr int kNoSuccessText = 0x48000;  // {23, 28}
// A title with non-ASCII letters and "&", so every row shows how the form's encoding and
// percent-encoding treat it. titleUtf8 and title1252 below are its two expected encoded forms.
const QString kTitle = QString::fromUtf8("Bücher & Söhne");
// Holds one LF and one lone CR. Both must reach the server as CR LF, as the CR LF, multipart and
// text/plain rows expect.
const QString kDescription = QStringLiteral("Zeile eins\nZeile zwei\rZeile drei");
// The project URL in the form the rows expect inside URL-encoded bodies. Multipart and text/plain
// rows use QueueHarness::ProjectUrl as it stands instead.
const QByteArray kUrl = QueueHarness::ProjectUrlSent;
const QByteArray kSuccessAnswer = "<html><body><h1>Thank you for your submission</h1></body></html>";

// Turns text into the bytes of a named encoding, so a row can write page values in the page's own
// encoding rather than UTF-8.
QByteArray encoded(const QString& text, const char* encoding) {
  QStringEncoder encoder(encoding);
  return encoder.encode(text);
}

// Wraps raw UTF-8 bytes so they can be concatenated with other byte arrays and streamed into a
// QByteArray column.
QByteArray utf8(const char* text) {
  return QByteArray(text);
}

// An add-URL page with one form: the hidden field id, the fields url and
// title that the engine links, then `more`; an unnamed submit button.
QString pageText(const QString& formAttributes, const QString& more, const QString& head = {}) {
  // The same markup as page(), built as a QString so the UTF-16 rows can encode the whole page
  // with encoded(). formAttributes lands inside the form tag, so it must start with a blank.
  return "<html><head>" + head +
         "<title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post action=submit" +
         formAttributes + ">\n<input type=hidden name=id value=7>\n<input name=url>\n<input name=title>\n" +
         more + "\n<input type=submit value=Eintragen>\n</form></body></html>";
}
// The byte version used by every row that writes its page bytes directly. head goes into the head
// element before the title, which is where the META charset rows put their declaration.
QByteArray page(const QByteArray& formAttributes, const QByteArray& more, const QByteArray& head = {}) {
  return "<html><head>" + head +
         "<title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post action=submit" +
         formAttributes + ">\n<input type=hidden name=id value=7>\n<input name=url>\n<input name=title>\n" +
         more + "\n<input type=submit value=Eintragen>\n</form></body></html>";
}

// One part of a multipart body; "<b>" stands for the boundary.
QByteArray part(const QByteArray& name, const QByteArray& value) {
  // Each part ends in CR LF, which together with the next "--<b>" forms the delimiter. The rows
  // close the body with "--<b>--\r\n" after the last part.
  return "--<b>\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

// The boundary of a multipart Content-Type, empty for any other.
QByteArray boundaryOf(const QByteArray& contentType) {
  // Example: "multipart/form-data; boundary=XYZ" gives "XYZ". mid(at + 9) skips the nine
  // characters of "boundary=" and takes everything after them.
  const qsizetype at = contentType.indexOf("boundary=");
  // Any other type, or a multipart type without "boundary=", gives an empty array. Callers read
  // that as "not multipart".
  return contentType.startsWith("multipart/form-data") && at >= 0 ? contentType.mid(at + 9) : QByteArray();
}

// The request as the rows write it: method and target, Content-Type, body,
// with the boundary of a multipart body written "<b>".
struct Sent {
  // request is the method, a blank and the target, which is the path with its query.
  QByteArray request, contentType, body;
};
Sent sentOf(const FarmRequest& r) {
  // Content-Type and body are copied from the logged request, so the raw request keeps its real
  // boundary for the check in submission.
  Sent s{r.method + ' ' + r.target, r.header("Content-Type"), r.body};
  const QByteArray boundary = boundaryOf(s.contentType);
  // The boundary is random per request. Replacing every occurrence in the header and body with
  // "<b>" lets rows compare fixed bytes.
  if (!boundary.isEmpty()) {
    s.contentType.replace(boundary, "<b>");
    s.body.replace(boundary, "<b>");
  }
  return s;
}

// The click point an image button sends, as a browser that was not clicked
// with the mouse sends it.
QByteArray withoutClickPoint(QByteArray body) {
  // Matches "x=12&y=34", or "img.x=12&img.y=34", at the start of the body or after "&". The
  // back-reference makes both coordinates carry the same prefix.
  static const QRegularExpression point(QStringLiteral("(^|&)([^&=]*)x=\\d+&\\2y=\\d+"));
  // The body goes through Latin-1 so every byte survives the round trip. Example: "id=7&x=5&y=9"
  // becomes "id=7&x=0&y=0", keeping the prefix and the leading "&".
  return QString::fromLatin1(body).replace(point, QStringLiteral("\\1\\2x=0&\\2y=0")).toLatin1();
}

}  // namespace

// Slots that use h get a fresh harness from init and lose it in cleanup. The two browser slots
// serve pages from their own EngineFarm instead.
class TestFormSubmission : public QObject {
  Q_OBJECT

  std::unique_ptr<QueueHarness> h;

 private slots:
  void init() {
    // Settings are reset before the harness is built, so it starts from defaults. cleanup resets
    // them again so nothing a run changed reaches the next row.
    ProgramSettings = TProgramSettings{};
    h = std::make_unique<QueueHarness>();
  }
  void cleanup() {
    h.reset();
    ProgramSettings = TProgramSettings{};
  }

  // Each row gives the page and its Content-Type served at the add-URL path, the answer served at
  // the submit path, the success text, and the expected request line, Content-Type and body. It
  // also gives the outcome mask and the status text.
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
    // Every URL-encoded body begins this way: the hidden id, the linked url, then the title's key.
    // Each row appends the title value in the encoding it expects, then the page's own fields in
    // document order.
    const QByteArray head = "id=7&url=" + kUrl + "&title=";
    // kTitle as UTF-8, percent-encoded with the blank as "+" and "&" as "%26". title1252 is the
    // same title in windows-1252.
    const QByteArray titleUtf8 = "B%C3%BCcher+%26+S%C3%B6hne";
    const QByteArray title1252 = "B%FCcher+%26+S%F6hne";
    // The status text of a successful finish, which row() gives every row it adds.
    const QString success = StatusSetText({mssFinishSuccess}, 0);
    // row() fills the columns the plain rows share: kSuccessAnswer served as text/html, "Thank
    // you" as success text, kSuccess and the success status. Only the page, its type and the
    // expected request vary.
    auto row = [&](const char* name, const QByteArray& pg, const QByteArray& type, const QByteArray& request,
                   const QByteArray& contentType, const QByteArray& body) {
      QTest::newRow(name) << pg << type << kSuccessAnswer << html << QString::fromLatin1(thanks) << request
                          << contentType << body << kSuccess << success;
    };

    // What works today, so that it stays.
    row("UTF-8 page by its header", page({}, {}), "text/html; charset=utf-8", "POST /f/submit", urlEncoded,
        head + titleUtf8);
    // Neither header nor META names a charset, and the page holds single-byte letters. The row
    // expects the title in its windows-1252 form.
    row("code page 1252 page by its bytes",
        page({},
             "<p>Gr\xFC\xDF"
             "e</p>"),
        html, "POST /f/submit", urlEncoded, head + title1252);
    // Letters windows-1251 lacks go as numeric character references, which are percent-encoded in
    // turn. In the expected body, "&", "#" and ";" appear as %26, %23 and %3B around the code
    // point.
    row("windows-1251 page by its META",
        page({},
             "<input type=hidden name=gorod value=\"" + encoded(QString::fromUtf8("Москва"), "windows-1251") +
                 "\">",
             "<meta charset=windows-1251>"),
        html, "POST /f/submit", urlEncoded,
        head + "B%26%23252%3Bcher+%26+S%26%23246%3Bhne&gorod=%CC%EE%F1%EA%E2%E0");
    // ISO-8859-2 holds both umlauts of the title at the same bytes as windows-1252. That is why
    // title1252 is expected here.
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
    // Shift_JIS lacks the title's umlauts too, so they go as references, as in the windows-1251
    // row.
    row("Shift_JIS page by its header",
        page({}, "<input type=hidden name=stadt value=\"" + encoded(QString::fromUtf8("東京"), "Shift_JIS") +
                     "\">"),
        "text/html; charset=Shift_JIS", "POST /f/submit", urlEncoded,
        head + "B%26%23252%3Bcher+%26+S%26%23246%3Bhne&stadt=%93%8C%8B%9E");
    // The header says utf-8 and the META says iso-8859-1. The UTF-8 bytes of ort come back as
    // UTF-8, which shows the header decided.
    row("header charset before META",
        page({}, "<input type=hidden name=ort value=\"K\xC3\xB6ln\">", "<meta charset=iso-8859-1>"),
        "text/html; charset=utf-8", "POST /f/submit", urlEncoded, head + titleUtf8 + "&ort=K%C3%B6ln");
    {
      // A GET form: the expected target has the form data in place of the action's "alt=1" query,
      // and no Content-Type or body.
      QByteArray get = page({}, {});
      get.replace("method=post action=submit", "method=get action=\"submit?alt=1\"");
      row("GET form", get, "text/html; charset=utf-8", "GET /f/submit?" + head + titleUtf8, {}, {});
    }
    // A named submitter adds its own name=value pair after the other fields. The unnamed submit
    // button that pageText always adds contributes nothing.
    row("named submit button", page({}, "<input type=submit name=aktion value=Eintragen>"),
        "text/html; charset=utf-8", "POST /f/submit", urlEncoded, head + titleUtf8 + "&aktion=Eintragen");

    // Pages in UTF-16: read by their encoding, sent as UTF-8.
    const QString withOrt = pageText({}, QString::fromUtf8("<input type=hidden name=ort value=\"Köln\">"));
    // The mark and UTF-16LE bytes are served with a header that names no charset. The page is read
    // as UTF-16, but its fields go as UTF-8, matching the UTF-8 rows.
    row("UTF-16LE page with its mark", "\xFF\xFE" + encoded(withOrt, "UTF-16LE"), html, "POST /f/submit",
        urlEncoded, head + titleUtf8 + "&ort=K%C3%B6ln");
    // Here the header claims utf-8, yet the big-endian mark still decides how the page bytes are
    // read.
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
    // In multipart, the URL and the title go as raw UTF-8 and the description with CR LF. The
    // empty file input becomes a part with filename="" and an octet-stream type, and the select
    // sends its selected value "2". The beschreibung textarea is linked in submission.
    row("multipart/form-data", page(" enctype=\"multipart/form-data\"", more), "text/html; charset=utf-8",
        "POST /f/submit", "multipart/form-data; boundary=<b>",
        part("id", "7") + part("url", QueueHarness::ProjectUrl) + part("title", kTitle.toUtf8()) +
            part("beschreibung", "Zeile eins\r\nZeile zwei\r\nZeile drei") +
            "--<b>\r\nContent-Disposition: form-data; name=\"logo\"; filename=\"\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n\r\n" +
            part("kat", "2") + "--<b>--\r\n");
    // An upper-case enctype still selects multipart. In part names a quote becomes %22 and the
    // line break %0D%0A. The euro goes as its single windows-1252 byte, and a character that
    // encoding lacks stays a reference, unescaped.
    row("multipart/form-data in windows-1252, names with quote and line break",
        page(" enctype=\"MULTIPART/FORM-DATA\"",
             "<input type=hidden name=\"a&quot;b&#10;c\" value=x>\n"
             "<input type=hidden name=\"gr\xFC\xDF\" value=\"&euro; &#1078;\">"),
        "text/html; charset=windows-1252", "POST /f/submit", "multipart/form-data; boundary=<b>",
        part("id", "7") + part("url", QueueHarness::ProjectUrl) +
            part("title", encoded(kTitle, "windows-1252")) + part("a%22b%0D%0Ac", "x") +
            part("gr\xFC\xDF", "\x80 &#1078;") + "--<b>--\r\n");
    // text/plain sends one "name=value" line per field ending in CR LF, with nothing
    // percent-encoded. The file input sends an empty value, and the description's own line breaks
    // stay inside its value.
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
    // The form's accept-charset overrides the page's UTF-8. The title and the page values go in
    // ISO-8859-1, and the character written &#1078;, absent there, goes as that reference,
    // percent-encoded.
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
    // The success text spans a <b> element, a <br> and several blanks. It matches because only the
    // shown text counts, with its white space collapsed to single blanks.
    QTest::newRow("success text selected on the shown answer")
        << page({}, {}) << QByteArray("text/html; charset=utf-8")
        << QByteArray("<html><body><p>Vielen <b>Dank</b><br>\n   f&uuml;r Ihren Eintrag</p></body></html>")
        << html << QString::fromUtf8("Vielen Dank für Ihren Eintrag") << QByteArray("POST /f/submit")
        << urlEncoded << head + titleUtf8 << kSuccess << success;
    // The answer holds neither the success text nor anything else known. The run ends with
    // kNoSuccessText and the result-parser error status.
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

  // Runs the engine on one row. The page, the frame's form and the answer are served by the
  // harness's farm, beschreibung is linked to the description, and the project's title and
  // description are set before the run.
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
    // The page is served with the row's Content-Type, so the header charset rows take effect. The
    // answer at the submit path likewise uses its own type.
    h->farm.on(e.addUrlPath(), EngineFarm::typed(page, pageType));
    // Only the frame row's iframe asks for /f/form.html. The other rows never request it.
    h->farm.on("/f/form.html", EngineFarm::html(EngineFarm::formPage({QueueHarness::simpleForm()})));
    h->farm.on(e.submitPath(), EngineFarm::typed(answer, answerType));
    h->linkField("beschreibung", NuvaConst::vkBes);
    QVERIFY(h->start());
    // The project is set after start and before run. The title and description the engine fills in
    // come from it, in place of the harness defaults.
    h->setProject({{"PrjTit", kTitle}, {"PrjDes", kDescription}});
    QVERIFY(h->run());

    // Only requests to the submit path count. The frame row expects none, and every other row
    // expects exactly one.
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
      // The boundary must be the fixed prefix followed by 16 ASCII letters or digits. A failure
      // prints the boundary that was sent.
      if (!boundary.isEmpty())
        QVERIFY2(QRegularExpression("^----WebKitFormBoundary[A-Za-z0-9]{16}$").match(boundary).hasMatch(),
                 boundary.constData());
    }
    QCOMPARE(h->mask(1), mask);
    // The status text is rebuilt from the machine's status and HTTP code, so the frame row can
    // check its explanation text.
    QCOMPARE(StatusSetText(h->machine(1)->Status, h->machine(1)->HttpCode), status);
  }

  // Each row gives a page, its type, the project values that override the harness's, and the
  // expected request. It also lists the names of the lists the run must report as unmatched.
  void browserForms_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("pageType");
    QTest::addColumn<QVariantMap>("project");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("unmatched");  // lists named in the run's report
    // project and unmatched default to empty, for rows that keep the harness's project and leave
    // no list unmatched.
    auto browserRow = [](const char* name, const QByteArray& page, const QByteArray& pageType,
                         const QByteArray& request, const QByteArray& contentType, const QByteArray& body,
                         const QVariantMap& project = {}, const QStringList& unmatched = {}) {
      QTest::newRow(name) << page << pageType << project << request << contentType << body << unmatched;
    };
    // checkbox
    browserRow("checkbox",
               "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
               "action=submit>\n<input type=hidden name=id value=7>\n<input name=url>\n<input type=checkbox "
               "name=pre value=yes> Vorschau\n<input type=checkbox name=agb value=1> Ich stimme zu\n<input "
               "type=checkbox name=news checked> Newsletter\n<input type=checkbox name=alt value=x "
               "unchecked> alt\n<input type=submit value=Eintragen>\n</form>\n</body></html>",
               "text/html; charset=utf-8", "POST /f/submit", "application/x-www-form-urlencoded",
               "id=7&url=http%3A%2F%2Fwww.shop.example%2F&news=on");
    // lists
    browserRow(
        "lists",
        "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
        "action=submit>\n<input type=hidden name=id value=7>\n<input name=url>\n<select "
        "name=category><option value=\"\">Bitte w\xC3\xA4hlen<option value=12>Computer und Internet<option "
        "value=13>Reisen</select>\n<select name=country><option value=AT>\xC3\x96sterreich<option "
        "value=DE>Deutschland<option value=CH>Schweiz</select>\n<input type=radio name=language value=en "
        "checked> Englisch <input type=radio name=language value=de> Deutsch\n<select name=keywords multiple "
        "size=3><option>Reisen<option>Sport</select>\n<input type=submit "
        "value=Eintragen>\n</form>\n</body></html>",
        "text/html; charset=utf-8", "POST /f/submit", "application/x-www-form-urlencoded",
        "id=7&url=http%3A%2F%2Fwww.shop.example%2F&category=12&country=DE&language=de",
        {{"PrjCat", 15}, {"PrjCtr", 4000}, {"PrjLng", 5001}, {"PrjK01", "C++"}}, {"keywords"});
    // lists_nomatch
    browserRow("lists_nomatch",
               "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
               "action=submit>\n<input type=hidden name=id value=7>\n<input name=url>\n<select "
               "name=category><option value=1>Garten<option value=2 selected>Haus</select>\n<input "
               "type=radio name=language value=fr> Franz\xC3\xB6sisch <input type=radio name=language "
               "value=it> Italienisch\n<input type=submit value=Eintragen>\n</form>\n</body></html>",
               "text/html; charset=utf-8", "POST /f/submit", "application/x-www-form-urlencoded",
               "id=7&url=http%3A%2F%2Fwww.shop.example%2F&category=2", {{"PrjCat", 15}, {"PrjLng", 5001}},
               {"category", "language"});
    // formaction
    browserRow(
        "formaction",
        "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=get "
        "action=/f/wrong>\n<input type=hidden name=id value=7>\n<input name=url>\n<button name=go value=1 "
        "formaction=\"/f/submit?via=button\" formmethod=post formenctype=multipart/form-data formnovalidate "
        "formtarget=_self>Los</button>\n<input type=submit value=Eintragen>\n</form>\n</body></html>",
        "text/html; charset=utf-8", "POST /f/submit?via=button", "multipart/form-data; boundary=<b>",
        "--<b>\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\n7\r\n--<b>\r\nContent-Disposition: "
        "form-data; name=\"url\"\r\n\r\nhttp://www.shop.example/\r\n--<b>\r\nContent-Disposition: form-data; "
        "name=\"go\"\r\n\r\n1\r\n--<b>--\r\n");
    // formmethod_get
    browserRow("formmethod_get",
               "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
               "action=/f/other>\n<input type=hidden name=id value=7>\n<input name=url>\n<input type=submit "
               "name=weiter value=Weiter formmethod=GET formaction=\"\">\n<input type=submit "
               "value=Eintragen>\n</form>\n</body></html>",
               "text/html; charset=utf-8",
               "GET /f/addurl.html?id=7&url=http%3A%2F%2Fwww.shop.example%2F&weiter=Weiter", "", "");
    // image_submitter
    browserRow(
        "image_submitter",
        "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
        "action=submit>\n<input type=hidden name=id value=7>\n<input name=url>\n<input type=image src=go.png "
        "alt=Go formaction=submit2>\n<input type=submit value=Eintragen>\n</form>\n</body></html>",
        "text/html; charset=utf-8", "POST /f/submit2", "application/x-www-form-urlencoded",
        "id=7&url=http%3A%2F%2Fwww.shop.example%2F&x=0&y=0");
    // base
    browserRow("base",
               "<html><head><base href=\"/f/sub/\"><title>Eintrag</title></head><body><h1>Seite "
               "anmelden</h1>\n<form method=post action=submit>\n<input type=hidden name=id value=7>\n<input "
               "name=url>\n\n<input type=submit value=Eintragen>\n</form>\n</body></html>",
               "text/html; charset=utf-8", "POST /f/sub/submit", "application/x-www-form-urlencoded",
               "id=7&url=http%3A%2F%2Fwww.shop.example%2F");
    // formattr
    browserRow("formattr",
               "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<input type=hidden "
               "name=vorher value=0 form=f1>\n<form method=post action=submit id=f1>\n<input type=hidden "
               "name=id value=7>\n<input name=url>\n<input type=hidden name=weg value=1 form=f2>\n<input "
               "type=hidden name=innen value=2>\n<input type=submit value=Eintragen>\n</form>\n<form id=f2 "
               "action=other></form><input type=hidden name=nachher value=3 form=f1>\n</body></html>",
               "text/html; charset=utf-8", "POST /f/submit", "application/x-www-form-urlencoded",
               "vorher=0&id=7&url=http%3A%2F%2Fwww.shop.example%2F&innen=2&nachher=3");
    // disabled
    browserRow("disabled",
               "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
               "action=submit>\n<input type=hidden name=id value=7>\n<input name=url>\n<input type=hidden "
               "name=h1 value=a disabled>\n<fieldset disabled><legend><input type=hidden name=inlegend "
               "value=b></legend><input type=hidden name=inset value=c><textarea "
               "name=ta>t</textarea></fieldset>\n<select name=s disabled><option>x</select>\n<textarea "
               "name=ta2 disabled>y</textarea>\n<input type=button name=knopf value=Klick>\n<input "
               "type=hidden name=ok value=d>\n<input type=submit value=Eintragen>\n</form>\n</body></html>",
               "text/html; charset=utf-8", "POST /f/submit", "application/x-www-form-urlencoded",
               "id=7&url=http%3A%2F%2Fwww.shop.example%2F&inlegend=b&ok=d");
    // maxlength
    browserRow("maxlength",
               "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
               "action=submit>\n<input type=hidden name=id value=7>\n<input name=url>\n<input name=title "
               "maxlength=5>\n<textarea name=beschreibung maxlength=14></textarea>\n<input type=submit "
               "value=Eintragen>\n</form>\n</body></html>",
               "text/html; charset=utf-8", "POST /f/submit", "application/x-www-form-urlencoded",
               "id=7&url=http%3A%2F%2Fwww.shop.example%2F&title=B%C3%BCche&beschreibung=Zeile+eins%0D%0AZei",
               {{"PrjTit", kTitle}, {"PrjDes", QStringLiteral("Zeile eins\nZeile zwei")}});
    // maxlength_surrogate
    browserRow("maxlength_surrogate",
               "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
               "action=submit>\n<input type=hidden name=id value=7>\n<input name=url>\n<input name=title "
               "maxlength=3>\n<input type=submit value=Eintragen>\n</form>\n</body></html>",
               "text/html; charset=utf-8", "POST /f/submit", "application/x-www-form-urlencoded",
               "id=7&url=http%3A%2F%2Fwww.shop.example%2F&title=Ab",
               {{"PrjTit", QString::fromUtf8("Ab\U0001F600cd")}});
    // action_utf8
    browserRow("action_utf8",
               "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
               "action=\"neu eintrag.php?c=\xC3\xA4 x&d=\xE2\x82\xAC\">\n<input type=hidden name=id "
               "value=7>\n<input name=url>\n\n<input type=submit value=Eintragen>\n</form>\n</body></html>",
               "text/html; charset=utf-8", "POST /f/neu%20eintrag.php?c=%C3%A4%20x&d=%E2%82%AC",
               "application/x-www-form-urlencoded", "id=7&url=http%3A%2F%2Fwww.shop.example%2F");
    // action_1252
    browserRow("action_1252",
               "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
               "action=\"eintrag.php?c=\xE4 x&d=\x80&j=\xD0\xB6\">\n<input type=hidden name=id "
               "value=7>\n<input name=url>\n\n<input type=submit value=Eintragen>\n</form>\n</body></html>",
               "text/html; charset=windows-1252", "POST /f/eintrag.php?c=%E4%20x&d=%80&j=%D0%B6",
               "application/x-www-form-urlencoded", "id=7&url=http%3A%2F%2Fwww.shop.example%2F");
    // single_line
    browserRow("single_line",
               "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
               "action=submit>\n<input type=hidden name=id value=7>\n<input name=url>\n<input "
               "name=beschreibung>\n<input type=email name=email>\n<input type=hidden name=hv "
               "value=\"a&#10;b\">\n<input name=tv value=\"a&#10;b\">\n<input type=submit "
               "value=Eintragen>\n</form>\n</body></html>",
               "text/html; charset=utf-8", "POST /f/submit", "application/x-www-form-urlencoded",
               "id=7&url=http%3A%2F%2Fwww.shop.example%2F&beschreibung=Zeile+eins+Zeile+zwei&email=hans%"
               "40shop.example&hv=a%0D%0Ab&tv=ab",
               {{"PrjDes", QStringLiteral("Zeile eins\nZeile zwei\n")}, {"PrjEma", " hans@shop.example "}});
    // charset_field
    browserRow("charset_field",
               "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
               "action=submit accept-charset=\"utf-8\">\n<input type=hidden name=id value=7>\n<input "
               "name=url>\n<input type=hidden name=_charset_>\n<input type=hidden name=_CHARSET_ "
               "value=x>\n<input type=submit value=Eintragen>\n</form>\n</body></html>",
               "text/html; charset=windows-1252", "POST /f/submit", "application/x-www-form-urlencoded",
               "id=7&url=http%3A%2F%2Fwww.shop.example%2F&_charset_=UTF-8&_CHARSET_=UTF-8");
    // iso2022jp
    browserRow("iso2022jp",
               "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
               "action=submit>\n<input type=hidden name=id value=7>\n<input name=url>\n<input type=hidden "
               "name=ort value=\"\x1B$BEl5~\x1B(B\">\n<input type=hidden name=z value=\"a\">\n<input "
               "type=submit value=Eintragen>\n</form>\n</body></html>",
               "text/html; charset=iso-2022-jp", "POST /f/submit", "application/x-www-form-urlencoded",
               "id=7&url=http%3A%2F%2Fwww.shop.example%2F&ort=%1B%24BEl5%7E%1B%28B&z=a");
    // tis620
    browserRow("tis620",
               "<html><head><meta charset=\"tis-620\"><title>Eintrag</title></head><body><h1>Seite "
               "anmelden</h1>\n<form method=post action=submit>\n<input type=hidden name=id value=7>\n<input "
               "name=url>\n<input name=title>\n<input type=hidden name=t value=\"\xA1\x80\x96\">\n<input "
               "type=submit "
               "value=Eintragen>\n</form>\n</body></html>",
               "text/html", "POST /f/submit", "application/x-www-form-urlencoded",
               "id=7&url=http%3A%2F%2Fwww.shop.example%2F&title=%E4%B7%C2+%80&t=%A1%80%96",
               {{"PrjTit", QString::fromUtf8("\xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2 \xE2\x82\xAC")}});
    // iso88599
    browserRow("iso88599",
               "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
               "action=submit>\n<input type=hidden name=id value=7>\n<input name=url>\n<input "
               "name=title>\n<input type=hidden "
               "name=t value=\"\xFE\xF0\x80\">\n<input type=submit value=Eintragen>\n</form>\n</body></html>",
               "text/html; charset=iso-8859-9", "POST /f/submit", "application/x-www-form-urlencoded",
               "id=7&url=http%3A%2F%2Fwww.shop.example%2F&title=A%F0r%FD+%80&t=%FE%F0%80",
               {{"PrjTit", QString::fromUtf8("A\xC4\x9Fr\xC4\xB1 \xE2\x82\xAC")}});
    // gb2312
    browserRow(
        "gb2312",
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=gb2312\"><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
        "action=submit>\n<input type=hidden name=id value=7>\n<input name=url>\n<input name=title>\n<input "
        "type=hidden name=t "
        "value=\"\x80\xD6\xD0\">\n<input type=submit value=Eintragen>\n</form>\n</body></html>",
        "text/html", "POST /f/submit", "application/x-www-form-urlencoded",
        "id=7&url=http%3A%2F%2Fwww.shop.example%2F&title=%D6%D0%CE%C4+%80&t=%80%D6%D0",
        {{"PrjTit", QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87 \xE2\x82\xAC")}});
    // euckr
    browserRow("euckr",
               "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
               "action=submit>\n<input type=hidden name=id value=7>\n<input name=url>\n<input type=hidden "
               "name=t value=\"&#8364;&#8212;&#8211;\xC7\xD1\">\n<input type=submit "
               "value=Eintragen>\n</form>\n</body></html>",
               "text/html; charset=euc-kr", "POST /f/submit", "application/x-www-form-urlencoded",
               "id=7&url=http%3A%2F%2Fwww.shop.example%2F&t=%A2%E6%26%238212%3B%26%238211%3B%C7%D1");
    // meta_in_comment
    browserRow(
        "meta_in_comment",
        "<html><head><!-- <meta charset=\"koi8-r\"> --><title>Eintrag</title></head><body><h1>Seite "
        "anmelden</h1>\n<form method=post action=submit>\n<input type=hidden name=id value=7>\n<input "
        "name=url>\n<input name=title>\n<input type=hidden name=t value=\"K\xF6ln\">\n<input type=submit "
        "value=Eintragen>\n</form>\n</body></html>",
        "text/html", "POST /f/submit", "application/x-www-form-urlencoded",
        "id=7&url=http%3A%2F%2Fwww.shop.example%2F&title=K%F6ln&t=K%F6ln",
        {{"PrjTit", QString::fromUtf8("K\xC3\xB6ln")}});
    // iso2022jp_ref: a character the encoding lacks goes as a reference, in ASCII
    browserRow(
        "iso2022jp_ref",
        "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
        "action=submit>\n<input type=hidden name=id value=7>\n<input name=url>\n<input type=hidden name=ort "
        "value=\"\x1B$BEl\x1B(B&#8364;\x1B$B5~\x1B(B\">\n<input type=submit "
        "value=Eintragen>\n</form>\n</body></html>",
        "text/html; charset=iso-2022-jp", "POST /f/submit", "application/x-www-form-urlencoded",
        "id=7&url=http%3A%2F%2Fwww.shop.example%2F&ort=%1B%24BEl%1B%28B%26%238364%3B%1B%24B5%7E%1B%28B");
    // url_attribute: a web address the page puts into a field goes without the blanks around it
    browserRow(
        "url_attribute",
        "<html><head><title>Eintrag</title></head><body><h1>Seite anmelden</h1>\n<form method=post "
        "action=submit>\n<input type=hidden name=id value=7>\n<input name=url>\n<input type=url name=h2 "
        "value=\" http://a.test/ \">\n<input type=submit value=Eintragen>\n</form>\n</body></html>",
        "text/html; charset=utf-8", "POST /f/submit", "application/x-www-form-urlencoded",
        "id=7&url=http%3A%2F%2Fwww.shop.example%2F&h2=http%3A%2F%2Fa.test%2F");
  }
  void browserForms() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, pageType);
    QFETCH(QVariantMap, project);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, unmatched);
    const FarmEngine e = QueueHarness::engine("f");
    // Every row's answer is "ok", so "ok" is the success text and each run is expected to end with
    // kSuccess.
    h->addFarmEngine(1, e, {{"MchSuc", "ok"}});
    // The page, and the answer when a form sends itself to it.
    h->farm.on(e.addUrlPath(), [page, pageType](const FarmRequest& r) {
      // A request with a query is a GET submission aimed at the page's own address, as in the
      // formmethod_get row. It gets "ok" rather than the form again.
      return r.query.isEmpty() ? EngineFarm::typed(page, pageType)
                               : EngineFarm::html("<html><body>ok</body></html>");
    });
    // Any other path under /f/ answers "ok", such as a submitter's formaction, a target under
    // <base> or an action with its own query. So each row's submission is logged and succeeds.
    h->farm.on("/f/*", EngineFarm::html("<html><body>ok</body></html>"));
    h->farm.on(e.submitPath(), EngineFarm::html("<html><body>ok</body></html>"));
    // The project's category, country and language, and the generic option
    // text of its country.
    h->addCategory(15, "K", 0, -1, "Computer und Internet");
    h->addCategory(5001, "L", 0, -1, "Deutsch");
    // A Geq.dat row ties 4000 to the name "DE", so the lists row's PrjCtr 4000 is expected to
    // choose country=DE.
    DataFixture::addRow(
        h->dbFolder(), "Geq.dat",
        {{"GeqInd", 1}, {"GeqSta", "C"}, {"GeqNam", "DE"}, {"GeqCat", 4000}, {"GeqTyp", "C"}});
    // Links page field names to the engine's value kinds. Rows whose page lacks a name are
    // unaffected. keywords is a multiple list the lists row expects reported as unmatched.
    h->linkField("beschreibung", NuvaConst::vkBes);
    h->linkField("email", NuvaConst::vkMail);
    h->linkField("category", NuvaConst::vkKat);
    h->linkField("country", NuvaConst::vkLand);
    h->linkField("language", NuvaConst::vkSpr);
    h->linkField("keywords", NuvaConst::vkKeyw);
    QVERIFY(h->start());
    // Only rows that name project values replace the harness's project. The others keep its
    // defaults.
    if (!project.isEmpty()) h->setProject(project);
    QVERIFY(h->run());

    QList<FarmRequest> sent;
    // Every request except a plain load of the add-URL page counts as a submission, whatever its
    // path. So exactly one must appear.
    for (const FarmRequest& r : h->farm.requests())
      if (r.path != e.addUrlPath() || !r.query.isEmpty()) sent << r;
    QCOMPARE(sent.size(), 1);
    const Sent s = sentOf(sent[0]);
    QCOMPARE(s.request, request);
    QCOMPARE(s.contentType, contentType);
    // The image button's click point is zeroed before comparing, as for a submitter not clicked
    // with the mouse.
    QCOMPARE(withoutClickPoint(s.body), body);
    QCOMPARE(h->mask(1), kSuccess);
    // Example: the lists row expects "keywords", and lists_nomatch expects "category" and
    // "language", in that order.
    QCOMPARE(h->machine(1)->UnmatchedFields, unmatched);
  }

  // The answer as a browser shows it: only its shown text counts, letter
  // case of every letter ignored; a 2xx answer is an answer; twenty
  // relocations are followed; a page that is no result yet but refreshes to
  // another is judged by that one (once).
  void answers_data() {
    QTest::addColumn<QByteArray>("answer");  // at /f/answer
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("hops");         // relocations from /f/submit to /f/answer
    QTest::addColumn<QByteArray>("next");  // at /f/next.html (a refresh's target)
    QTest::addColumn<QString>("success");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("refreshes");  // requests to /f/next.html
    // The shown text of this page holds no "Vielen Dank". The rows below add it only where a
    // browser does not show it.
    const QByteArray refused = "<html><body><p>Fehler: Eintrag abgelehnt</p>";
    const QString thanks = "Vielen Dank";
    QTest::newRow("success text in a script only")
        << refused + "<script>var t = 'Vielen Dank';</script></body></html>" << 200 << 0 << QByteArray()
        << thanks << QString() << kNoSuccessText << 0;
    QTest::newRow("success text in a comment only")
        << refused + "<!-- Vielen Dank --></body></html>" << 200 << 0 << QByteArray() << thanks << QString()
        << kNoSuccessText << 0;
    QTest::newRow("success text in an attribute only")
        << refused + "<input type=hidden name=m value=\"Vielen Dank\"></body></html>" << 200 << 0
        << QByteArray() << thanks << QString() << kNoSuccessText << 0;
    QTest::newRow("success text in a style only")
        << refused + "<style>/* Vielen Dank */</style></body></html>" << 200 << 0 << QByteArray() << thanks
        << QString() << kNoSuccessText << 0;
    // The failure text matches in any letter case against the shown text. Once it is shown, it
    // outweighs a success text shown beside it.
    QTest::newRow("failure text shown beside the success text")
        << QByteArray("<html><body>Vielen Dank! Fehler: Eintrag bereits vorhanden</body></html>") << 200 << 0
        << QByteArray() << thanks << "eintrag BEREITS vorhanden" << kNoSuccessText << 0;
    // A failure text that is only inside a script is not shown, so the shown success text decides.
    QTest::newRow("failure text only in a script")
        << QByteArray("<html><body>Vielen Dank!<script>var e='Fehler';</script></body></html>") << 200 << 0
        << QByteArray() << thanks << "Fehler" << kSuccess << 0;
    // An upper-case answer with a non-ASCII capital still matches the mixed-case success text, so
    // non-ASCII letters are folded too.
    QTest::newRow("every letter folded")
        << QByteArray(
               "<html><body><h1>EINTRAG \xC3\x9C"
               "BER SIE GESPEICHERT</h1></body></html>")
        << 200 << 0 << QByteArray() << QString::fromUtf8("Eintrag über Sie gespeichert") << QString()
        << kSuccess << 0;
    // A 201 answer is judged like a 200 one.
    QTest::newRow("201 with the success text") << QByteArray("<html><body>Vielen Dank</body></html>") << 201
                                               << 0 << QByteArray() << thanks << QString() << kSuccess << 0;
    QTest::newRow("four relocations after the POST")
        << QByteArray("<html><body>Vielen Dank</body></html>") << 200 << 4 << QByteArray() << thanks
        << QString() << kSuccess << 0;
    // Twenty 303 relocations are still followed to the answer. The next row, with twenty-one,
    // expects a different mask.
    QTest::newRow("twenty relocations") << QByteArray("<html><body>Vielen Dank</body></html>") << 200 << 20
                                        << QByteArray() << thanks << QString() << kSuccess << 0;
    QTest::newRow("twenty-one relocations") << QByteArray("<html><body>Vielen Dank</body></html>") << 200
                                            << 21 << QByteArray() << thanks << QString() << 0x4A000 << 0;
    // The answer lacks the success text and refreshes to next.html, which holds it. The run
    // succeeds after exactly one request there.
    QTest::newRow("refresh to the result")
        << QByteArray(
               "<html><head><meta http-equiv=\"refresh\" content=\"0; URL='next.html'\"></head>"
               "<body>Bitte warten</body></html>")
        << 200 << 0 << QByteArray("<html><body>Vielen Dank</body></html>") << thanks << QString() << kSuccess
        << 1;
    // The answer already holds the success text, so its refresh is not followed. next.html is
    // never requested.
    QTest::newRow("refresh of a page that is the result")
        << QByteArray(
               "<html><head><meta http-equiv=refresh content=\"3;url=next.html\"></head>"
               "<body>Vielen Dank</body></html>")
        << 200 << 0 << QByteArray("<html><body>Startseite</body></html>") << thanks << QString() << kSuccess
        << 0;
    // next.html refreshes back to the answer. Only one refresh is followed, so the run ends
    // without the success text after one request to next.html.
    QTest::newRow("refresh followed once")
        << QByteArray(
               "<html><head><meta http-equiv=refresh content=\"0;url=next.html\"></head>"
               "<body>Bitte warten</body></html>")
        << 200 << 0
        << QByteArray(
               "<html><head><meta http-equiv=refresh content=\"0;url=answer\"></head>"
               "<body>Bitte weiter warten</body></html>")
        << thanks << QString() << kNoSuccessText << 1;
  }
  void answers() {
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(int, hops);
    QFETCH(QByteArray, next);
    QFETCH(QString, success);
    QFETCH(QString, failure);
    QFETCH(int, mask);
    QFETCH(int, refreshes);
    // The engine's form is the harness's simple form, so each row only varies how the answer
    // arrives.
    const FarmEngine e = QueueHarness::engine("f", {QueueHarness::simpleForm()});
    h->addFarmEngine(1, e, {{"MchSuc", success}, {"MchFai", failure}});
    // With hops, the submit path starts a chain of 303 relocations that ends at /f/answer.
    // Otherwise the submit path serves the answer itself.
    if (hops > 0)
      h->farm.addRedirectChain(e.submitPath(), hops, "/f/answer", 303);
    else
      h->farm.on(e.submitPath(), EngineFarm::html(answer, status));
    // /f/answer is served in both cases. Only the hop rows reach it, and a refresh back to
    // "answer" resolves there too.
    h->farm.on("/f/answer", EngineFarm::html(answer, status));
    h->farm.on("/f/next.html", EngineFarm::html(next));
    QVERIFY(h->start());
    QVERIFY(h->run());
    QCOMPARE(h->mask(1), mask);
    // Counts the refreshes followed, checked against the row's expectation.
    QCOMPARE(h->farm.requestsTo("/f/next.html").size(), refreshes);
  }

  // Chromium, given the same pages and typing the project's values into the
  // linked fields, sends the very bytes the rows expect.
  void browserSendsTheSameBytes_data() { submission_data(); }
  // Sends each submission row's page from the browser engine itself and compares the request with
  // the same expected bytes.
  void browserSendsTheSameBytes() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, pageType);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    // The frame row sends nothing, so there is nothing to compare.
    if (request.isEmpty()) QSKIP("nothing is sent for this page");
    // Its own farm, apart from the harness, serves the page at /f/addurl.html and answers at
    // /f/submit. The rows' "/f/submit" targets therefore hold here too.
    EngineFarm farm;
    farm.on("/f/addurl.html", EngineFarm::typed(page, pageType));
    farm.on("/f/submit", EngineFarm::successPage());
    QWebEngineProfile profile;
    QWebEnginePage browser(&profile);
    bool loaded = false;
    // loaded turns true only on a successful load. A failed load leaves waitFor's condition false.
    connect(&browser, &QWebEnginePage::loadFinished, this, [&](bool ok) { loaded = ok; });
    browser.load(QUrl(farm.url("/f/addurl.html")));
    QVERIFY(waitFor([&] { return loaded; }));
    // The values as a user types them; then Enter (the first submit button).
    const QJsonObject values{
        {"url", QueueHarness::ProjectUrl}, {"title", kTitle}, {"beschreibung", kDescription}};
    // Sets values directly on the elements rather than typing, skipping names the page lacks.
    // requestSubmit with the first submit button makes a named submitter appear in the body, as
    // the rows expect.
    const QString script =
        "(function(v){var f=document.forms[0];for(var k in v){if(f.elements[k])f.elements[k].value=v[k];}"
        "f.requestSubmit(f.querySelector('input[type=submit],button[type=submit],button:not([type])'));})(" +
        QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)) + ")";
    browser.runJavaScript(script);
    // Waits until the farm has logged a request to /f/submit. The first one is compared.
    QVERIFY(waitFor([&] { return !farm.requestsTo("/f/submit").isEmpty(); }));
    const Sent s = sentOf(farm.requestsTo("/f/submit").first());
    QCOMPARE(s.request, request);
    QCOMPARE(s.contentType, contentType);
    QCOMPARE(s.body, body);
  }

  // The browser engine of this build, given the same pages, sends the very
  // bytes of the controls table when a user types the project's values into
  // the linked fields (typing honours maxlength and a single line), ticks
  // nothing, chooses the options the project names and presses Enter.
  void browserSendsTheSameControls_data() { browserForms_data(); }
  // Sends each controls row's page from the browser engine, typing the row's project values and
  // choosing the lists row's options, and compares the result with the row's bytes.
  void browserSendsTheSameControls() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, pageType);
    QFETCH(QVariantMap, project);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    // The row tag selects the per-row behaviour below: the euckr skip and the options chosen for
    // the lists row.
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    // This engine's Chromium still encodes EUC-KR by its older table ("—" as
    // a character, no "€"); current browsers use the web's index.
    if (row == "euckr") QSKIP("the browser engine of this build predates the web's EUC-KR index");
    EngineFarm farm;
    // Same split as browserForms: a GET submission back to the page's own address gets "ok"
    // instead of the form.
    farm.on("/f/addurl.html", [page, pageType](const FarmRequest& r) {
      return r.query.isEmpty() ? EngineFarm::typed(page, pageType)
                               : EngineFarm::html("<html><body>ok</body></html>");
    });
    farm.on("/f/*", EngineFarm::html("<html><body>ok</body></html>"));
    QWebEngineProfile profile;
    QWebEnginePage browser(&profile);
    bool loaded = false;
    connect(&browser, &QWebEnginePage::loadFinished, this, [&](bool ok) { loaded = ok; });
    browser.load(QUrl(farm.url("/f/addurl.html")));
    QVERIFY(waitFor([&] { return loaded; }));
    // What the user types, and the options the project names (the lists row
    // links category, country and language; the other rows choose nothing).
    QJsonObject typed{{"url", QueueHarness::ProjectUrl}};
    // Only the values a row's project names are typed, so the other rows leave title, beschreibung
    // and email empty.
    if (project.contains("PrjTit")) typed["title"] = project["PrjTit"].toString();
    if (project.contains("PrjDes")) typed["beschreibung"] = project["PrjDes"].toString();
    if (project.contains("PrjEma")) typed["email"] = project["PrjEma"].toString();
    QJsonObject chosen;
    // Only the lists row chooses options. These are the values the harness picked from the project
    // ids in browserForms.
    if (row == "lists") chosen = {{"category", "12"}, {"country", "DE"}, {"language", "de"}};
    // Typing goes through focus, select and insertText, so maxlength and single-line stripping
    // apply as for a user. A select takes its value directly, and a radio group checks the member
    // with the given value. The submitter is the first enabled submit or image control whose form
    // is f, including controls outside the form element joined by form=.
    const QString script =
        "(function(t,c){var f=document.forms[0];"
        "for(var k in t){var e=f.elements[k];if(!e)continue;e.focus();e.select();"
        "document.execCommand('insertText',false,t[k]);}"
        "for(var k in c){var e=f.elements[k];if(!e)continue;"
        "if(e.tagName=='SELECT')e.value=c[k];else for(var i=0;i<e.length;i++)"
        "if(e[i].value==c[k])e[i].checked=true;}"
        "var b=null,all=document.querySelectorAll('input,button');"
        "for(var i=0;i<all.length&&!b;i++){var e=all[i];"
        "if(e.form==f&&(e.type=='submit'||e.type=='image')&&!e.disabled)b=e;}"
        "f.requestSubmit(b);})(" +
        QString::fromUtf8(QJsonDocument(typed).toJson(QJsonDocument::Compact)) + "," +
        QString::fromUtf8(QJsonDocument(chosen).toJson(QJsonDocument::Compact)) + ")";
    browser.runJavaScript(script);
    // Submissions are POSTs, or GETs to the page's own address with a query, as in the
    // formmethod_get row.
    auto submitted = [&] {
      QList<FarmRequest> sent;
      for (const FarmRequest& r : farm.requests())
        if (r.method == "POST" || (r.path == "/f/addurl.html" && !r.query.isEmpty())) sent << r;
      return sent;
    };
    QVERIFY(waitFor([&] { return !submitted().isEmpty(); }));
    const Sent s = sentOf(submitted().first());
    QCOMPARE(s.request, request);
    QCOMPARE(s.contentType, contentType);
    // The click point is zeroed, as in browserForms, for the image_submitter row.
    QCOMPARE(withoutClickPoint(s.body), body);
  }
};

int main(int argc, char** argv) {
  // The shared OpenGL contexts attribute must be set before the application object exists, which
  // Qt WebEngine requires. That is why this main is written out instead of using a test main
  // macro.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // A GUI application is needed for QWebEnginePage in the two browser slots.
  QGuiApplication app(argc, argv);
  TestFormSubmission tc;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&tc, argc, argv);
}

#include "tst_formsubmission.moc"
