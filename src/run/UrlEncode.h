#pragma once

// UrlEncode: the URL encoding of the values the submission engine writes into
// a submit string, as code page 1252 bytes.

#include <QByteArray>
#include <QString>

// URL encoding of everything the submission engine writes into a submit
// string. The text goes to the engine as code page 1252 bytes: the bytes 0 to
// 31, 34 ("), 35 (#), 37 (%), 38 (&), 43 (+), 47 (/), 58 to 64 (: ; < = > ?
// @), 91 to 94 ([ \ ] ^) and 123 to 255 are written as "%" and two upper-case
// hex digits, the blank as "+", every other byte as its character. A "+" of
// the text is data ("%2B"): a form decoder reads "+" as a blank. "ä" gives
// "%E4", "€" gives "%80"; a character the code page lacks is sent as "?"
// ("%3F").
QString UrlEncode(const QString& text);

// The same for a form value in the encoding the form sends (see
// PageEncoding; empty: code page 1252): "ü" gives "%C3%BC" in UTF-8 and "%FC"
// in code page 1252; a character the encoding lacks goes as its numeric
// character reference ("&#1078;" as "%26%231078%3B"), as browsers send it.
QString UrlEncode(const QString& text, const QByteArray& encoding);

// The same for the literal names and values that the form analyser writes
// (hidden fields, buttons, check boxes): "!" also becomes "%21", so that a
// literal is never taken for a placeholder.
QString UrlEncodeLiteral(const QString& text);
