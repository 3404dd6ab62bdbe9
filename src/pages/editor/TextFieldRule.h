#pragma once

// TextFieldRule: the editor's one rule for which INPUT elements of a web page
// are text fields that the program links and fills.

#include <QString>

// Whether an INPUT element takes text that the program links and fills in.
// `type` is its "type" attribute lower-cased (as written, not trimmed);
// `hasType` is false when the element has none.
bool IsTextFieldType(const QString& type, bool hasType);
