/*
 * Checks the Cp1252 codec in both directions. All 256 byte values decode to 256 characters and
 * encode back unchanged, and the listed characters match their bytes. Characters outside the code
 * page encode as '?', and canEncode and byteOf report them.
 */
#include <QtTest>

#include "Cp1252.h"

class TestCp1252 : public QObject {
  Q_OBJECT
 private slots:
  void roundTripEveryByte() {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    const QString text = Cp1252::toUnicode(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(Cp1252::fromUnicode(text), all);
  }

  void knownCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("euro") << QString::fromUtf8("€") << QByteArray("\x80");
    QTest::newRow("a-umlaut") << QString::fromUtf8("ä") << QByteArray("\xE4");
    QTest::newRow("sharp s") << QString::fromUtf8("ß") << QByteArray("\xDF");
    // The literal is split so that the escape ends after AE; written as one string, the following
    // '2' would be read as part of the hex escape.
    QTest::newRow("registered") << QString::fromUtf8("Nuvasto®2.1")
                                << QByteArray(
                                       "Nuvasto\xAE"
                                       "2.1");
    QTest::newRow("quotes") << QString::fromUtf8("„x“") << QByteArray("\x84x\x93");
    QTest::newRow("trade mark") << QString::fromUtf8("™") << QByteArray("\x99");
  }
  void knownCharacters() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Cp1252::fromUnicode(text), bytes);
    QCOMPARE(Cp1252::toUnicode(bytes), text);
    QVERIFY(Cp1252::canEncode(text));
  }

  void unmappableBecomesQuestionMark() {
    QCOMPARE(Cp1252::fromUnicode(QString::fromUtf8("a\u0416b")), QByteArray("a?b"));      // Cyrillic
    QCOMPARE(Cp1252::fromUnicode(QString::fromUtf8("x\U0001F600y")), QByteArray("x?y"));  // one '?' per pair
    QVERIFY(!Cp1252::canEncode(QString::fromUtf8("\u0416")));
    // byteOf gives the byte as an int: 0x80 for the euro sign's code point, and -1 for a character
    // that has no byte.
    QCOMPARE(Cp1252::byteOf(0x20AC), 0x80);
    QCOMPARE(Cp1252::byteOf(0x0416), -1);
  }
};

QTEST_GUILESS_MAIN(TestCp1252)
#include "tst_cp1252.moc"
