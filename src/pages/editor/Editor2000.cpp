#include "Editor2000.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <cmath>

#include "BrowserPrint.h"
#include "DataNuva.h"
#include "DialogService.h"
#include "EditorBrowse.h"
#include "EditorToolbox.h"
#include "EditorWidgets.h"
#include "EmbeddedWB.h"
#include "EnginePictures.h"
#include "FrameEditorCommon.h"
#include "FrameEditorLink.h"
#include "HptMod.h"
#include "HtmlDocument.h"
#include "HtmlForm.h"
#include "HtmlHelpAPI.h"
#include "MiscNuvaUtils.h"
#include "NuvaConst.h"
#include "NuvaMethods.h"
#include "PageBridge.h"
#include "SaveSettings.h"
#include "TdbTable.h"

namespace {

constexpr int kTypeAheadMax = 32;
constexpr qint64 kTypeAheadPauseMs = 2000;
const QString kNoEngine = QStringLiteral("--");

QString text(TdbTable* t, const char* field) {
  return t->fieldByName(QString::fromLatin1(field))->asString();
}
int number(TdbTable* t, const char* field) {
  return t->fieldByName(QString::fromLatin1(field))->asInteger();
}

TdbTable* engines() {
  return Data ? Data->MchTbl : nullptr;
}
bool engineTableOpen() {
  return engines() && engines()->active();
}
bool engineRecord() {
  return engineTableOpen() && !engines()->isEmpty();
}

QAction* namedAction(QObject* owner, const char* name, const QString& hint, int tag = 2) {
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

// The picture strip of the engine box.
QPixmap enginePicture(int index) {
  if (index >= 0 && index < EnginePictures::kTypeCount) return EnginePictures::SmallType(index);
  if (index == 6) return EnginePictures::Glyph(QStringLiteral("MANUAL"));
  QPixmap blank(16, 16);
  blank.fill(Qt::transparent);
  return blank;
}

// A window of its own for a page that opens one: on the editor's profile,
// owned by the editor page, never an outside program.
class TPopupWindow : public QWidget {
 public:
  explicit TPopupWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("EditorPopupWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view = new TEmbeddedWB(this);
    view->setObjectName(QStringLiteral("PopupBrowser"));
    layout->addWidget(view);
    connect(view->Page(), &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
    connect(view->Page(), &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    // Its own pop-ups open in further windows of the same kind.
    view->OnNewWindow = [owner](QWebEnginePage::WebWindowType) -> QWebEnginePage* {
      auto* w = new TPopupWindow(owner);
      w->resize(640, 480);
      w->show();
      return w->view->Page();
    };
    resize(640, 480);
  }
  TEmbeddedWB* view;
};

}  // namespace

// ================================================================ engine box

TEngineBox::TEngineBox(TFrameEditor* frame, QWidget* parent) : QComboBox(parent), m_frame(frame) {
  setObjectName(QStringLiteral("DBLookupComboMachine"));
  setPlaceholderText(kNoEngine);
  setMaxVisibleItems(8);
  setMinimumContentsLength(24);
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setIconSize(QSize(16, 16));
  setCurrentIndex(-1);
  if (TdbTable* t = engines()) {
    connect(t, &TdbTable::dataChanged, this, [this] { m_dirty = true; });
    connect(t, &TdbTable::stateChanged, this, [this] { m_dirty = true; });
  }
}

void TEngineBox::Refresh(bool force) {
  if (!m_dirty && !force) return;
  m_dirty = false;
  const QString shown = currentIndex() >= 0 ? currentText() : QString();
  const QSignalBlocker block(this);
  clear();
  TdbTable* t = engines();
  if (!t || !t->active()) {
    setCurrentIndex(-1);
    return;
  }
  const int name = t->fieldByName(QStringLiteral("MchNam"))->index();
  const int type = t->fieldByName(QStringLiteral("MchTyp"))->index();
  const int status = t->fieldByName(QStringLiteral("MchLst"))->index();
  const int count = t->recordCount();
  QVector<QVariant> values;
  for (int r = 1; r <= count; ++r) {
    if (!t->readRecordAt(r, values)) break;
    const int picture = TFrameEditor::EnginePictureIndex(values.value(type).toString(), values.value(status).toInt());
    addItem(QIcon(enginePicture(picture)), values.value(name).toString().trimmed());
    setItemData(r - 1, picture, Qt::UserRole);
  }
  setCurrentIndex(shown.isEmpty() ? -1 : findText(shown, Qt::MatchFixedString));
}

void TEngineBox::ShowEngine(const QString& name) {
  Refresh();
  const QSignalBlocker block(this);
  setCurrentIndex(findText(name.trimmed(), Qt::MatchFixedString));
}

void TEngineBox::ShowNone() {
  const QSignalBlocker block(this);
  setCurrentIndex(-1);
}

void TEngineBox::showPopup() {
  Refresh();
  m_droppedDown = true;
  QComboBox::showPopup();
}

void TEngineBox::hidePopup() {
  m_droppedDown = false;
  QComboBox::hidePopup();
}

void TEngineBox::keyPressEvent(QKeyEvent* event) {
  const QString t = event->text();
  int key = -1;
  if (event->key() == Qt::Key_Tab) key = 9;
  else if (event->key() == Qt::Key_Escape) key = 27;
  else if (event->key() == Qt::Key_Backspace) key = 8;
  else if (t.size() == 1 && t.at(0).unicode() >= 32) key = t.at(0).unicode();
  if (key >= 0) m_frame->DBLookupComboMachineKeyPress(key);
  // Typed characters search by the page's type-ahead, not the box's own.
  if (key >= 32 || key == 8) {
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

// ================================================================ the page

TFrameEditor::TFrameEditor(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrameEditor"));
  setProperty("Tag", 1);
  Clock = [] {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
  };
  PrintHeader = QStringLiteral("&w&bSeite &p von &P");
  PrintFooter = QStringLiteral("&u&b&d");
  buildBars();
  buildMenus();
  buildEngineBar();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(DockEditor);

  createBrowser();
  if (m_browser) layout->addWidget(m_browser, 1);
  else layout->addStretch(1);
  Dock971 = new QWidget(this);
  Dock971->setObjectName(QStringLiteral("Dock971"));
  layout->addWidget(Dock971);
  if (!m_browserAvailable) return;

  PrintHeader = lngText(QStringLiteral("Create"), QStringLiteral("RTState"), PrintHeader);
  m_document = std::make_unique<TNuvaHtmlDocument>();
  m_toolbox = new TfrmEditorToolbox(this);
  frmEditorToolbox = m_toolbox;
  m_toolbox->SetBrowser(m_browser);
  m_toolbox->hide();
  m_toolbox->SetDocument(m_document.get());
  m_toolbox->OnDataChanged = [this](QObject*) { UpdateButtons(); };
  m_toolbox->OnManualSubmit = [this](QObject*) { btnManual->setEnabled(true); };
  m_toolbox->TheKeyDown = [this](QKeyEvent* key) { EditorKeyDown(key); };

  m_browse = new TEditorBrowse(m_browser, this);
  m_browse->OnChange = [this](QObject*) { browseStateChanged(); };

  ButtonEdit->setEnabled(false);
  ManualStateChanged = false;
  SetEditorMode(TEditorMode::emBrowse);
  m_lastHost.clear();
  m_analysed = false;
  const QString agent = ProgramSettings.Agent.trimmed();
  m_browser->SetUserAgent(agent.isEmpty() ? NuvaConst::DefaultUserAgents.at(1) : ProgramSettings.Agent);
  GetAllLngText();
}

TFrameEditor::~TFrameEditor() {
  if (m_browse) {
    m_browse->OnChange = nullptr;
    delete m_browse;
    m_browse = nullptr;
  }
  if (m_toolbox) {
    m_toolbox->OnDataChanged = nullptr;
    m_toolbox->OnManualSubmit = nullptr;
    m_toolbox->TheKeyDown = nullptr;
    m_toolbox->hide();
    delete m_toolbox;
    m_toolbox = nullptr;
  }
  for (const QPointer<QWidget>& w : std::as_const(m_popups)) delete w.data();
  if (m_browser) {
    m_browser->OnDocumentComplete = nullptr;
    m_browser->OnDownloadComplete = nullptr;
    m_browser->OnBeforeNavigate = nullptr;
    m_browser->Page()->OnBeforeNavigate = nullptr;
    m_browser->OnCloseQuery = nullptr;
    m_browser->OnNewWindow = nullptr;
    m_browser->OnCommandStateChange = nullptr;
    delete m_browser;
    m_browser = nullptr;
  }
  m_document.reset();
}

QString TFrameEditor::lngText(const QString& key, const QString& kind, const QString& def) {
  return HptDM ? HptDM->GetLngText(this, key, kind, def) : def;
}

void TFrameEditor::GetAllLngText() {
  if (!HptDM) return;
  HptDM->TranslateComponent(this, this);
  for (QObject* c : findChildren<QObject*>()) HptDM->TranslateComponent(this, c);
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
  ComboBoxUrl->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxUrl->setMinimumContentsLength(40);
  ComboBoxUrl->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  ComboBoxUrl->installEventFilter(this);
  ComboBoxUrl->lineEdit()->installEventFilter(this);
  ToolbarUrl->addWidget(ComboBoxUrl);
  connect(ComboBoxUrl, &QComboBox::editTextChanged, this, [this] { ComboBoxUrlChange(); });
  connect(ComboBoxUrl, &QComboBox::activated, this, [this] { ComboBoxUrlClick(); });
  Animate = EditorNamed(new QProgressBar(ToolbarUrl), "Animate", 0);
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
  for (QAction* a : {ButtonBack, ButtonForward, ButtonStop, ButtonReload, HelpBtn}) ToolbarNavigate->addAction(a);
  connect(ButtonBack, &QAction::triggered, this, [this] { if (m_browse) m_browse->GoBack(); });
  connect(ButtonForward, &QAction::triggered, this, [this] { if (m_browse) m_browse->GoForward(); });
  connect(ButtonStop, &QAction::triggered, this, [this] { if (m_browser) m_browser->Stop(); });
  connect(ButtonReload, &QAction::triggered, this, [this] {
    if (m_browse) m_browse->Refresh();
    DBLookupComboMachineClick();
  });
  connect(HelpBtn, &QAction::triggered, this,
          [] { ShowHelpTopic(QStringLiteral("HTML\\Hilfe_Buttons\\H_Editor_Buttons.html")); });
  dock->addWidget(ToolbarNavigate);

  ToolbarMode = EditorNamed(new QToolBar(QStringLiteral("Mode"), DockEditor), "ToolbarMode", 0);
  m_modeGroup = new QActionGroup(this);
  m_modeGroup->setExclusive(true);
  ButtonBrowse = namedAction(this, "ButtonBrowse", QStringLiteral("Web durchsuchen"));
  ButtonBrowse->setIcon(standardIcon(QStyle::SP_DirOpenIcon));
  ButtonEdit = namedAction(this, "ButtonEdit", QStringLiteral("Suchmaschinen manuell anmelden und editieren"));
  ButtonEdit->setIcon(standardIcon(QStyle::SP_FileDialogDetailedView));
  for (QAction* a : {ButtonBrowse, ButtonEdit}) {
    a->setCheckable(true);
    m_modeGroup->addAction(a);
    ToolbarMode->addAction(a);
  }
  ButtonBrowse->setChecked(true);
  ButtonEdit->setEnabled(false);
  connect(ButtonBrowse, &QAction::triggered, this, [this] { SetEditorMode(TEditorMode::emBrowse); });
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
  ButtonCancel->setIcon(standardIcon(QStyle::SP_DialogDiscardButton));
  ButtonDelete = namedAction(this, "ButtonDelete", QStringLiteral("Machine löschen"));
  ButtonDelete->setIcon(standardIcon(QStyle::SP_TrashIcon));
  LockUpdBtn = namedAction(this, "LockUpdBtn", QStringLiteral("Maschine für Aktualisierung durch Updates sperren"));
  LockUpdBtn->setIcon(standardIcon(QStyle::SP_DialogNoButton));
  FreeUpdBtn =
      namedAction(this, "FreeUpdBtn", QStringLiteral("Maschine für Aktualisierung durch Updates freigeben"));
  FreeUpdBtn->setIcon(standardIcon(QStyle::SP_DialogYesButton));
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
  menEditor = new QMenu(QStringLiteral("Editor"), this);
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
  menEditor->addActions({menOptions, menOffline, menShowPicture, menViewSource, menProperties});
  menEditor->addSeparator();
  menEditor->addAction(Drucken1);
  connect(menEditor, &QMenu::aboutToShow, this, [this] { editorMenuPopup(); });
  // The program's preferences stand in for the system's Internet options.
  connect(menOptions, &QAction::triggered, this, [] { EnsurePreferences(); });
  connect(menOffline, &QAction::triggered, this, [this] {
    if (m_browser) m_browser->SetOffline(!m_browser->Offline());
  });
  connect(menShowPicture, &QAction::triggered, this, [this] { showPictureClick(); });
  connect(menViewSource, &QAction::triggered, this, [this] { if (m_browse) m_browse->ViewSource(); });
  connect(menProperties, &QAction::triggered, this, [this] { if (m_browse) m_browse->ShowProperties(); });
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
  menTextSelectionSuccess = namedAction(menTextSelection, "menTextSelectionSuccess", QStringLiteral("Als Erfolg"), 1);
  menTextSelectionError = namedAction(menTextSelection, "menTextSelectionError", QStringLiteral("Als Fehler"), 1);
  menTextSelection->addActions({menTextSelectionSuccess, menTextSelectionError});
  menFrames = PopupMenu->addMenu(QStringLiteral("Frames"));
  menFrames->setObjectName(QStringLiteral("menFrames"));
  menFrames->setProperty("Tag", 1);
  connect(PopupMenu, &QMenu::aboutToShow, this, [this] {
    MenuNext->setEnabled(ButtonForward->isEnabled());
    MenuBack->setEnabled(ButtonBack->isEnabled());
    MenuRefresh->setEnabled(ButtonReload->isEnabled());
  });
  connect(menRemoveLink, &QAction::triggered, this, [this] {
    if (m_contextElement && m_toolbox) m_toolbox->TabEditorLink->UnlinkElement(m_contextElement);
  });
  connect(MenuNext, &QAction::triggered, this, [this] { if (m_browse) m_browse->GoForward(); });
  connect(MenuBack, &QAction::triggered, this, [this] { if (m_browse) m_browse->GoBack(); });
  connect(MenuRefresh, &QAction::triggered, this, [this] { if (m_browse) m_browse->Refresh(); });
  connect(MenuProperties, &QAction::triggered, this, [this] { if (m_browse) m_browse->ShowProperties(); });
  connect(MenuSource, &QAction::triggered, this, [this] { if (m_browse) m_browse->ViewSource(); });
  connect(menTextSelectionSuccess, &QAction::triggered, this, [this] { menTextSelectionSuccessClick(); });
  connect(menTextSelectionError, &QAction::triggered, this, [this] { menTextSelectionErrorClick(); });
}

void TFrameEditor::buildEngineBar() {
  ToolbarMachine = EditorNamed(new QToolBar(QStringLiteral("Maschinenauswahl"), this), "ToolbarMachine", 1);
  ButtonFirst = namedAction(this, "ButtonFirst", QStringLiteral("Zur ersten Suchmaschine"));
  ButtonFirst->setIcon(standardIcon(QStyle::SP_MediaSkipBackward));
  ButtonPrior = namedAction(this, "ButtonPrior", QStringLiteral("Voherige Suchmaschine"));
  ButtonPrior->setIcon(standardIcon(QStyle::SP_MediaSeekBackward));
  ButtonNext = namedAction(this, "ButtonNext", QStringLiteral("Nächste Suchmaschine"));
  ButtonNext->setIcon(standardIcon(QStyle::SP_MediaSeekForward));
  ButtonLast = namedAction(this, "ButtonLast", QStringLiteral("Letzte Suchmaschine"));
  ButtonLast->setIcon(standardIcon(QStyle::SP_MediaSkipForward));
  int kind = 0;
  for (QAction* a : {ButtonFirst, ButtonPrior, ButtonNext, ButtonLast}) {
    ToolbarMachine->addAction(a);
    connect(a, &QAction::triggered, this, [this, kind] { ButtonNavigateoverClick(kind); });
    ++kind;
  }
  DBLookupComboMachine = new TEngineBox(this, ToolbarMachine);
  DBLookupComboMachine->setProperty("Tag", 0);
  ToolbarMachine->addWidget(DBLookupComboMachine);
  connect(DBLookupComboMachine, &QComboBox::activated, this, [this](int index) {
    if (engineTableOpen() && index >= 0) engines()->setRecNo(index + 1);
    DBLookupComboMachineChange();
    DBLookupComboMachineClick();
  });

  FilterPopupMenu = new QMenu(this);
  FilterPopupMenu->setObjectName(QStringLiteral("FilterPopupMenu"));
  QMenu* sorting = FilterPopupMenu->addMenu(QStringLiteral("Sortierung"));
  sorting->setObjectName(QStringLiteral("menSort"));
  sorting->setProperty("Tag", 1);
  menSortByName = namedAction(sorting, "menSortByName", QStringLiteral("nach Name"), 1);
  menSortByType = namedAction(sorting, "menSortByType", QStringLiteral("nach Typ"), 1);
  sorting->addActions({menSortByName, menSortByType});
  QMenu* filter = FilterPopupMenu->addMenu(QStringLiteral("Filter"));
  filter->setObjectName(QStringLiteral("menFilter"));
  filter->setProperty("Tag", 1);
  memFilterManualSelection =
      namedAction(filter, "memFilterManualSelection", QStringLiteral("Aktuelle Auswahl (manuelle)"), 1);
  memFilterManual = namedAction(filter, "memFilterManual", QStringLiteral("Alle manuellen Suchmaschinen"), 1);
  memFilterUser = namedAction(filter, "memFilterUser", QStringLiteral("Eigene Suchmaschinen"), 1);
  memFilterSelection = namedAction(filter, "memFilterSelection", QStringLiteral("Aktuelle Auswahl (alle)"), 1);
  menFilterHideDeactivated =
      namedAction(filter, "menFilterHideDeactivated", QStringLiteral("Deaktivierte Maschinen ausblenden"), 1);
  menFilterHideManual = namedAction(filter, "menFilterHideManual", QStringLiteral("Manuelle Maschinen ausblenden"), 1);
  filter->addActions({memFilterManualSelection, memFilterManual, memFilterUser, memFilterSelection});
  filter->addSeparator();
  filter->addActions({menFilterHideDeactivated, menFilterHideManual});
  for (QAction* a : filter->actions()) a->setCheckable(true);
  FilterPopupMenu->addSeparator();
  menRemoveFilter = namedAction(FilterPopupMenu, "menRemoveFilter", QStringLiteral("Filter aufheben"), 1);
  FilterPopupMenu->addAction(menRemoveFilter);
  connect(FilterPopupMenu, &QMenu::aboutToShow, this, [this] { FilterPopupMenuPopup(); });
  connect(menSortByName, &QAction::triggered, this, [this] { menSortByNameClick(); });
  connect(menSortByType, &QAction::triggered, this, [this] { menSortByTypeClick(); });
  const QList<QPair<QAction*, int>> kinds = {{memFilterManual, 0},          {memFilterUser, 1},
                                             {menFilterHideDeactivated, 2}, {menFilterHideManual, 3},
                                             {memFilterManualSelection, 4}, {memFilterSelection, 5}};
  for (const auto& [action, k] : kinds)
    connect(action, &QAction::triggered, this, [this, k = k] { memFilter4allClick(k); });
  connect(menRemoveFilter, &QAction::triggered, this, [this] { menRemoveFilterClick(); });
  DBLookupComboMachine->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(DBLookupComboMachine, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { FilterPopupMenu->popup(DBLookupComboMachine->mapToGlobal(p)); });

  ToolbarButton971 = new QToolButton(ToolbarMachine);
  ToolbarButton971->setObjectName(QStringLiteral("ToolbarButton971"));
  ToolbarButton971->setProperty("Tag", 2);
  ToolbarButton971->setToolTip(QStringLiteral("Suchmaschinenfilter und -sortierung"));
  ToolbarButton971->setIcon(standardIcon(QStyle::SP_FileDialogListView));
  ToolbarButton971->setMenu(FilterPopupMenu);
  ToolbarButton971->setPopupMode(QToolButton::InstantPopup);
  ToolbarMachine->addWidget(ToolbarButton971);

  btnManual = namedAction(this, "btnManual", QStringLiteral("Suchmaschine als manuell eingetragen markieren"));
  btnManual->setIconText(QStringLiteral("1"));
  btnManual->setIcon(QIcon(EnginePictures::Glyph(QStringLiteral("MANUAL"))));
  btnManual->setCheckable(true);
  btnManual->setEnabled(false);
  ToolbarMachine->addAction(btnManual);
  connect(btnManual, &QAction::triggered, this, [this] { btnManualClick(); });
}

void TFrameEditor::createBrowser() {
  // A browser engine that cannot start leaves the page without a browser.
  m_browserAvailable = HasIE4();
  if (!m_browserAvailable) return;
  try {
    m_browser = new TEmbeddedWB(this);
  } catch (...) {
    m_browser = nullptr;
    m_browserAvailable = false;
    return;
  }
  m_browser->setObjectName(QStringLiteral("Browser"));
  setPictures();
  m_browser->OnBeforeNavigate = [this](const QString& url, bool main, bool& cancel) {
    BeforeNavigate(url, main, cancel);
  };
  m_browser->OnDocumentComplete = [this](const QString& url) { DocumentComplete(url); };
  m_browser->OnTitleChange = [this](const QString& title) {
    if (OnTitleChanged) OnTitleChanged(this, title);
  };
  m_browser->OnStatusTextChange = [this](const QString& text) { StatusTextChange(text); };
  m_browser->OnProgressChange = [this](int progress, int max) { ProgressChange(progress, max); };
  m_browser->OnDownloadBegin = [this] {
    if (Animate->isVisibleTo(this) || ToolbarUrl->isVisible()) Animate->setVisible(true);
  };
  m_browser->OnDownloadComplete = [this] { Animate->setVisible(false); };
  m_browser->OnCommandStateChange = [this](int command, bool enable) {
    if (m_browse) m_browse->CommandStateChange(command, enable);
  };
  m_browser->OnNewWindow = [this](QWebEnginePage::WebWindowType) -> QWebEnginePage* {
    auto* window = new TPopupWindow(this);
    m_popups.append(window);
    window->show();
    return window->view->Page();
  };
  m_browser->OnCloseQuery = [this](bool& canClose) { BrowserCloseQuery(canClose); };
  m_browser->OnShowContextMenu = [this](const QPoint& p) { ShowContextMenu(p); };
  m_browser->OnDragOver = [this](const QMimeData* data, const THtmlElementInfo& e) {
    return BrowserDragOver(data, e);
  };
  m_browser->OnDragDrop = [this](const QMimeData* data, const THtmlElementInfo& e) { BrowserDragDrop(data, e); };
  // A load that fails is known before its completion is reported.
  connect(m_browser->Page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
      m_loadFailed = false;
      m_loadError.clear();
    } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
      m_loadFailed = true;
      m_loadError = info.errorString();
    }
  });
}

// ---------------------------------------------------------------- modes

void TFrameEditor::SetEditorMode(TEditorMode mode) {
  m_mode = mode;
  {
    const QSignalBlocker a(ButtonBrowse);
    const QSignalBlocker b(ButtonEdit);
    (mode == TEditorMode::emBrowse ? ButtonBrowse : ButtonEdit)->setChecked(true);
  }
  applyEditorMode();
  if (OnEditorModeChanged) OnEditorModeChanged(mode);
}

void TFrameEditor::applyEditorMode() {
  enableNavigation(m_mode == TEditorMode::emBrowse);
  showEditTools(m_mode == TEditorMode::emEdit);
}

void TFrameEditor::enableNavigation(bool allowed) {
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
  if (shown && !m_toolboxPlaced && isVisible()) {
    // The first time it floats beside the main window, or over its right
    // edge when the screen has no room there.
    m_toolboxPlaced = true;
    const QRect main = window()->frameGeometry();
    const QRect screen = window()->screen() ? window()->screen()->availableGeometry() : main;
    const int width = m_toolbox->frameGeometry().width();
    int x = main.right() + 4;
    if (x + width > screen.right()) x = std::max(screen.left(), main.right() - width - 16);
    m_toolbox->move(x, main.top() + 60);
  }
  m_toolbox->setVisible(shown);
}

bool TFrameEditor::ToolWindowVisible() const {
  return m_toolbox && m_toolbox->isVisible();
}

void TFrameEditor::SetToolWindowVisible(bool visible) {
  if (!m_toolbox) return;
  m_toolbox->setVisible(visible && m_mode == TEditorMode::emEdit);
}

void TFrameEditor::HideToolbox() {
  if (!m_toolbox) return;
  m_toolbox->hide();
  repaint();
}

void TFrameEditor::PrepareToolbox() {
  if (!m_toolbox) return;
  m_toolbox->SetDocument(m_document.get());
  m_toolbox->ResetForPage();
}

void TFrameEditor::browseStateChanged() {
  applyEditorMode();
  QStringList list;
  m_browse->FillList(list);
  const QString typed = ComboBoxUrl->currentText();
  const QSignalBlocker block(ComboBoxUrl);
  ComboBoxUrl->clear();
  ComboBoxUrl->addItems(list);
  ComboBoxUrl->setCurrentIndex(-1);
  ComboBoxUrl->setEditText(typed);
}

void TFrameEditor::EditorKeyDown(QKeyEvent* key) {
  if (!key || key->key() != Qt::Key_F12) return;
  ToggleBrowseEdit();
}

void TFrameEditor::ToggleBrowseEdit() {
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
  if ((watched == ComboBoxUrl || watched == ComboBoxUrl->lineEdit()) && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      ComboBoxUrlEnter();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- address box

void TFrameEditor::ComboBoxUrlEnter() {
  if (m_browse) m_browse->Go(ComboBoxUrl->currentText());
  btnManual->setEnabled(false);
  if (m_toolbox) m_toolbox->TabEditorCommon->OriginSubmissionUrl = ComboBoxUrl->currentText();
}

void TFrameEditor::ComboBoxUrlClick() {
  if (!ComboBoxUrl->currentText().trimmed().isEmpty()) ComboBoxUrlEnter();
}

void TFrameEditor::ComboBoxUrlChange(bool focused) {
  if ((focused || ComboBoxUrl->hasFocus()) && engineTableOpen()) {
    const QString wanted = ComboBoxUrl->currentText().trimmed();
    TdbTable* t = engines();
    bool found = false;
    try {
      found = !wanted.isEmpty() && t->locate(QStringLiteral("MchUrl"), {wanted});
    } catch (const std::exception&) {
      found = false;
    }
    if (found) {
      DBLookupComboMachine->ShowEngine(text(t, "MchNam"));
      if (!NoEngineChosen() && ComboBoxUrl->currentText().contains(u'!')) {
        // An address with a placeholder cannot be loaded: the home page is.
        const QSignalBlocker block(ComboBoxUrl);
        ComboBoxUrl->setEditText(text(t, "MchHom"));
      }
      DBLookupComboMachineChange();
    } else {
      ResetEngineBox();
    }
  }
  if (m_toolbox) m_toolbox->TabEditorCommon->OriginSubmissionUrl = ComboBoxUrl->currentText();
  UpdateButtons();
}

// ---------------------------------------------------------------- browser events

void TFrameEditor::setPictures() {
  if (m_browser) m_browser->SetPictures(ProgramSettings.Pictures);
}

void TFrameEditor::BeforeNavigate(const QString& url, bool isMainFrame, bool&) {
  if (m_browser) m_browser->SetPictures(ProgramSettings.Pictures || url.contains(QLatin1String("res://")));
  // A frame loading inside the page keeps the page's links.
  if (!isMainFrame) return;
  m_analysed = false;
  ButtonEdit->setEnabled(false);
  ButtonReload->setEnabled(false);
  if (m_toolbox) m_toolbox->ResetForPage();
}

void TFrameEditor::DocumentComplete(const QString& url) {
  if (!m_browser || (m_toolbox && m_toolbox->IsUpdating())) return;
  QApplication::restoreOverrideCursor();
  if (m_loadFailed) {
    // A page that did not load leaves nothing to edit: the browser shows
    // its error page, the status bar says why, the address stays in the
    // box for another try and the history does not take it.
    if (ShowStatusText)
      ShowStatusText(lngText(QStringLiteral("LoadFailed"), QStringLiteral("RTState"),
                             QStringLiteral("Die Seite %1 konnte nicht geladen werden: %2"))
                         .arg(url, m_loadError));
    ButtonEdit->setEnabled(false);
    if (m_toolbox) m_toolbox->TabEditorCommon->OriginSubmissionUrl = ComboBoxUrl->currentText();
    UpdateButtons();
    return;
  }
  ButtonEdit->setEnabled(true);
  if (m_browser->HasDocument() && !m_analysed) {
    m_analysed = true;
    m_document->SetDocument(m_browser->Bridge());
    QPointer<TFrameEditor> self(this);
    const int generation = m_document->Generation();
    m_document->Analyse([self, url, generation](bool analysed) {
      if (!self || self->m_document->Generation() != generation) return;
      self->completeDocument(url, analysed);
    });
    return;
  }
  completeDocument(url, false);
}

void TFrameEditor::completeDocument(const QString& url, bool fresh) {
  const QString trimmed = url.trimmed();
  if (m_browser->HasDocument() && !trimmed.isEmpty() && !url.contains(QLatin1String("about:"))) {
    const QString host = QUrl(trimmed).host();
    if (host.toUpper() != m_lastHost.toUpper() && !host.trimmed().isEmpty()) {
      const qsizetype dot = host.indexOf(u'.');
      const QString cut = dot >= 0 ? host.left(dot) : QString();
      if (fresh && m_toolbox) {
        if (NoEngineChosen())
          m_toolbox->NewFromPage();
        else
          m_toolbox->LoadMachine();
      }
      m_lastHost = cut;
    }
    if (m_browse) m_browse->AddUrl(url);
    const QSignalBlocker block(ComboBoxUrl);
    ComboBoxUrl->setEditText(url);
    if (ComboBoxUrl->isVisible()) ComboBoxUrl->lineEdit()->selectAll();
  }
  if (m_toolbox) m_toolbox->TabEditorCommon->OriginSubmissionUrl = ComboBoxUrl->currentText();
  UpdateButtons();
}

void TFrameEditor::StatusTextChange(const QString& text) {
  if (ShowStatusText) ShowStatusText(text);
}

void TFrameEditor::ProgressChange(int progress, int progressMax) {
  if (!ShowProgress || (MainWindowVisible && !MainWindowVisible())) return;
  int percent = 0;
  if (progressMax > 0) percent = static_cast<int>(std::nearbyint(double(progress) / progressMax * 100.0));
  ShowProgress(percent);
}

void TFrameEditor::ShowWelcomePage() {
  if (!m_browser) return;
  TWaitCursor cursor;
  // The language table may bring a page of its own; the program's page
  // stands in for it.
  QFile builtIn(QStringLiteral(":/editor/welcome.html"));
  const QString own = builtIn.open(QIODevice::ReadOnly) ? QString::fromUtf8(builtIn.readAll()) : QStringLiteral("HTML");
  QString html = lngText(QStringLiteral("EditorHTML"), QStringLiteral("RTInfo"), own);
  html.replace(QLatin1String("<#IMG>"), QStringLiteral("qrc:/editor/"));
  // The page counts as blank: it enters neither the history nor the box.
  m_browser->setHtml(html, QUrl(QStringLiteral("about:blank")));
}

void TFrameEditor::BrowserCloseQuery(bool& canClose) {
  canClose = MessageDlg(lngText(QStringLiteral("MsgDlgCanClose"), QStringLiteral("RTMsgDlg"),
                                QStringLiteral("Aktives Dokument schließen?")),
                        MsgType::Confirmation, MsgButton::Yes | MsgButton::No) == ModalResult::Yes;
  if (canClose) ShowWelcomePage();
}

// ---------------------------------------------------------------- drops

bool TFrameEditor::BrowserDragOver(const QMimeData* data, const THtmlElementInfo& element) {
  if (!m_browser || !m_browser->HasDocument()) return false;
  int s = -1;
  int i = -1;
  if (!TFrameTabEditorLink::DragPayload(data, s, i)) return false;
  if (!IsFormField(element)) return false;
  if (s == TFrameTabEditorLink::UserSection && i == TFrameTabEditorLink::OptionButtonItem)
    return element.IsOptionButton();
  return true;
}

void TFrameEditor::BrowserDragDrop(const QMimeData* data, const THtmlElementInfo& element) {
  if (!BrowserDragOver(data, element) || !m_toolbox) return;
  m_toolbox->DropOnElement(element, true);
}

// ---------------------------------------------------------------- context menu

TNuvaHtmlElement* TFrameEditor::ContextElement() const {
  return m_contextElement;
}

void TFrameEditor::ShowContextMenu(const QPoint& globalPos) {
  if (!m_browser) return;
  menRemoveLink->setEnabled(false);
  m_contextElement = nullptr;
  m_selectedText.clear();
  menFrames->menuAction()->setVisible(false);
  menTextSelection->setEnabled(false);
  if (!m_browser->HasDocument()) {
    PopupMenu->popup(globalPos);
    return;
  }
  const QPoint local = m_browser->mapFromGlobal(globalPos);
  QPointer<TFrameEditor> self(this);
  m_browser->ElementAt(local, true, [self, globalPos](const THtmlElementInfo& info) {
    if (self) self->fillContextMenu(info, globalPos);
  });
}

void TFrameEditor::fillContextMenu(const THtmlElementInfo& info, const QPoint& globalPos) {
  // The field: known by the script's registry; its numbers only cross-check.
  if (m_analysed && IsFormField(info) && info.HasFormNumber && info.HasFieldNumber &&
      info.Generation == m_document->Generation()) {
    bool okForm = false;
    bool okField = false;
    const int f = info.FormNumberText.toInt(&okForm);
    const int i = info.FieldNumberText.toInt(&okField);
    TNuvaHtmlForm* form = okForm && f >= 1 && f <= m_document->FormCount() ? m_document->Forms(f - 1) : nullptr;
    TNuvaHtmlElement* element = form && okField && i >= 1 && i <= form->ElementCount() ? form->Elements(i - 1) : nullptr;
    if (element && element == m_document->ElementByHandle(info.Handle) && element->IsLinked()) {
      menRemoveLink->setEnabled(true);
      m_contextElement = element;
    }
  }
  const QString type = info.SelectionType.toUpper();
  if (type == u"TEXT" || type == u"RANGE") m_selectedText = info.SelectionHtml;
  const int n = static_cast<int>(info.FrameUrls.size());
  if (n > 0) {
    menFrames->setTitle(QStringLiteral("Frames (%1)").arg(n));
    menFrames->clear();
    for (int k = 0; k < n; ++k) {
      const bool readable = k < info.FrameReadable.size() ? info.FrameReadable.at(k) : true;
      const QString address = info.FrameUrls.at(k);
      // The caption is the address as it stands ("&" shown, no hot key).
      QAction* item = menFrames->addAction(QString(address).replace(u'&', QStringLiteral("&&")));
      item->setObjectName(QStringLiteral("FrameItem%1").arg(k));
      item->setData(address);
      item->setEnabled(readable);
      connect(item, &QAction::triggered, this, [this, address] { FrameItemClick(address); });
    }
  }
  menTextSelection->setEnabled(!m_selectedText.trimmed().isEmpty());
  menFrames->menuAction()->setVisible(n > 0);
  PopupMenu->popup(globalPos);
}

void TFrameEditor::FrameItemClick(const QString& url) {
  {
    const QSignalBlocker block(ComboBoxUrl);
    ComboBoxUrl->setEditText(url);
  }
  if (m_browse) m_browse->Go(url);
  btnManual->setEnabled(false);
  if (m_toolbox) m_toolbox->TabEditorCommon->OriginSubmissionUrl = url;
}

// ---------------------------------------------------------------- editor menu

void TFrameEditor::editorMenuPopup() {
  menOffline->setChecked(m_browser && m_browser->Offline());
  const bool document = m_browser && m_browser->HasDocument();
  menViewSource->setEnabled(document);
  menProperties->setEnabled(document);
  menShowPicture->setChecked(ProgramSettings.Pictures);
}

void TFrameEditor::showPictureClick() {
  // The click has toggled the check mark; the setting is the opposite of
  // what the menu showed.
  ProgramSettings.Pictures = menShowPicture->isChecked();
  setPictures();
}

QString TFrameEditor::printText(const QString& text) const {
  // The page's own codes: "&w" the page's title, "&u" its address, "&b" the
  // gap between the parts; the print layer fills in the page numbers and
  // the date.
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    const QChar code = i + 1 < text.size() ? text.at(i + 1) : QChar();
    if (c == u'&' && (code == u'w' || code == u'u' || code == u'b')) {
      if (code == u'w') out += m_browser->LocationName();
      else if (code == u'u') out += m_browser->LocationURL();
      else out += QStringLiteral("    ");
      ++i;
    } else if (c == u'&' && code == u'&') {
      out += QStringLiteral("&&");
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

void TFrameEditor::PrintPage() {
  if (!m_browser || !m_browser->HasDocument()) return;
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  printer->setPageOrientation(QPageLayout::Portrait);
  bool chosen = false;
  if (ChoosePrinter) {
    chosen = ChoosePrinter(printer.get());
  } else {
    QPrintDialog dialog(printer.get(), this);
    chosen = dialog.exec() == QDialog::Accepted;
  }
  if (!chosen) return;
  TPrintDecoration decoration;
  decoration.Header = printText(PrintHeader);
  decoration.Footer = printText(PrintFooter);
  // The printer lives until the print layer is done with it.
  BrowserPrint::PrintPage(m_browser->page(), printer.get(), decoration,
                          [printer, self = QPointer<TFrameEditor>(this)](bool ok, const QString& error) {
                            if (self && self->OnPrinted) self->OnPrinted(ok);
                            if (!ok) DialogService::instance().showError(error);
                          });
}

// ---------------------------------------------------------------- buttons

void TFrameEditor::saveClick() {
  if (!m_toolbox || !m_toolbox->Modified()) return;
  m_toolbox->SaveMachine();
  if (engineRecord()) DBLookupComboMachine->ShowEngine(text(engines(), "MchNam"));
  UpdateButtons();
}

void TFrameEditor::cancelClick() {
  if (!m_toolbox || !m_toolbox->Modified()) return;
  const QString question = lngText(QStringLiteral("BtnCancelClick"), QStringLiteral("RTMsgDlg"),
                                   QStringLiteral("Änderungen an Suchmaschine %s verwerfen?"))
                               .replace(QLatin1String("%s"), m_toolbox->OriginName);
  if (MessageDlg(question, MsgType::Confirmation, MsgButton::Yes | MsgButton::No) != ModalResult::Yes) return;
  if (NoEngineChosen())
    m_toolbox->NewFromPage();
  else
    m_toolbox->LoadMachine();
  ButtonSave->setEnabled(false);
  ButtonCancel->setEnabled(false);
}

void TFrameEditor::deleteClick() {
  if (!engineRecord() || !m_toolbox) return;
  const QString name = text(engines(), "MchNam");
  if (name.trimmed().isEmpty()) return;
  const QString question = lngText(QStringLiteral("BtnDeleteClick"), QStringLiteral("RTMsgDlg"),
                                   QStringLiteral("Möchten Sie die Suchmaschine %s wirklich löschen?"))
                               .replace(QLatin1String("%s"), name);
  if (MessageDlg(question, MsgType::Warning, MsgButton::Yes | MsgButton::No) != ModalResult::Yes) return;
  m_toolbox->DeleteMachine();
  ResetEngineBox();
  {
    const QSignalBlocker block(ComboBoxUrl);
    ComboBoxUrl->setEditText(QString());
  }
  m_toolbox->NewFromPage();
  ButtonBrowse->trigger();
  ButtonEdit->setEnabled(false);
}

// ================================================================ engine bar

int TFrameEditor::EnginePictureIndex(const QString& type, int statusMask) {
  if (MaskToStatusSet(statusMask) == TMachineStatusSet{TMachineStatus::mssManualSubmitted}) return 6;
  const qsizetype at = type.size() == 1 ? QStringLiteral("SCLMD").indexOf(type) : -1;
  return at >= 0 ? static_cast<int>(at) : 5;
}

bool TFrameEditor::NoEngineChosen() const {
  return DBLookupComboMachine->currentIndex() < 0;
}

void TFrameEditor::ShowCurrentEngine() {
  if (engineRecord())
    DBLookupComboMachine->ShowEngine(text(engines(), "MchNam"));
  else
    DBLookupComboMachine->ShowNone();
}

void TFrameEditor::ResetEngineBox() {
  DBLookupComboMachine->ShowNone();
}

void TFrameEditor::UpdateButtons() {
  const bool modified = m_toolbox && m_toolbox->Modified();
  ButtonSave->setEnabled(modified);
  ButtonCancel->setEnabled(modified);
  ButtonDelete->setEnabled(true);
  bool atStart = true;
  bool atEnd = true;
  if (engineRecord()) {
    const int rec = engines()->recNo();
    atStart = rec <= 1;
    atEnd = rec >= engines()->recordCount();
  }
  ButtonFirst->setEnabled(!atStart);
  ButtonPrior->setEnabled(!atStart);
  ButtonNext->setEnabled(!atEnd);
  ButtonLast->setEnabled(!atEnd);
  if (!NoEngineChosen() && engineRecord()) {
    const bool locked = text(engines(), "MchSta") == u"L";
    FreeUpdBtn->setEnabled(locked);
    LockUpdBtn->setEnabled(!locked);
  } else {
    FreeUpdBtn->setEnabled(false);
    LockUpdBtn->setEnabled(false);
  }
}

void TFrameEditor::DBLookupComboMachineClick() {
  TWaitCursor cursor;
  if (engineRecord()) {
    TdbTable* t = engines();
    const QString url = text(t, "MchUrl").trimmed();
    QString address;
    if (!url.isEmpty())
      address = url.contains(u'!') ? text(t, "MchHom") : text(t, "MchUrl");
    else
      address = text(t, "MchHom").trimmed();
    {
      const QSignalBlocker block(ComboBoxUrl);
      ComboBoxUrl->setEditText(address);
    }
    if (m_browse) m_browse->Go(ComboBoxUrl->currentText());
  }
  if (m_toolbox) m_toolbox->TabEditorCommon->OriginSubmissionUrl = ComboBoxUrl->currentText();
  btnManual->setEnabled(false);
}

void TFrameEditor::DBLookupComboMachineChange() {
  UpdateButtons();
  const bool manual = engineRecord() && MaskToStatusSet(number(engines(), "MchLst")) ==
                                            TMachineStatusSet{TMachineStatus::mssManualSubmitted};
  const QSignalBlocker block(btnManual);
  btnManual->setChecked(manual);
}

void TFrameEditor::ButtonNavigateoverClick(int kind) {
  if (!engineRecord()) return;
  TdbTable* t = engines();
  switch (kind) {
    case 0: t->first(); break;
    case 1: t->prior(); break;
    case 2: t->next(); break;
    default: t->last(); break;
  }
  UpdateButtons();
  ShowCurrentEngine();
  DBLookupComboMachineChange();
  DBLookupComboMachineClick();
}

void TFrameEditor::DBLookupComboMachineKeyPress(int key) {
  if (!engineTableOpen()) return;
  if (key == 9 || key == 27) {
    m_typeAhead.clear();
    return;
  }
  if (key != 8 && (key < 32 || key > 255)) return;
  if (DBLookupComboMachine->DroppedDown()) {
    const qint64 now = Clock();
    if (now - m_lastTypeAhead > kTypeAheadPauseMs) m_typeAhead.clear();
    m_lastTypeAhead = now;
  }
  QString candidate;
  if (key == 8)
    candidate = m_typeAhead.left(m_typeAhead.size() - 1);
  else if (m_typeAhead.size() < kTypeAheadMax)
    candidate = m_typeAhead + QChar(key);
  m_typeAhead = typeAheadLocate(candidate);
}

QString TFrameEditor::typeAheadLocate(const QString& candidate) {
  TdbTable* t = engines();
  if (t->isEmpty()) return candidate;
  QString result = candidate;
  if (candidate.isEmpty()) {
    t->first();
  } else {
    // Not found: the cursor stays, and the buffer takes as many leading
    // characters of the engine it stands on.
    t->locate(QStringLiteral("MchNam"), {candidate}, {true, true});
    result = text(t, "MchNam").left(candidate.size());
  }
  ShowCurrentEngine();
  DBLookupComboMachineChange();
  return result;
}

// ---------------------------------------------------------------- sorting and filters

void TFrameEditor::menSortByNameClick() {
  if (!engines()) return;
  engines()->close();
  engines()->setIndexName(QStringLiteral("MchNam.ind"));
  engines()->open();
  DBLookupComboMachine->Refresh(true);
}

void TFrameEditor::menSortByTypeClick() {
  if (!engines()) return;
  engines()->close();
  engines()->setIndexName(QStringLiteral("MchTypNam.ind"));
  engines()->open();
  DBLookupComboMachine->Refresh(true);
}

void TFrameEditor::memFilter4allClick(int kind) {
  TdbTable* t = engines();
  if (!t) return;
  t->disableControls();
  struct Enable {
    TdbTable* t;
    ~Enable() { t->enableControls(); }
  } enable{t};
  t->setFiltered(false);
  QAction* clicked = nullptr;
  switch (kind) {
    case 0: clicked = memFilterManual; break;
    case 1: clicked = memFilterUser; break;
    case 2: clicked = menFilterHideDeactivated; break;
    case 3: clicked = menFilterHideManual; break;
    case 4: clicked = memFilterManualSelection; break;
    default: clicked = memFilterSelection; break;
  }
  // The four selections are radio items; the two hiding items stand alone.
  const QList<QAction*> radios{memFilterManualSelection, memFilterManual, memFilterUser, memFilterSelection};
  if (radios.contains(clicked))
    for (QAction* r : radios) r->setChecked(r == clicked);
  clicked->setChecked(true);
  if (kind == 0 || kind == 4) menFilterHideManual->setChecked(false);
  if (kind == 3) {
    memFilterManual->setChecked(false);
    memFilterManualSelection->setChecked(false);
  }
  QStringList conditions;
  if (memFilterManual->isChecked())
    conditions << QStringLiteral("(MchTyp = 'M')");
  else if (memFilterUser->isChecked())
    conditions << QStringLiteral("(MchOri = 'U')");
  else if (memFilterManualSelection->isChecked())
    conditions << QStringLiteral("((MchTyp = 'M') and (MchSel = 'Y'))");
  else if (memFilterSelection->isChecked())
    conditions << QStringLiteral("(MchSel = 'Y')");
  if (menFilterHideDeactivated->isChecked()) conditions << QStringLiteral("(MchTyp <> 'D')");
  if (menFilterHideManual->isChecked()) conditions << QStringLiteral("(MchTyp <> 'M')");
  const QString filter = conditions.join(QStringLiteral(" and "));
  t->setFilter(filter);
  t->setFiltered(!filter.isEmpty());
  DBLookupComboMachine->Refresh(true);
  ShowCurrentEngine();
  UpdateButtons();
}

void TFrameEditor::menRemoveFilterClick() {
  if (engines()) engines()->setFiltered(false);
  for (QAction* a : {memFilterManualSelection, memFilterManual, memFilterUser, memFilterSelection,
                     menFilterHideDeactivated, menFilterHideManual})
    a->setChecked(false);
  DBLookupComboMachine->Refresh(true);
  ShowCurrentEngine();
  UpdateButtons();
}

void TFrameEditor::FilterPopupMenuPopup() {
  menRemoveFilter->setEnabled(engines() && !engines()->filter().isEmpty());
}

// ---------------------------------------------------------------- marks

void TFrameEditor::btnManualClick() {
  if (!Data || !engineRecord()) {
    btnManual->setChecked(false);
    return;
  }
  if (!Data->ValidateProject()) {
    btnManual->setChecked(false);
    return;
  }
  TdbTable* prj = Data->PrjTbl;
  if (text(prj, "PrjNam").trimmed().toLower() != u"projekt1") {
    Data->ConfirmProject();
  } else {
    QString name = QUrl::fromUserInput(EntryPageUrl ? EntryPageUrl() : QString()).host();
    if (!AskProjectName(name)) return;
    Data->SavePrjAs(name);
  }
  ManualStateChanged = true;
  const QDateTime now = QDateTime::currentDateTime();
  TdbTable* mch = engines();
  const int count = number(prj, "PrjMan");
  const bool marking = btnManual->isChecked();
  mch->edit();
  prj->edit();
  if (marking) {
    mch->fieldByName(QStringLiteral("MchLst"))->setAsInteger(
        StatusSetToMask(TMachineStatusSet{TMachineStatus::mssManualSubmitted}));
    mch->fieldByName(QStringLiteral("MchLed"))->setAsDateTime(now);
    prj->fieldByName(QStringLiteral("PrjMan"))->setAsInteger(count + 1);
  } else {
    mch->fieldByName(QStringLiteral("MchLst"))->setAsInteger(0);
    prj->fieldByName(QStringLiteral("PrjMan"))->setAsInteger(count <= 0 ? 0 : count - 1);
  }
  mch->post();
  prj->post();
  DBLookupComboMachine->Refresh(true);
  ShowCurrentEngine();
  // Only a mark is a manual submission; taking it back records none.
  if (marking) {
    TWaitCursor cursor;
    Data->RecordManualSubmission(number(mch, "MchInd"));
  }
}

void TFrameEditor::LockUpdBtnClick() {
  if (!engineRecord()) return;
  TdbTable* t = engines();
  if (text(t, "MchSta").trimmed() != u"L") {
    t->edit();
    t->fieldByName(QStringLiteral("MchSta"))->setAsString(QStringLiteral("L"));
    t->post();
  }
  UpdateButtons();
}

void TFrameEditor::FreeUpdBtnClick() {
  if (!engineRecord()) return;
  TdbTable* t = engines();
  if (!text(t, "MchSta").trimmed().isEmpty()) {
    t->edit();
    t->fieldByName(QStringLiteral("MchSta"))->setAsString(QString());
    t->post();
  }
  UpdateButtons();
}

void TFrameEditor::menTextSelectionSuccessClick() {
  if (!engineRecord()) return;
  engines()->edit();
  engines()->fieldByName(QStringLiteral("MchSuc"))->setAsString(m_selectedText);
  engines()->post();
}

void TFrameEditor::menTextSelectionErrorClick() {
  if (!engineRecord()) return;
  engines()->edit();
  engines()->fieldByName(QStringLiteral("MchFai"))->setAsString(m_selectedText);
  engines()->post();
}
