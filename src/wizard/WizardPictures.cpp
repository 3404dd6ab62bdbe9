/*
 * Paints the wizard's icons and pictures in code. Glyph maps small indexes to the current style's
 * standard icons, so a QApplication must exist. The logo, the side picture and the program icon
 * all draw the same tag shape through paintTag, in the shared colours.
 */
#include "WizardPictures.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace Tagsmith {

namespace {

const QColor kDeep(24, 64, 112);
const QColor kLight(92, 156, 214);
const QColor kAccent(255, 196, 64);

// A tag shape: a label with a punched hole, as the program's sign.
void paintTag(QPainter& p, const QRectF& r) {
  QPainterPath tag;
  // The tag's point takes the left 28% of the width, and the hole's diameter is 22% of the height,
  // centred at 85% of the point's depth. For the logo's rect at x 16, 72 wide and 48 high, the
  // body starts at x 36.16 and the hole centre lies at x 33.136.
  const qreal nose = r.width() * 0.28;
  tag.moveTo(r.left() + nose, r.top());
  tag.lineTo(r.right(), r.top());
  tag.lineTo(r.right(), r.bottom());
  tag.lineTo(r.left() + nose, r.bottom());
  tag.lineTo(r.left(), r.center().y());
  tag.closeSubpath();
  QPainterPath hole;
  const qreal d = r.height() * 0.22;
  hole.addEllipse(QPointF(r.left() + nose * 0.85, r.center().y()), d / 2, d / 2);
  p.fillPath(tag.subtracted(hole), kAccent);
  p.setPen(QPen(kDeep.darker(130), 1.2));
  p.drawPath(tag.subtracted(hole));
}

}  // namespace

// Indexes 5, 6 and any index outside 0 to 9 give a null icon.
QIcon Glyph(int index) {
  QStyle* style = QApplication::style();
  switch (index) {
    case 0: return style->standardIcon(QStyle::SP_ArrowBack);
    case 1: return style->standardIcon(QStyle::SP_ArrowForward);
    case 2: return style->standardIcon(QStyle::SP_DriveNetIcon);
    case 3: return style->standardIcon(QStyle::SP_DirOpenIcon);
    case 4: return style->standardIcon(QStyle::SP_BrowserStop);
    case 7: return style->standardIcon(QStyle::SP_MediaPlay);
    case 8: return style->standardIcon(QStyle::SP_FileIcon);
    case 9: return style->standardIcon(QStyle::SP_DialogApplyButton);
    default: return {};
  }
}

QPixmap LogoPicture() {
  QPixmap pm(320, 96);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, pm.width(), 0);
  g.setColorAt(0, kDeep);
  g.setColorAt(1, kLight);
  p.fillRect(pm.rect(), g);
  paintTag(p, QRectF(16, 24, 72, 48));
  p.setPen(Qt::white);
  QFont f(QStringLiteral("DejaVu Sans"), 22, QFont::Bold);
  p.setFont(f);
  p.drawText(QRect(104, 14, 210, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tagsmith"));
  f.setPointSize(10);
  f.setBold(false);
  p.setFont(f);
  p.drawText(QRect(106, 52, 210, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Meta-Tag Wizard"));
  return pm;
}

QPixmap RankPicture(const QSize& size) {
  QPixmap pm(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, size.height());
  g.setColorAt(0, kLight);
  g.setColorAt(1, kDeep);
  p.fillRect(pm.rect(), g);
  // The tag is 70% of the width wide and 0.62 times that high, centred horizontally and placed 12%
  // of the height from the top.
  const qreal w = size.width() * 0.7;
  paintTag(p, QRectF((size.width() - w) / 2, size.height() * 0.12, w, w * 0.62));
  // A rising bar chart: the way up the result lists.
  const int bars = 4;
  // There are four bars, bw = width/8, each 1.2·bw wide and spaced 2·bw apart. They stand on 92%
  // of the height and are 12%, 20%, 28% and 36% of the height tall. At width 160 they start at x
  // 10, 50, 90 and 130.
  const qreal bw = size.width() / (bars * 2.0);
  for (int i = 0; i < bars; ++i) {
    const qreal h = size.height() * (0.12 + 0.08 * i);
    p.fillRect(QRectF(bw / 2 + i * bw * 2, size.height() * 0.92 - h, bw * 1.2, h), QColor(255, 255, 255, 170));
  }
  p.save();
  // Rotating by -90 degrees about a point at mid-width and 55% of the height makes the label run
  // upward.
  p.translate(size.width() / 2.0, size.height() * 0.55);
  p.rotate(-90);
  p.setPen(Qt::white);
  p.setFont(QFont(QStringLiteral("DejaVu Sans"), 13, QFont::Bold));
  p.drawText(QRectF(-size.height() * 0.25, -12, size.height() * 0.5, 24), Qt::AlignCenter,
             QStringLiteral("Meta-Tags"));
  p.restore();
  return pm;
}

QIcon ProgramIcon() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  paintTag(p, QRectF(2, 7, 28, 18));
  return QIcon(pm);
}

}  // namespace Tagsmith
