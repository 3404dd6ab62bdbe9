/*
 * Builds the editor page: its URL, navigation, mode and save bars, the editor and context menus,
 * and the layout that holds the browser, and wires each command to the page's handlers. The page
 * switches between browse and edit mode through SetEditorMode, which keeps the mode buttons, the
 * menu check mark, the navigation buttons and the tool window in step. The tool window shows only
 * in edit mode, and an event filter turns its close into a return to browse mode after the unsaved
 * changes are settled. While the tool window shows, the program's dialogs take it as their parent.
 * The destructor clears every callback on the tool window, browse helper and browser before
 * deleting them.
 */
#include "Editor2000.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <utility>

#include "DataNuva.h"
#include "DialogService.h"
#include "Editor2000Private.h"
#include "EditorBrowse.h"
#include "EditorToolbox.h"
#include "EditorWidgets.h"
#include "EmbeddedWB.h"
#include "FrameEditorLink.h"
#include "HptMod.h"
#include "HtmlDocument.h"
#include "HtmlHelpAPI.h"
#include "MiscNuvaUtils.h"
#include "NuvaConst.h"
#include "SaveSettings.h"
#include "TdbTable.h"

// The page itself: its construction with the bars and menus, the wiring of
// their commands, and the browse and edit modes. The browser and its events
// are in Editor2000Browser.cpp, the editor menu's commands and the save bar's
// buttons in Editor2000Commands.cpp, the engine bar in Editor2000EngineBox.cpp.

namespace Editor2000Detail {

// Reads a field of the engine table's current row by its Latin-1 name, as text here and as a
// number below.
QString text(TdbTable* t, const char* field) {
  return t->fieldByName(QString::fromLatin1(field))->asString();
}
int number(TdbTable* t, const char* field) {
  return t->fieldByName(QString::fromLatin1(field))->asInteger();
}

// Each helper returns null or false without a data module; engineRecord is true only for an open,
// non-empty engine table.
TdbTable* engines() {
  return Data ? Data->MchTbl : nullptr;
}
bool engineTableOpen() {
  return engines() && engines()->active();
}
bool engineRecord() {
  return engineTableOpen() && !engines()->isEmpty();
}

// Creates an action owned by owner, with its object name and a Tag property; tag 2 also makes the
// hint the tooltip, any other tag sets only the text.
QAction* namedAction(QObject* owner, const char* name, const QString& hint, int tag) {
  auto* a = new QAction(owner);
  a->setObjectName(QString::fromLatin1(name));
  a->setProperty("Tag", tag);
  if (tag == 2) {
    a->setToolTip(hint);
    a->setText(hint);
  } else {
    a->setText(hint);
  }
  return a;
}

QIcon standardIcon(QStyle::StandardPixmap pixmap) {
  return QApplication::style()->standardIcon(pixmap);
}

}  // namespace Editor2000Detail

using namespace Editor2000Detail;

// ================================================================ the page

