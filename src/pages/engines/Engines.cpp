// The engine list page's window, its grid and the moves of the grid's row;
// the commands live in EnginesCommands.cpp and EnginesStatusMenu.cpp.

#include "Engines.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DataNuva.h"
#include "DeliveryNews.h"
#include "DialogService.h"
#include "EngineDbCursors.h"
#include "EngineGrid.h"
#include "EngineListModel.h"
#include "EnginePictures.h"
#include "EngineSelections.h"
#include "EnginesHelpers.h"
#include "ExceptionGuard.h"
#include "HptMod.h"
#include "MainUtils.h"
#include "MiscNuvaUtils.h"
#include "RadioGroup.h"
#include "TdbTable.h"

namespace ES = EngineSelections;
using EnginesPage::kTypes;
using EnginesPage::Y;

namespace {

// The object name and the owner key of every language text on this page, including the column
// titles "Columns0".."Columns6".
const QString kOwner = QStringLiteral("frmSuchmaschinen");

template <typename T>
T* tagged(T* w, const char* name, int tag) {
  w->setObjectName(QString::fromLatin1(name));
  // A tag of 0 leaves the "Tag" property unset. The page uses 1 for translated captions and 2 for
  // a control whose hint alone is translated.
  if (tag) w->setProperty("Tag", tag);
  return w;
}

}  // namespace

// ---------------------------------------------------------------- creation

TfrmSuchmaschinen::TfrmSuchmaschinen(QWidget* parent) : QWidget(parent) {
  setObjectName(kOwner);
  setWindowTitle(QStringLiteral("Suchmaschinen"));

  // Both cursors open the same table "Mch.dat" and start on the id index "MchInd.ind".
  auto makeCursor = [this](const char* name) {
    auto* t = new TdbTable(this);
    t->setObjectName(QString::fromLatin1(name));
    t->setDatabaseName(QStringLiteral("Nuva_TDB"));
    t->setTableName(QStringLiteral("Mch.dat"));
    t->setIndexName(QStringLiteral("MchInd.ind"));
    return t;
  };
  MchTbl = makeCursor("MchTbl");
  // RemTxt is a calculated string field of width 100, filled on each calculation from MchRem
  // through the same RemarkText the grid uses.
  MchTbl->addCalcField(QStringLiteral("RemTxt"), TdbFieldType::String, 100);
  MchTbl->onCalcFields = [](TdbTable& t) {
    t.fieldByName(QStringLiteral("RemTxt"))
        ->setAsString(TEngineListModel::RemarkText(t.fieldByName(QStringLiteral("MchRem"))->asString()));
  };
  // MchSelTbl is the cursor that cursorsReopened walks to count the selection, so that walk leaves
  // MchTbl, which the grid shows, where it stands.
  MchSelTbl = makeCursor("MchSelTbl");
  // The grid's model follows the cursor before the page does.
  GridModel = new TEngineListModel(MchTbl, this);
  MchDS = new TdbDataSource(this);
  MchDS->setObjectName(QStringLiteral("MchDS"));
  MchDS->setDataSet(MchTbl);

  // The order matters: buildMenus attaches menus to buttons made in buildControls, and
  // connectControls needs both the controls and the menus.
  buildControls();
  buildMenus();
  connectControls();

  // An open failure is reported by guarded and leaves the cursors closed, so m_cursorsOpen starts
  // false.
  guarded([this] {
    MchTbl->open();
    MchSelTbl->open();
  });
  m_cursorsOpen = MchTbl->active() && MchSelTbl->active();
  // The registry's current reopening count, against which cursorsReopened tells later reopenings
  // apart.
  m_reopenings = TEngineDbCursors::instance().Reopenings();
  for (TdbTable* t : {MchTbl, MchSelTbl})
    connect(t, &TdbTable::stateChanged, this, [this] { guarded([this] { cursorsReopened(); }); });
  // Translation runs after all controls exist and also replaces the column titles through the
  // model.
  GetAllLngText();
  nuvamain::ReserveMenuArrow(btnSubmissionSelect);
  updateBoundControls();
}

