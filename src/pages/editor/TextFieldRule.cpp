#include "TextFieldRule.h"

#include "HtmlParser.h"

bool IsTextFieldType(const QString& type, bool hasType) {
  // The run's form analysis and the editor must agree on which fields take
  // text; a password field takes a project value here as well.
  if (!hasType) return true;
  return type == QLatin1String("password") || IsTextInputType(type);
}