TFrameEditor::TFrameEditor(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrameEditor"));
  setProperty("Tag", 1);
  // Clock counts milliseconds from its first call; the static timer is shared by every page, since
  // all copies of this lambda use the same one.
  Clock = [] {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
  };
  // These defaults stay when no browser is available; with one, the header is replaced by the
  // translated text further down.
  PrintHeader = QStringLiteral("&w&bSeite &p von &P");
  PrintFooter = QStringLiteral("&u&b&d");
  // The bars and menus must exist before the layout adds DockEditor and before the tool window and
  // browse helper use the actions.
  buildBars();
  buildMenus();
  buildEngineBar();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(DockEditor);

  createBrowser();
  // Without a browser a stretch takes its place, and the constructor stops after adding Dock971:
  // no document, tool window or browse helper is made, so later code checks m_toolbox and m_browse
  // for null.
  if (m_browser)
    layout->addWidget(m_browser, 1);
  else
    layout->addStretch(1);
  Dock971 = new QWidget(this);
  Dock971->setObjectName(QStringLiteral("Dock971"));
  layout->addWidget(Dock971);
  if (!m_browserAvailable) return;

  PrintHeader = lngText(QStringLiteral("Create"), QStringLiteral("RTState"), PrintHeader);
  m_document = std::make_unique<TNuvaHtmlDocument>();
  // The tool window is a child of the page, starts hidden and shares the page's document; its
  // callbacks ask the page about the chosen engine and the project.
  m_toolbox = new TfrmEditorToolbox(this);
  m_toolbox->SetBrowser(m_browser);
  m_toolbox->hide();
  // The tool window closed by its own title bar ends edit mode: the mode
  // and the window never disagree.
  m_toolbox->installEventFilter(this);
  m_toolbox->SetDocument(m_document.get());
  m_toolbox->OnDataChanged = [this](QObject*) { UpdateButtons(); };
  // Only an engine shown in the box can be marked; a new one is marked once
  // it is saved.
  m_toolbox->OnManualSubmit = [this](QObject*) { btnManual->setEnabled(!NoEngineChosen()); };
  m_toolbox->TheKeyDown = [this](QKeyEvent* key) { EditorKeyDown(key); };
  m_toolbox->EngineChosen = [this] { return !NoEngineChosen(); };
  m_toolbox->ChosenEngineId = [this] { return ChosenEngineId(); };
  m_toolbox->ProjectReady = [this] { return projectReady(); };
  // The engine's commands answer their keys on the page and in the tool
  // window, also where the page's menu is not in a menu bar.
  for (QAction* a : {menEditMode, menSaveEngine, menDeleteEngine, menLinkField}) {
    addAction(a);
    m_toolbox->addAction(a);
  }

  // Each state change of the browse helper refreshes the navigation buttons and the URL list.
  m_browse = new TEditorBrowse(m_browser, this);
  m_browse->OnChange = [this](QObject*) { browseStateChanged(); };

  // Edit stays disabled at first; the initial SetEditorMode call sets the browse button, hides the
  // tool window and sets the navigation buttons.
  ButtonEdit->setEnabled(false);
  ManualStateChanged = false;
  SetEditorMode(TEditorMode::emBrowse);
  m_lastHost.clear();
  m_analysed = false;
  ApplySettings();
  GetAllLngText();
}

// Binds the engine box to its table, then reapplies settings and button states, which may depend
// on the bound data.
void TFrameEditor::BindData() {
  DBLookupComboMachine->BindTable();
  ApplySettings();
  UpdateButtons();
}

bool TFrameEditor::projectReady() {
  // The owner may save the project first; a refusal stops here.
  if (SaveProjectChanges && !SaveProjectChanges()) return false;
  // Missing entry data is named in a box, and nothing is filled.
  return !Data || !Data->PrjTbl || !Data->PrjTbl->active() || Data->ValidateProject();
}

// A blank agent setting falls back to the second of the default user agents; a non-blank one is
// passed as stored, untrimmed.
void TFrameEditor::ApplySettings() {
  setPictures();
  if (!m_browser) return;
  const QString agent = ProgramSettings.Agent.trimmed();
  m_browser->SetUserAgent(agent.isEmpty() ? NuvaConst::DefaultUserAgents.at(1) : ProgramSettings.Agent);
}

TFrameEditor::~TFrameEditor() {
  // Callbacks are cleared before each delete so that nothing fired during destruction reaches this
  // page; the dialog parent is restored before the tool window goes.
  if (m_browse) {
    m_browse->OnChange = nullptr;
    delete m_browse;
    m_browse = nullptr;
  }
  if (m_toolbox) {
    m_toolbox->OnDataChanged = nullptr;
    m_toolbox->OnManualSubmit = nullptr;
    m_toolbox->TheKeyDown = nullptr;
    m_toolbox->EngineChosen = nullptr;
    m_toolbox->ChosenEngineId = nullptr;
    m_toolbox->ProjectReady = nullptr;
    m_toolbox->removeEventFilter(this);
    m_toolbox->hide();
    dialogsOverToolbox(false);
    delete m_toolbox;
    m_toolbox = nullptr;
  }
  // m_popups holds guarded pointers, so popups already deleted elsewhere read as null and deleting
  // them does nothing.
  for (const QPointer<QWidget>& w : std::as_const(m_popups)) delete w.data();
  if (m_browser) {
    m_browser->OnDocumentComplete = nullptr;
    m_browser->OnDownloadComplete = nullptr;
    m_browser->OnBeforeNavigate = nullptr;
    if (m_browser->HasPage()) m_browser->Page()->OnBeforeNavigate = nullptr;
    m_browser->OnCloseQuery = nullptr;
    m_browser->OnNewWindow = nullptr;
    m_browser->OnCommandStateChange = nullptr;
    delete m_browser;
    m_browser = nullptr;
  }
  // The document goes last, after the tool window that was given a pointer to it.
  m_document.reset();
}

