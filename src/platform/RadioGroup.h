#pragma once

// RadioGroup: a group box of option buttons built from a list of item texts,
// with one item chosen, as the programs' windows use it.

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

// A group of option buttons made from a list of item texts, one of which is
// chosen (or none): the windows' radio group. The texts are captions, so a
// "&" marks a mnemonic and "&&" shows one "&". The language texts reach the
// items through the "items" property.
class TRadioGroup : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QStringList items READ items WRITE setItems)
  Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex)

 public:
  explicit TRadioGroup(const QString& caption = {}, QWidget* parent = nullptr);

  QStringList items() const { return m_items; }
  // Rebuilds the buttons; the chosen index stays when it is still in range.
  void setItems(const QStringList& items);
  void clearItems() { setItems({}); }
  int count() const { return static_cast<int>(m_items.size()); }

  // The chosen item; -1 when none.
  int itemIndex() const;
  // Chooses an item (-1: none) without raising itemClicked.
  void setItemIndex(int index);
  // The chosen item's text, or empty.
  QString itemText() const;
  // The index of the first item with this text; -1 when none.
  int indexOf(const QString& text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

  // Items are laid out top to bottom in this many columns.
  void setColumns(int columns);
  int columns() const { return m_columns; }

  QRadioButton* button(int index) const;

 signals:
  // The user chose an item (by mouse or key).
  void itemClicked(int index);

 private:
  void rebuild();

  QStringList m_items;
  QList<QRadioButton*> m_buttons;
  QButtonGroup* m_group = nullptr;
  QGridLayout* m_layout = nullptr;
  int m_columns = 1;
};