TfrmSuchmaschinen::~TfrmSuchmaschinen() {
  // The grid and the data controls leave the data source; both cursors
  // close, the grid's one back on the id order; the data module's engine
  // cursor sees the page's changes.
  GridModel->Suspend();
  // Cuts the data source's signals to this page, so syncGridToCursor cannot run on a
  // half-destroyed page.
  disconnect(MchDS, nullptr, this, nullptr);
  // The grid goes first, so that nothing of it reaches a page that is going.
  delete DBGrid;
  DBGrid = nullptr;
  MchDS->setDataSet(nullptr);
  MchTbl->close();
  MchTbl->setIndexName(QStringLiteral("MchInd.ind"));
  MchSelTbl->close();
  // The refresh runs only when the data module's cursor is open.
  if (Data && Data->MchTbl && Data->MchTbl->active()) {
    try {
      Data->MchTbl->refresh();
    } catch (const std::exception&) {
      // Nothing to show while the window goes away.
    }
  }
}

void TfrmSuchmaschinen::buildControls() {
  lblStatus = tagged(new QLabel(QStringLiteral("Suchmaschinen (0)"), this), "lblStatus", 1);
  lblStatus->setAlignment(Qt::AlignCenter);
  QFont statusFont = lblStatus->font();
  statusFont.setBold(true);
  lblStatus->setFont(statusFont);

  // The grid.
  DBGrid = tagged(new QTableView(this), "DBGrid", 0);
  DBGrid->setModel(GridModel);
  // The delegate is parented to the grid and is deleted with it.
  DBGrid->setItemDelegate(new TEngineGridDelegate(DBGrid));
  DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid->setWordWrap(false);
  DBGrid->setTabKeyNavigation(false);
  DBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  DBGrid->verticalHeader()->hide();
  DBGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Matches the delegate's kRowHeight, so every row is exactly as tall as it paints.
  DBGrid->verticalHeader()->setDefaultSectionSize(TEngineGridDelegate::kRowHeight);
  QHeaderView* header = DBGrid->horizontalHeader();
  header->setSectionsClickable(true);
  // The sort indicator stays hidden; the sort column is shown by a bold title through
  // SetBoldColumn instead.
  header->setSortIndicatorShown(false);
  header->setHighlightSections(false);
  header->setStretchLastSection(true);
  // Widths for columns 0..5 only; the remark column is the last and stretches.
  const int widths[] = {70, 235, 45, 100, 110, 80};
  for (int c = 0; c < 6; ++c) DBGrid->setColumnWidth(c, widths[c]);
  // Mouse tracking delivers moves without a pressed button, which GridMouseMove needs for the hand
  // pointer over the repair column.
  DBGrid->viewport()->setMouseTracking(true);
  // The viewport filter handles the mouse, and the grid filter handles the space key.
  DBGrid->viewport()->installEventFilter(this);
  DBGrid->installEventFilter(this);

  // The properties of the current engine.
  GroupBox1 = tagged(new QGroupBox(QStringLiteral(" Eigenschaften: "), this), "GroupBox1", 1);
  DBText1 = tagged(new QLabel(GroupBox1), "DBText1", 0);
  QFont bold = DBText1->font();
  bold.setBold(true);
  DBText1->setFont(bold);
  DBText1->setWordWrap(true);
  Label1 = tagged(new QLabel(QStringLiteral("Homepage:"), GroupBox1), "Label1", 1);
  // Tag 2: only its hint is translated; its text is the field's.
  DBText2 = tagged(new QLabel(GroupBox1), "DBText2", 2);
  QFont underlined = DBText2->font();
  underlined.setUnderline(true);
  DBText2->setFont(underlined);
  DBText2->setCursor(Qt::PointingHandCursor);
  DBText2->setToolTip(QStringLiteral("Homepage im Browser aufrufen"));
  DBText2->setProperty("ShowHint", true);
  DBText2->setTextFormat(Qt::PlainText);
  // The label's filter opens the engine's URL on a left click.
  DBText2->installEventFilter(this);
  Label2 = tagged(new QLabel(QStringLiteral("Erstelldatum:"), GroupBox1), "Label2", 1);
  DBText3 = tagged(new QLabel(GroupBox1), "DBText3", 0);
  Label3 = tagged(new QLabel(QStringLiteral("Updatedatum:"), GroupBox1), "Label3", 1);
  DBText4 = tagged(new QLabel(GroupBox1), "DBText4", 0);
  // Plain text, so an engine name is never taken as rich text.
  DBText1->setTextFormat(Qt::PlainText);
  imgMachineType = tagged(new QLabel(GroupBox1), "imgMachineType", 0);
  imgMachineType->setFixedSize(32, 32);
  DBCheckBox1 = tagged(new QCheckBox(QStringLiteral("deutsche Suchmaschine"), GroupBox1), "DBCheckBox1", 1);
  DBCheckBox2 = tagged(new QCheckBox(QStringLiteral("TOP-Suchmaschine"), GroupBox1), "DBCheckBox2", 1);
  for (QCheckBox* c : {DBCheckBox1, DBCheckBox2}) {
    // The check boxes only display field values: mouse events pass through them and they take no
    // focus.
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    c->setFocusPolicy(Qt::NoFocus);
  }
  auto* props = new QGridLayout(GroupBox1);
  props->addWidget(DBText1, 0, 0, 1, 2);
  props->addWidget(Label1, 1, 0, 1, 2);
  props->addWidget(DBText2, 2, 0, 1, 2);
  props->addWidget(Label2, 3, 0);
  props->addWidget(DBText3, 3, 1);
  props->addWidget(Label3, 4, 0);
  props->addWidget(DBText4, 4, 1);
  props->addWidget(imgMachineType, 5, 0);
  props->addWidget(DBCheckBox1, 6, 0, 1, 2);
  props->addWidget(DBCheckBox2, 7, 0, 1, 2);

  rbDBMachineType = tagged(new TRadioGroup(QStringLiteral(" Typ: "), this), "rbDBMachineType", 1);
  rbDBMachineType->setItems({QStringLiteral("Suchmaschine"), QStringLiteral("Katalog"),
                             QStringLiteral("Linkliste "), QStringLiteral("Manuell"),
                             QStringLiteral("Deaktiviert")});
  rbDBMachineType->setColumns(2);
  // Read-only: the group shows the field, the user cannot change it here.
  for (int i = 0; i < rbDBMachineType->count(); ++i) {
    rbDBMachineType->button(i)->setAttribute(Qt::WA_TransparentForMouseEvents);
    rbDBMachineType->button(i)->setFocusPolicy(Qt::NoFocus);
  }

  // The bottom bar of selection commands.
  auto button = [this](const char* name, const QString& caption, const QString& hint) {
    auto* b = tagged(new QToolButton(this), name, 1);
    b->setText(caption);
    b->setToolTip(hint);
    b->setProperty("ShowHint", true);
    // Checkable, so each command's button stays down as a toggle; the group logic in groupClicked
    // uses that state.
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
  };
  btnSelAll = button("btnSelAll", QStringLiteral("Alle"), QStringLiteral("Auswahl aller Suchmaschinen"));
  btnSelNone = button("btnSelNone", QStringLiteral("Keine"), QStringLiteral("Keine Suchmaschinen auswählen"));
  btnSelTOP =
      button("btnSelTOP", QStringLiteral("TOP-Maschinen"), QStringLiteral("TOP Suchmaschinen auswählen"));
  btnSelGerman = button("btnSelGerman", QStringLiteral("Deutsche Maschinen"),
                        QStringLiteral("Deutschsprachige Suchmaschinen auswählen"));
  btnSelFFA = button("btnSelFFA", QStringLiteral("Linklisten"), QStringLiteral("Linklisten auswählen"));
  btnSelUser = button("btnSelUser", QStringLiteral("Auswahl"), QStringLiteral("Benutzerdefinierte Auswahl"));
  // MenuButtonPopup: a click on the main part runs the command, and the arrow opens the
  // saved-selection menu.
  btnSelUser->setPopupMode(QToolButton::MenuButtonPopup);
  btnSubmissionSelect =
      button("btnSubmissionSelect", QStringLiteral("Eintrag"),
             QStringLiteral("Auswahl fehlerhafter bzw. erfolgreicher Suchmaschinen nach einem Eintrag"));
  // InstantPopup: any click opens the menu of result selections. The button starts disabled.
  btnSubmissionSelect->setPopupMode(QToolButton::InstantPopup);
  btnSubmissionSelect->setEnabled(false);
  // Groups: "Alle" and "Keine" share one; each toggle is a group of its own.
  // Every group allows all its buttons up.
  m_groups = {{btnSelAll, btnSelNone}, {btnSelTOP}, {btnSelGerman}, {btnSelFFA}, {btnSelUser},
              {btnSubmissionSelect}};

  auto* bar = new QHBoxLayout;
  bar->setSpacing(2);
  for (QToolButton* b :
       {btnSelAll, btnSelNone, btnSelTOP, btnSelGerman, btnSelFFA, btnSelUser, btnSubmissionSelect})
    bar->addWidget(b);
  bar->addStretch();

  auto* side = new QVBoxLayout;
  side->addWidget(GroupBox1);
  side->addWidget(rbDBMachineType);
  side->addStretch();
  auto* middle = new QHBoxLayout;
  middle->addWidget(DBGrid, 1);
  middle->addLayout(side);
  // The side column has a fixed width, and the grid takes all the stretch.
  GroupBox1->setFixedWidth(230);
  rbDBMachineType->setFixedWidth(230);

  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(4, 4, 4, 4);
  all->addWidget(lblStatus);
  all->addLayout(middle, 1);
  all->addLayout(bar);
}

