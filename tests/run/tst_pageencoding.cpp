/*
 * Table-driven Qt Test checks of a page-encoding module: Detect picks an encoding name from a
 * page's bytes and its Content-Type, Canonical maps a label to a name, ForForm chooses the
 * encoding for a form submission, UrlEncode percent-encodes a value in that encoding, and Decode
 * turns bytes back into text. Qt Test pairs each slot with the slot of the same name ending in
 * _data, runs it once per row, and QFETCH reads that row's columns by name and type.
 */
#include <QtTest>

#include "PageEncoding.h"
#include "UrlEncode.h"

// The encoding of a page as a browser decides it, and form values sent in
// it: today's pages in UTF-8, older ones in code page 1252.
class TestPageEncoding : public QObject {
  Q_OBJECT
 private slots:
  void detect_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected");
    // The literal is split because a hex escape swallows every following hex digit, so "\xBCcher"
    // would read the c as part of the escape; the same holds for "\xFCcher" below.
    const QByteArray utf8 =
        "<p>B\xC3\xBC"
        "cher</p>";
    const QByteArray cp1252 =
        "<p>B\xFC"
        "cher</p>";
    // The header's charset wins even over body bytes that point elsewhere: code page 1252 bytes
    // still give UTF-8.
    QTest::newRow("header charset first") << cp1252 << QByteArray("text/html; charset=UTF-8") << "UTF-8";
    // The parameter name is matched without regard to case, its quotes are dropped, and ISO-8859-1
    // names windows-1252.
    QTest::newRow("header charset quoted, upper case")
        << utf8 << QByteArray("text/html;CHARSET=\"ISO-8859-1\"") << "windows-1252";
    // A header label that names no known encoding is passed over, so the valid UTF-8 body decides.
    QTest::newRow("header charset unknown: the page decides")
        << utf8 << QByteArray("text/html; charset=x-nonsense") << "UTF-8";
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") + cp1252 << QByteArray("text/html")
                                     << "UTF-8";
    // The length is given because the literal holds NUL bytes, which a plain C string would end
    // at; FF FE is the little-endian mark.
    QTest::newRow("utf-16 mark") << QByteArray("\xFF\xFE<\0p\0>\0", 8) << QByteArray() << "UTF-16LE";
    // The mark comes before the header's charset, the header's before META.
    QTest::newRow("mark before the header")
        << QByteArray("\xEF\xBB\xBF") + utf8 << QByteArray("text/html; charset=ISO-8859-1") << "UTF-8";
    QTest::newRow("utf-16 big-endian mark before the header")
        << QByteArray("\xFE\xFF\0<\0p\0>", 8) << QByteArray("text/html; charset=utf-8") << "UTF-16BE";
    QTest::newRow("header before META")
        << "<meta charset=\"iso-8859-1\">" + utf8 << QByteArray("text/html; charset=utf-8") << "UTF-8";
    QTest::newRow("meta charset") << "<head><meta charset=\"utf-8\"></head>" + cp1252 << QByteArray()
                                  << "UTF-8";
    QTest::newRow("meta http-equiv")
        << "<META HTTP-EQUIV=Content-Type CONTENT='text/html; charset=iso-8859-1'>" + utf8 << QByteArray()
        << "windows-1252";
    // A META's encoding is taken without checking the bytes that follow it.
    QTest::newRow("meta names another encoding")
        << QByteArray("<meta charset=koi8-r><p>\xF0\xD2\xC9") << QByteArray() << "KOI8-R";
    // A META naming UTF-16 yields UTF-8, not UTF-16.
    QTest::newRow("meta names utf-16: read as UTF-8")
        << "<meta charset=utf-16>" + utf8 << QByteArray() << "UTF-8";
    QTest::newRow("valid UTF-8 beyond ASCII") << utf8 << QByteArray() << "UTF-8";
    // A lead byte with no continuation at the very end still counts as UTF-8, as when a page is
    // cut at a buffer's edge.
    QTest::newRow("cut inside the last character") << QByteArray("Gr\xC3\xBC\xC3") << QByteArray() << "UTF-8";
    QTest::newRow("code page 1252 bytes") << cp1252 << QByteArray() << "windows-1252";
    // ASCII alone gives no sign of UTF-8, so the fallback of code page 1252 applies.
    QTest::newRow("plain ASCII") << QByteArray("<p>Buecher</p>") << QByteArray() << "windows-1252";
    // C0 AF is an overlong form, which UTF-8 forbids, so the bytes fall back to code page 1252.
    QTest::newRow("overlong form is no UTF-8") << QByteArray("a\xC0\xAF") << QByteArray() << "windows-1252";
    // A META declares only as a tag of the page: not in a comment, not in
    // another tag's attribute; a content charset only with its pragma.
    QTest::newRow("meta inside a comment")
        << "<!-- <meta charset=\"koi8-r\"> -->" + utf8 << QByteArray() << "UTF-8";
    // Code page 1252 bytes show that the commented META is truly ignored rather than agreeing with
    // the body by chance.
    QTest::newRow("meta inside a comment, code page 1252 bytes")
        << "<!--<meta charset=utf-8>-->" + cp1252 << QByteArray() << "windows-1252";
    QTest::newRow("meta inside an attribute value")
        << "<div title='<meta charset=koi8-r>'></div>" + utf8 << QByteArray() << "UTF-8";
    // Once the comment closes, a META after it counts again.
    QTest::newRow("meta after a comment")
        << "<!-- x --><meta charset=koi8-r>" + cp1252 << QByteArray() << "KOI8-R";
    QTest::newRow("content charset without its pragma")
        << "<meta content='text/html; charset=koi8-r'>" + utf8 << QByteArray() << "UTF-8";
    QTest::newRow("web labels in the header")
        << cp1252 << QByteArray("text/html; charset=iso-8859-9") << "windows-1254";
    // Blanks around the label are trimmed before it is looked up.
    QTest::newRow("web labels in a META")
        << "<meta charset=' TIS-620 '>" + cp1252 << QByteArray() << "windows-874";
    QTest::newRow("x-user-defined META")
        << "<meta charset=x-user-defined>" + utf8 << QByteArray() << "windows-1252";
  }

  // Labels name encodings by the web's table, not by the converters'.
  void labels_data() {
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("tis-620") << QByteArray("tis-620") << QByteArray("windows-874");
    QTest::newRow("iso-8859-11") << QByteArray("ISO-8859-11") << QByteArray("windows-874");
    QTest::newRow("iso-8859-9") << QByteArray("iso-8859-9") << QByteArray("windows-1254");
    QTest::newRow("latin5") << QByteArray("latin5") << QByteArray("windows-1254");
    QTest::newRow("gb2312") << QByteArray("gb2312") << QByteArray("GBK");
    QTest::newRow("x-gbk") << QByteArray("x-gbk") << QByteArray("GBK");
    QTest::newRow("euc-kr") << QByteArray("EUC-KR") << QByteArray("EUC-KR");
    QTest::newRow("ks_c_5601-1987") << QByteArray("ks_c_5601-1987") << QByteArray("EUC-KR");
    QTest::newRow("ascii") << QByteArray("ascii") << QByteArray("windows-1252");
    QTest::newRow("iso-8859-1 with blanks") << QByteArray(" ISO-8859-1\t") << QByteArray("windows-1252");
    QTest::newRow("sjis") << QByteArray("sjis") << QByteArray("Shift_JIS");
    QTest::newRow("x-mac-ukrainian") << QByteArray("x-mac-ukrainian") << QByteArray("x-mac-cyrillic");
    QTest::newRow("unicode") << QByteArray("unicode") << QByteArray("UTF-16LE");
    QTest::newRow("iso-2022-kr") << QByteArray("iso-2022-kr") << QByteArray("replacement");
    // Names only a converter knows are no labels of the web.
    QTest::newRow("cp949") << QByteArray("cp949") << QByteArray();
    QTest::newRow("latin-1") << QByteArray("latin-1") << QByteArray();
    QTest::newRow("utf-32") << QByteArray("utf-32") << QByteArray();
  }
  void labels() {
    QFETCH(QByteArray, label);
    QFETCH(QByteArray, name);
    QCOMPARE(PageEncoding::Canonical(label), name);
  }
  void detect() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expected);
    // Detect returns bytes; reading them as Latin-1 lets them compare against the QString column.
    QCOMPARE(QString::fromLatin1(PageEncoding::Detect(body, contentType)), expected);
  }

  void forForm_data() {
    QTest::addColumn<QString>("acceptCharset");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("expected");
    // An empty accept-charset falls back to the page's own encoding.
    QTest::newRow("none: the page's") << "" << QByteArray("UTF-8") << "UTF-8";
    QTest::newRow("named") << "ISO-8859-1" << QByteArray("UTF-8") << "windows-1252";
    // The list is split at commas and blanks; the first known label wins, whatever the page's
    // encoding.
    QTest::newRow("first known of a list")
        << "x-unknown, utf-8 iso-8859-1" << QByteArray("windows-1252") << "UTF-8";
    QTest::newRow("unknown only: the page's") << "x-unknown" << QByteArray("windows-1252") << "windows-1252";
    // A form that asks for UTF-16 is sent in UTF-8.
    QTest::newRow("utf-16 goes as UTF-8") << "UTF-16" << QByteArray("windows-1252") << "UTF-8";
  }
  void forForm() {
    QFETCH(QString, acceptCharset);
    QFETCH(QByteArray, page);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromLatin1(PageEncoding::ForForm(acceptCharset, page)), expected);
  }

  void urlEncodeInEncoding_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTF-8 umlaut") << QString::fromUtf8("Bücher") << QByteArray("UTF-8") << "B%C3%BCcher";
    QTest::newRow("code page 1252 umlaut")
        << QString::fromUtf8("Bücher") << QByteArray("windows-1252") << "B%FCcher";
    QTest::newRow("no encoding: code page 1252") << QString::fromUtf8("Bücher") << QByteArray() << "B%FCcher";
    // The blank becomes '+', and the euro sign is the single byte 80 in code page 1252.
    QTest::newRow("euro in code page 1252")
        << QString::fromUtf8("5 €") << QByteArray("windows-1252") << "5+%80";
    QTest::newRow("euro in UTF-8") << QString::fromUtf8("5 €") << QByteArray("UTF-8") << "5+%E2%82%AC";
    // '+' and '&' are escaped so they cannot be read as a blank or a field separator.
    QTest::newRow("plus and ampersand stay data") << "a+b&c" << QByteArray("UTF-8") << "a%2Bb%26c";
    // A character the encoding lacks becomes a decimal reference, and its '&', '#' and ';' are
    // escaped in turn: Ж is U+0416, which is 1046, giving %26%231046%3B.
    QTest::newRow("Cyrillic in code page 1252: a reference")
        << QString::fromUtf8("Жук") << QByteArray("windows-1252")
        << "%26%231046%3B%26%231091%3B%26%231082%3B";
    QTest::newRow("Cyrillic in KOI8-R") << QString::fromUtf8("Ж") << QByteArray("KOI8-R") << "%F6";
    QTest::newRow("umlaut outside KOI8-R: a reference")
        << QString::fromUtf8("Жä") << QByteArray("KOI8-R") << "%F6%26%23228%3B";
    QTest::newRow("beyond the basic plane in UTF-8")
        << QString::fromUtf8("\U0001F600") << QByteArray("UTF-8") << "%F0%9F%98%80";
    // The whole code point gives one reference, 0x1F600 being 128512, rather than one reference
    // for each UTF-16 half.
    QTest::newRow("beyond the basic plane in code page 1252")
        << QString::fromUtf8("\U0001F600") << QByteArray("windows-1252") << "%26%23128512%3B";
    // The encodings the web's labels name, as Chromium sends them.
    QTest::newRow("windows-874") << QString::fromUtf8("ก€–") << QByteArray("windows-874") << "%A1%80%96";
    QTest::newRow("windows-1254") << QString::fromUtf8("şğ€") << QByteArray("windows-1254") << "%FE%F0%80";
    QTest::newRow("GBK") << QString::fromUtf8("€中") << QByteArray("GBK") << "%80%D6%D0";
    // In EUC-KR the euro is A2 E6, while the em dash (8212) and en dash (8211) are missing from it
    // and become references.
    QTest::newRow("EUC-KR") << QString::fromUtf8("€—–한") << QByteArray("EUC-KR")
                            << "%A2%E6%26%238212%3B%26%238211%3B%C7%D1";
    // A value in ISO-2022-JP ends in ASCII, also around a reference.
    QTest::newRow("ISO-2022-JP ends in ASCII")
        << QString::fromUtf8("東京") << QByteArray("ISO-2022-JP") << "%1B%24BEl5%7E%1B%28B";
    // Before the euro's reference, 8364, the text switches back to ASCII, and after it the
    // two-byte set is entered again for 京.
    QTest::newRow("ISO-2022-JP around a reference") << QString::fromUtf8("東€京") << QByteArray("ISO-2022-JP")
                                                    << "%1B%24BEl%1B%28B%26%238364%3B%1B%24B5%7E%1B%28B";
  }
  void urlEncodeInEncoding() {
    QFETCH(QString, text);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, expected);
    QCOMPARE(UrlEncode(text, encoding), expected);
  }

  void decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("expected");
    QTest::newRow("UTF-8") << QByteArray("Danke sch\xC3\xB6n") << QByteArray("UTF-8")
                           << QString::fromUtf8("Danke schön");
    // The UTF-8 byte-order mark does not appear in the decoded text.
    QTest::newRow("UTF-8 mark dropped") << QByteArray("\xEF\xBB\xBFok") << QByteArray("UTF-8") << "ok";
    QTest::newRow("code page 1252") << QByteArray("Danke sch\xF6n \x80") << QByteArray("windows-1252")
                                    << QString::fromUtf8("Danke schön €");
    // With no encoding named, bytes decode as code page 1252, so E4 becomes ä.
    QTest::newRow("no encoding: code page 1252")
        << QByteArray("\xE4") << QByteArray() << QString::fromUtf8("ä");
  }
  void decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, expected);
    QCOMPARE(PageEncoding::Decode(bytes, encoding), expected);
  }
};

// A main without a GUI application runs every slot; the moc include is needed because Q_OBJECT is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPageEncoding)
#include "tst_pageencoding.moc"
