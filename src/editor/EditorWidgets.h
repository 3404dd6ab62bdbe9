#pragma once

#include <QGroupBox>
#include <QPixmap>
#include <QStringList>

class QButtonGroup;
class QGridLayout;

// A group of radio buttons with one item chosen (or none), as the editor's
// tabs use it; its item texts are translated as the group's "Items".
class TEditorRadioGroup : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QStringList items READ items WRITE setItems)
  Q_PROPERTY(bool isRadioGroup READ isRadioGroup CONSTANT)

 public:
  TEditorRadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent = nullptr);

  QStringList items() const;
  void setItems(const QStringList& items);
  bool isRadioGroup() const { return true; }
  // -1 for none.
  int itemIndex() const;
  // Chooses the item (none outside the items) without raising clicked.
  void setItemIndex(int index);

 signals:
  // The user chose an item.
  void clicked(int index);

 private:
  QButtonGroup* m_group;
  QGridLayout* m_grid;
  int m_columns;
};

// The pictures of the engine types, in the order of "SCLMD" (search engine,
// catalogue, link list, manual, deactivated); a null picture outside.
QPixmap MachineTypePicture(int index);
