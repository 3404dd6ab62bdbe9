#include "Editor2000.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "DataNuva.h"
#include "DialogService.h"
#include "Editor2000Private.h"
#include "EditorBrowse.h"
#include "EditorToolbox.h"
#include "EditorWidgets.h"
#include "EnginePictures.h"
#include "FrameEditorCommon.h"
#include "MiscNuvaUtils.h"
#include "NuvaMethods.h"
#include "TdbTable.h"

// The editor page's engine bar: the engine box with its pictures and
// type-ahead, the navigation buttons, sorting and filters, and the engine
// marks (manual submission, update lock, success and failure texts).

using namespace Editor2000Detail;

namespace {

constexpr int kTypeAheadMax = 32;
constexpr qint64 kTypeAheadPauseMs = 2000;
const QString kNoEngine = QStringLiteral("--");

// The picture strip of the engine box.
QPixmap enginePicture(int index) {
  if (index >= 0 && index < EnginePictures::kTypeCount) return EnginePictures::SmallType(index);
  if (index == 6) return EnginePictures::Glyph(QStringLiteral("MANUAL"));
  QPixmap blank(16, 16);
  blank.fill(Qt::transparent);
  return blank;
}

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
  BindTable();
}

void TEngineBox::BindTable() {
  TdbTable* t = engines();
  if (t == m_bound && t) return;
  disconnect(m_dataChanged);
  disconnect(m_stateChanged);
  m_bound = t;
  tableChanged();
  if (!t) return;
  // The box is made with the main window, before the data module: it
  // follows the engine table from the moment the page is bound to it.
  // A move of the cursor only marks the list to be read when it is needed;
  // a post, a cancel, an opening or closing reads it soon after.
  m_dataChanged = connect(t, &TdbTable::dataChanged, this, [this] { m_dirty = true; });
  m_stateChanged = connect(t, &TdbTable::stateChanged, this, [this] { tableChanged(); });
}

void TEngineBox::tableChanged() {
  m_dirty = true;
  if (m_refreshQueued) return;
  // Many changes in a row (a walk over the engines) read the rows once.
  m_refreshQueued = true;
  QTimer::singleShot(0, this, [this] {
    m_refreshQueued = false;
    Refresh();
  });
}

int TEngineBox::RecordOf(int index) const {
  return index >= 0 && index < count() ? itemData(index, kRecordRole).toInt() : -1;
}

void TEngineBox::Refresh(bool force) {
  if (!m_dirty && !force) return;
  m_dirty = false;
  const int shown = ChosenId();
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
  const int state = t->fieldByName(QStringLiteral("MchSta"))->index();
  const int id = t->fieldByName(QStringLiteral("MchInd"))->index();
  const int rows = t->recordCount();
  QVector<QVariant> values;
  for (int r = 1; r <= rows; ++r) {
    if (!t->readRecordAt(r, values)) break;
    // A deleted engine keeps its row (updates must not bring it back), but
    // it is no longer one to choose.
    if (values.value(state).toString().trimmed() == u"D") continue;
    const int picture =
        TFrameEditor::EnginePictureIndex(values.value(type).toString(), values.value(status).toInt());
    addItem(QIcon(enginePicture(picture)), values.value(name).toString().trimmed());
    setItemData(count() - 1, picture, Qt::UserRole);
    setItemData(count() - 1, r, kRecordRole);
    setItemData(count() - 1, values.value(id).toInt(), kIdRole);
  }
  // The engine shown stays, by its id: two engines may share a name.
  setCurrentIndex(shown > 0 ? findData(shown, kIdRole) : -1);
}

void TEngineBox::ShowEngine(const QString& name) {
  Refresh();
  const QSignalBlocker block(this);
  setCurrentIndex(findText(name.trimmed(), Qt::MatchFixedString));
}

void TEngineBox::ShowEngineId(int id) {
  Refresh();
  const QSignalBlocker block(this);
  setCurrentIndex(id > 0 ? findData(id, kIdRole) : -1);
}

int TEngineBox::ChosenId() const {
  return currentIndex() >= 0 ? itemData(currentIndex(), kIdRole).toInt() : 0;
}

void TEngineBox::Highlight(int id) {
  const int index = id > 0 ? findData(id, kIdRole) : -1;
  if (index >= 0 && view()) view()->setCurrentIndex(model()->index(index, modelColumn(), rootModelIndex()));
}

