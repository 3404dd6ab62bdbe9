// The answer pages a run keeps: each engine's page its own, also for two
// engines of one name; the page's bytes as they came, and beside them the
// encoding the run read each page in (the answer's header charset for pages
// in windows-1251, Shift_JIS, ISO-8859-1 against a META utf-8, UTF-16).

#include <QStringEncoder>
#include <QtTest>

#include "AnswerPages.h"
#include "NuvaMethods.h"
#include "SaveSettings.h"
#include "support/QueueHarness.h"

namespace {

constexpr int kSuccess = 0x20000;        // {22}
constexpr int kNoSuccessText = 0x48000;  // {23, 28}

QByteArray utf16le(const QString& text) {
  QStringEncoder encode(QStringEncoder::Utf16LE);
  return QByteArray("\xFF\xFE") + QByteArray(encode(text));
}

}  // namespace

class TestAnswerPages : public QObject {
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

  // Two engines named "Doppelter Katalog", one refusing and one accepting:
  // each keeps its own page, found by its id; a third engine's page of the
  // same name from an older run is still found by the name.
  void enginesOfOneNameKeepTheirOwnPages() {
    FarmEngine refusing = QueueHarness::engine("dk1", {QueueHarness::simpleForm()});
    refusing.accepts = false;
    const FarmEngine accepting = QueueHarness::engine("dk2", {QueueHarness::simpleForm()});
    h->addFarmEngine(7, refusing, {{"MchNam", "Doppelter Katalog"}});
    h->addFarmEngine(8, accepting, {{"MchNam", "Doppelter Katalog"}});
    h->dir.write("Html/1_1/Doppelter Katalog.html", "<p>from an older run</p>");
    QVERIFY(h->start());
    h->queue->ChannelCount = 2;
    h->queue->AnswerFolder = AnswerFolder(1, 2);
    QVERIFY(h->run());
    QCOMPARE(h->mask(7), kNoSuccessText);
    QCOMPARE(h->mask(8), kSuccess);
    const QString folder = AnswerFolder(1, 2);
    const QString refused = AnswerPages::Find(folder, 7, QStringLiteral("Doppelter Katalog"));
    const QString accepted = AnswerPages::Find(folder, 8, QStringLiteral("Doppelter Katalog"));
    QVERIFY(refused != accepted);
    QFile a(refused), b(accepted);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QVERIFY(a.readAll().contains("Your submission was rejected"));
    QVERIFY(b.readAll().contains("Thank you for your submission"));
    bool byId = false;
    QCOMPARE(AnswerPages::Find(AnswerFolder(1, 1), 7, QStringLiteral("doppelter katalog"), &byId),
             AnswerFolder(1, 1) + QStringLiteral("Doppelter Katalog.html"));
    QVERIFY(!byId);
  }

  // The page is kept as its bytes came; the encoding the run read it in
  // goes beside it.
  void pageKeptWithItsEncoding_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("encoding");
    const QByteArray thanks = "Thank you for your submission";
    QTest::newRow("windows-1251 by its header")
        << QByteArray("<html><body><p>\xD1\xEF\xE0\xF1\xE8\xE1\xEE! " + thanks + "</p></body></html>")
        << QByteArray("text/html; charset=windows-1251") << QByteArray("windows-1251");
    QTest::newRow("Shift_JIS by its header")
        << QByteArray("<html><body><p>\x82\xA0\x82\xE8\x82\xAA\x82\xC6\x82\xA4 " + thanks +
                      "</p></body></html>")
        << QByteArray("text/html; charset=Shift_JIS") << QByteArray("Shift_JIS");
    QTest::newRow("ISO-8859-1 by its header against a META utf-8")
        << QByteArray(
               "<html><head><meta charset=\"utf-8\"></head><body><p>Gr\xFC\xDF"
               "e, " +
               thanks + "</p></body></html>")
        << QByteArray("text/html; charset=ISO-8859-1") << QByteArray("windows-1252");
    QTest::newRow("UTF-16 with its mark and header")
        << utf16le(QString::fromUtf8("<html><body><p>Grüße ") + QString::fromLatin1(thanks) +
                   QStringLiteral("</p></body></html>"))
        << QByteArray("text/html; charset=utf-16") << QByteArray("UTF-16");
  }
  void pageKeptWithItsEncoding() {
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, encoding);
    const FarmEngine e = QueueHarness::engine("enc", {QueueHarness::simpleForm()});
    h->addFarmEngine(3, e);
    h->farm.on(e.submitPath(), EngineFarm::typed(answer, contentType));
    QVERIFY(h->start());
    h->queue->AnswerFolder = AnswerFolder(1, 2);
    QVERIFY(h->run());
    const QString page = AnswerPages::Find(AnswerFolder(1, 2), 3, QStringLiteral("enc"));
    QVERIFY(!page.isEmpty());
    QFile f(page);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), answer);
    // UTF-16 with its mark may be named by its byte order.
    QVERIFY2(AnswerPages::KeptEncoding(page).toUpper().startsWith(encoding.toUpper()),
             AnswerPages::KeptEncoding(page).constData());
  }
};

QTEST_MAIN(TestAnswerPages)
#include "tst_answerpages.moc"
