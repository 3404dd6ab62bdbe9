// Add-URL and directory pages in the shapes of today's web (HTML5 input
// types, anti-forgery tokens with "+", "<" inside attribute values, several
// forms on a page, pages of the old school), written for this project: what
// the analyser and the substitution make of them, and what each engine
// receives when a run submits to them.

#include <QtTest>

#include "HtmlParser.h"
#include "NuvaConst.h"
#include "SaveSettings.h"
#include "support/QueueHarness.h"

namespace {

// Reads a fixture from the folder named by NUVA_TEST_SOURCE_DIR, and returns an empty array when
// the file cannot be opened.
QByteArray webPage(const QString& name) {
  QFile f(qEnvironmentVariable("NUVA_TEST_SOURCE_DIR") + "/tests/run/fixtures/web/" + name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// init gives each test a fresh QueueHarness, and ProgramSettings is reset both before and after
// each test so that settings from one test do not reach the next.
class TestWebForms : public QObject {
  Q_OBJECT

  std::unique_ptr<QueueHarness> h;

  // The project of these tests: values that hold what a form decoder would
  // misread if they were not encoded whole.
  bool startWithProject() {
    // Field names are linked to value kinds before h->start(), and several names share one kind
    // (email, contact and mail all take the mail value). The project is set only after a
    // successful start, and a failed start returns false so that the caller's QVERIFY fails.
    h->linkField("email", NuvaConst::vkMail);
    h->linkField("contact", NuvaConst::vkMail);
    h->linkField("mail", NuvaConst::vkMail);
    h->linkField("description", NuvaConst::vkBes);
    h->linkField("text", NuvaConst::vkBes);
    h->linkField("u", NuvaConst::vkUrl);
    h->linkField("link", NuvaConst::vkUrl);
    h->linkField("titel", NuvaConst::vkTitel);
    h->linkField("name", NuvaConst::vkTitel);
    h->linkField("fon", NuvaConst::vkTel);
    h->linkField("plz", NuvaConst::vkPlz);
    h->linkField("stichworte", NuvaConst::vkKeyw);
    if (!h->start()) return false;
    // Each value holds something a form decoder would misread if it were not escaped whole: "?",
    // "&" and "=" in the URL, "+" and "&" in the title, a leading "+" in the phone number, and
    // non-ASCII characters in the description.
    h->setProject({{"PrjUrl", "https://www.shop.example/index.php?id=5&lang=de"},
                   {"PrjTit", "C++ Kurse & Seminare"},
                   {"PrjDes", QString::fromUtf8("Kurse für C++ – ab 99 €")},
                   {"PrjTel", "+49 89 123456"},
                   {"PrjPlz", "80331"},
                   {"PrjK01", "C++"},
                   {"PrjK02", "Kurs"}});
    return true;
  }

 private slots:
  void init() {
    ProgramSettings = TProgramSettings{};
    h = std::make_unique<QueueHarness>();
  }
  void cleanup() {
    h.reset();
    ProgramSettings = TProgramSettings{};
  }

  // The submit column is what BuildSubmitString yields. For a POST form it is the target, "!POST!"
  // and the body; for a GET form the pairs follow the address after "?". The page's own values
  // appear already escaped, while linked fields carry placeholders such as !URL|l|t!.
  void submitStrings_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("form");        // the form chosen
    QTest::addColumn<QString>("submit");  // "<page>" stands for the page's folder
    QTest::addColumn<QString>("substituted");
    // Trace of the description: "Kurse für C++ – ab 99 €" becomes
    // "Kurse+f%FCr+C%2B%2B+%96+ab+99+%80", one escape for each non-ASCII character. Page values
    // such as csrf_token keep the escapes the page gave them.
    QTest::newRow("HTML5 directory")
        << "directory_html5.html" << 1
        << "<page>submit.php!POST!csrf_token=dGhpcyBpcyBh%2Bc2VjcmV0%2FKw%3D%3D&form_id=add_site&url=!URL|l|"
           "t!&"
           "title=!TITEL|#80|l!&email=!MAIL|l|t!&description=!BES|#250!&category=&terms=on"
        << "<page>submit.php!POST!csrf_token=dGhpcyBpcyBh%2Bc2VjcmV0%2FKw%3D%3D&form_id=add_site&"
           "url=https%3A%2F%2Fwww.shop.example%2Findex.php%3Fid%3D5%26lang%3Dde&title=C%2B%2B+Kurse+%26+"
           "Seminare&"
           "email=hans%40shop.example&description=Kurse+f%FCr+C%2B%2B+%96+ab+99+%80&category=&terms=on";
    QTest::newRow("engine with a GET form")
        << "engine_get.html" << 0
        << "http://dir.example.test/addurl/submit?t=k9%2BZ%2FQa1b2%3D%3D&u=!URL|l|t!&contact=!MAIL|l|t!"
        << "http://dir.example.test/addurl/submit?t=k9%2BZ%2FQa1b2%3D%3D&"
           "u=https%3A%2F%2Fwww.shop.example%2Findex.php%3Fid%3D5%26lang%3Dde&contact=hans%40shop.example";
    // A radio group without a checked button is not sent, as in a browser.
    QTest::newRow("catalog with three forms")
        << "catalog_forms.html" << 2
        << "<page>eintragen.php?step=1!POST!sid=a1b2%2Bc3d4&gruss=Gr%C3%B6%C3%9Fe&titel=!TITEL|#60|l!&"
           "link=!URL|l|t!&fon=!TEL|l!&plz=!PLZ|l!&stichworte=!KEYW|l!&text=!BES!&agb=on"
        << "<page>eintragen.php?step=1!POST!sid=a1b2%2Bc3d4&gruss=Gr%C3%B6%C3%9Fe&titel=C%2B%2B+Kurse+%26+"
           "Seminare&"
           "link=https%3A%2F%2Fwww.shop.example%2Findex.php%3Fid%3D5%26lang%3Dde&fon=%2B49+89+123456&plz="
           "80331&"
           "stichworte=C%2B%2B+Kurs&text=Kurse+f%FCr+C%2B%2B+%96+ab+99+%80&agb=on";
    QTest::newRow("link list of the old school")
        << "linklist_legacy.html" << 0
        << "<page>cgi-bin/addlink.pl!POST!liste=a%26b%2Bc&URL=!URL|l!&Name=!TITEL|l!&Mail=!MAIL|l|t!&"
           "Benachrichtigung=on"
        << "<page>cgi-bin/"
           "addlink.pl!POST!liste=a%26b%2Bc&URL=https%3A%2F%2Fwww.shop.example%2Findex.php%3Fid%3D5%26"
           "lang%3Dde&Name=C%2B%2B+Kurse+%26+Seminare&Mail=hans%40shop.example&Benachrichtigung=on";
  }
  // BaseUrl sets the folder that the relative form actions resolve against, and "<page>" in the
  // expected strings is replaced by that same folder. ChooseForm is compared with the form column
  // before its choice is used to build the string.
  void submitStrings() {
    QFETCH(QString, file);
    QFETCH(QString, submit);
    QFETCH(QString, substituted);
    QVERIFY(startWithProject());
    const QString folder = "http://dir.example.test/web/";
    THtmlParser p(h->data.get());
    p.BaseUrl = folder + "add.html";
    p.EngineName = "Web";
    const QByteArray page = webPage(file);
    QVERIFY(!page.isEmpty());
    QCOMPARE(p.ParseForms(page), 0);
    QTEST(p.ChooseForm(), "form");
    const QString built = p.BuildSubmitString(p.ChooseForm());
    QCOMPARE(built, QString(submit).replace("<page>", folder));
    const QString result = h->utils->ReplaceSubstitutions("Web", built, "+");
    QCOMPARE(result, QString(substituted).replace("<page>", folder));
  }

  // The received column holds the decoded pairs joined with "|". Here the description arrives as
  // UTF-8 bytes, while submitStrings expects Cp1252 escapes for the same text, so the two tests
  // pin different encodings.
  void receivedByTheEngines_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("request");   // method and path
    QTest::addColumn<QByteArray>("received");  // decoded pairs
    // The project's values as written, in the page's encoding (these pages
    // are UTF-8, as most of today's web); values of the page as the page had
    // them, its UTF-8 bytes too.
    const QByteArray url = "https://www.shop.example/index.php?id=5&lang=de";
    const QByteArray title = "C++ Kurse & Seminare";
    const QByteArray description = "Kurse f\xC3\xBCr C++ \xE2\x80\x93 ab 99 \xE2\x82\xAC";
    QTest::newRow("HTML5 directory") << "directory_html5.html" << QByteArray("POST /web/submit.php")
                                     << "csrf_token=dGhpcyBpcyBh+c2VjcmV0/Kw==|form_id=add_site|url=" + url +
                                            "|title=" + title +
                                            "|email=hans@shop.example|description=" + description +
                                            "|category=|terms=on";
    QTest::newRow("engine with a GET form") << "engine_get.html" << QByteArray("GET /addurl/submit")
                                            << "t=k9+Z/Qa1b2==|u=" + url + "|contact=hans@shop.example";
    QTest::newRow("catalog with three forms")
        << "catalog_forms.html" << QByteArray("POST /web/eintragen.php")
        << "sid=a1b2+c3d4|gruss=Gr\xC3\xB6\xC3\x9F"
           "e|titel=" +
               title + "|link=" + url +
               "|fon=+49 89 123456|plz=80331|stichworte=C++ Kurs|text=" + description + "|agb=on";
    QTest::newRow("link list of the old school")
        << "linklist_legacy.html" << QByteArray("POST /web/cgi-bin/addlink.pl")
        << "liste=a&b+c|URL=" + url + "|Name=" + title + "|Mail=hans@shop.example|Benachrichtigung=on";
  }
  void receivedByTheEngines() {
    QFETCH(QString, file);
    // The fixture is served at the engine's address, and every other path answers with a success
    // page, so whatever address the submission goes to receives a reply.
    h->farm.on("/web/add.html", EngineFarm::html(webPage(file)));
    h->farm.on("/*", EngineFarm::successPage());
    h->addEngine(1, "Web",
                 {{"MchUrl", h->farm.url("/web/add.html")}, {"MchSuc", "Thank you"}, {"MchMul", "Y"}});
    QVERIFY(startWithProject());
    QVERIFY(h->run());
    // Exactly two requests are expected: the fetch of the form page, then the one submission,
    // which is why index 1 is inspected.
    QCOMPARE(h->farm.count(), 2);
    const FarmRequest sent = h->farm.requests().at(1);
    QTEST(sent.method + " " + sent.path, "request");
    // A POST form's pairs are decoded from the body and a GET form's from the query, matching the
    // method recorded in the request column.
    QTEST(QueueHarness::decodedPairs(sent.method == "POST" ? sent.body : sent.query), "received");
    QCOMPARE(h->mask(1), 0x20000);
  }
};

QTEST_MAIN(TestWebForms)
#include "tst_webforms.moc"
