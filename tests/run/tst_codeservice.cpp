// The code page and the acknowledgement address of the code service.

#include <QtTest>

#include "QueueChannel.h"
#include "QueueMachine.h"
#include "SaveSettings.h"

class TestCodeService : public QObject {
  Q_OBJECT

 private slots:
  // Both code-service settings are cleared after every test function. A user or referer set by one
  // function would otherwise carry into the next.
  void cleanup() {
    CodeServiceUser.clear();
    CodeServiceReferer.clear();
  }

  // Each row gives a page body, the result ParseCodePage must return, and the code index, submit
  // address and referer it must leave in the machine. Rows with result 2 leave index -1 and both
  // strings empty.
  void parseCodePage_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("submit");
    QTest::addColumn<QString>("referer");
    QTest::newRow("every part") << QByteArray(
                                       "<html><BODY>index=4 url=\"http://a.example/s?c=4\" "
                                       "referer=\"http://b.example/\"</BODY></html>")
                                << 0 << 4 << "http://a.example/s?c=4"
                                << "http://b.example/";
    // With no referer key in the page, the machine's Referer takes CodeServiceReferer, which
    // parseCodePage sets before each call.
    QTest::newRow("without referrer: the configured one")
        << QByteArray("<body>index=7 url=\"http://a.example/s\"</body>") << 0 << 7 << "http://a.example/s"
        << "https://outside.example/addurl";
    // Keys match in any letter case. A non-numeric index still gives result 0, but leaves
    // CodeIndex at -1.
    QTest::newRow("keys in capitals, index not a number")
        << QByteArray("INDEX=x URL=\"ADDR\"") << 0 << -1 << "ADDR"
        << "https://outside.example/addurl";
    QTest::newRow("blanks inside the quotes")
        << QByteArray("index= 12 url=\" http://a.example/ \" referer=\" http://r.example/ \"") << 0 << 12
        << "http://a.example/"
        << "http://r.example/";
    // The explicit length 40 keeps the zero byte and the referer after it inside the array. The
    // configured referer is expected, so reading stops at that byte.
    QTest::newRow("text after a zero byte is not read")
        << QByteArray("index=3 url=\"http://a/\"\0 referer=\"http://r/\"", 40) << 0 << 3 << "http://a/"
        << "https://outside.example/addurl";
    QTest::newRow("empty body") << QByteArray("<html><body>  </body></html>") << 2 << -1 << ""
                                << "";
    QTest::newRow("nothing") << QByteArray() << 2 << -1 << ""
                             << "";
  }
  void parseCodePage() {
    QFETCH(QByteArray, page);
    QFETCH(int, result);
    CodeServiceReferer = "https://outside.example/addurl";
    TQueueChannel channel(1);
    TQueueMachine m;
    channel.Machine = &m;
    QTEST(channel.ParseCodePage(page), "result");
    QTEST(m.CodeIndex, "index");
    QTEST(m.SubmitString, "submit");
    QTEST(m.Referer, "referer");
    // IsPost is checked only for pages that parsed.
    if (result == 0) QVERIFY(!m.IsPost);
  }

  void acknowledgementAddress() {
    CodeServiceUser = "Jörg & Co";
    // GetCode, in either letter case, becomes AckCode and the original query is dropped. The user
    // is form-encoded, with the blank as "+" and "&" as "%26". The bool picks ok=j or ok=n.
    QCOMPARE(TQueueChannel::AcknowledgeAddress("http://codes.example/svc/GetCode?u=!PUSER!", true),
             QString("http://codes.example/svc/AckCode?User=J%F6rg+%26+Co&Key=&ok=j&index="));
    QCOMPARE(TQueueChannel::AcknowledgeAddress("http://codes.example/getcode?u=!PUSER!", false),
             QString("http://codes.example/AckCode?User=J%F6rg+%26+Co&Key=&ok=n&index="));
  }
};

QTEST_MAIN(TestCodeService)
#include "tst_codeservice.moc"
