/*
 * Lets the user type a fixed value of up to MaxLength characters for one page field and, on
 * request, view details of that field. SetElement supplies a snapshot of the field and SetValue
 * preloads the edit. Value returns the result, which the edit's textChanged handler keeps in step.
 * The edit's height and its handling of Enter depend on whether the field is a text area. The
 * collapsible group shows one of four stacked pages, chosen by the field's kind and filled from
 * the snapshot each time it is opened.
 */
#include "ValueDialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "EditorWidgets.h"
#include "HptMod.h"

namespace {

// Empty or whitespace-only text becomes "--"; any other text is returned untrimmed, so " a " stays
// " a ".
QString orDashes(const QString& text) {
  return text.trimmed().isEmpty() ? QStringLiteral("--") : text;
}

}  // namespace

TfrmUserValue::TfrmUserValue(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmUserValue"));
  setProperty("Tag", 1);
  setWindowTitle(QStringLiteral("Benutzerdefinierter Wert"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  LabelValue = EditorNamed(new QLabel(QStringLiteral("Benutzerdefinierter Wert:"), this), "LabelValue", 1);
  layout->addWidget(LabelValue);
  auto* row = new QHBoxLayout;
  EditValue = EditorNamed(new QPlainTextEdit(this), "EditValue", 0);
  EditValue->setFixedWidth(300);
  // The dialog watches the edit's key presses so it can turn Enter into OK for single-line fields.
  EditValue->installEventFilter(this);
  row->addWidget(EditValue, 1);
  auto* buttons = new QVBoxLayout;
  btnOK = EditorNamed(new QPushButton(QStringLiteral("OK"), this), "btnOK", 1);
  btnOK->setDefault(true);
  BtnCancel = EditorNamed(new QPushButton(QStringLiteral("&Abbrechen"), this), "BtnCancel", 1);
  btnMore = EditorNamed(new QPushButton(QStringLiteral(">>  Erweitert.."), this), "btnMore", 1);
  buttons->addWidget(btnOK);
  buttons->addWidget(BtnCancel);
  buttons->addWidget(btnMore);
  buttons->addStretch(1);
  row->addLayout(buttons);
  layout->addLayout(row);

  GroupBoxInfo =
      EditorNamed(new QGroupBox(QStringLiteral("Erweiterte Informationen:"), this), "GroupBoxInfo", 1);
  auto* infoLayout = new QVBoxLayout(GroupBoxInfo);
  Notebook = EditorNamed(new QStackedWidget(GroupBoxInfo), "Notebook", 0);
  infoLayout->addWidget(Notebook);
  // Pages are added in the order TEXT 0, AREA 1, SELECT 2, OPTION 3; fillInformation picks them by
  // these indexes, so the order must not change.
  auto page = [this](const char* name) {
    auto* w = EditorNamed(new QWidget(Notebook), name, 0);
    Notebook->addWidget(w);
    auto* form = new QFormLayout(w);
    return form;
  };
  auto label = [this](const char* name) { return EditorNamed(new QLabel(this), name, 0); };
  QFormLayout* text = page("TEXT");
  text->addRow(EditorNamed(new QLabel(QStringLiteral("Name:"), this), "LabelTextName", 1),
               lblName = label("lblName"));
  text->addRow(EditorNamed(new QLabel(QStringLiteral("Vorgabe:"), this), "LabelTextDefault", 1),
               lblDefaultValue = label("lblDefaultValue"));
  text->addRow(EditorNamed(new QLabel(QStringLiteral("Maximale Länge:"), this), "LabelTextMax", 1),
               lblMaxLength = label("lblMaxLength"));
  QFormLayout* area = page("AREA");
  area->addRow(EditorNamed(new QLabel(QStringLiteral("Name:"), this), "LabelAreaName", 1),
               lblAreaName = label("lblAreaName"));
  area->addRow(EditorNamed(new QLabel(QStringLiteral("Vorgabe:"), this), "LabelAreaDefault", 1),
               lblAREADefaultValue = label("lblAREADefaultValue"));
  area->addRow(EditorNamed(new QLabel(QStringLiteral("Spalten:"), this), "LabelAreaColumns", 1),
               lblColumns = label("lblColumns"));
  QFormLayout* select = page("SELECT");
  select->addRow(EditorNamed(new QLabel(QStringLiteral("Name:"), this), "LabelSelectName", 1),
                 lblSelectName = label("lblSelectName"));
  ListViewElements = EditorNamed(new QTreeWidget(this), "ListViewElements", 1);
  ListViewElements->setRootIsDecorated(false);
  ListViewElements->setHeaderLabels({QStringLiteral("Text"), QStringLiteral("Wert")});
  ListViewElements->setFixedHeight(110);
  select->addRow(ListViewElements);
  QFormLayout* option = page("OPTION");
  option->addRow(EditorNamed(new QLabel(QStringLiteral("Typ:"), this), "LabelOptionType", 1),
                 lblOptionType = label("lblOptionType"));
  option->addRow(EditorNamed(new QLabel(QStringLiteral("Name:"), this), "LabelOptionName", 1),
                 lblOptionName = label("lblOptionName"));
  option->addRow(EditorNamed(new QLabel(QStringLiteral("Wert:"), this), "LabelOptionValue", 1),
                 lblOptionValue = label("lblOptionValue"));
  layout->addWidget(GroupBoxInfo);
  GroupBoxInfo->hide();

  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnMore, &QPushButton::clicked, this, [this] { btnMoreClick(); });
  // Pasting 120 characters cuts the text to 100 and sets it back. setPlainText fires this handler
  // again, and that second pass, now within the limit, stores m_value, which is why the first pass
  // returns early.
  connect(EditValue, &QPlainTextEdit::textChanged, this, [this] {
    QString text = EditValue->toPlainText();
    if (text.size() > MaxLength) {
      text.truncate(MaxLength);
      EditValue->setPlainText(text);
      EditValue->moveCursor(QTextCursor::End);
      return;
    }
    m_value = text;
  });
  connect(ListViewElements, &QTreeWidget::itemDoubleClicked, this, [this] { listViewElementsDblClick(); });
  GetAllLngText();
}

void TfrmUserValue::GetAllLngText() {
  TranslateEditorWindow(this);
}

void TfrmUserValue::SetValue(const QString& value) {
  // The value is cut to the limit before it fills the edit, so the textChanged handler finds
  // nothing to trim.
  m_value = value.left(MaxLength);
  EditValue->setPlainText(m_value);
}

bool TfrmUserValue::Expanded() const {
  return GroupBoxInfo->isVisible();
}

void TfrmUserValue::showEvent(QShowEvent* event) {
  // A text area takes several lines; any other field one.
  const bool area = m_element.IsTextArea();
  EditValue->setLineWrapMode(area ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  // A single-line field is one font line plus 10 pixels tall, with no wrap and no scroll bars; a
  // 16-pixel font gives 26.
  EditValue->setFixedHeight(area ? 65 : EditValue->fontMetrics().height() + 10);
  EditValue->setVerticalScrollBarPolicy(area ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  EditValue->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Each showing starts collapsed, so the details are filled again from the current element when
  // the user opens them.
  GroupBoxInfo->hide();
  QDialog::showEvent(event);
  EditValue->setFocus();
  // Selecting all lets typing replace the preset value.
  EditValue->selectAll();
}

bool TfrmUserValue::eventFilter(QObject* watched, QEvent* event) {
  // Enter makes a new line only in a text area's value; else it closes with OK.
  if (watched == EditValue && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Returning true swallows the key, so no newline reaches a single-line field; in a text area
    // Enter passes on and breaks the line.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !m_element.IsTextArea()) {
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmUserValue::btnMoreClick() {
  if (GroupBoxInfo->isVisible()) {
    GroupBoxInfo->hide();
    return;
  }
  // The details are filled only when the group opens, from the element as it is at that moment.
  fillInformation();
  GroupBoxInfo->show();
}

void TfrmUserValue::fillInformation() {
  const THtmlElementInfo& e = m_element;
  if (e.IsTextArea()) {
    Notebook->setCurrentIndex(1);
    lblAreaName->setText(e.Name);
    lblAREADefaultValue->setText(orDashes(e.DefaultValue));
    // Without HptDM the German caption is used unchanged.
    const QString rows = HptDM ? HptDM->GetLngText(this, QStringLiteral("SetInformation"),
                                                   QStringLiteral("RTCaption"), QStringLiteral("  Zeilen: "))
                               : QStringLiteral("  Zeilen: ");
    // With Cols 40 and Rows 5 this gives "40  Zeilen: 5".
    lblColumns->setText(QString::number(e.Cols) + rows + QString::number(e.Rows));
  } else if (e.IsSelect()) {
    Notebook->setCurrentIndex(2);
    lblSelectName->setText(e.Name);
    ListViewElements->clear();
    // A multiple-choice select allows extended selection, so the list matches the field.
    ListViewElements->setSelectionMode(e.Multiple ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::SingleSelection);
    for (const THtmlOption& o : e.Options) {
      // Dummy options are left out. An option with a blank value shows its text in the value
      // column, which is also what a double click copies.
      if (o.Dummy) continue;
      new QTreeWidgetItem(ListViewElements, {o.Text, o.Value.trimmed().isEmpty() ? o.Text : o.Value});
    }
  } else if (e.IsOptionButton()) {
    Notebook->setCurrentIndex(3);
    lblOptionType->setText(e.Type);
    lblOptionName->setText(e.Name);
    lblOptionValue->setText(e.Value);
  } else {
    Notebook->setCurrentIndex(0);
    lblName->setText(e.Name);
    lblDefaultValue->setText(orDashes(e.DefaultValue));
    lblMaxLength->setText(QString::number(e.MaxLength));
  }
}

void TfrmUserValue::listViewElementsDblClick() {
  QTreeWidgetItem* item = ListViewElements->currentItem();
  if (!item) return;
  // Column 1 holds the option's value, or its text when the value is blank; SetValue cuts it to
  // MaxLength.
  SetValue(item->text(1));
  EditValue->setFocus();
  EditValue->selectAll();
}