void TEngineBox::ShowNone() {
  Refresh();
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
  if (event->key() == Qt::Key_Tab)
    key = 9;
  else if (event->key() == Qt::Key_Escape)
    key = 27;
  else if (event->key() == Qt::Key_Backspace)
    key = 8;
  else if (t.size() == 1 && t.at(0).unicode() >= 32)
    key = t.at(0).unicode();
  if (key >= 0) m_frame->DBLookupComboMachineKeyPress(key);
  // Typed characters search by the page's type-ahead, not the box's own.
  if (key >= 32 || key == 8) {
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

// ================================================================ engine bar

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
    const int record = DBLookupComboMachine->RecordOf(index);
    if (engineTableOpen() && record > 0) engines()->setRecNo(record);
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
  memFilterSelection =
      namedAction(filter, "memFilterSelection", QStringLiteral("Aktuelle Auswahl (alle)"), 1);
  menFilterHideDeactivated =
      namedAction(filter, "menFilterHideDeactivated", QStringLiteral("Deaktivierte Maschinen ausblenden"), 1);
  menFilterHideManual =
      namedAction(filter, "menFilterHideManual", QStringLiteral("Manuelle Maschinen ausblenden"), 1);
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

  btnManual =
      namedAction(this, "btnManual", QStringLiteral("Suchmaschine als manuell eingetragen markieren"));
  btnManual->setIconText(QStringLiteral("1"));
  btnManual->setIcon(QIcon(EnginePictures::Glyph(QStringLiteral("MANUAL"))));
  btnManual->setCheckable(true);
  btnManual->setEnabled(false);
  ToolbarMachine->addAction(btnManual);
  connect(btnManual, &QAction::triggered, this, [this] { btnManualClick(); });
}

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
    DBLookupComboMachine->ShowEngineId(number(engines(), "MchInd"));
  else
    DBLookupComboMachine->ShowNone();
}

int TFrameEditor::ChosenEngineId() const {
  return DBLookupComboMachine->ChosenId();
}

bool TFrameEditor::LocateChosenEngine() {
  const int id = ChosenEngineId();
  if (id <= 0 || !engineTableOpen()) return false;
  if (engineRecord() && number(engines(), "MchInd") == id) return true;
  try {
    return engines()->locate(QStringLiteral("MchInd"), {id});
  } catch (const std::exception&) {
    return false;
  }
}

bool TFrameEditor::chosenEngineStatus(QString& status) {
  const int id = ChosenEngineId();
  if (id <= 0 || !engineTableOpen()) return false;
  TdbTable* t = engines();
  if (engineRecord() && number(t, "MchInd") == id) {
    status = text(t, "MchSta");
    return true;
  }
  // Read without moving the cursor: its place is the navigation's.
  const int idField = t->fieldByName(QStringLiteral("MchInd"))->index();
  const int statusField = t->fieldByName(QStringLiteral("MchSta"))->index();
  QVector<QVariant> values;
  const int record = DBLookupComboMachine->RecordOf(DBLookupComboMachine->currentIndex());
  bool found = record > 0 && t->readRecordAt(record, values) && values.value(idField).toInt() == id;
  for (int r = 1; !found && r <= t->recordCount(); ++r)
    found = t->readRecordAt(r, values) && values.value(idField).toInt() == id;
  if (found) status = values.value(statusField).toString();
  return found;
}

bool TFrameEditor::engineForMarks() {
  if (LocateChosenEngine()) return true;
  MessageDlg(lngText(QStringLiteral("MsgDlgNoEngineChosen"), QStringLiteral("RTMsgDlg"),
                     QStringLiteral("Es ist keine Suchmaschine gewählt.\r\n"
                                    "Wählen Sie die Suchmaschine im Suchmaschinenfeld, oder speichern Sie "
                                    "die neue Suchmaschine zuerst.")),
             MsgType::Information, MsgButton::OK);
  return false;
}

void TFrameEditor::ResetEngineBox() {
  DBLookupComboMachine->ShowNone();
}

void TFrameEditor::UpdateButtons() {
  const bool modified = m_toolbox && m_toolbox->Modified();
  ButtonSave->setEnabled(modified);
  ButtonCancel->setEnabled(modified);
  ButtonDelete->setEnabled(true);
  menSaveEngine->setEnabled(modified);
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
  // The lock buttons tell about the engine shown, wherever a lookup left
  // the cursor.
  QString status;
  if (chosenEngineStatus(status)) {
    const bool locked = status == u"L";
    FreeUpdBtn->setEnabled(locked);
    LockUpdBtn->setEnabled(!locked);
  } else {
    FreeUpdBtn->setEnabled(false);
    LockUpdBtn->setEnabled(false);
  }
}

