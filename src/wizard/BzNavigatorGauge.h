#pragma once

// BzNavigatorGauge: the busy bar of the meta-tag wizard (Tagsmith), a sweep
// of gradient pictures that a drawing thread of its own moves across the bar
// while a web page is fetched.

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Tagsmith {

class TBzNavigatorGauge;

// One drawing step the busy bar's thread hands to the main thread.
struct TGaugeDrawing {
  // Pictures hands over the two new pictures (the thread keeps no reference
  // to them, so they are only ever released on the main thread); PictureA and
  // PictureB draw one of them at (x, y).
  enum Kind { Pictures, Fill, PictureA, PictureB, Line } kind = Fill;
  QImage a;
  QImage b;
  int x = 0;
  int y = 0;
  QRect bar;
  QColor color;
};

// The drawing thread of the busy bar. It builds the two gradient pictures
// itself and sweeps them across the bar; everything it draws onto the control
// goes into the control's queue of drawings, which the main thread empties
// when it gets to it: the thread never waits for the main thread. The values
// it works with are copied under a lock; it sleeps on a condition, so
// deactivating, changing or destroying the control wakes it at once.
class TBzNavigatorGaugeThread {
 public:
  struct Params {
    QRect bounds;
    QColor foreColor;
    QColor backColor;
    double fillRatio = 0.5;
    int gradientColorCount = 64;
    int delay = 20;
  };

  explicit TBzNavigatorGaugeThread(TBzNavigatorGauge* gauge);
  ~TBzNavigatorGaugeThread();  // terminates and joins

  void Resume();
  void Suspend();
  void Terminate();
  // New values; sets the changed flag.
  void SetParams(const Params& params);
  bool Suspended() const;
  // Whether the thread waits, suspended: it queues nothing until resumed.
  bool Parked() const;

 private:
  void run();
  // Sleeps for the step's delay; false when the sweep must stop (changed or
  // terminated). Waits here while suspended.
  bool pause(int ms);
  bool waitWhileSuspended(std::unique_lock<std::mutex>& lock);
  void post(TGaugeDrawing drawing);

  TBzNavigatorGauge* m_gauge;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_active = false;
  bool m_terminated = false;
  bool m_changed = true;
  bool m_parked = false;  // waiting in waitWhileSuspended
  Params m_params;
  std::thread m_thread;
};

// An animated busy bar: while Active, a gradient sweeps to the right and back.
class TBzNavigatorGauge : public QWidget {
  Q_OBJECT
 public:
  explicit TBzNavigatorGauge(QWidget* parent = nullptr);
  ~TBzNavigatorGauge() override;

  bool Active() const { return m_active; }
  void SetActive(bool active);
  QColor ForeColor() const { return m_fore; }
  void SetForeColor(const QColor& c);
  QColor BackColor() const { return m_back; }
  void SetBackColor(const QColor& c);
  int Delay() const { return m_delay; }
  void SetDelay(int ms);
  // Kept within 0 .. 1.
  double FillRatio() const { return m_fillRatio; }
  void SetFillRatio(double ratio);
  // Kept within 1 .. 255.
  int GradientColorCount() const { return m_gradientColorCount; }
  void SetGradientColorCount(int count);

  // Hiding deactivates the bar; showing it again restores Active.
  void setVisible(bool visible) override;

  // The width of the sweeping picture for a bar width (rounded half to even).
  static int PictureWidth(int barWidth, double fillRatio);
  // Picture A (BackColor at the left to ForeColor at the right, in `count`
  // bands) and picture B (the same gradient from right to left).
  static std::pair<QImage, QImage> BuildPictures(int width, int height, const QColor& back, const QColor& fore,
                                                 int count);

  // What the bar shows (the surface the drawing thread paints on).
  const QImage& Surface() const { return m_surface; }
  // Drawing steps the main thread has carried out (for tests).
  int StepsDrawn() const { return m_stepsDrawn; }
  // Whether the drawing thread waits, suspended, and queues nothing more (for
  // tests: what it queued before is drawn once the queued call ran).
  bool DrawingParked() const;

  QSize sizeHint() const override { return {75, 10}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class TBzNavigatorGaugeThread;
  // Runs on the main thread: carries out the drawings queued so far.
  Q_INVOKABLE void drainDrawings();
  // Called by the drawing thread; returns the number of drawings waiting.
  int queueDrawing(TGaugeDrawing drawing);
  int waitingDrawings() const;
  void changed();
  void applyActive(bool active);
  void fillBar(const QRect& bar, const QColor& color);
  void drawPicture(const QImage& picture, int x, int y, const QRect& bar);
  void drawLine(int x, const QRect& bar, const QColor& color);

  bool m_active = false;
  bool m_wasActive = false;  // Active when the bar was hidden
  QColor m_fore;
  QColor m_back;
  int m_delay = 20;
  double m_fillRatio = 0.5;
  int m_gradientColorCount = 64;
  QImage m_surface;
  QImage m_pictureA;
  QImage m_pictureB;
  int m_stepsDrawn = 0;
  mutable std::mutex m_queueMutex;
  QList<TGaugeDrawing> m_queue;  // guarded by m_queueMutex
  bool m_drainPosted = false;    // guarded by m_queueMutex
  TBzNavigatorGaugeThread* m_thread = nullptr;
};

}  // namespace Tagsmith
