/*
 * Lists rows of the category table on a cursor of its own in a one-column list. The rows are
 * filtered by the kind letter given to SetTyp or FilterDlg and narrowed row by row to names that
 * begin with the text in NamEdt. refreshList rebuilds the model from the cursor after every filter
 * or text change, and keeps the cursor's current CatInd selected while that row is still listed.
 * Each row's UserRole carries its CatInd, and moving the grid's current row moves the cursor, so
 * GetTbl can hand the chosen row to another cursor. SetSelMode switches to picking mode, where the
 * close button cancels and a double click or SelBtn accepts.
 */
#include "CtrLngSel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include "DataNuva.h"
#include "DialogService.h"
#include "HptMod.h"
#include "HtmlHelpAPI.h"
#include "MiscNuvaUtils.h"

namespace {

void setTag(QObject* o, int tag) {
  // Stored as a dynamic property, so any QObject can carry it without a field of its own.
  o->setProperty("Tag", tag);
}

void paint(QLineEdit* e, bool white) {
  QPalette p = e->palette();
  // Light gray marks the free region text as unusable; white when the check box enables it.
  p.setColor(QPalette::Base, white ? QColor(Qt::white) : QColor(Qt::lightGray));
  e->setPalette(p);
}

}  // namespace

// Falls back to the main form as parent, so the modal dialog always has an owner window.
TCtrLngFrm::TCtrLngFrm(QWidget* parent) : QDialog(parent ? parent : MainForm()) {
  setObjectName(QStringLiteral("CtrLngFrm"));
  setTag(this, 0);
  setModal(true);

  CatSelTbl = new TdbTable(this);
  CatSelTbl->setObjectName(QStringLiteral("CatSelTbl"));
  CatSelTbl->setDatabaseName(QStringLiteral("Nuva_TDB"));
  CatSelTbl->setTableName(QStringLiteral("Cat.dat"));
  CatSelTbl->setIndexName(QStringLiteral("CatInd.ind"));
  // Ca2Bez is filled per row by CatSelTblCalcFields; it is the name that both the prefix filter
  // and the list use.
  CatSelTbl->addCalcField(QStringLiteral("Ca2Bez"), TdbFieldType::String, 30);
  CatSelTbl->onCalcFields = [this](TdbTable& t) { CatSelTblCalcFields(t); };
  // The record filter runs on the cursor itself, so rows whose names do not start with NamEdt's
  // text never reach the model.
  CatSelTbl->onFilterRecord = [this](TdbTable& t) { return CatSelTblFilterRecord(t); };
  CatSelDS = new TdbDataSource(this);
  CatSelDS->setObjectName(QStringLiteral("CatSelDS"));
  CatSelDS->setDataSet(CatSelTbl);

  // The grid shows this model, not the table; refreshList copies the cursor's rows into it.
  m_model = new QStandardItemModel(0, 1, this);
  m_model->setHeaderData(0, Qt::Horizontal, QStringLiteral("Bezeichnung"));
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  setTag(DBGrid1, 1);
  DBGrid1->setModel(m_model);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->verticalHeader()->hide();
  DBGrid1->horizontalHeader()->setStretchLastSection(true);

  FilLbl = new QLabel(QStringLiteral("> Name:"), this);
  FilLbl->setObjectName(QStringLiteral("FilLbl"));
  setTag(FilLbl, 1);
  NamEdt = new QLineEdit(this);
  NamEdt->setObjectName(QStringLiteral("NamEdt"));
  setTag(NamEdt, 0);
  BldOthChb = new QCheckBox(QStringLiteral("Andere:"), this);
  BldOthChb->setObjectName(QStringLiteral("BldOthChb"));
  setTag(BldOthChb, 1);
  // Stays disabled until FilterDlg gets kind 'R'.
  BldOthChb->setEnabled(false);
  dbEditOthState = new QLineEdit(this);
  dbEditOthState->setObjectName(QStringLiteral("dbEditOthState"));
  setTag(dbEditOthState, 0);
  dbEditOthState->setEnabled(false);
  paint(dbEditOthState, false);
  SelBtn = new QPushButton(QStringLiteral("Aus&wahl"), this);
  SelBtn->setObjectName(QStringLiteral("SelBtn"));
  setTag(SelBtn, 1);
  // Hidden until SetSelMode; DBGrid1DblClick accepts only while the button is shown.
  SelBtn->hide();
  ExtBtn = new QPushButton(QStringLiteral("OK"), this);
  ExtBtn->setObjectName(QStringLiteral("ExtBtn"));
  setTag(ExtBtn, 1);
  // Its section of the manual, also by F1.
  btnHelp = new QPushButton(QStringLiteral(" &Hilfe"), this);
  btnHelp->setObjectName(QStringLiteral("btnHelp"));
  setTag(btnHelp, 1);
  btnHelp->setAutoDefault(false);

  auto* layout = new QGridLayout(this);
  layout->addWidget(DBGrid1, 0, 0, 1, 2);
  layout->addWidget(FilLbl, 1, 0);
  layout->addWidget(NamEdt, 1, 1);
  layout->addWidget(BldOthChb, 2, 0);
  layout->addWidget(dbEditOthState, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(SelBtn);
  buttons->addWidget(ExtBtn);
  buttons->addWidget(btnHelp);
  layout->addLayout(buttons, 3, 0, 1, 2);
  resize(300, 360);

  // Each text change refreshes the list, because the filter reads NamEdt when the record is
  // checked.
  connect(NamEdt, &QLineEdit::textChanged, this, [this] { NamEdtChange(); });
  connect(dbEditOthState, &QLineEdit::textChanged, this, [this] { dbEditOthStateChange(); });
  connect(BldOthChb, &QCheckBox::toggled, this, [this] { BldOthChbClick(); });
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { DBGrid1DblClick(); });
  connect(SelBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(ExtBtn, &QPushButton::clicked, this, [this] { ExtBtnClick(); });
  connect(btnHelp, &QPushButton::clicked, this,
          [] { ShowHelpTopic(QStringLiteral("HTML\\Schnelleinstieg\\Laenderauswahl.html")); });
  // Keeps the cursor on the row the user picks, through the CatInd stored in UserRole.
  connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // m_filling ignores the row changes that refreshList causes while it rebuilds the
            // model, so they cannot move the cursor during its walk.
            if (m_filling || !current.isValid() || !CatSelTbl->active()) return;
            CatSelTbl->locate(QStringLiteral("CatInd"), {m_model->item(current.row())->data(Qt::UserRole)});
          });

  // Opened before refreshList, which returns early while the cursor is closed.
  CatSelTbl->open();
  GetAllLngText();
  CenterOnMainForm(this);
  refreshList();
}

