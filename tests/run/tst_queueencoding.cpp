// Submission runs against engines of today's web: pages in UTF-8 and in code
// page 1252, forms with accept-charset, a named submit button, success texts
// with umlauts; asserting what each engine received and what the run
// recorded.

#include <QtTest>

#include "SaveSettings.h"
#include "support/QueueHarness.h"

namespace {

// Expected outcome masks, compared with what the harness reports through mask(): kSuccess for a
// submission that succeeded, kNoSuccessText for an answer without the engine's success text.
constexpr int kSuccess = 0x20000;        // {22}
constexpr int kNoSuccessText = 0x48000;  // {23, 28}

// Returns the literal's bytes unchanged; it only marks rows whose escaped bytes are meant as
// UTF-8, unlike the single-byte rows beside them.
QByteArray utf8(const char* text) {
  return QByteArray(text);
}

// An add-URL page with one POST form: the fields url and title (linked to
// the project) and whatever `more` adds inside the form.
QByteArray addUrlPage(const QByteArray& head, const QByteArray& formAttributes, const QByteArray& more) {
  // The form posts to the relative address submit, and the url and title inputs come before
  // `more`, so every expected body starts with url, then title, and any extra field follows them.
  return "<html><head>" + head +
         "<title>Eintrag</title></head><body><h1>Seite anmelden</h1><form method=post action=submit" +
         formAttributes + "><input name=url><input name=title>" + more + "</form></body></html>";
}

}  // namespace

class TestQueueEncoding : public QObject {
  Q_OBJECT

  std::unique_ptr<QueueHarness> h;

 private slots:
  // Each row gets default global settings and a fresh harness, so no engine, route or request log
  // carries over from the row before.
  void init() {
    ProgramSettings = TProgramSettings{};
    h = std::make_unique<QueueHarness>();
  }
  void cleanup() {
    h.reset();
    ProgramSettings = TProgramSettings{};
  }

