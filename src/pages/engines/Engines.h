#pragma once

// Engines: the engine list page of the main window, which shows every search
// engine in a grid and decides which of them the next run addresses.

#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "NuvaTypes.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QRadioButton;
class QTableView;
class QToolButton;
class TEngineListModel;
class TRadioGroup;
class TdbDataSource;
class TdbTable;

// The engine list, page 1 of the main window: every engine of "Mch.dat" in
// a grid, the properties of the current engine, and the commands that
// decide which engines the next run addresses (MchSel): single engines by
// click or Space, categories, the outcome of the last run and saved
// selections "*.asw". It changes an engine's type, clears repair marks and
// hands an engine to the editor for repair (OnRepair, raised after the data
// module's engine cursor was moved to the engine).
//
// The page keeps two cursors of its own on the engine table: MchTbl, shown
// by the grid, and MchSelTbl for the bulk walks, so that the grid's row
// stays put. Whoever replaces the engine table closes both before and opens
// them again after; the page follows.
//
// Engines.cpp builds the window and moves the grid's row;
// EnginesCommands.cpp holds the selection commands and saved selections,
// EnginesStatusMenu.cpp the grid's context menu and the repair.
class TfrmSuchmaschinen : public QWidget {
  Q_OBJECT
 public:
  // parent: the main window's page; the window fills it.
  explicit TfrmSuchmaschinen(QWidget* parent = nullptr);
  ~TfrmSuchmaschinen() override;

  // --- components
  QLabel* lblStatus = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLabel* DBText1 = nullptr;  // MchNam
  QLabel* Label1 = nullptr;   // "Homepage:"
  QLabel* DBText2 = nullptr;  // MchHom, opens MchUrl
  QLabel* Label2 = nullptr;   // "Erstelldatum:"
  QLabel* DBText3 = nullptr;  // MchCre
  QLabel* Label3 = nullptr;   // "Updatedatum:"
  QLabel* DBText4 = nullptr;  // MchUpd
  QLabel* imgMachineType = nullptr;
  QCheckBox* DBCheckBox1 = nullptr;        // "deutsche Suchmaschine", MchCtr 4000 / 0
  QCheckBox* DBCheckBox2 = nullptr;        // "TOP-Suchmaschine", MchTop "Y" / "N"
  TRadioGroup* rbDBMachineType = nullptr;  // MchTyp, read-only
  QTableView* DBGrid = nullptr;
  TEngineListModel* GridModel = nullptr;

  QToolButton* btnSelAll = nullptr;
  QToolButton* btnSelNone = nullptr;
  QToolButton* btnSelTOP = nullptr;
  QToolButton* btnSelGerman = nullptr;
  QToolButton* btnSelFFA = nullptr;
  QToolButton* btnSelUser = nullptr;
  QToolButton* btnSubmissionSelect = nullptr;

  QMenu* PopupMenuStatus = nullptr;
  QMenu* menStatus = nullptr;      // "Status für"
  QList<QAction*> menStatusTypes;  // S, C, L, M, D
  QAction* menRepair = nullptr;
  QAction* menReset = nullptr;
  QAction* menResetAll = nullptr;

  QMenu* PopupMenuUser = nullptr;
  QMenu* menSelection = nullptr;  // "&Auswahl"
  QAction* menSaveSelection = nullptr;
  QAction* menDeleteSelection = nullptr;
  QAction* menDeleteAllSelections = nullptr;

  QMenu* PopupMenuSubmission = nullptr;
  QAction* menSubmissionErrors = nullptr;    // mode 3
  QAction* menSubmissionTimeouts = nullptr;  // mode 0

  TdbTable* MchTbl = nullptr;
  TdbTable* MchSelTbl = nullptr;
  TdbDataSource* MchDS = nullptr;

  // --- state
  // Selected engines as the page last counted them.
  int SelectedCount = 0;
  // Names of the saved selections switched on (compared without regard to
  // case); kept in memory only.
  QStringList ActiveSelections;
  // Raised to open the current engine in the editor.
  TNotifyEvent OnRepair;

  // --- operations
  void GetAllLngText();
  // Type 0..4: S, C, L, M, D.
  void menStatusChangeClick(QObject* Sender, int Type);
  // The category commands, modes 0 to 5 ("Alle", "Keine", "TOP-Maschinen",
  // "Deutsche Maschinen", "Linklisten", "Auswahl"); a toggle's state is read
  // as it stands (after its click).
  void SelectClick(QObject* Sender, int Mode);
  // The selection by the current project's last run: mode 0 time-outs,
  // mode 3 errors and time-outs.
  void SelectClickSubmissionClick(QObject* Sender, int Mode);
  // A saved selection's menu entry: switches it on or off.
  void menUserSelectClick(QAction* Sender);
  void menSaveSelectionClick();
  void menDeleteSelectionClick();
  void menDeleteAllSelectionsClick();
  void menRepairClick();
  void menResetClick();
  void menResetAllClick();
  void PopupMenuStatusPopup();
  void PopupMenuUserPopup();
  // Sorts the list by a column 0..5 (bold title; the cursor is switched to
  // the column's index only when that differs).
  void SetSortColumn(int Column);
  // The index each title click sorts by.
  static QString SortIndex(int Column);

  // The grid's mouse and key rules, by row of the grid.
  void GridClick(int row, int column);
  void GridMouseMove(int row, int column);
  void ToggleCurrentBySpace();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void buildMenus();
  void connectControls();
  // Steps 1 of a category command; true when the selection counts as empty
  // first (a result selection was active).
  bool ResetSelectionButtons(int Mode);
  // Steps 2 to 5 of a category command.
  void runCategory(int mode, bool down, bool startEmpty);
  // "Keine" and then "Auswahl": exactly the marked engines selected.
  void rebuildFromMarks();
  void showSavedSelection();
  void markActiveSelections();
  // Sets MchUsr of the engines of these names through the bulk cursor on the
  // name index; returns the number of names found.
  int markByName(const QStringList& names, bool on);
  void setSelectButtons();
  // Takes the count of selected engines again when both cursors were
  // opened again by the cursor registry (after the update centre replaced
  // the tables) and sets the buttons and the status from it.
  void cursorsReopened();
  void setStatus(const QString& key, const QString& kind, const QString& def, const QStringList& values = {});
  bool toggleDown(int mode) const;
  bool hasEngine() const;
  // Selects or deselects the current engine (click or Space).
  void toggleEngine();
  void repairEngine();
  void syncGridToCursor();
  void cursorRowChanged(int row);
  void updateBoundControls();
  void sortByTitle(int column);
  void groupClicked(QToolButton* button);
  QString text(const QString& key, const QString& kind, const QString& def,
               const QStringList& values = {}) const;

  bool m_firstShow = true;
  bool m_syncing = false;
  bool m_cursorsOpen = false;
  int m_reopenings = 0;
  QList<QList<QToolButton*>> m_groups;
};
