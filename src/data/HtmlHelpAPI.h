#pragma once

// HtmlHelpAPI: the program's help, which opens the pages of its HTML help in
// the desktop's viewer.

#include <QString>

// The program's help: HTML pages shown by the desktop's viewer.
//
// The help file is the one the main window names (in the program folder).
// Its pages lie in the folder of the same name without extension beside it
// ("NuvastoD.chm" -> "NuvastoD/"), the start page being "index.html"; where
// that folder is missing the help file itself is handed to the desktop.
// A missing help file or page gets a box that names it.

void SetHelpFile(const QString& fileName);
QString HelpFile();

// The start page.
void ShowHelp();
// One page, a path inside the help such as "HTML\Hilfe_Buttons\H_Pref-Internet.html".
void ShowHelpTopic(const QString& Topic);
// The table of contents: the start page as well.
void ShowHelpContents();