void TfrmSuchmaschinen::buildMenus() {
  auto action = [](QObject* parent, QMenu* menu, const char* name, const QString& caption) {
    auto* a = tagged(new QAction(caption, parent), name, 1);
    menu->addAction(a);
    return a;
  };

  PopupMenuStatus = tagged(new QMenu(this), "PopupMenuStatus", 0);
  menStatus = tagged(new QMenu(QStringLiteral("Status für"), this), "menStatus", 1);
  PopupMenuStatus->addMenu(menStatus);
  auto* types = new QActionGroup(menStatus);
  // ExclusiveOptional: at most one type is checked, and none checked is allowed.
  types->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  const char* typeNames[] = {"menStatusSearch", "menStatusCatalog", "menStatusLinkList", "menStatusManual",
                             "menStatusDeactivated"};
  const char* typeCaptions[] = {"Suchmaschine", "Katalog", "Linkliste", "Manuell", "Deaktiviert"};
  for (int i = 0; i < 5; ++i) {
    QAction* a = action(menStatus, menStatus, typeNames[i], QString::fromUtf8(typeCaptions[i]));
    a->setCheckable(true);
    types->addAction(a);
    menStatusTypes.append(a);
    connect(a, &QAction::triggered, this,
            [this, i] { guarded([&] { menStatusChangeClick(menStatusTypes[i], i); }); });
  }
  PopupMenuStatus->addSeparator();
  menRepair = action(PopupMenuStatus, PopupMenuStatus, "menRepair", QStringLiteral("Reparieren"));
  PopupMenuStatus->addSeparator();
  menReset = action(PopupMenuStatus, PopupMenuStatus, "menReset", QStringLiteral("Status zurücksetzen"));
  menResetAll = action(PopupMenuStatus, PopupMenuStatus, "menResetAll",
                       QStringLiteral("Status für alle Maschinen zurücksetzen"));

  PopupMenuUser = tagged(new QMenu(this), "PopupMenuUser", 0);
  menSelection = tagged(new QMenu(QStringLiteral("&Auswahl"), this), "menSelection", 1);
  PopupMenuUser->addMenu(menSelection);
  menSaveSelection =
      action(menSelection, menSelection, "menSaveSelection", QStringLiteral("Speichern &unter.."));
  menDeleteSelection = action(menSelection, menSelection, "menDeleteSelection", QStringLiteral("&Löschen"));
  menDeleteAllSelections =
      action(menSelection, menSelection, "menDeleteAllSelections", QStringLiteral("&Alle löschen"));
  PopupMenuUser->addSeparator();
  btnSelUser->setMenu(PopupMenuUser);

  PopupMenuSubmission = tagged(new QMenu(this), "PopupMenuSubmission", 0);
  menSubmissionErrors = action(PopupMenuSubmission, PopupMenuSubmission, "menSubmissionErrors",
                               QStringLiteral("Fehler und Zeitfehler"));
  menSubmissionTimeouts =
      action(PopupMenuSubmission, PopupMenuSubmission, "menSubmissionTimeouts", QStringLiteral("Zeitfehler"));
  btnSubmissionSelect->setMenu(PopupMenuSubmission);
}

