/*
 * Draws the engine views' pictures with QPainter when first asked for and keeps them in Qt's
 * pixmap cache, one key per picture. Glyph maps a name, in any case, to a check box, a wrench or a
 * hand; the SEL forms are drawn on silver instead of gray. SmallType and MachineType share one
 * drawing on a 16-unit grid and scale it to 16 or 32 pixels. An unknown name or an index outside 0
 * to 4 gives a null pixmap and never touches the cache.
 */
#include "EnginePictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <functional>

namespace EnginePictures {

namespace {

const QColor kGray(0x80, 0x80, 0x80);
const QColor kSilver(0xC0, 0xC0, 0xC0);

// A new QPixmap's contents are uninitialised, so it is filled before anything is painted on it.
QPixmap blank(int w, int h, const QColor& fill = Qt::transparent) {
  QPixmap p(w, h);
  p.fill(fill);
  return p;
}

QPixmap checkBox(bool checked) {
  QPixmap p = blank(13, 13);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
  g.setBrush(Qt::white);
  // The half-pixel offsets put the 1-pixel pen on pixel centres, so the edges of the 13-pixel box
  // stay sharp.
  g.drawRect(QRectF(0.5, 0.5, 12, 12));
  if (checked) {
    QPen tick(QColor(0x00, 0x70, 0x00), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    g.setPen(tick);
    g.setBrush(Qt::NoBrush);
    g.drawPolyline(QPolygonF{QPointF(3, 6.5), QPointF(5.5, 9.5), QPointF(10, 3.5)});
  }
  return p;
}

// A wrench on the row's colour: the engine waits for repair.
QPixmap wrench(const QColor& background) {
  QPixmap p = blank(16, 16, background);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // Drawn around the centre and turned 45 degrees, so the handle runs diagonally across the
  // square.
  g.translate(8, 8);
  g.rotate(45);
  g.setPen(QPen(QColor(0x50, 0x10, 0x10), 1));
  g.setBrush(QColor(0xD0, 0x20, 0x20));
  QPainterPath path;
  path.addRoundedRect(QRectF(-1.6, -1, 3.2, 8.5), 1.2, 1.2);
  path.addEllipse(QPointF(0, -3.5), 3.6, 3.6);
  QPainterPath notch;
  notch.addRect(QRectF(-1.2, -8, 2.4, 4.2));
  // Cutting the notch out of the top of the round head forms the wrench's open jaw.
  g.drawPath(path.subtracted(notch));
  return p;
}

// A hand with a pen: the engine was submitted by hand.
QPixmap manual(const QColor& background) {
  QPixmap p = blank(16, 16, background);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(QColor(0x10, 0x20, 0x60), 1));
  g.setBrush(QColor(0xF0, 0xE0, 0x60));
  g.drawRoundedRect(QRectF(2.5, 9.5, 11, 4), 1, 1);
  // save and restore keep the pen's translation and rotation apart from the base drawn before it.
  g.save();
  g.translate(9, 7);
  g.rotate(35);
  g.setBrush(QColor(0x30, 0x50, 0xC0));
  g.drawRect(QRectF(-1.4, -6.5, 2.8, 9));
  g.setBrush(QColor(0x20, 0x20, 0x20));
  g.drawPolygon(QPolygonF{QPointF(-1.4, 2.5), QPointF(1.4, 2.5), QPointF(0, 5)});
  g.restore();
  return p;
}

// The type pictures, drawn on a 16 by 16 grid and scaled.
void drawType(QPainter& g, int index) {
  g.setRenderHint(QPainter::Antialiasing);
  const QPen outline(QColor(0x20, 0x20, 0x20), 1);
  // Indexes without a case draw nothing and leave only the background.
  switch (index) {
    case 0: {  // search engine: a magnifier
      g.setPen(QPen(QColor(0x20, 0x20, 0x20), 2.2, Qt::SolidLine, Qt::RoundCap));
      g.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
      g.setPen(outline);
      g.setBrush(QColor(0xA0, 0xD0, 0xFF));
      g.drawEllipse(QPointF(6.5, 6.5), 4.8, 4.8);
      break;
    }
    case 1: {  // catalogue: a book
      g.setPen(outline);
      g.setBrush(QColor(0x20, 0x80, 0x30));
      g.drawRect(QRectF(3.5, 1.5, 10, 13));
      g.setBrush(Qt::white);
      g.drawRect(QRectF(5.5, 4.5, 6, 3));
      g.setPen(QPen(QColor(0x10, 0x50, 0x20), 1.5));
      g.drawLine(QPointF(4.5, 2), QPointF(4.5, 14));
      break;
    }
    case 2: {  // link list: lines of links
      g.setPen(outline);
      g.setBrush(Qt::white);
      g.drawRect(QRectF(1.5, 1.5, 13, 13));
      g.setPen(QPen(QColor(0x10, 0x30, 0xC0), 1.5));
      for (int y : {5, 8, 11}) g.drawLine(QPointF(4, y), QPointF(12, y));
      break;
    }
    case 3: {  // manual: a pen over a line
      g.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
      g.drawLine(QPointF(2, 14.5), QPointF(14, 14.5));
      // The translation and rotation stay in force until the painter ends, which happens in
      // typePicture right after this call.
      g.translate(8, 7);
      g.rotate(40);
      g.setPen(outline);
      g.setBrush(QColor(0xE0, 0xA0, 0x20));
      g.drawRect(QRectF(-1.8, -7, 3.6, 10));
      g.setBrush(QColor(0x20, 0x20, 0x20));
      g.drawPolygon(QPolygonF{QPointF(-1.8, 3), QPointF(1.8, 3), QPointF(0, 6.5)});
      break;
    }
    case 4: {  // deactivated: a sign with a bar
      g.setPen(QPen(QColor(0xC0, 0x10, 0x10), 2));
      g.setBrush(Qt::white);
      g.drawEllipse(QPointF(8, 8), 6, 6);
      g.drawLine(QPointF(3.8, 12.2), QPointF(12.2, 3.8));
      break;
    }
    default:
      break;
  }
}

QPixmap typePicture(int index, int size, const QColor& background) {
  QPixmap p = blank(size, size, background);
  QPainter g(&p);
  // Scaling by size/16 lets one set of coordinates serve both sizes: at 32 pixels, the magnifier's
  // 4.8 radius becomes 9.6.
  g.scale(size / 16.0, size / 16.0);
  drawType(g, index);
  return p;
}

}  // namespace

// Pictures live in Qt's pixmap cache (freed with the application); an
// evicted one is drawn again.
static QPixmap cached(const QString& key, const std::function<QPixmap()>& draw) {
  QPixmap p;
  if (!QPixmapCache::find(key, &p)) {
    p = draw();
    // insert refuses a picture larger than the cache limit; the drawn picture is still returned,
    // just not kept.
    QPixmapCache::insert(key, p);
  }
  return p;
}

QPixmap Glyph(const QString& name) {
  // Upper-cased first, so "checked" and "CHECKED" share one drawing and one cache key.
  const QString n = name.toUpper();
  std::function<QPixmap()> draw;
  if (n == QLatin1String("UNCHECKED") || n == QLatin1String("CHECKED"))
    draw = [n] { return checkBox(n == QLatin1String("CHECKED")); };
  else if (n == QLatin1String("REPAIR") || n == QLatin1String("REPAIRSEL"))
    draw = [n] { return wrench(n.endsWith(QLatin1String("SEL")) ? kSilver : kGray); };
  else if (n == QLatin1String("MANUAL") || n == QLatin1String("MANUALSEL"))
    draw = [n] { return manual(n.endsWith(QLatin1String("SEL")) ? kSilver : kGray); };
  else
    return {};
  // For example, "repairsel" is cached under "nuva-engine-glyph-REPAIRSEL".
  return cached(QStringLiteral("nuva-engine-glyph-") + n, draw);
}

QPixmap SmallType(int index) {
  // The bounds are checked before the cache, so an invalid index never makes a key.
  if (index < 0 || index >= kTypeCount) return {};
  return cached(QStringLiteral("nuva-engine-type16-%1").arg(index),
                [index] { return typePicture(index, 16, Qt::transparent); });
}

QPixmap MachineType(int index) {
  if (index < 0 || index >= kTypeCount) return {};
  // The type32 prefix keeps the silver 32-pixel picture apart from the transparent 16-pixel one
  // with the same index.
  return cached(QStringLiteral("nuva-engine-type32-%1").arg(index),
                [index] { return typePicture(index, 32, kSilver); });
}

}  // namespace EnginePictures
