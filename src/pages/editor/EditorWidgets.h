#pragma once

// EditorWidgets: small building blocks of the editor's tool window and
// dialogs: naming widgets for translation, the help group, the hourglass, the
// next free table id and a radio group.

#include <QGroupBox>
#include <QStringList>

class QBoxLayout;
class QButtonGroup;
class QGridLayout;
class QPushButton;
class TdbTable;

// Names a widget and gives it the "Tag" that decides what of it the
// language table translates (1: its texts and hint, 2: its hint, 0: nothing).
template <typename W>
W* EditorNamed(W* widget, const char* name, int tag = 1) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setProperty("Tag", tag);
  return widget;
}

// The group "Hilfe" at the foot of the tool window's tabs: "Hinweis:", the
// hint and the button "&Hilfe" (which opens the help on the engine's
// properties). Returns the button.
QPushButton* AddEditorHelpGroup(QWidget* owner, QBoxLayout* layout, const QString& hint);

// The body of a tab of the tool window whose controls are taller than a
// small screen leaves room for: the tab shows it in a vertical scroll area
// that keeps the body's width. The tab's controls go into the body.
QWidget* EditorScrollBody(QWidget* tab);

// Translates the window and everything it holds (when the language table
// is there). The parts named in selfTranslated are translated as
// components of the window, but what they hold is not: they translate it
// under their own names, so that equally named controls of two parts keep
// a text each.
void TranslateEditorWindow(QWidget* owner, const QList<QWidget*>& selfTranslated = {});

// The hourglass while an object of this lives.
class TWaitCursor {
 public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The id after the last one of a table's id index, read through a help
// cursor (opened for it when closed); 1 for an empty table.
int NextTableId(TdbTable* help, const QString& idField);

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
  // An item that cannot be chosen is shown greyed, with the reason as its tip.
  void setItemEnabled(int index, bool enabled, const QString& reason = {});
  bool itemEnabled(int index) const;

 signals:
  // The user chose an item.
  void clicked(int index);

 private:
  QButtonGroup* m_group;
  QGridLayout* m_grid;
  int m_columns;
};