void TfrmSuchmaschinen::connectControls() {
  connect(MchDS, &TdbDataSource::dataChange, this, &TfrmSuchmaschinen::syncGridToCursor);
  connect(MchDS, &TdbDataSource::stateChange, this, &TfrmSuchmaschinen::syncGridToCursor);
  connect(DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { cursorRowChanged(current.isValid() ? current.row() : -1); });
  connect(DBGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { guarded([&] { sortByTitle(column); }); });
  connect(DBGrid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenuStatus->popup(DBGrid->viewport()->mapToGlobal(pos)); });

  const QList<QPair<QToolButton*, int>> modes = {{btnSelAll, ES::smAll},       {btnSelNone, ES::smNone},
                                                 {btnSelTOP, ES::smTop},       {btnSelGerman, ES::smGerman},
                                                 {btnSelFFA, ES::smLinkLists}, {btnSelUser, ES::smUser}};
  for (const auto& [b, mode] : modes) {
    // Each connection copies its own button and mode. groupClicked runs outside guarded, before
    // the command itself.
    connect(b, &QToolButton::clicked, this, [this, b = b, mode = mode] {
      groupClicked(b);
      guarded([&] { SelectClick(b, mode); });
    });
  }
  connect(menSubmissionErrors, &QAction::triggered, this,
          [this] { guarded([&] { SelectClickSubmissionClick(menSubmissionErrors, 3); }); });
  connect(menSubmissionTimeouts, &QAction::triggered, this,
          [this] { guarded([&] { SelectClickSubmissionClick(menSubmissionTimeouts, 0); }); });

  // The menu's state is prepared just before it shows.
  connect(PopupMenuStatus, &QMenu::aboutToShow, this, [this] { guarded([&] { PopupMenuStatusPopup(); }); });
  connect(menRepair, &QAction::triggered, this, [this] { guarded([&] { menRepairClick(); }); });
  connect(menReset, &QAction::triggered, this, [this] { guarded([&] { menResetClick(); }); });
  connect(menResetAll, &QAction::triggered, this, [this] { guarded([&] { menResetAllClick(); }); });

  connect(PopupMenuUser, &QMenu::aboutToShow, this, [this] { guarded([&] { PopupMenuUserPopup(); }); });
  connect(menSaveSelection, &QAction::triggered, this, [this] { guarded([&] { menSaveSelectionClick(); }); });
  connect(menDeleteSelection, &QAction::triggered, this,
          [this] { guarded([&] { menDeleteSelectionClick(); }); });
  connect(menDeleteAllSelections, &QAction::triggered, this,
          [this] { guarded([&] { menDeleteAllSelectionsClick(); }); });
}

