#pragma once

#include <QString>
#include <functional>

class QObject;
class QWidget;

// Small routines the windows of the main program share: the texts of a
// window from the language table, the program's version, the help file, the
// desktop's handling of documents and addresses.
namespace nuvamain {

// The program's title, the name under which it announces itself.
QString ProgramTitle();  // "Nuvasto®2.1"

// Translates the window and every component it owns that carries a "Tag"
// (through the start-up data module; nothing while there is none).
void TranslateWindow(QObject* window);

// A run-time text of the current language, or the default.
QString LngText(const QString& owner, const QString& key, const QString& kind, const QString& def);

// Fills "%s" (and "%d") of a language-table text with the values in one
// pass; a stray "%" stays as it is.
QString FillText(const QString& text, const QStringList& values);

// The program's own version as four numbers joined by points.
QString OwnFileVersion();

// Whether a browser control the program can use is installed. Replaceable,
// for tests of the start-up warning.
extern std::function<bool()> HasBrowserControl;

// Hands a file, folder or address to the desktop; only http and https
// addresses and existing files are handed over. Replaceable for tests.
extern std::function<void(const QString& target)> OpenDocument;

// The help file of the application (program folder and name), as the main
// window sets it.
void SetHelpFile(const QString& fileName);
QString HelpFile();
void ShowHelp();
void ShowHelpTopic(const QString& topic);
void ShowHelpContents();

// The address of the maker's web site.
QString HomepageUrl();

// Places a window over the centre of the main window.
void CenterOnMainForm(QWidget* form);
// The main window the dialogs centre on.
void SetMainForm(QWidget* mainForm);
QWidget* MainForm();

}  // namespace nuvamain