void TFrameEditor::DBLookupComboMachineClick() {
  // The definition in the tool window is kept or dropped as the user says.
  if (!settleChanges()) return;
  TWaitCursor cursor;
  LocateChosenEngine();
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
  // The definition in the tool window is kept or dropped as the user says
  // before anything moves; "Abbrechen" leaves box, page and tool window as
  // they are.
  if (!settleChanges()) return;
  // From the engine shown, not from where a lookup left the cursor.
  LocateChosenEngine();
  TdbTable* t = engines();
  switch (kind) {
    case 0:
      t->first();
      break;
    case 1:
      t->prior();
      break;
    case 2:
      t->next();
      break;
    default:
      t->last();
      break;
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
  // From the engine shown, not from where a lookup left the cursor.
  const int before = ChosenEngineId();
  LocateChosenEngine();
  QString result = candidate;
  bool hit = true;
  if (candidate.isEmpty()) {
    t->first();
  } else {
    // Not found: the cursor stays, and the buffer takes as many leading
    // characters of the engine it stands on.
    hit = t->locate(QStringLiteral("MchNam"), {candidate}, {true, true});
    result = text(t, "MchNam").left(candidate.size());
  }
  // Nothing found while no engine is shown: the box stays at "--".
  if (!hit && before == 0) return result;
  const int found = engineRecord() ? number(t, "MchInd") : 0;
  if (DBLookupComboMachine->DroppedDown()) {
    // In the open list the engine found is only pointed at; the user
    // chooses it with Enter or a click, which loads it.
    DBLookupComboMachine->Highlight(found);
    return result;
  }
  if (found == before) return result;
  // The engine the box shows is the engine the page and the tool window
  // show: it is loaded, or, when the user keeps the definition in the
  // tool window, nothing moves.
  if (!settleChanges()) {
    DBLookupComboMachine->ShowEngineId(before);
    LocateChosenEngine();
    return result;
  }
  ShowCurrentEngine();
  DBLookupComboMachineChange();
  DBLookupComboMachineClick();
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
    case 0:
      clicked = memFilterManual;
      break;
    case 1:
      clicked = memFilterUser;
      break;
    case 2:
      clicked = menFilterHideDeactivated;
      break;
    case 3:
      clicked = menFilterHideManual;
      break;
    case 4:
      clicked = memFilterManualSelection;
      break;
    default:
      clicked = memFilterSelection;
      break;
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
  // Only the engine shown is marked; with "--" there is none (a new
  // engine is marked once it is saved).
  if (!Data || !LocateChosenEngine()) {
    btnManual->setChecked(false);
    btnManual->setEnabled(false);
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
  // Saving the project may have moved the engine cursor.
  if (!LocateChosenEngine()) return;
  ManualStateChanged = true;
  const QDateTime now = QDateTime::currentDateTime();
  TdbTable* mch = engines();
  // A new project's counters start at -1 ("no run yet"): the first mark
  // counts one.
  const int count = std::max(0, number(prj, "PrjMan"));
  const bool marking = btnManual->isChecked();
  mch->edit();
  prj->edit();
  if (marking) {
    mch->fieldByName(QStringLiteral("MchLst"))
        ->setAsInteger(StatusSetToMask(TMachineStatusSet{TMachineStatus::mssManualSubmitted}));
    mch->fieldByName(QStringLiteral("MchLed"))->setAsDateTime(now);
    prj->fieldByName(QStringLiteral("PrjMan"))->setAsInteger(count + 1);
  } else {
    mch->fieldByName(QStringLiteral("MchLst"))->setAsInteger(0);
    prj->fieldByName(QStringLiteral("PrjMan"))->setAsInteger(count <= 0 ? 0 : count - 1);
  }
  mch->post();
  prj->post();
  const int marked = number(mch, "MchInd");
  DBLookupComboMachine->Refresh(true);
  DBLookupComboMachine->ShowEngineId(marked);
  // The tool window shows the date of the mark just set ("Letzter
  // Eintrag"), and a save of the definition keeps it.
  if (marking && m_toolbox && m_toolbox->EngineId() == marked)
    m_toolbox->TabEditorCommon->SetLastSubmissionDate(now);
  // Only a mark is a manual submission; taking it back records none.
  if (marking) {
    TWaitCursor cursor;
    Data->RecordManualSubmission(marked);
  }
}

void TFrameEditor::LockUpdBtnClick() {
  if (!LocateChosenEngine()) return;
  TdbTable* t = engines();
  if (text(t, "MchSta").trimmed() != u"L") {
    t->edit();
    t->fieldByName(QStringLiteral("MchSta"))->setAsString(QStringLiteral("L"));
    t->post();
  }
  UpdateButtons();
}

void TFrameEditor::FreeUpdBtnClick() {
  if (!LocateChosenEngine()) return;
  TdbTable* t = engines();
  if (!text(t, "MchSta").trimmed().isEmpty()) {
    t->edit();
    t->fieldByName(QStringLiteral("MchSta"))->setAsString(QString());
    t->post();
  }
  UpdateButtons();
}

// The selection's text as the page writes it, without its markup: an answer
// page is searched for it in its own characters.
void TFrameEditor::menTextSelectionSuccessClick() {
  if (!engineForMarks()) return;
  engines()->edit();
  engines()->fieldByName(QStringLiteral("MchSuc"))->setAsString(m_selectedText.trimmed());
  engines()->post();
}

void TFrameEditor::menTextSelectionErrorClick() {
  if (!engineForMarks()) return;
  engines()->edit();
  engines()->fieldByName(QStringLiteral("MchFai"))->setAsString(m_selectedText.trimmed());
  engines()->post();
}