  // The project's values go out in the form's encoding; the page's own
  // values as its own bytes.
  void valuesInTheFormsEncoding_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("expectedBody");
    const QString buecher = QString::fromUtf8("Bücher & Söhne");
    // Common prefix of every expected body: the project URL exactly as the harness sends it, then
    // the title key, whose value differs per row.
    const QByteArray url = QByteArray("url=") + QueueHarness::ProjectUrlSent + "&title=";
    // Worked example: ü becomes the two bytes C3 BC, & is escaped to %26 and each space to +,
    // giving B%C3%BCcher+%26+S%C3%B6hne.
    QTest::newRow("UTF-8 page by its header")
        << addUrlPage({}, {}, {}) << QByteArray("text/html; charset=utf-8") << buecher
        << url + "B%C3%BCcher+%26+S%C3%B6hne";
    QTest::newRow("UTF-8 page by its META")
        << addUrlPage("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">", {}, {})
        << QByteArray("text/html") << buecher << url + "B%C3%BCcher+%26+S%C3%B6hne";
    // With no charset in the header or a META tag, the page's own content, valid UTF-8 here,
    // chooses the encoding.
    QTest::newRow("UTF-8 page by its bytes")
        << addUrlPage({}, {},
                      utf8("<p>Gr\xC3\xBC\xC3\x9F"
                           "e</p>"))
        << QByteArray("text/html") << buecher << url + "B%C3%BCcher+%26+S%C3%B6hne";
    // The same word as single bytes is not valid UTF-8, so the title goes out one byte per letter,
    // with ü as %FC.
    QTest::newRow("code page 1252 page")
        << addUrlPage({}, {},
                      "<p>Gr\xFC\xDF"
                      "e</p>")
        << QByteArray("text/html") << buecher << url + "B%FCcher+%26+S%F6hne";
    QTest::newRow("ISO-8859-1 page") << addUrlPage({}, {}, {}) << QByteArray("text/html; charset=ISO-8859-1")
                                     << buecher << url + "B%FCcher+%26+S%F6hne";
    // accept-charset on the form wins over the page's declared code page, in both directions, as
    // the next row shows.
    QTest::newRow("accept-charset UTF-8 on a code page 1252 page")
        << addUrlPage({}, " accept-charset=\"UTF-8\"",
                      "<p>Gr\xFC\xDF"
                      "e</p>")
        << QByteArray("text/html; charset=windows-1252") << buecher << url + "B%C3%BCcher+%26+S%C3%B6hne";
    QTest::newRow("accept-charset ISO-8859-1 on a UTF-8 page")
        << addUrlPage({}, " accept-charset=\"iso-8859-1\"", {}) << QByteArray("text/html; charset=utf-8")
        << buecher << url + "B%FCcher+%26+S%F6hne";
    // Letters outside code page 1252 become numeric references, which are then escaped: Ж turns
    // into &#1046; and that into %26%231046%3B.
    QTest::newRow("beyond the code page: numeric references")
        << addUrlPage({}, {}, {}) << QByteArray("text/html; charset=windows-1252") << QString::fromUtf8("Жук")
        << url + "%26%231046%3B%26%231091%3B%26%231082%3B";
    QTest::newRow("beyond the code page on a UTF-8 page")
        << addUrlPage({}, {}, {}) << QByteArray("text/html; charset=utf-8") << QString::fromUtf8("Жук")
        << url + "%D0%96%D1%83%D0%BA";
    // The page's own values go back as they came.
    QTest::newRow("hidden value of a UTF-8 page")
        << addUrlPage({}, {}, utf8("<input type=hidden name=ort value=\"K\xC3\xB6ln\">"))
        << QByteArray("text/html; charset=utf-8") << buecher
        << url + "B%C3%BCcher+%26+S%C3%B6hne&ort=K%C3%B6ln";
    // Without a declared charset, the hidden value's byte F6 comes back as %F6, untouched by any
    // conversion.
    QTest::newRow("hidden value of a code page 1252 page")
        << addUrlPage({}, {}, "<input type=hidden name=ort value=\"K\xF6ln\">") << QByteArray("text/html")
        << buecher << url + "B%FCcher+%26+S%F6hne&ort=K%F6ln";
    // The button that submits goes with the data, as a browser sends it.
    QTest::newRow("named submit button")
        << addUrlPage({}, {}, "<input type=submit name=aktion value=\"Eintragen\">")
        << QByteArray("text/html; charset=utf-8") << QStringLiteral("Titel")
        << url + "Titel&aktion=Eintragen";
  }
  void valuesInTheFormsEncoding() {
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, title);
    QFETCH(QByteArray, expectedBody);
    const FarmEngine e = QueueHarness::engine("enc");
    h->addFarmEngine(1, e);
    // The row's page is served with the row's Content-Type at the add-URL path, and a success page
    // at the submit path, so only the encoding of the body varies between rows.
    h->farm.on(e.addUrlPath(), EngineFarm::typed(page, contentType));
    h->farm.on(e.submitPath(), EngineFarm::successPage());
    QVERIFY(h->start());
    // The project's title is set after start and before run, so the row's title is what the
    // submission fills in.
    h->setProject({{"PrjTit", title}});
    QVERIFY(h->run());
    // Exactly one POST reached the submit path; its raw body is compared byte for byte, and the
    // mask shows that the run recorded it as a success.
    const QList<FarmRequest> sent = h->farm.requestsTo(e.submitPath());
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].body, expectedBody);
    QCOMPARE(h->mask(1), kSuccess);
  }

  // A server that wants the button that submits gets it.
  void serverThatChecksTheSubmitButton() {
    const FarmEngine e = QueueHarness::engine("knopf");
    h->addFarmEngine(1, e);
    h->farm.on(e.addUrlPath(),
               EngineFarm::html(addUrlPage({}, {}, "<button type=submit name=send value=1>Los</button>")));
    // The handler answers with the failure page unless send=1 arrived, so kSuccess below proves
    // that the button went with the form.
    h->farm.on(e.submitPath(), [](const FarmRequest& r) {
      return r.formValue("send") == "1" ? EngineFarm::successPage() : EngineFarm::failurePage();
    });
    QVERIFY(h->start());
    QVERIFY(h->run());
    QCOMPARE(h->mask(1), kSuccess);
    // The stored submit string ends with the button's name and value, after the form's other
    // fields.
    QVERIFY(h->machine(1)->SubmitString.endsWith("&send=1"));
  }

  // The success text is looked for in the answer's text, read in the
  // answer's own encoding.
  void successTextInTheAnswersEncoding_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("successText");
    QTest::addColumn<int>("mask");
    // The success text is a QString; it can only match if the answer's bytes were decoded in the
    // answer's own encoding before the search.
    const QString fuer = QString::fromUtf8("für Ihren Eintrag");
    QTest::newRow("UTF-8 by header") << utf8("<p>Vielen Dank f\xC3\xBCr Ihren Eintrag!</p>")
                                     << QByteArray("text/html; charset=UTF-8") << fuer << kSuccess;
    QTest::newRow("UTF-8 by META") << utf8("<meta charset=utf-8><p>Vielen Dank f\xC3\xBCr Ihren Eintrag!</p>")
                                   << QByteArray("text/html") << fuer << kSuccess;
    QTest::newRow("UTF-8 by its bytes") << utf8("<p>Vielen Dank f\xC3\xBCr Ihren Eintrag!</p>")
                                        << QByteArray("text/html") << fuer << kSuccess;
    QTest::newRow("code page 1252") << QByteArray("<p>Vielen Dank f\xFCr Ihren Eintrag!</p>")
                                    << QByteArray("text/html") << fuer << kSuccess;
    // A UTF-8 answer with umlauts but without the success text must still give kNoSuccessText, so
    // decoding alone never counts as success.
    QTest::newRow("UTF-8, other text") << utf8(
                                              "<p>Eintrag abgelehnt, bitte pr\xC3\xBC"
                                              "fen</p>")
                                       << QByteArray("text/html; charset=utf-8") << fuer << kNoSuccessText;
  }
  void successTextInTheAnswersEncoding() {
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, successText);
    QFETCH(int, mask);
    const FarmEngine e = QueueHarness::engine("danke");
    // MchSuc sets this engine's success text; the add-URL page has no extra fields, so only the
    // answer differs between rows.
    h->addFarmEngine(1, e, {{"MchSuc", successText}});
    h->farm.on(e.addUrlPath(), EngineFarm::html(addUrlPage({}, {}, {})));
    h->farm.on(e.submitPath(), EngineFarm::typed(answer, contentType));
    QVERIFY(h->start());
    QVERIFY(h->run());
    QCOMPARE(h->mask(1), mask);
  }
};

QTEST_GUILESS_MAIN(TestQueueEncoding)
#include "tst_queueencoding.moc"