void TfrmSuchmaschinen::GetAllLngText() {
  nuvamain::TranslateWindow(this);
  for (int c = 0; c < TEngineListModel::ColumnCount; ++c) {
    // The model's current title is the default when no translation exists, for example "Auswahl"
    // for key "Columns0".
    const QString def = GridModel->headerData(c, Qt::Horizontal).toString();
    GridModel->setHeaderData(
        c, Qt::Horizontal,
        nuvamain::LngText(kOwner, QStringLiteral("Columns%1").arg(c), QStringLiteral("RTCaption"), def));
  }
}

QString TfrmSuchmaschinen::text(const QString& key, const QString& kind, const QString& def,
                                const QStringList& values) const {
  const QString t = nuvamain::LngText(kOwner, key, kind, def);
  // Formatting runs only when values are given, so a text with a "%s" and no values is returned
  // unchanged.
  return values.isEmpty() ? t : FormatLngText(t, values);
}

// ---------------------------------------------------------------- grid and cursor

void TfrmSuchmaschinen::syncGridToCursor() {
  // Re-entry guard: setCurrentIndex below emits currentRowChanged, and cursorRowChanged returns at
  // once while m_syncing is set.
  if (m_syncing) return;
  m_syncing = true;
  int row = -1;
  // recNo is 1-based. An empty or closed cursor, or one inserting a new record, has no grid row.
  if (MchTbl->active() && !MchTbl->isEmpty() && MchTbl->state() != TdbState::Insert)
    row = MchTbl->recNo() - 1;
  QItemSelectionModel* sel = DBGrid->selectionModel();
  // A row beyond the model's count, as before the model has reloaded, clears the grid selection.
  if (row < 0 || row >= GridModel->rowCount()) {
    sel->clear();
  } else {
    const QModelIndex current = DBGrid->currentIndex();
    const QModelIndex wanted = GridModel->index(row, current.isValid() ? current.column() : 0);
    // The grid moves only when the current row or its selection differs, so repeated notices do
    // not scroll the view.
    if (current.row() != row || !sel->isRowSelected(row, {})) {
      sel->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      DBGrid->scrollTo(wanted);
    }
  }
  m_syncing = false;
  // Runs after the flag is reset, so the side panel always follows the cursor.
  updateBoundControls();
}