TCtrLngFrm::~TCtrLngFrm() = default;

void TCtrLngFrm::GetAllLngText() {
  if (!HptDM) return;
  HptDM->TranslateComponent(this, this);
  // Each child object is passed as well, so labels and buttons get their texts in the current
  // language.
  for (QObject* c : findChildren<QObject*>()) HptDM->TranslateComponent(this, c);
}

void TCtrLngFrm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Focus goes to the name field so that typing narrows the list at once.
  NamEdt->setFocus();
}

void TCtrLngFrm::SetTyp(QChar kind) {
  FilterDlg(kind);
}

void TCtrLngFrm::FilterDlg(QChar kind) {
  // key names the caption text in the language table; def is the German fallback.
  QString key, def, filter;
  if (kind == u'C') {
    key = QStringLiteral("FilterDlg1");
    def = QStringLiteral("Herkunftsland des Projektes:");
    // Countries are chosen by a CatInd range rather than by CatTyp.
    filter = QStringLiteral("((CatInd > 3099) and (CatInd < 4099))");
  } else if (kind == u'L') {
    key = QStringLiteral("FilterDlg2");
    def = QStringLiteral("Projektsprache:");
    filter = QStringLiteral("(CatTyp = 'L')");
  } else {
    key = QStringLiteral("FilterDlg3");
    def = QStringLiteral("Bundesland/Kanton:");
    // A quote doubled inside the text keeps the filter a plain comparison.
    filter = QStringLiteral("(CatTyp = '%1')").arg(kind == u'\'' ? QStringLiteral("''") : QString(kind));
  }
  // Without HptDM the German default becomes the title.
  setWindowTitle(HptDM ? HptDM->GetLngText(this, key, QStringLiteral("RTCaption"), def) : def);
  CatSelTbl->setFilter(filter);
  CatSelTbl->setFiltered(true);
  // Only kind 'R' enables the free region check box.
  if (kind == u'R') BldOthChb->setEnabled(true);
  refreshList();
}

void TCtrLngFrm::SetSelMode() {
  m_selMode = true;
  SelBtn->show();
  ExtBtn->setText(HptDM ? HptDM->GetLngText(this, QStringLiteral("SetSelMode"), QStringLiteral("RTCaption"),
                                            QStringLiteral("Abbrechen"))
                        : QStringLiteral("Abbrechen"));
}