QString TFrameEditor::lngText(const QString& key, const QString& kind, const QString& def) {
  // Without the language module the default text is returned unchanged.
  return HptDM ? HptDM->GetLngText(this, key, kind, def) : def;
}

void TFrameEditor::GetAllLngText() {
  if (!HptDM) return;
  HptDM->TranslateComponent(this, this);
  // The tool window is a child of the page but translates itself, each tab
  // under its own name.
  const auto inToolWindow = [this](QObject* c) {
    for (QObject* p = c; p; p = p->parent())
      if (p == m_toolbox) return true;
    return false;
  };
  for (QObject* c : findChildren<QObject*>())
    if (!m_toolbox || !inToolWindow(c)) HptDM->TranslateComponent(this, c);
  // Each menu and bar is translated once more, together with all of its own children.
  for (QObject* menu : {static_cast<QObject*>(menEditor), static_cast<QObject*>(PopupMenu),
                        static_cast<QObject*>(FilterPopupMenu), static_cast<QObject*>(ToolbarMachine),
                        static_cast<QObject*>(ToolbarSave)}) {
    HptDM->TranslateComponent(this, menu);
    for (QObject* c : menu->findChildren<QObject*>()) HptDM->TranslateComponent(this, c);
  }
}

void TFrameEditor::buildBars() {
  DockEditor = new QWidget(this);
  DockEditor->setObjectName(QStringLiteral("DockEditor"));
  auto* dock = new QHBoxLayout(DockEditor);
  dock->setContentsMargins(0, 0, 0, 0);
  dock->setSpacing(2);

  ToolbarUrl = EditorNamed(new QToolBar(QStringLiteral("Url"), DockEditor), "ToolbarUrl", 0);
  ToolbarUrl->addWidget(new QLabel(QStringLiteral(" Url: "), ToolbarUrl));
  ComboBoxUrl = EditorNamed(new QComboBox(ToolbarUrl), "ComboBoxUrl", 0);
  ComboBoxUrl->setEditable(true);
  // NoInsert keeps typed addresses out of the list; the list is refilled from the browse history
  // in browseStateChanged.
  ComboBoxUrl->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxUrl->setMinimumContentsLength(40);
  ComboBoxUrl->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // The filter on the combo and on its line edit catches Return and Enter, which navigate to the
  // typed address.
  ComboBoxUrl->installEventFilter(this);
  ComboBoxUrl->lineEdit()->installEventFilter(this);
  ToolbarUrl->addWidget(ComboBoxUrl);
  connect(ComboBoxUrl, &QComboBox::editTextChanged, this, [this] { ComboBoxUrlChange(); });
  connect(ComboBoxUrl, &QComboBox::activated, this, [this] { ComboBoxUrlClick(); });
  Animate = EditorNamed(new QProgressBar(ToolbarUrl), "Animate", 0);
  // A range of 0 to 0 makes the bar an indefinite busy indicator; it starts hidden.
  Animate->setRange(0, 0);
  Animate->setFixedWidth(40);
  Animate->setTextVisible(false);
  Animate->setVisible(false);
  ToolbarUrl->addWidget(Animate);
  dock->addWidget(ToolbarUrl, 1);

  ToolbarNavigate = EditorNamed(new QToolBar(QStringLiteral("Navigator"), DockEditor), "ToolbarNavigate", 0);
  ButtonBack = namedAction(this, "ButtonBack", QStringLiteral("Zurück"));
  ButtonBack->setIcon(standardIcon(QStyle::SP_ArrowBack));
  ButtonForward = namedAction(this, "ButtonForward", QStringLiteral("Vor"));
  ButtonForward->setIcon(standardIcon(QStyle::SP_ArrowForward));
  ButtonStop = namedAction(this, "ButtonStop", QStringLiteral("Laden abbrechen"));
  ButtonStop->setIcon(standardIcon(QStyle::SP_BrowserStop));
  ButtonReload = namedAction(this, "ButtonReload", QStringLiteral("Neu Laden"));
  ButtonReload->setIcon(standardIcon(QStyle::SP_BrowserReload));
  HelpBtn = namedAction(this, "HelpBtn", QStringLiteral("Hilfe zu den Schaltflächen des Editors"));
  HelpBtn->setIcon(standardIcon(QStyle::SP_DialogHelpButton));
  for (QAction* a : {ButtonBack, ButtonForward, ButtonStop, ButtonReload, HelpBtn})
    ToolbarNavigate->addAction(a);
  connect(ButtonBack, &QAction::triggered, this, [this] {
    if (m_browse) m_browse->GoBack();
  });
  connect(ButtonForward, &QAction::triggered, this, [this] {
    if (m_browse) m_browse->GoForward();
  });
  connect(ButtonStop, &QAction::triggered, this, [this] {
    if (m_browser) m_browser->Stop();
  });
  connect(ButtonReload, &QAction::triggered, this, [this] {
    if (m_browse) m_browse->Refresh();
    // Only a chosen engine brings its own page; with "--" the page shown
    // is the one reloaded.
    if (!NoEngineChosen()) DBLookupComboMachineClick();
  });
  connect(HelpBtn, &QAction::triggered, this,
          [] { ShowHelpTopic(QStringLiteral("HTML\\Hilfe_Buttons\\H_Editor_Buttons.html")); });
  dock->addWidget(ToolbarNavigate);

  ToolbarMode = EditorNamed(new QToolBar(QStringLiteral("Mode"), DockEditor), "ToolbarMode", 0);
  // The two mode buttons are exclusive, so exactly one of them shows as checked.
  m_modeGroup = new QActionGroup(this);
  m_modeGroup->setExclusive(true);
  ButtonBrowse = namedAction(this, "ButtonBrowse", QStringLiteral("Web durchsuchen"));
  ButtonBrowse->setIcon(standardIcon(QStyle::SP_DirOpenIcon));
  ButtonEdit =
      namedAction(this, "ButtonEdit", QStringLiteral("Suchmaschinen manuell anmelden und editieren"));
  ButtonEdit->setIcon(standardIcon(QStyle::SP_FileDialogDetailedView));
  for (QAction* a : {ButtonBrowse, ButtonEdit}) {
    a->setCheckable(true);
    m_modeGroup->addAction(a);
    ToolbarMode->addAction(a);
  }
  ButtonBrowse->setChecked(true);
  ButtonEdit->setEnabled(false);
  connect(ButtonBrowse, &QAction::triggered, this, [this] {
    // In browse mode the next page replaces the definition: its changes are
    // saved or dropped as the user says, or edit mode stays.
    if (m_mode == TEditorMode::emEdit && !settleChanges()) {
      SetEditorMode(TEditorMode::emEdit);
      return;
    }
    SetEditorMode(TEditorMode::emBrowse);
  });
  // Closes the URL popup and refreshes the buttons before entering edit mode.
  connect(ButtonEdit, &QAction::triggered, this, [this] {
    ComboBoxUrl->hidePopup();
    UpdateButtons();
    SetEditorMode(TEditorMode::emEdit);
  });
  dock->addWidget(ToolbarMode);

  ToolbarSave = EditorNamed(new QToolBar(QStringLiteral("Suchmaschinen speichern"), this), "ToolbarSave", 1);
  ButtonSave = namedAction(this, "ButtonSave", QStringLiteral("Speichern"));
  ButtonSave->setIcon(standardIcon(QStyle::SP_DialogSaveButton));
  ButtonCancel = namedAction(this, "ButtonCancel", QStringLiteral("Änderungen verwerfen"));
  // Undo, not a bin: it is no relative of "Machine löschen" beside it.
  ButtonCancel->setIcon(standardIcon(QStyle::SP_DialogResetButton));
  ButtonDelete = namedAction(this, "ButtonDelete", QStringLiteral("Machine löschen"));
  ButtonDelete->setIcon(standardIcon(QStyle::SP_TrashIcon));
  LockUpdBtn =
      namedAction(this, "LockUpdBtn", QStringLiteral("Maschine für Aktualisierung durch Updates sperren"));
  LockUpdBtn->setIcon(standardIcon(QStyle::SP_DialogNoButton));
  FreeUpdBtn =
      namedAction(this, "FreeUpdBtn", QStringLiteral("Maschine für Aktualisierung durch Updates freigeben"));
  FreeUpdBtn->setIcon(standardIcon(QStyle::SP_DialogYesButton));
  // Every save-bar action starts disabled.
  for (QAction* a : {ButtonSave, ButtonCancel, ButtonDelete, LockUpdBtn, FreeUpdBtn}) {
    a->setEnabled(false);
    ToolbarSave->addAction(a);
  }
  connect(ButtonSave, &QAction::triggered, this, [this] { saveClick(); });
  connect(ButtonCancel, &QAction::triggered, this, [this] { cancelClick(); });
  connect(ButtonDelete, &QAction::triggered, this, [this] { deleteClick(); });
  connect(LockUpdBtn, &QAction::triggered, this, [this] { LockUpdBtnClick(); });
  connect(FreeUpdBtn, &QAction::triggered, this, [this] { FreeUpdBtnClick(); });
  // Until the main window docks it, it sits with the page's other bars.
  dock->addWidget(ToolbarSave);
}

