#pragma once

// PageEncoding: decides in which character encoding a web page is written, as
// a browser does, and converts text to and from that encoding for the form
// values sent to an engine and the answers read from it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The encoding of a page is named by a canonical name that Qt knows; code
// page 1252 (which browsers also use for pages labelled ISO-8859-1 or ASCII)
// is "windows-1252" and is converted by the program's own table, so that
// every byte of such a page comes back as it was.
namespace PageEncoding {

// The name of code page 1252 and of UTF-8.
inline const QByteArray Cp1252Name = QByteArrayLiteral("windows-1252");
inline const QByteArray Utf8Name = QByteArrayLiteral("UTF-8");

// The canonical name of an encoding label ("utf8", "ISO-8859-1",
// "Shift_JIS"...); empty when Qt knows no such encoding.
QByteArray Canonical(QByteArrayView label);

// The encoding of a received page, as a browser decides it: its byte-order
// mark, else the charset of its Content-Type, else a META charset near its
// start, else UTF-8 when the bytes are valid UTF-8 beyond ASCII (a last
// sequence cut short counts as valid), else code page 1252. The one decision
// for a page: the channel reads forms and answers by it.
QByteArray Detect(QByteArrayView body, QByteArrayView contentType = {});

// The encoding a form sends its values in: the first encoding of its
// "accept-charset" list that Qt knows, else the page's; UTF-8 in place of
// UTF-16, as browsers send it.
QByteArray ForForm(const QString& acceptCharset, const QByteArray& pageEncoding);

// Bytes to text in the encoding (empty: code page 1252); a byte-order mark is
// dropped.
QString Decode(QByteArrayView bytes, const QByteArray& encoding);

// Text to bytes in the encoding (empty: code page 1252). A character the
// encoding cannot hold is sent as a browser sends it: as the numeric
// character reference "&#NNNN;".
QByteArray Encode(const QString& text, const QByteArray& encoding);

// Whether the bytes are valid UTF-8 with at least one byte beyond ASCII.
bool IsUtf8BeyondAscii(QByteArrayView bytes);

}  // namespace PageEncoding
