/*
 * A Qt widget that draws a sunken box filled to the share that Position is of Max, with either the
 * percentage or, for the waiting caption, the seconds left. SetMax, SetPosition and resizes go
 * through recompute, which derives the filled width and the percentage and asks for a repaint only
 * when one of them moved. The other setters ask for a repaint directly, and only on change.
 * repaintBox counts requests and schedules update(); paintEvent counts paints and draws the fill,
 * the frame and DisplayText. A left-button release inside the box emits clicked.
 */
#include "dsprogrs.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

const QString TDSProgress::WaitingCaption = QStringLiteral("waiting");

TDSProgress::TDSProgress(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted by the box itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_color = palette().color(QPalette::Button);
  // Matches sizeHint.
  resize(150, 17);
}

void TDSProgress::SetMax(int max) {
  m_max = max;
  recompute();
}

void TDSProgress::SetPosition(int position) {
  m_position = position;
  recompute();
}

void TDSProgress::SetSeconds(int seconds) {
  if (seconds == m_seconds) return;
  m_seconds = seconds;
  repaintBox();
}

void TDSProgress::SetProgressColor(const QColor& color) {
  if (color == m_progressColor) return;
  m_progressColor = color;
  repaintBox();
}

void TDSProgress::SetCaption(const QString& caption) {
  if (caption == m_caption) return;
  m_caption = caption;
  repaintBox();
}

void TDSProgress::SetColor(const QColor& color) {
  if (color == m_color) return;
  m_color = color;
  repaintBox();
}

void TDSProgress::SetFontColor(const QColor& color) {
  if (color == m_fontColor) return;
  m_fontColor = color;
  repaintBox();
}

void TDSProgress::recompute() {
  // Guards the division below; the filled width and percentage keep their previous values.
  if (m_max <= 0) return;
  const double share = static_cast<double>(m_position) / m_max;
  // The filled width spans width()-1 pixels, because the right frame column is never filled. With
  // width 150, Max 100 and Position 50, 0.5*149 is 74.5, which nearbyint under the default
  // rounding mode rounds to 74; the percentage is 50.
  const int filled = static_cast<int>(std::nearbyint(share * (width() - 1)));
  const int percent = static_cast<int>(std::nearbyint(share * 100));
  // Small position steps on a wide range often change neither value, so no repaint is requested.
  if (filled == m_filled && percent == m_percent) return;
  m_filled = filled;
  m_percent = percent;
  repaintBox();
}

void TDSProgress::repaintBox() {
  ++m_requests;
  update();
}

QString TDSProgress::DisplayText() const {
  // The channel's status word is the queue's; the user reads German.
  if (m_caption == WaitingCaption) return QStringLiteral("wartet   %1 Sek.").arg(m_seconds);
  return QString::number(m_percent) + u'%';
}

void TDSProgress::paintEvent(QPaintEvent*) {
  ++m_paints;
  const int w = width();
  const int h = height();
  QPainter p(this);
  // The background leaves the last row and column to the light frame lines drawn below.
  p.fillRect(QRect(0, 0, w - 1, h - 1), m_color);
  // The fill is h-2 high, so the bottom frame line and the face-coloured line above it stay
  // visible.
  if (m_filled > 0) p.fillRect(QRect(0, 0, m_filled, h - 2), m_progressColor);

  // A sunken frame: shadow on the left and top, highlight on the right and
  // bottom, and a face-coloured line just inside the bottom and right.
  const QPalette& pal = palette();
  p.setPen(pal.color(QPalette::Dark));
  p.drawLine(0, h - 1, 0, 0);
  p.drawLine(0, 0, w - 1, 0);
  p.setPen(pal.color(QPalette::Light));
  p.drawLine(w - 1, 0, w - 1, h - 1);
  p.drawLine(0, h - 1, w - 1, h - 1);
  p.setPen(pal.color(QPalette::Button));
  p.drawLine(1, h - 2, w - 2, h - 2);
  p.drawLine(w - 2, 1, w - 2, h - 2);

  p.setFont(font());
  p.setPen(m_fontColor);
  // qMax keeps the text rectangle from having a negative size on a box only a few pixels wide.
  p.drawText(QRect(3, 1, qMax(0, w - 3), qMax(0, h - 1)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
             DisplayText());
}

void TDSProgress::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The filled width depends on the width, so a resize has to recompute it.
  recompute();
}

void TDSProgress::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // A release outside the box, after dragging away, emits nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}