void TCtrLngFrm::ExtBtnClick() {
  // In picking mode this button cancels; otherwise it is the way out and accepts.
  if (m_selMode)
    reject();
  else
    accept();
}

void TCtrLngFrm::SetTbl(TdbTable* table) {
  if (!table || !table->active()) return;
  // Moves this cursor to the other cursor's CatInd; refreshList then marks that row in the grid.
  CatSelTbl->locate(QStringLiteral("CatInd"), {table->fieldByName(QStringLiteral("CatInd"))->asInteger()});
  refreshList();
}

void TCtrLngFrm::GetTbl(TdbTable* table) {
  // Nothing moves when the list is empty or the other cursor is closed.
  if (!table || !table->active() || CatSelTbl->isEmpty()) return;
  table->locate(QStringLiteral("CatInd"), {CatSelTbl->fieldByName(QStringLiteral("CatInd"))->asInteger()});
}

int TCtrLngFrm::RowCount() const {
  return m_model->rowCount();
}

void TCtrLngFrm::CatSelTblCalcFields(TdbTable& t) {
  const int id = t.fieldByName(QStringLiteral("CatInd"))->asInteger();
  // Without the data module the name stays empty, so such rows pass the filter only while the
  // prefix is empty.
  t.fieldByName(QStringLiteral("Ca2Bez"))->setAsString(Data ? Data->CategoryNameById(id) : QString());
}

bool TCtrLngFrm::CatSelTblFilterRecord(TdbTable& t) {
  const QString prefix = NamEdt ? NamEdt->text() : QString();
  // An empty prefix lets every row through.
  if (prefix.isEmpty()) return true;
  const QString name = t.fieldByName(QStringLiteral("Ca2Bez"))->asString();
  // The match is a prefix that ignores case: "ab" matches "Abc" and "ABX" but not "xab".
  return name.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

void TCtrLngFrm::NamEdtChange() {
  // With the free region box checked, showOtherState empties NamEdt, so a name typed then is
  // cleared at once and the list shows every row again.
  if (BldOthChb->isChecked()) BldOthChbClick();
  refreshList();
}

void TCtrLngFrm::dbEditOthStateChange() {
  if (BldOthChb->isChecked()) BldOthChbClick();
  refreshList();
}

void TCtrLngFrm::BldOthChbClick() {
  showOtherState(BldOthChb->isChecked());
}

void TCtrLngFrm::showOtherState(bool on) {
  // The name filter and the free text exclude each other: turning the box on empties NamEdt.
  if (on) NamEdt->clear();
  dbEditOthState->setEnabled(on);
  paint(dbEditOthState, on);
}

void TCtrLngFrm::DBGrid1DblClick() {
  // A double click picks only in picking mode, where SelBtn is shown.
  if (!SelBtn->isHidden()) accept();
}

void TCtrLngFrm::refreshList() {
  if (!CatSelTbl->active()) return;
  // -1 for an empty list. The CatInd is remembered so that the same row stays current after the
  // rebuild.
  const int keep = CatSelTbl->isEmpty() ? -1 : CatSelTbl->fieldByName(QStringLiteral("CatInd"))->asInteger();
  // The refresh runs the record filter again with the current NamEdt text.
  CatSelTbl->refresh();
  m_filling = true;
  m_model->removeRows(0, m_model->rowCount());
  int keepRow = -1;
  // Detaching controls keeps the data source from following each step of the walk.
  CatSelTbl->disableControls();
  for (CatSelTbl->first(); !CatSelTbl->eof(); CatSelTbl->next()) {
    const int id = CatSelTbl->fieldByName(QStringLiteral("CatInd"))->asInteger();
    auto* item = new QStandardItem(CatSelTbl->fieldByName(QStringLiteral("Ca2Bez"))->asString());
    item->setData(id, Qt::UserRole);
    // The row count before the append is the row this item will get.
    if (id == keep) keepRow = m_model->rowCount();
    m_model->appendRow(item);
  }
  CatSelTbl->enableControls();
  // The walk left the cursor at eof, so it is put back on the kept row, or on the first row when
  // the kept row is no longer listed.
  if (keepRow >= 0)
    CatSelTbl->locate(QStringLiteral("CatInd"), {keep});
  else
    CatSelTbl->first();
  // Selects row 0 when the kept row is gone. This raises currentRowChanged, which m_filling still
  // ignores.
  if (m_model->rowCount() > 0) DBGrid1->setCurrentIndex(m_model->index(std::max(keepRow, 0), 0));
  m_filling = false;
  // An empty list leaves nothing to pick.
  SelBtn->setEnabled(m_model->rowCount() > 0);
}