void TFrameEditor::buildMenus() {
  menEditor = new QMenu(QStringLiteral("&Editor"), this);
  menEditor->setObjectName(QStringLiteral("menEditor"));
  menEditor->setProperty("Tag", 1);
  menEditor->setProperty("GroupIndex", 5);
  menOptions = namedAction(menEditor, "menOptions", QStringLiteral("Internet-Optionen"), 1);
  menOffline = namedAction(menEditor, "menOffline", QStringLiteral("Offline"), 1);
  menOffline->setCheckable(true);
  menShowPicture = namedAction(menEditor, "menShowPicture", QStringLiteral("Bilder anzeigen"), 1);
  menShowPicture->setCheckable(true);
  menViewSource = namedAction(menEditor, "menViewSource", QStringLiteral("Quelltext anzeigen"), 1);
  menProperties = namedAction(menEditor, "menProperties", QStringLiteral("Eigenschaften"), 1);
  Drucken1 = namedAction(menEditor, "Drucken1", QStringLiteral("Drucken"), 1);
  // The engine's commands with their keys, for a user without a mouse and
  // wherever the tool window stands (its own keys reach them too).
  menEditMode = namedAction(menEditor, "menEditMode", QStringLiteral("Suchmaschine bearbeiten"), 1);
  menEditMode->setCheckable(true);
  // F12 is also caught by keyPressEvent and by the tool window's key callback, all leading to
  // ToggleBrowseEdit.
  menEditMode->setShortcut(QKeySequence(Qt::Key_F12));
  menSaveEngine = namedAction(menEditor, "menSaveEngine", QStringLiteral("Suchmaschine speichern"), 1);
  menSaveEngine->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  menDeleteEngine = namedAction(menEditor, "menDeleteEngine", QStringLiteral("Suchmaschine löschen"), 1);
  menDeleteEngine->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
  menLinkField = namedAction(menEditor, "menLinkField",
                             QStringLiteral("Gewählten Wert mit dem Eingabefeld verknüpfen"), 1);
  menLinkField->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
  menEditor->addActions({menOptions, menOffline, menShowPicture, menViewSource, menProperties});
  menEditor->addSeparator();
  menEditor->addActions({menEditMode, menSaveEngine, menDeleteEngine, menLinkField});
  menEditor->addSeparator();
  menEditor->addAction(Drucken1);
  connect(menEditMode, &QAction::triggered, this, [this] {
    // The check mark follows the mode, not the click.
    menEditMode->setChecked(m_mode == TEditorMode::emEdit);
    ToggleBrowseEdit();
  });
  connect(menSaveEngine, &QAction::triggered, this, [this] { saveClick(); });
  connect(menDeleteEngine, &QAction::triggered, this, [this] { deleteClick(); });
  connect(menLinkField, &QAction::triggered, this, [this] {
    // Linking works only in edit mode and with a tool window.
    if (m_toolbox && m_mode == TEditorMode::emEdit) m_toolbox->LinkFocusedField();
  });
  connect(menEditor, &QMenu::aboutToShow, this, [this] { editorMenuPopup(); });
  // The program's preferences stand in for the system's Internet options.
  connect(menOptions, &QAction::triggered, this, [this] {
    EnsurePreferences();
    ApplySettings();
  });
  connect(menOffline, &QAction::triggered, this, [this] {
    // Each trigger flips the browser's offline state.
    if (m_browser) m_browser->SetOffline(!m_browser->Offline());
  });
  connect(menShowPicture, &QAction::triggered, this, [this] { showPictureClick(); });
  connect(menViewSource, &QAction::triggered, this, [this] {
    if (m_browse) m_browse->ViewSource();
  });
  connect(menProperties, &QAction::triggered, this, [this] {
    if (m_browse) m_browse->ShowProperties();
  });
  connect(Drucken1, &QAction::triggered, this, [this] { PrintPage(); });

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  menRemoveLink = namedAction(PopupMenu, "menRemoveLink", QStringLiteral("Verknüpfung aufheben"), 1);
  MenuNext = namedAction(PopupMenu, "MenuNext", QStringLiteral("Vor"), 1);
  MenuBack = namedAction(PopupMenu, "MenuBack", QStringLiteral("Zurück"), 1);
  MenuRefresh = namedAction(PopupMenu, "MenuRefresh", QStringLiteral("Neu laden"), 1);
  MenuProperties = namedAction(PopupMenu, "MenuProperties", QStringLiteral("Eigenschaften"), 1);
  MenuSource = namedAction(PopupMenu, "MenuSource", QStringLiteral("Quelltext anzeigen"), 1);
  PopupMenu->addAction(menRemoveLink);
  PopupMenu->addSeparator();
  PopupMenu->addActions({MenuNext, MenuBack, MenuRefresh});
  PopupMenu->addSeparator();
  PopupMenu->addActions({MenuProperties, MenuSource});
  PopupMenu->addSeparator();
  menTextSelection = PopupMenu->addMenu(QStringLiteral("Text-Markierung"));
  menTextSelection->setObjectName(QStringLiteral("menTextSelection"));
  menTextSelection->setProperty("Tag", 1);
  menTextSelectionSuccess =
      namedAction(menTextSelection, "menTextSelectionSuccess", QStringLiteral("Als Erfolg"), 1);
  menTextSelectionError =
      namedAction(menTextSelection, "menTextSelectionError", QStringLiteral("Als Fehler"), 1);
  menTextSelection->addActions({menTextSelectionSuccess, menTextSelectionError});
  menFrames = PopupMenu->addMenu(QStringLiteral("Frames"));
  menFrames->setObjectName(QStringLiteral("menFrames"));
  menFrames->setProperty("Tag", 1);
  // The context navigation items copy the toolbar buttons' enabled states at the moment the menu
  // opens.
  connect(PopupMenu, &QMenu::aboutToShow, this, [this] {
    MenuNext->setEnabled(ButtonForward->isEnabled());
    MenuBack->setEnabled(ButtonBack->isEnabled());
    MenuRefresh->setEnabled(ButtonReload->isEnabled());
  });
  connect(menRemoveLink, &QAction::triggered, this, [this] {
    // Nothing is unlinked without a context element or a tool window.
    if (m_contextElement && m_toolbox) m_toolbox->TabEditorLink->UnlinkElement(m_contextElement);
  });
  connect(MenuNext, &QAction::triggered, this, [this] {
    if (m_browse) m_browse->GoForward();
  });
  connect(MenuBack, &QAction::triggered, this, [this] {
    if (m_browse) m_browse->GoBack();
  });
  connect(MenuRefresh, &QAction::triggered, this, [this] {
    if (m_browse) m_browse->Refresh();
  });
  connect(MenuProperties, &QAction::triggered, this, [this] {
    if (m_browse) m_browse->ShowProperties();
  });
  connect(MenuSource, &QAction::triggered, this, [this] {
    if (m_browse) m_browse->ViewSource();
  });
  connect(menTextSelectionSuccess, &QAction::triggered, this, [this] { menTextSelectionSuccessClick(); });
  connect(menTextSelectionError, &QAction::triggered, this, [this] { menTextSelectionErrorClick(); });
}

