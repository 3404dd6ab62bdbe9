#pragma once

// Splash: the borderless window in the shape of the program's logo, shown
// while the main program opens its tables and also used as the info box.

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QPolygon>

class QLabel;
class QTimer;
class TData;

// The borderless window shaped like the program's logo. Shown while the
// data module opens its tables (it draws their progress), and, with IsInfo
// set, as the info box with a scrolling line of text.
class TfrmSplash : public QDialog {
  Q_OBJECT
  Q_PROPERTY(int Tag READ tag WRITE setTag)

 public:
  // data: the data module whose progress the window shows while it lives
  // (nullptr: none). The window only adds its own connection; whatever else
  // listens to the module's progress stays connected, before and after.
  explicit TfrmSplash(TData* data, QWidget* parent = nullptr);
  ~TfrmSplash() override;

  QLabel* lblVersionInfo = nullptr;
  QLabel* lblMchInfo = nullptr;
  QTimer* Timer = nullptr;

  void setStatustext(const QString& text);
  const QString& Statustext() const { return m_status; }
  QString ScrollText() const { return m_scrollText; }
  void setScrollText(const QString& text) { m_scrollText = text; }
  int Progress() const { return m_progress; }
  void setProgress(int value);
  int Max() const { return m_max; }
  void setMax(int value) { m_max = value; }
  bool IsInfo() const { return m_isInfo; }
  void setIsInfo(bool on) { m_isInfo = on; }
  int ScrollPos() const { return m_scrollPos; }
  int tag() const { return 0; }
  void setTag(int) {}

  // The data module's progress: text, then value, then maximum, then an
  // immediate repaint (so the box is drawn against the previous maximum).
  void DataProgress(const QString& text, int progress, int max);

  // The percentage the progress box shows: value / maximum, rounded half to
  // even; 0 for a maximum of 0 or less.
  static int Percentage(int progress, int max);
  // The date of the "Suchmaschinen: " line: the stamp 20030312 gives "12.03.03", 20261201
  // gives "01.12.26".
  static QString MachineDateText(const QString& stamp);
  // The window's outline (130 points inside 0..368 x 0..280).
  static QPolygon Outline();

  // The window's picture as last drawn (logo, status line, progress box,
  // scrolling line).
  const QImage& Canvas() const { return m_canvas; }

  void FormShow();
  void FormActivate();
  void TimerTimer();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void drawStatus();
  void drawProgress();
  void drawScrollLine();

  QPixmap m_logo;
  QImage m_canvas;
  QString m_status;
  QString m_scrollText;
  int m_progress = 0;
  int m_max = 0;
  bool m_progressDrawn = false;
  bool m_isInfo = false;
  int m_scrollPos = 332;
};

// The start-up splash window while it is shown; nullptr before and after.
// The program makes it (TNuvastoProgram) and the main window ends it at its
// first activation. The info box is a window of its own and never this one.
extern TfrmSplash* frmSplash;
