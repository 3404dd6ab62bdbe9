#pragma once

// EngineSelections: the engine list's selection commands without any window:
// which search engines take part in the next run, chosen by category, by the
// last run's results or from a saved selection file.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class TData;
class TdbTable;

// The work of the engine list's selection commands on the engine table,
// without windows: the walks that set the selection (MchSel) and the marks
// of switched-on saved selections (MchUsr), the engines of the last run's
// report rows, and the saved selection files "*.asw". The engine list page
// runs them on its own cursors and shows their outcome.
namespace EngineSelections {

// The category commands, as the bottom buttons call them.
enum TSelectMode { smAll = 0, smNone = 1, smTop = 2, smGerman = 3, smLinkLists = 4, smUser = 5 };

// The country of German engines (MchCtr).
constexpr int kGermanCountry = 4000;

// The new selection of one engine by a category command. down is the
// state of the command's toggle after the click (a toggle down adds its
// engines, a toggle up removes them); selected whether the engine is
// selected now.
bool NewSelection(int mode, bool down, bool selected, const QString& top, int country, const QString& ffa,
                  const QString& usr);

// Walks the cursor from its first row and gives every engine the selection
// of the mode; an engine whose MchSel changes is posted. With startEmpty
// every engine counts as unselected first (a category added to an empty
// selection). Returns the number of engines selected afterwards.
int SelectByCategory(TdbTable* engines, int mode, bool down, bool startEmpty);

// Selects exactly the engines of these ids: "Y" is posted where the engine
// was not "Y", "N" where it was "Y". Returns the number selected.
int SelectEngines(TdbTable* engines, const QSet<int>& ids);

// The result selection's condition on the status mask DetSco: mode 0 the
// time-outs, mode 3 errors and time-outs.
QString ResultCondition(int mode);
// The filter of the last run: "(DetPrc=<run>) and <condition>".
QString ResultFilter(int mode, int run);

// The engines whose report row of the project's run qualifies for the mode,
// read through the report cursor: the project's report table is opened (made
// when missing), filtered (when setting the filter fails, unfiltered), and
// afterwards left unfiltered and closed.
QSet<int> ResultEngines(TData* data, TdbTable* reports, int projectId, int run, int mode);

// --- saved selections

struct TSavedSelection {
  QString Name;  // the file name without folder and ".asw" ending
  QString Path;
};

// The ending of saved selection files, compared without regard to case.
inline const QString kEnding = QStringLiteral(".asw");

// A selection's name: the file name without its folder and its ".asw"
// ending ("my.sel.asw" is "my.sel").
QString SelectionName(const QString& path);
// Whether the file name ends in ".asw" (any case).
bool IsSelectionFile(const QString& path);
// The saved selections of a folder, ordered by name.
QList<TSavedSelection> SavedSelections(const QString& folder);
// The engine names of a selection file, one a line; empty lines are
// skipped. Code page 1252, or UTF-8 with or without a byte-order mark.
// Raises NuvaError when the file cannot be read.
QStringList ReadSelection(const QString& path);
// Writes the names, one a line, each ended by CR LF: in code page 1252 when
// every character fits, otherwise UTF-8 with a byte-order mark. Raises
// NuvaError when the file cannot be written (an existing file stays whole).
void WriteSelection(const QString& path, const QStringList& names);

// Sets MchUsr of the engines of these names to "Y" (on) or "N", seeking
// each name on the cursor's index (which must be "MchNam"); a name that
// names no engine is skipped. Returns the number of names found.
int MarkEngines(TdbTable* byName, const QStringList& names, bool on);
// Marks every selected engine (MchSel "Y") with MchUsr "Y".
int MarkSelected(TdbTable* engines);
// Every engine marked MchUsr "Y" gets "N". Returns the number changed.
int ClearMarks(TdbTable* engines);
// The number of selected engines (MchSel "Y"), walking the cursor from its
// first row (afterwards it stands on its first row).
int CountSelected(TdbTable* engines);
// The names of the selected engines, walking the cursor from its first row
// (afterwards it stands on its first row).
QStringList SelectedNames(TdbTable* engines);

// The list of switched-on selections holds names compared without regard
// to case.
bool ContainsName(const QStringList& list, const QString& name);
void AddName(QStringList& list, const QString& name);
bool RemoveName(QStringList& list, const QString& name);

}  // namespace EngineSelections