// ---------------------------------------------------------------- modes

void TFrameEditor::SetEditorMode(TEditorMode mode) {
  // Order matters: the document learns the mode first, then the mode buttons are set with their
  // signals blocked so their handlers do not run, then the menu check, navigation and tool window
  // follow, and the listener is told last.
  m_mode = mode;
  // The link marks keep the user's typing out only while he edits.
  if (m_document) m_document->SetEditing(mode == TEditorMode::emEdit);
  {
    const QSignalBlocker a(ButtonBrowse);
    const QSignalBlocker b(ButtonEdit);
    (mode == TEditorMode::emBrowse ? ButtonBrowse : ButtonEdit)->setChecked(true);
  }
  menEditMode->setChecked(mode == TEditorMode::emEdit);
  applyEditorMode();
  if (OnEditorModeChanged) OnEditorModeChanged(mode);
}

void TFrameEditor::applyEditorMode() {
  // Navigation is allowed only in browse mode, and the edit tools show only in edit mode.
  enableNavigation(m_mode == TEditorMode::emBrowse);
  showEditTools(m_mode == TEditorMode::emEdit);
}

void TFrameEditor::enableNavigation(bool allowed) {
  // Stop needs a load in progress and Reload needs none; both also need browse mode. A disabled
  // box gets the button colour as its background so it looks read-only.
  const bool busy = m_browse && m_browse->IsBusy();
  ButtonBack->setEnabled(allowed && m_browse && m_browse->CanGoBack());
  ButtonForward->setEnabled(allowed && m_browse && m_browse->CanGoForward());
  ButtonStop->setEnabled(allowed && busy);
  ButtonReload->setEnabled(allowed && !busy);
  ComboBoxUrl->setEnabled(allowed);
  DBLookupComboMachine->setEnabled(allowed);
  for (QWidget* box : {static_cast<QWidget*>(ComboBoxUrl), static_cast<QWidget*>(DBLookupComboMachine)}) {
    QPalette p = box->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(allowed ? QPalette::Base : QPalette::Button));
    box->setPalette(p);
  }
}

