#pragma once

// HtmlEntities: the character references of HTML (named and numeric) as a
// browser reads them, and the text of a page with its references resolved.

#include <QString>
#include <QStringView>

namespace HtmlEntities {

// The character of a named reference ("uuml", "euro", "apos" ...; exact
// letter case, the names of HTML 4 and "apos"), or -1 for an unknown name.
int NamedCode(QStringView name);

// The character of a numeric reference's number as a browser reads it: 0,
// surrogates and numbers beyond U+10FFFF give U+FFFD; 128 to 159 give the
// code page 1252 character of that byte (as "&#128;" gives "€").
char32_t NumericCode(quint64 number);

// Resolves every character reference of a text: "&name;" of the named
// references, "&#N;" and "&#xH;" (the ";" may be missing behind a number).
// A name the table does not hold stays as written. With nbspAsSpace the no-
// break space (by reference or as the character) becomes a blank, as a
// reader copying a rendered page gets it.
QString Resolve(QStringView text, bool nbspAsSpace = false);

}  // namespace HtmlEntities