void TfrmSuchmaschinen::cursorRowChanged(int row) {
  if (m_syncing || row < 0 || !MchTbl->active()) return;
  // Nothing to do when the cursor already stands on that row.
  if (MchTbl->recNo() - 1 == row) return;
  m_syncing = true;
  // Moving the cursor makes MchDS notify syncGridToCursor, which the flag turns away; the grid
  // already shows this row.
  guarded([&] { MchTbl->setRecNo(row + 1); });
  m_syncing = false;
  updateBoundControls();
}

void TfrmSuchmaschinen::updateBoundControls() {
  const bool have = hasEngine();
  auto value = [&](const char* name) {
    return have ? MchTbl->fieldByName(QString::fromLatin1(name))->asString() : QString();
  };
  DBText1->setText(value("MchNam"));
  DBText2->setText(value("MchHom"));
  DBText3->setText(value("MchCre"));
  DBText4->setText(value("MchUpd"));
  // The German check needs an engine; without one, the box is unchecked.
  DBCheckBox1->setChecked(have &&
                          MchTbl->fieldByName(QStringLiteral("MchCtr"))->asInteger() == ES::kGermanCountry);
  DBCheckBox2->setChecked(value("MchTop") == Y);
  // The type picture follows a change of the checked type; outside the five
  // types it stays as it was.
  const QString type = value("MchTyp");
  // The type's position in kTypes, or -1 for an empty type.
  const int index = type.isEmpty() ? -1 : static_cast<int>(kTypes.indexOf(type));
  if (index != rbDBMachineType->itemIndex()) {
    rbDBMachineType->setItemIndex(index);
    const QPixmap p = EnginePictures::MachineType(index);
    if (!p.isNull()) imgMachineType->setPixmap(p);
  }
}

bool TfrmSuchmaschinen::hasEngine() const {
  return MchTbl->active() && !MchTbl->isEmpty() && MchTbl->state() != TdbState::Insert;
}

QString TfrmSuchmaschinen::SortIndex(int Column) {
  // One index for each of columns 0..5; the remark column has none and cannot be sorted.
  static const char* const indexes[] = {"MchSelNam.ind", "MchNam.ind",    "MchTypNam.ind",
                                        "MchLedNam.ind", "MchLstNam.ind", "MchRepNam.ind"};
  if (Column < 0 || Column > 5) return {};
  return QString::fromLatin1(indexes[Column]);
}

