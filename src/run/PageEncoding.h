#pragma once

// PageEncoding: decides in which character encoding a web page is written, as
// a browser does, and converts text to and from that encoding for the form
// values sent to an engine and the answers read from it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Encodings are named as the web names them (the table of encoding labels
// that browsers share): "UTF-8", "windows-1252", "windows-1254", "GBK",
// "EUC-KR", "Shift_JIS" ... A label is mapped to its encoding by that table,
// never by what the system's converters happen to know: "ISO-8859-1" and
// "ascii" are windows-1252, "iso-8859-9" is windows-1254, "tis-620" is
// windows-874, "gb2312" is GBK, "euc-kr" is the Korean code page 949. Code
// page 1252 is converted by the program's own table, so that every byte of
// such a page comes back as it was.
namespace PageEncoding {

// The names of code page 1252 and of UTF-8.
inline const QByteArray Cp1252Name = QByteArrayLiteral("windows-1252");
inline const QByteArray Utf8Name = QByteArrayLiteral("UTF-8");

// The name of the encoding a label stands for ("utf8", "ISO-8859-1",
// "Shift_JIS", " GB2312 "...: letter case A to Z and white space around
// ignored); empty when the web knows no such label.
QByteArray Canonical(QByteArrayView label);

// The encoding of a received page, as a browser decides it: its byte-order
// mark, else the charset of its Content-Type, else a META charset near its
// start (one inside a comment or an attribute value declares nothing), else
// UTF-8 when the bytes are valid UTF-8 beyond ASCII (a last sequence cut
// short counts as valid), else code page 1252. The one decision for a page:
// the channel reads forms and answers by it.
QByteArray Detect(QByteArrayView body, QByteArrayView contentType = {});

// The encoding a META element near the page's start declares, as a browser
// finds it before reading the page; empty when none does.
QByteArray MetaCharset(QByteArrayView body);

// The encoding a form sends its values in: the first encoding of its
// "accept-charset" list the web knows, else the page's; UTF-8 in place of
// UTF-16, as browsers send it.
QByteArray ForForm(const QString& acceptCharset, const QByteArray& pageEncoding);

// Bytes to text in the encoding (empty: code page 1252); a byte-order mark is
// dropped.
QString Decode(QByteArrayView bytes, const QByteArray& encoding);

// Text to bytes in the encoding (empty: code page 1252). A character the
// encoding cannot hold is sent as a browser sends it: as the numeric
// character reference "&#NNNN;". A stateful encoding ends where it began
// (ISO-2022-JP returns to ASCII at the end of every value).
QByteArray Encode(const QString& text, const QByteArray& encoding);

// Whether the bytes are valid UTF-8 with at least one byte beyond ASCII.
bool IsUtf8BeyondAscii(QByteArrayView bytes);

}  // namespace PageEncoding
