#pragma once

// HtmlHelpAPI: the program's help, which opens its HTML manual in the
// program's own help window at the section a window asks for.

#include <QString>

// The program's help: its HTML manual shown in the help window.
//
// The help file is the one the main window names (in the program folder).
// This platform has no viewer for compiled help, so the manual is the HTML
// file "index.html" in the folder of the same name without extension beside
// it ("NuvastoD.chm" -> "NuvastoD/index.html"); it opens in the program's own
// help window (THelpWindow), which needs no desktop browser and no network.
// A help topic names a page of the compiled help; its file name without
// extension is the manual's anchor for it
// ("HTML\Hilfe_Buttons\H_Pref-Internet.html" -> "#H_Pref-Internet").
// Where the manual is missing the help file itself is handed to the
// desktop; a missing help file or section gets a box that names it.

// Also makes F1 press the help button of the window it is pressed in.
void SetHelpFile(const QString& fileName);
QString HelpFile();

// The start page.
void ShowHelp();
// One page, a path inside the help such as "HTML\Hilfe_Buttons\H_Pref-Internet.html".
void ShowHelpTopic(const QString& Topic);
// The table of contents: the start page as well.
void ShowHelpContents();

// The manual's anchor for a help topic.
QString HelpAnchor(const QString& Topic);
// The manual file beside the help file.
QString HelpManualFile();
