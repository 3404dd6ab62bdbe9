/*
 * Checks UrlEncode and UrlEncodeLiteral against a table of examples and against all 256 bytes of
 * the Cp1252 code page, and requires both functions to give the same result every time. Text is
 * encoded one Cp1252 byte per character. Letters, digits and "*-._" stay as they are, a blank
 * becomes "+", and every other byte becomes "%" with two uppercase hex digits. A lone CR or LF
 * becomes CR LF, and a character outside the code page becomes "%3F".
 */
#include <QtTest>

#include "Cp1252.h"
#include "UrlEncode.h"

class TestUrlEncode : public QObject {
  Q_OBJECT
 private slots:
  // Each row gives an input and the expected output of both functions, and the two outputs agree
  // in every row. For example, "C++ Kurs" gives "C%2B%2B+Kurs": a data "+" is escaped while the
  // blank becomes "+", so a decoder can tell them apart.
  void examples_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("value");    // as a placeholder value
    QTest::addColumn<QString>("literal");  // as a literal of the form analyser
    // A single escape "%E4", not the two UTF-8 bytes, shows that encoding goes through the
    // single-byte code page.
    QTest::newRow("umlaut") << QString::fromUtf8("ä") << "%E4"
                            << "%E4";
    QTest::newRow("euro") << QString::fromUtf8("€") << "%80"
                          << "%80";
    QTest::newRow("blank") << "Mein Titel"
                           << "Mein+Titel"
                           << "Mein+Titel";
    QTest::newRow("ampersand") << "A&B"
                               << "A%26B"
                               << "A%26B";
    QTest::newRow("exclamation mark") << "Eintragen!"
                                      << "Eintragen%21"
                                      << "Eintragen%21";
    QTest::newRow("address") << "http://www.x.test/a?b=1#c"
                             << "http%3A%2F%2Fwww.x.test%2Fa%3Fb%3D1%23c"
                             << "http%3A%2F%2Fwww.x.test%2Fa%3Fb%3D1%23c";
    // As a browser writes a form: only letters, digits and "*-._" stay.
    QTest::newRow("kept as they are") << "az-AZ_09.*"
                                      << "az-AZ_09.*"
                                      << "az-AZ_09.*";
    QTest::newRow("signs a browser encodes") << "'()$,~`!"
                                             << "%27%28%29%24%2C%7E%60%21"
                                             << "%27%28%29%24%2C%7E%60%21";
    QTest::newRow("plus is data") << "C++ Kurs"
                                  << "C%2B%2B+Kurs"
                                  << "C%2B%2B+Kurs";
    QTest::newRow("token with plus") << "aB+c/9=="
                                     << "aB%2Bc%2F9%3D%3D"
                                     << "aB%2Bc%2F9%3D%3D";
    QTest::newRow("percent and quote") << "100% \"x\""
                                       << "100%25+%22x%22"
                                       << "100%25+%22x%22";
    QTest::newRow("line break and tab") << "a\r\n\tb"
                                        << "a%0D%0A%09b"
                                        << "a%0D%0A%09b";
    // Line breaks as a form sends them.
    QTest::newRow("lone line feed and carriage return") << "a\nb\rc\r\n"
                                                        << "a%0D%0Ab%0D%0Ac%0D%0A"
                                                        << "a%0D%0Ab%0D%0Ac%0D%0A";
    // A character the code page cannot hold is not dropped; it becomes the one escape "%3F".
    QTest::newRow("not in the code page") << QString::fromUtf8("Ж") << "%3F"
                                          << "%3F";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
  }
  void examples() {
    QFETCH(QString, in);
    QFETCH(QString, value);
    QFETCH(QString, literal);
    QCOMPARE(UrlEncode(in), value);
    QCOMPARE(UrlEncodeLiteral(in), literal);
  }

  // Builds the expected result of each byte from the rule itself, independently of the table
  // above, so no byte of the code page goes untested.
  void everyByte() {
    auto escaped = [](int b) {
      const bool kept = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                        b == '*' || b == '-' || b == '.' || b == '_';
      return !kept;
    };
    // Example: b = 0x26 is not kept, so arg(b, 2, 16, '0') gives "%26". For b = 9 the zero fill
    // gives "%09", and toUpper turns "%e4" into "%E4".
    for (int b = 0; b < 256; ++b) {
      const QString in(Cp1252::toUnicode(static_cast<unsigned char>(b)));
      QString expected;
      // The blank is tested first because it is also not kept and would otherwise be expected as
      // "%20".
      if (b == 32)
        expected = "+";
      else if (escaped(b))
        expected = QString("%%1").arg(b, 2, 16, QChar('0')).toUpper();
      else
        expected = QString(QChar(b));
      // A lone line break goes as CR LF.
      if (b == '\r' || b == '\n') expected = "%0D%0A";
      // The CR LF override runs after the general rule, so bytes 10 and 13 expect three escapes
      // instead of one.
      QCOMPARE(UrlEncode(in), expected);
      QCOMPARE(UrlEncodeLiteral(in), expected);
    }
  }
};

QTEST_GUILESS_MAIN(TestUrlEncode)
#include "tst_urlencode.moc"
