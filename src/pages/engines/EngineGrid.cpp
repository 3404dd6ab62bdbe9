/*
 * Paints each cell of the engine grid according to its column. The cell is first filled with the
 * row colour. It then gets the selection glyph, the small type picture, the repair or manual
 * glyph, or the display text, each at a small fixed offset. The colour helpers return references
 * to function-local statics, so the colours outlive every call. sizeHint keeps the base class's
 * width but gives every row the fixed kRowHeight.
 */
#include "EngineGrid.h"

#include <QPainter>

#include "EngineListModel.h"
#include "EnginePictures.h"

const QColor& TEngineGridDelegate::RowColor(bool selectedRow) {
  static const QColor gray(0x80, 0x80, 0x80);
  static const QColor silver(0xC0, 0xC0, 0xC0);
  return selectedRow ? silver : gray;
}

const QColor& TEngineGridDelegate::TextColor(bool selectedRow) {
  static const QColor white(Qt::white);
  static const QColor black(Qt::black);
  return selectedRow ? black : white;
}

void TEngineGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const bool selectedRow = option.state & QStyle::State_Selected;
  const QRect r = option.rect;
  // The save/restore pair encloses the clip, pen and font changes, so the next cell and the view's
  // own painting start from the painter's earlier state.
  painter->save();
  // Clipping to the cell keeps glyphs and long text from spilling into neighbouring cells.
  painter->setClipRect(r);
  painter->fillRect(r, RowColor(selectedRow));
  switch (index.column()) {
    case TEngineListModel::colSel: {
      const bool on = index.data(TEngineListModel::SelectedRole).toBool();
      painter->drawPixmap(
          r.left() + 3, r.top() + 3,
          EnginePictures::Glyph(on ? QStringLiteral("CHECKED") : QStringLiteral("UNCHECKED")));
      break;
    }
    case TEngineListModel::colType: {
      const QPixmap p = EnginePictures::SmallType(index.data(TEngineListModel::TypeIndexRole).toInt());
      // A null pixmap is skipped, which leaves the cell showing only the row colour.
      if (!p.isNull()) painter->drawPixmap(r.left() + 5, r.top() + 1, p);
      break;
    }
    case TEngineListModel::colRepair: {
      const int glyph = index.data(TEngineListModel::RepairGlyphRole).toInt();
      QString name;
      if (glyph == TEngineListModel::RepairMark) name = QStringLiteral("REPAIR");
      if (glyph == TEngineListModel::ManualMark) name = QStringLiteral("MANUAL");
      if (!name.isEmpty()) {
        // The selected row uses the glyph name with "SEL" appended, for example "REPAIRSEL", so it
        // matches the silver background.
        if (selectedRow) name += QStringLiteral("SEL");
        painter->drawPixmap(r.left() + 2, r.top() + 2, EnginePictures::Glyph(name));
      }
      break;
    }
    default: {
      painter->setFont(option.font);
      painter->setPen(TextColor(selectedRow));
      // The text starts 5 px in and 3 px down on a single line, so a long remark is cut off by the
      // clip instead of wrapping.
      painter->drawText(r.adjusted(5, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                        index.data(Qt::DisplayRole).toString());
      break;
    }
  }
  painter->restore();
}

QSize TEngineGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Every row gets the same height as the vertical header's fixed section size.
  return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
}