void TfrmSuchmaschinen::SetSortColumn(int Column) {
  // The bold title follows the click even when the order stays the same.
  GridModel->SetBoldColumn(Column >= 0 && Column <= 5 ? Column : -1);
  const QString index = SortIndex(Column);
  if (index.isEmpty()) return;
  // Index names are compared by base name without regard to case, so the same order is not
  // reopened.
  if (tdbIndexBaseName(MchTbl->indexName()).compare(tdbIndexBaseName(index), Qt::CaseInsensitive) == 0)
    return;
  // Changing the index needs the cursor closed. The reopening notifies the model, which
  // sortByTitle keeps suspended.
  MchTbl->close();
  MchTbl->setIndexName(index);
  MchTbl->open();
}

void TfrmSuchmaschinen::sortByTitle(int column) {
  if (column < 0 || column > 5) return;
  // Grid painting, model reloads and cursor notices are held while the order changes. They are
  // released on both paths, in the reverse order, and Resume does the one reload.
  DBGrid->setUpdatesEnabled(false);
  GridModel->Suspend();
  MchTbl->disableControls();
  try {
    SetSortColumn(column);
    if (MchTbl->active()) MchTbl->first();
  } catch (...) {
    MchTbl->enableControls();
    GridModel->Resume();
    DBGrid->setUpdatesEnabled(true);
    throw;
  }
  MchTbl->enableControls();
  GridModel->Resume();
  DBGrid->setUpdatesEnabled(true);
  // Runs after the reload, so the grid's rows exist when the cursor's row is selected.
  syncGridToCursor();
}

bool TfrmSuchmaschinen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == DBGrid->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Both buttons make the row under the pointer the current one: the
        // right button's menu that follows is about that engine and acts on
        // it.
        if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) {
          DBGrid->setFocus(Qt::MouseFocusReason);
          const QModelIndex at = DBGrid->indexAt(e->position().toPoint());
          if (at.isValid()) {
            cursorRowChanged(at.row());
            syncGridToCursor();
          }
        }
        // Returning true keeps the view's own click handling away, so only the page sets the
        // current row.
        return true;
      }
      case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
          const QModelIndex at = DBGrid->indexAt(e->position().toPoint());
          // The command runs on release. The press has already made this row the cursor's.
          if (at.isValid()) guarded([&] { GridClick(at.row(), at.column()); });
        }
        return true;
      }
      case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QModelIndex at = DBGrid->indexAt(e->position().toPoint());
        GridMouseMove(at.isValid() ? at.row() : -1, at.isValid() ? at.column() : -1);
        return e->buttons() != Qt::NoButton;  // no drag selection
      }
      default:
        break;
    }
  } else if (watched == DBGrid && event->type() == QEvent::KeyPress) {
    auto* e = static_cast<QKeyEvent*>(event);
    // Only a bare space toggles; a space with a modifier is left to the grid.
    if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier) {
      guarded([&] { ToggleCurrentBySpace(); });
      return true;
    }
  } else if (watched == DBText2 && event->type() == QEvent::MouseButtonRelease) {
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && hasEngine()) {
      const QString url = MchTbl->fieldByName(QStringLiteral("MchUrl"))->asString().trimmed();
      // The click opens MchUrl, while the label shows MchHom.
      if (!url.isEmpty()) OpenDocument(url);
    }
    // Every mouse release on the label is consumed, whatever the button.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmSuchmaschinen::keyPressEvent(QKeyEvent* event) {
  // The same space toggle when the page itself, not the grid, has the key.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    guarded([&] { ToggleCurrentBySpace(); });
    return;
  }
  QWidget::keyPressEvent(event);
}

void TfrmSuchmaschinen::GridClick(int row, int column) {
  if (!MchTbl->active() || row < 0 || row >= GridModel->rowCount()) return;
  // A click on a row other than the cursor's first moves the cursor there.
  if (MchTbl->recNo() != row + 1) cursorRowChanged(row);
  if (!hasEngine()) return;
  if (column == TEngineListModel::colSel) {
    toggleEngine();
  } else if (column == TEngineListModel::colRepair) {
    // Only an engine marked for repair offers the editor.
    if (MchTbl->fieldByName(QStringLiteral("MchRep"))->asString() != Y) return;
    // The engine name fills the "%s" of the question through text().
    const QString question = text(QStringLiteral("MsgDlgRepair"), QStringLiteral("RTMsgDlg"),
                                  QStringLiteral("%s zum Reparieren im Editor öffnen?"),
                                  {MchTbl->fieldByName(QStringLiteral("MchNam"))->asString()});
    if (MessageDlg(question, MsgType::Confirmation, MsgButton::Yes | MsgButton::No) == ModalResult::Yes)
      repairEngine();
  }
}

