/*
 * Helpers the editor's tabs share: a radio-button group box, pictures of the five engine types, a
 * help group box, window translation, a wait cursor and the next id of a table. The radio group
 * keeps its buttons in a QButtonGroup whose ids are the item indexes, so clicks, itemIndex and
 * setItemIndex all use those indexes. Its buttons sit in a grid that is filled column by column.
 */
#include "EditorWidgets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>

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
  // Only idClicked is forwarded. It fires on user clicks and not on setChecked, so setItemIndex
  // can choose an item without raising clicked.
  connect(m_group, &QButtonGroup::idClicked, this, &TEditorRadioGroup::clicked);
  setItems(items);
}

QStringList TEditorRadioGroup::items() const {
  QStringList list;
  for (QAbstractButton* b : m_group->buttons()) list << b->text();
  return list;
}

void TEditorRadioGroup::setItems(const QStringList& items) {
  const QList<QAbstractButton*> buttons = m_group->buttons();
  // Existing buttons are only relabelled and items past them get new buttons; buttons past a
  // shorter list keep their texts.
  for (int i = 0; i < items.size(); ++i) {
    if (i < buttons.size()) {
      buttons.at(i)->setText(items.at(i));
      continue;
    }
    auto* b = new QRadioButton(items.at(i), this);
    m_group->addButton(b, i);
    // The number of rows per column is rounded up from the whole list: 5 items in 2 columns give 3
    // rows, so item 3 lands at row 0, column 1 and item 4 at row 1, column 1.
    const int rows = (static_cast<int>(items.size()) + m_columns - 1) / m_columns;
    m_grid->addWidget(b, i % rows, i / rows);
  }
}

int TEditorRadioGroup::itemIndex() const {
  // QButtonGroup gives -1 when no button is checked.
  return m_group->checkedId();
}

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

QPixmap MachineTypePicture(int index) {
  // Each type is drawn on a transparent 32 by 32 pixmap, outlined in a darker shade of its colour
  // and filled in a lighter one.
  if (index < 0 || index > 4) return {};
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colours[] = {QColor(0x1f, 0x5f, 0xbf), QColor(0x9a, 0x64, 0x1e), QColor(0x2e, 0x8b, 0x3a),
                            QColor(0xd9, 0x7a, 0x00), QColor(0x80, 0x80, 0x80)};
  const QColor c = colours[index];
  p.setPen(QPen(c.darker(140), 1.5));
  p.setBrush(c.lighter(170));
  switch (index) {
    case 0:  // search engine: a magnifier
      p.drawEllipse(QRectF(4, 4, 16, 16));
      p.setPen(QPen(c.darker(140), 4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(18, 18), QPointF(27, 27));
      break;
    case 1:  // catalogue: a book
      p.drawRect(QRectF(6, 4, 20, 24));
      p.drawLine(QPointF(10, 4), QPointF(10, 28));
      break;
    case 2:  // link list: lines
      for (int i = 0; i < 4; ++i) {
        p.drawEllipse(QRectF(4, 5 + 6 * i, 4, 4));
        p.drawLine(QPointF(11, 7 + 6 * i), QPointF(28, 7 + 6 * i));
      }
      break;
    case 3: {  // manual: a pencil
      QPainterPath pencil;
      pencil.moveTo(6, 26);
      pencil.lineTo(9, 19);
      pencil.lineTo(23, 5);
      pencil.lineTo(27, 9);
      pencil.lineTo(13, 23);
      pencil.closeSubpath();
      p.drawPath(pencil);
      break;
    }
    case 4:  // deactivated: a crossed circle
      p.drawEllipse(QRectF(4, 4, 24, 24));
      p.setPen(QPen(QColor(0xc0, 0x20, 0x20), 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(9, 9), QPointF(23, 23));
      break;
  }
  return pixmap;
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
  // The button opens the same help topic whatever the hint says; the connection is tied to owner,
  // so it ends when owner does.
  QObject::connect(button, &QPushButton::clicked, owner, [] {
    ShowHelpTopic(QStringLiteral("HTML\\Hilfe_Buttons\\H_Suchmaschineneigenschaften.html"));
  });
  return button;
}

void TranslateEditorWindow(QWidget* owner) {
  // Without the data module the window keeps its texts.
  if (!HptDM) return;
  HptDM->TranslateComponent(owner, owner);
  // findChildren searches all descendants, so nested widgets are translated too.
  for (QObject* c : owner->findChildren<QObject*>()) HptDM->TranslateComponent(owner, c);
  owner->update();
}

TWaitCursor::TWaitCursor() {
  // Override cursors stack, so each nested wait cursor undoes only its own when it is destroyed.
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor() {
  QApplication::restoreOverrideCursor();
}

int NextTableId(TdbTable* help, const QString& idField) {
  // A closed table is opened only for the look-up and closed again; an open one stays open but is
  // left on its last row.
  const bool wasOpen = help->active();
  if (!wasOpen) help->open();
  help->last();
  // This takes the last row's id rather than a maximum, so the table's order decides the result: a
  // last id of 17 gives 18, and an empty table gives 1.
  const int next = help->isEmpty() ? 1 : help->fieldByName(idField)->asInteger() + 1;
  if (!wasOpen) help->close();
  return next;
}
