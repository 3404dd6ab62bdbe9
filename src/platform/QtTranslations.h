#pragma once

// QtTranslations: installs Qt's own translated texts (dialog buttons, file
// dialogs, browser menus) for the program's language.

#include <QString>

// Qt's own texts (the buttons of its dialogs, the file and folder dialogs,
// the browser's menus) in the program's language, from the translations
// Qt ships (Debian's qt6-translations-l10n).
namespace QtTranslations {

// Installs Qt's translations for a language ("de"); an empty code or "en"
// leaves Qt's built-in English. A language installed before is replaced.
// The default locale (dates, numbers) becomes the language's as well.
// False when no translation of the language was found.
bool install(const QString& language);

// The language code of the program's language index ([Lng] Ind): 2 is
// English, every other index the program's German.
QString languageOfIndex(int languageIndex);

}  // namespace QtTranslations