void TFrameEditor::showEditTools(bool shown) {
  if (!m_toolbox) return;
  // Placement happens only while the page is visible; the deferred call runs once the event loop
  // turns and does nothing if the window was hidden meanwhile.
  if (shown && isVisible()) placeToolbox();
  m_toolbox->setVisible(shown);
  // The window manager may frame it otherwise than guessed.
  if (shown && isVisible())
    QTimer::singleShot(0, m_toolbox, [this] {
      if (m_toolbox->isVisible()) placeToolbox();
    });
}

// Keeps the tool window where it is if it was placed before, lies fully on screen and covers
// neither the save nor the engine bar; otherwise puts it right of the main window when it fits,
// else over the main window's right edge below its bars, then clips its height to the screen.
void TFrameEditor::placeToolbox() {
  const QRect main = window()->frameGeometry();
  QScreen* screenOf = window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
  const QRect screen = screenOf ? screenOf->availableGeometry() : main;
  // The window's own frame (title bar, borders) as far as it is known.
  const QRect frame = m_toolbox->frameGeometry();
  const QRect client = m_toolbox->geometry();
  // The title bar height and the total border width come from the difference between the frame and
  // client rectangles.
  int titleBar = std::max(0, client.top() - frame.top());
  int borders = std::max(0, frame.width() - client.width());
  if (frame == client && !m_toolbox->isVisible()) {
    // Its frame is known once it has shown: till then the main window's,
    // drawn by the same window manager, is the best guess.
    const QRect mainClient = window()->geometry();
    titleBar = std::max(0, mainClient.top() - main.top());
    borders = std::max(0, main.width() - mainClient.width());
  }
  // The bars with "Speichern" and "Löschen" (and the engine box) stay
  // uncovered, wherever the main window docks them.
  int barsBottom = main.top();
  // barsBottom is the lowest global bottom edge among the visible bars, starting from the main
  // frame's top.
  for (QToolBar* bar : {ToolbarSave, ToolbarMachine, ToolbarUrl})
    if (bar->isVisible()) barsBottom = std::max(barsBottom, bar->mapToGlobal(QPoint(0, bar->height())).y());
  auto coversBars = [&](const QRect& at) {
    for (QToolBar* bar : {ToolbarSave, ToolbarMachine})
      if (bar->isVisible() && at.intersects(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()))) return true;
    return false;
  };
  if (m_toolboxPlaced && !coversBars(frame) && screen.contains(frame)) return;
  m_toolboxPlaced = true;
  const int width = frame.width();
  QPoint at;
  // For example, with the main right edge at 1000, a width of 300 and the screen's right edge at
  // 1919, 1304 fits, so the window goes to x 1004.
  if (main.right() + 4 + width <= screen.right()) {
    // Beside the main window.
    at = QPoint(main.right() + 4, std::max(screen.top(), main.top()));
  } else {
    // Over the main window's right edge, below its bars.
    at = QPoint(std::max(screen.left(), main.right() - width - 16), barsBottom + 4);
  }
  // As high as it wants, as far as the screen allows.
  const int room = screen.bottom() + 1 - at.y() - titleBar - (borders / 2);
  // The wanted client height is capped by room but never set below the minimum size hint, so it
  // may still reach past the screen; the check below then lifts the window.
  const int height = std::max(std::min(client.height(), room), m_toolbox->minimumSizeHint().height());
  m_toolbox->resize(client.width(), height);
  // If the window would reach past the screen bottom, its top is moved up, but not above the
  // screen's top.
  if (at.y() + titleBar + height > screen.bottom() + 1)
    at.setY(std::max(screen.top(), screen.bottom() + 1 - titleBar - height));
  m_toolbox->move(at);
}

