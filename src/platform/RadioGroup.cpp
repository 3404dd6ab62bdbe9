/*
 * A group box of exclusive radio buttons built from a list of texts, where each button's group id
 * is its item index. setItems and setColumns rebuild the buttons and try to keep the checked
 * index, and the layout fills each column from top to bottom.
 */
#include "RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {
  m_group = new QButtonGroup(this);
  m_group->setExclusive(true);
  m_layout = new QGridLayout(this);
  m_layout->setContentsMargins(8, 4, 8, 4);
  m_layout->setVerticalSpacing(2);
  connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { emit itemClicked(id); });
}

void TRadioGroup::setItems(const QStringList& items) {
  const int keep = itemIndex();
  m_items = items;
  rebuild();
  // The old index is checked again only when it still lies inside the new list.
  if (keep >= 0 && keep < count()) setItemIndex(keep);
}

void TRadioGroup::setColumns(int columns) {
  m_columns = std::max(1, columns);
  const int keep = itemIndex();
  rebuild();
  setItemIndex(keep);
}

void TRadioGroup::rebuild() {
  // Buttons are reused, so that a walk over the window's children (the
  // translation of its texts) never meets one that was freed meanwhile.
  const int n = count();
  // Surplus buttons leave the group and the layout at once, but they are freed only later through
  // the event loop.
  while (m_buttons.size() > n) {
    QRadioButton* b = m_buttons.takeLast();
    m_group->removeButton(b);
    m_layout->removeWidget(b);
    b->hide();
    b->deleteLater();
  }
  for (int i = 0; i < n; ++i) {
    if (i < m_buttons.size()) {
      m_buttons[i]->setText(m_items[i]);
      m_layout->removeWidget(m_buttons[i]);
    } else {
      auto* b = new QRadioButton(m_items[i], this);
      m_group->addButton(b, i);
      m_buttons << b;
    }
  }
  // Example: 5 items in 2 columns give 3 per column, so items 0 to 2 fill column 0 and items 3 and
  // 4 fill column 1.
  const int perColumn = (n + m_columns - 1) / m_columns;
  for (int i = 0; i < n; ++i) m_layout->addWidget(m_buttons[i], i % perColumn, i / perColumn);
}

int TRadioGroup::itemIndex() const {
  // checkedId is -1 when no button is checked, which callers read as no choice.
  return m_group->checkedId();
}

void TRadioGroup::setItemIndex(int index) {
  if (index >= 0 && index < count()) {
    m_buttons[index]->setChecked(true);
    return;
  }
  // No choice: an exclusive group keeps one button checked, so it is
  // released for the moment.
  if (QAbstractButton* b = m_group->checkedButton()) {
    m_group->setExclusive(false);
    b->setChecked(false);
    m_group->setExclusive(true);
  }
}

QString TRadioGroup::itemText() const {
  const int i = itemIndex();
  // Because button ids equal item indexes, the checked id indexes m_items directly.
  return i >= 0 ? m_items[i] : QString();
}

int TRadioGroup::indexOf(const QString& text, Qt::CaseSensitivity cs) const {
  for (int i = 0; i < count(); ++i)
    if (m_items[i].compare(text, cs) == 0) return i;
  return -1;
}

QRadioButton* TRadioGroup::button(int index) const {
  return index >= 0 && index < count() ? m_buttons[index] : nullptr;
}
