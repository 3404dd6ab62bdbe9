#pragma once

// MiscNuvaUtils: small routines the main program's windows share: the main
// window as the owner of dialogs, asking for a project name, handing
// documents safely to the desktop, the browser version checks, the
// preferences dialog and the program's version.

#include <QString>
#include <functional>

class QWidget;

// Small routines that the windows share.

// The main window, over which dialogs are centred and which owns the
// preferences dialog. While none is set, the dialog service's parent
// window stands in.
void SetMainForm(QWidget* form);
QWidget* MainForm();

// Asks for a project name, starting with Name; asks again while the answer
// is blank. True with Name := the answer as typed; false on Cancel (Name
// unchanged).
bool AskProjectName(QString& Name);

// Places Form over the centre of the main window (the position may be
// negative when Form is the larger one).
void CenterOnMainForm(QWidget* Form);

// Hands a target to the desktop: only http, https and mailto addresses and
// files or folders inside the program folder (a relative path counts from
// there). Anything else is refused with a warning box. True when handed on.
bool OpenDocument(const QString& Target);

// The version text of the browser control. The embedded browser paints
// forms and takes documents directly, as a version 5 control did; "0" when
// no browser engine that can start is linked into the program.
QString BrowserVersionText();
// Tests may set the version text; an empty function restores the default,
// which asks the engine registered below.
void SetBrowserVersionProbe(std::function<QString()> probe);
// The browser engine linked into the program registers here what answers
// its version (empty: it cannot start); the browser room does so in every
// program that links it. Without one the program has no browser.
void SetBrowserEngineVersion(std::function<QString()> version);

// The rules on a version text: only its first character counts. A text not
// starting with a digit raises EConvertError.
bool HasIE4(const QString& version);
bool HasIE5(const QString& version);
bool HasIE6SP1(const QString& version);
// The same on BrowserVersionText().
bool HasIE4();
bool HasIE5();
bool HasIE6SP1();

// Shows the preferences dialog modally, owned by owner, and frees it after;
// true when it closed with OK.
using PreferencesDialogRunner = std::function<bool(QWidget* owner)>;
// The main program registers the preferences dialog here. While none is
// registered EnsurePreferences treats the dialog as cancelled.
void SetPreferencesDialogRunner(PreferencesDialogRunner runner);

// True when the preferences were saved once before, or were just made (and
// then stored); false when the user cancelled.
bool EnsurePreferences();

// The program's version, four numbers joined by points.
QString OwnFileVersion();
