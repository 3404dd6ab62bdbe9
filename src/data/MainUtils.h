#pragma once

// MainUtils: small routines of the main program's windows: the program's
// title, the translation of a window into the current language, language
// texts and the maker's web address.

#include <QList>
#include <QString>
#include <QStringList>

class QObject;
class QToolButton;

// Small routines of the main program's windows.
namespace nuvamain {

// The program's title, the name under which it announces itself.
QString ProgramTitle();  // "Nuvasto®2.1"

// Translates the window and every component it owns that carries a "Tag"
// (through the start-up data module; nothing while there is none). The
// windows placed into it (skip) translate their own components.
void TranslateWindow(QObject* window, const QList<QObject*>& skip = {});

// A run-time text of the current language, or the default.
QString LngText(const QString& owner, const QString& key, const QString& kind, const QString& def);

// A tool button that opens its menu on a click draws the menu's arrow in
// its corner, over the end of its text: the button is made wide enough
// (for its text as it is now) that the arrow stands beside the text.
void ReserveMenuArrow(QToolButton* button);

// The address of the maker's web site.
QString HomepageUrl();

// The run letters of a command line (the arguments after the program's
// name): everything after the first argument, the project, lower-cased, so
// that "s e" given as two arguments counts as "se".
QString CommandLineLetters(const QStringList& arguments);

}  // namespace nuvamain
