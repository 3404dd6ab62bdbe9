#pragma once

// dsprogrs: the progress box of one channel display on the start page (where
// a submission run shows each of its parallel connections), filled to the
// percentage or showing the seconds a waiting channel has left.

#include <QColor>
#include <QString>
#include <QWidget>

// The progress box of a channel display: a sunken box filled to the
// position's share of its width, showing the percentage, or, while the
// channel waits for an answer, the caption with the seconds left.
//
// Setting Max or Position recomputes the filled width and the percentage
// and repaints only when one of them changed; Caption, Seconds, the colours
// and the font colour repaint only when they change. With Max 0 or less the
// derived values keep their last values.
class TDSProgress : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int Max READ Max WRITE SetMax)
  Q_PROPERTY(int Position READ Position WRITE SetPosition)
  Q_PROPERTY(int Seconds READ Seconds WRITE SetSeconds)
  Q_PROPERTY(QColor ProgressColor READ ProgressColor WRITE SetProgressColor)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

 public:
  // The caption (the queue's status word, never shown as it is) of a
  // waiting channel: the box then shows "wartet" and the seconds left.
  static const QString WaitingCaption;  // "waiting"

  explicit TDSProgress(QWidget* parent = nullptr);

  int Max() const { return m_max; }
  void SetMax(int max);
  int Position() const { return m_position; }
  void SetPosition(int position);
  int Seconds() const { return m_seconds; }
  void SetSeconds(int seconds);
  QColor ProgressColor() const { return m_progressColor; }
  void SetProgressColor(const QColor& color);
  QString Caption() const { return m_caption; }
  void SetCaption(const QString& caption);
  // The box's own colour (the part not filled).
  QColor Color() const { return m_color; }
  void SetColor(const QColor& color);
  // The colour of the text.
  QColor FontColor() const { return m_fontColor; }
  void SetFontColor(const QColor& color);

  // The derived values: filled width in pixels and the percentage shown.
  int FilledWidth() const { return m_filled; }
  int Percentage() const { return m_percent; }
  // The text the box shows.
  QString DisplayText() const;

  // Repaints asked for by changes of shown values (for tests and the
  // benchmark), and paints done.
  int RepaintRequests() const { return m_requests; }
  int PaintCount() const { return m_paints; }

  QSize sizeHint() const override { return {150, 17}; }

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void recompute();
  void repaintBox();

  int m_max = 100;
  int m_position = 0;
  int m_seconds = 0;
  QColor m_progressColor = Qt::white;
  QColor m_color;
  QColor m_fontColor = Qt::black;
  QString m_caption;
  int m_filled = 0;
  int m_percent = 0;
  int m_requests = 0;
  int m_paints = 0;
};
