#pragma once

// UrlEncode: the URL encoding of the values the submission engine writes into
// a submit string, as a browser encodes a form's names and values.

#include <QByteArray>
#include <QString>

// URL encoding of everything the submission engine writes into a submit
// string, as a browser writes a form (application/x-www-form-urlencoded):
// line breaks become CR LF first (a lone CR or LF too); then every byte but
// the letters, digits and "*", "-", ".", "_" is written as "%" and two
// upper-case hex digits, the blank as "+". A "+" of the text is data ("%2B"):
// a form decoder reads "+" as a blank. This one sends code page 1252 bytes:
// "ä" gives "%E4", "€" gives "%80"; a character the code page lacks is sent
// as "?" ("%3F").
QString UrlEncode(const QString& text);

// The same for a form value in the encoding the form sends (see
// PageEncoding; empty: code page 1252): "ü" gives "%C3%BC" in UTF-8 and "%FC"
// in code page 1252; a character the encoding lacks goes as its numeric
// character reference ("&#1078;" as "%26%231078%3B"), as browsers send it.
QString UrlEncode(const QString& text, const QByteArray& encoding);

// The same for the literal names and values that the form analyser writes
// (hidden fields, buttons, options): a "!" is "%21" like every other sign,
// so a literal is never taken for a placeholder. Without an encoding in code
// page 1252.
QString UrlEncodeLiteral(const QString& text);
QString UrlEncodeLiteral(const QString& text, const QByteArray& encoding);

// Line breaks as a form sends them: every CR LF, lone CR and lone LF becomes
// CR LF.
QString WithCrLf(const QString& text);