void TFrameEditor::dialogsOverToolbox(bool over) {
  // The tool window stays above the main window: a question or message of
  // the program's own would open under it, its buttons out of sight. While
  // it shows, the program's boxes open over it.
  DialogService& dialogs = DialogService::instance();
  if (over && !m_dialogsOverToolbox) {
    // The previous parent is kept for restoring; it is put back only if the service still points
    // at the tool window, so a parent set elsewhere meanwhile stays.
    m_dialogOwner = dialogs.parentWindow();
    m_dialogsOverToolbox = true;
    dialogs.setParentWindow(m_toolbox);
  } else if (!over && m_dialogsOverToolbox) {
    m_dialogsOverToolbox = false;
    if (dialogs.parentWindow() == m_toolbox) dialogs.setParentWindow(m_dialogOwner);
  }
}

bool TFrameEditor::ToolWindowVisible() const {
  return m_toolbox && m_toolbox->isVisible();
}

void TFrameEditor::SetToolWindowVisible(bool visible) {
  if (!m_toolbox) return;
  // Showing is refused outside edit mode.
  m_toolbox->setVisible(visible && m_mode == TEditorMode::emEdit);
}

void TFrameEditor::HideToolbox() {
  if (!m_toolbox) return;
  m_toolbox->hide();
  // Repaints at once instead of waiting for the event loop.
  repaint();
}

