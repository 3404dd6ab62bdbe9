/*
 * Shared building blocks for the editor's tool-window tabs: a titled radio group that lays its
 * buttons out in columns, a tab body that scrolls only vertically, a help group box, window
 * translation that skips parts which translate themselves, a wait-cursor guard and the next free
 * id of a table. The radio group keeps each button's group id equal to its item index, so clicks,
 * `itemIndex` and `setItemIndex` all speak in indexes.
 */
#include "EditorWidgets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include "HptMod.h"
#include "HtmlHelpAPI.h"
#include "TdbTable.h"

TEditorRadioGroup::TEditorRadioGroup(const QString& title, const QStringList& items, int columns,
                                     QWidget* parent)
    : QGroupBox(title, parent),
      m_group(new QButtonGroup(this)),
      m_grid(new QGridLayout(this)),
      m_columns(columns) {
  m_group->setExclusive(true);
  // `idClicked` carries the button id, which `setItems` sets to the item index, so `clicked`
  // reports the index of the chosen item.
  connect(m_group, &QButtonGroup::idClicked, this, &TEditorRadioGroup::clicked);
  setItems(items);
}

QStringList TEditorRadioGroup::items() const {
  QStringList list;
  for (QAbstractButton* b : m_group->buttons()) list << b->text();
  return list;
}

// Buttons that already exist only get their text replaced, so their ids, places and checked state
// stay. Only items past the current button count get new buttons.
void TEditorRadioGroup::setItems(const QStringList& items) {
  const QList<QAbstractButton*> buttons = m_group->buttons();
  for (int i = 0; i < items.size(); ++i) {
    if (i < buttons.size()) {
      buttons.at(i)->setText(items.at(i));
      continue;
    }
    auto* b = new QRadioButton(items.at(i), this);
    m_group->addButton(b, i);
    // Buttons fill the grid column by column: 5 items in 2 columns give rows = (5 + 1) / 2 = 3, so
    // item 3 lands at row 0, column 1.
    const int rows = (static_cast<int>(items.size()) + m_columns - 1) / m_columns;
    m_grid->addWidget(b, i % rows, i / rows);
  }
}

// `QButtonGroup::checkedId` answers -1 when no button is checked.
int TEditorRadioGroup::itemIndex() const {
  return m_group->checkedId();
}

// An index with no button, such as -1, leaves no item chosen.
void TEditorRadioGroup::setItemIndex(int index) {
  if (QAbstractButton* b = m_group->button(index)) {
    b->setChecked(true);
    return;
  }
  // None chosen: an exclusive group cannot uncheck its checked button.
  m_group->setExclusive(false);
  for (QAbstractButton* b : m_group->buttons()) b->setChecked(false);
  m_group->setExclusive(true);
}

void TEditorRadioGroup::setItemEnabled(int index, bool enabled, const QString& reason) {
  if (QAbstractButton* b = m_group->button(index)) {
    b->setEnabled(enabled);
    // The reason shows as a tooltip only while the button is disabled, and is cleared when it is
    // enabled again. An index without a button is ignored.
    b->setToolTip(enabled ? QString() : reason);
  }
}

bool TEditorRadioGroup::itemEnabled(int index) const {
  const QAbstractButton* b = m_group->button(index);
  return b && b->isEnabled();
}

namespace {

// Scrolls up and down only: as wide as its body, as low as a few lines.
class TEditorScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  // The minimum width is the body's minimum width plus the scroll bar and both frame edges, so the
  // body never needs horizontal scrolling. The minimum height is six text lines.
  QSize minimumSizeHint() const override {
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int body = widget() ? widget()->minimumSizeHint().width() : 0;
    return {body + bar + 2 * frameWidth(), 6 * fontMetrics().height()};
  }
  QSize sizeHint() const override {
    const QSize body = widget() ? widget()->sizeHint() : QSize();
    // The preferred height shows the whole body, and the preferred width is the minimum width.
    return {minimumSizeHint().width(), body.height() + 2 * frameWidth()};
  }
};

}  // namespace

// The caller fills the returned body widget. The area's and body's object names are derived from
// the tab's name.
QWidget* EditorScrollBody(QWidget* tab) {
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* area = new TEditorScrollArea(tab);
  area->setObjectName(tab->objectName() + QStringLiteral("Scroll"));
  area->setProperty("Tag", 0);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // No stop of its own in the tab order: the controls it holds are, and it
  // scrolls each into sight when the focus reaches it.
  area->setFocusPolicy(Qt::NoFocus);
  auto* body = new QWidget;
  body->setObjectName(tab->objectName() + QStringLiteral("Body"));
  body->setProperty("Tag", 0);
  area->setWidget(body);
  layout->addWidget(area);
  return body;
}

QPushButton* AddEditorHelpGroup(QWidget* owner, QBoxLayout* layout, const QString& hint) {
  auto* group = EditorNamed(new QGroupBox(QStringLiteral("Hilfe"), owner), "GroupBoxHelp");
  auto* row = new QHBoxLayout(group);
  auto* texts = new QVBoxLayout;
  texts->addWidget(EditorNamed(new QLabel(QStringLiteral("Hinweis:"), group), "LabelHelp"));
  auto* text = EditorNamed(new QLabel(hint, group), "LabelHelpText");
  text->setWordWrap(true);
  texts->addWidget(text);
  row->addLayout(texts, 1);
  auto* button = EditorNamed(new QPushButton(QStringLiteral("&Hilfe"), group), "ButtonHelp");
  row->addWidget(button, 0, Qt::AlignBottom);
  layout->addWidget(group);
  QObject::connect(button, &QPushButton::clicked, owner, [] {
    ShowHelpTopic(QStringLiteral("HTML\\Hilfe_Buttons\\H_Suchmaschineneigenschaften.html"));
  });
  return button;
}

// Does nothing without the data module. A listed part is itself translated, but its descendants
// are skipped because it translates them itself.
void TranslateEditorWindow(QWidget* owner, const QList<QWidget*>& selfTranslated) {
  if (!HptDM) return;
  HptDM->TranslateComponent(owner, owner);
  const auto insidePart = [&selfTranslated](QObject* c) {
    for (QObject* p = c->parent(); p; p = p->parent())
      if (selfTranslated.contains(p)) return true;
    return false;
  };
  for (QObject* c : owner->findChildren<QObject*>())
    if (!insidePart(c)) HptDM->TranslateComponent(owner, c);
  owner->update();
}

TWaitCursor::TWaitCursor() {
  // Each guard pushes one override cursor and its destructor pops it, so nested guards restore
  // correctly.
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor() {
  QApplication::restoreOverrideCursor();
}

// Answers the value of the field on the table's last row plus one, or 1 for an empty table. The
// table is left open or closed as it was found.
int NextTableId(TdbTable* help, const QString& idField) {
  const bool wasOpen = help->active();
  if (!wasOpen) help->open();
  help->last();
  const int next = help->isEmpty() ? 1 : help->fieldByName(idField)->asInteger() + 1;
  if (!wasOpen) help->close();
  return next;
}
