#pragma once

// EngineGrid: the cell painter of the engine list's grid (page 1 of the main
// window), which draws its colours and its selection, type and repair glyphs.

#include <QStyledItemDelegate>

// Paints the cells of the engine list's grid: gray cells with white text,
// the current row silver with black text; the selection glyph in column 0,
// the small type picture in column 2 and the repair or manual glyph in
// column 5, each at its fixed place in the cell.
class TEngineGridDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  static constexpr int kRowHeight = 20;
  static const QColor& RowColor(bool selectedRow);
  static const QColor& TextColor(bool selectedRow);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
