/*
 * Decides whether an input field takes text: one without a type does, and one whose type is among
 * eight listed types does not, compared case-sensitively.
 */
#include "TextFieldRule.h"

#include <QStringList>

bool IsTextFieldType(const QString& type, bool hasType) {
  if (!hasType) return true;
  static const QStringList notText = {
      QStringLiteral("hidden"), QStringLiteral("radio"), QStringLiteral("checkbox"),
      QStringLiteral("submit"), QStringLiteral("image"), QStringLiteral("button"),
      QStringLiteral("reset"),  QStringLiteral("file"),
  };
  return !notText.contains(type);
}