void TfrmSuchmaschinen::GridMouseMove(int row, int column) {
  bool hand = false;
  // The hand shows only over the repair cell of the cursor's own row, and only when that engine is
  // marked "Y".
  if (column == TEngineListModel::colRepair && hasEngine() && row == MchTbl->recNo() - 1)
    hand = MchTbl->fieldByName(QStringLiteral("MchRep"))->asString() == Y;
  if (hand)
    DBGrid->viewport()->setCursor(Qt::PointingHandCursor);
  else
    DBGrid->viewport()->unsetCursor();
}

void TfrmSuchmaschinen::ToggleCurrentBySpace() {
  if (!hasEngine()) return;
  toggleEngine();
}

// ---------------------------------------------------------------- showing

void TfrmSuchmaschinen::cursorsReopened() {
  const bool open = MchTbl->active() && MchSelTbl->active();
  // Only a change from closed to open counts; other state changes just update m_cursorsOpen.
  const bool reopened = open && !m_cursorsOpen;
  m_cursorsOpen = open;
  if (!reopened) return;
  // Only a reopening by the registry can bring other tables; the page's own
  // commands keep their count. Before the first showing the page selects
  // every engine anyway.
  const int reopenings = TEngineDbCursors::instance().Reopenings();
  // What a delivery added is said once, with the count that follows it.
  const DeliveryNews::TEnginesAdded added = DeliveryNews::TakeEnginesAdded();
  // The news is taken before this return, so news that comes with a reopening by the page's own
  // commands, or before the first showing, is dropped.
  if (reopenings == m_reopenings || m_firstShow) return;
  m_reopenings = reopenings;
  // Counts on MchSelTbl, which then stands on its first row; the grid's cursor does not move.
  SelectedCount = ES::CountSelected(MchSelTbl);
  setSelectButtons();
  // Example: 1 gives "1 Suchmaschine ausgewählt", 5 gives "5 Suchmaschinen ausgewählt", and 0
  // gives the none text.
  if (SelectedCount == 1)
    setStatus(QStringLiteral("lblStatus14"), QStringLiteral("RTState"),
              QStringLiteral("1 Suchmaschine ausgewählt"));
  else if (SelectedCount > 0)
    setStatus(QStringLiteral("lblStatus3"), QStringLiteral("RTState"),
              QStringLiteral("%s Suchmaschinen ausgewählt"), {QString::number(SelectedCount)});
  else
    setStatus(QStringLiteral("lblStatus2"), QStringLiteral("RTState"),
              QStringLiteral("Keine Suchmaschinen ausgewählt"));
  if (added.count > 0) {
    // "1 Suchmaschine", "2 Suchmaschinen"; new engines outside the selection are named so.
    const QString engines = added.count == 1 ? QStringLiteral("1 Suchmaschine")
                                             : QStringLiteral("%1 Suchmaschinen").arg(added.count);
    // The update news is appended to the status just set, after a dash.
    lblStatus->setText(
        lblStatus->text() + QStringLiteral(" – ") +
        (added.selected
             ? text(QStringLiteral("UpdAdded1"), QStringLiteral("RTState"),
                    QString::fromUtf8("Das Update hat %s hinzugefügt"), {engines})
             : text(QStringLiteral("UpdAdded2"), QStringLiteral("RTState"),
                    QString::fromUtf8("Das Update hat %s hinzugefügt (nicht ausgewählt)"), {engines})));
  }
}

void TfrmSuchmaschinen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Shows that come from the window system skip the refresh; only the page's own showing
  // refreshes.
  if (event->spontaneous()) return;
  guarded([this] {
    if (MchTbl->active()) MchTbl->refresh();
  });
  // The first showing runs the All command once, so every engine starts selected.
  if (m_firstShow) {
    m_firstShow = false;
    guarded([this] { SelectClick(btnSelAll, ES::smAll); });
  }
}