void TFrameEditor::PrepareToolbox() {
  if (!m_toolbox) return;
  // The document is handed over again before the tool window is reset for a new page.
  m_toolbox->SetDocument(m_document.get());
  m_toolbox->ResetForPage();
}

void TFrameEditor::browseStateChanged() {
  applyEditorMode();
  QStringList list;
  // The URL list is rebuilt from the history with signals blocked, so clearing and refilling does
  // not run the change handler; the typed text is put back with no item selected.
  m_browse->FillList(list);
  const QString typed = ComboBoxUrl->currentText();
  const QSignalBlocker block(ComboBoxUrl);
  ComboBoxUrl->clear();
  ComboBoxUrl->addItems(list);
  ComboBoxUrl->setCurrentIndex(-1);
  ComboBoxUrl->setEditText(typed);
}

void TFrameEditor::EditorKeyDown(QKeyEvent* key) {
  // Only F12 toggles; any other key and a null event are ignored.
  if (!key || key->key() != Qt::Key_F12) return;
  ToggleBrowseEdit();
}

void TFrameEditor::ToggleBrowseEdit() {
  // In edit mode with Browse enabled, Browse is triggered; otherwise Edit is triggered if enabled.
  // Going through the buttons runs their handlers, so the same check on unsaved changes applies.
  if (ButtonBrowse->isEnabled() && !ButtonBrowse->isChecked())
    ButtonBrowse->trigger();
  else if (ButtonEdit->isEnabled())
    ButtonEdit->trigger();
}

void TFrameEditor::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F12) {
    EditorKeyDown(event);
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TFrameEditor::eventFilter(QObject* watched, QEvent* event) {
  // Showing or hiding the tool window moves the program's dialog parent onto it or back.
  if (watched == m_toolbox && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
    dialogsOverToolbox(event->type() == QEvent::Show);
  // Closing the tool window in edit mode switches to browse mode only when Browse is enabled and
  // the changes are settled; otherwise the close is ignored and the window stays. After a switch,
  // returning false lets the close go ahead.
  if (watched == m_toolbox && event->type() == QEvent::Close && m_mode == TEditorMode::emEdit) {
    if (ButtonBrowse->isEnabled()) {
      if (!settleChanges()) {
        event->ignore();
        return true;
      }
      SetEditorMode(TEditorMode::emBrowse);
    } else {
      // Edit mode cannot be left: the window stays.
      event->ignore();
      return true;
    }
    return false;
  }
  if ((watched == ComboBoxUrl || watched == ComboBoxUrl->lineEdit()) && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Return or Enter in the URL box navigates and is consumed, so the combo does not handle it as
    // well.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      ComboBoxUrlEnter();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
