/*
 * Runs a busy-bar animation on a worker thread that never paints directly: it builds two gradient
 * pictures, then sweeps them right and back, posting each step as a TGaugeDrawing into the
 * control's locked queue. The first post after a drain schedules one queued drainDrawings call,
 * which on the main thread paints the steps onto an off-screen surface that paintEvent copies. Any
 * setter, resize or activation sends new values through SetParams, whose changed flag ends the
 * current sweep so the loop rebuilds the pictures.
 */
#include "BzNavigatorGauge.h"

#include <QPainter>
#include <cmath>

namespace Tagsmith {

namespace {
// The drawing thread stops producing while this many of its drawings wait
// for the main thread, so a busy window never collects an endless queue.
constexpr int kMaxPending = 32;
}  // namespace

// ---- Drawing thread

TBzNavigatorGaugeThread::TBzNavigatorGaugeThread(TBzNavigatorGauge* gauge) : m_gauge(gauge) {
  // The thread starts at once, but m_active is false, so it parks until Resume; m_changed starts
  // true, so its first pass builds the pictures.
  m_thread = std::thread([this] { run(); });
}

TBzNavigatorGaugeThread::~TBzNavigatorGaugeThread() {
  // Terminate wakes every wait, so join need not sit out a delay; the control must outlive this
  // object, since the thread calls into it.
  Terminate();
  if (m_thread.joinable()) m_thread.join();
}

void TBzNavigatorGaugeThread::Resume() {
  std::lock_guard lock(m_mutex);
  m_active = true;
  m_wake.notify_all();
}

void TBzNavigatorGaugeThread::Suspend() {
  std::lock_guard lock(m_mutex);
  m_active = false;
  m_wake.notify_all();
}

bool TBzNavigatorGaugeThread::Suspended() const {
  std::lock_guard lock(m_mutex);
  return !m_active;
}

bool TBzNavigatorGaugeThread::Parked() const {
  std::lock_guard lock(m_mutex);
  return m_parked;
}

void TBzNavigatorGaugeThread::Terminate() {
  std::lock_guard lock(m_mutex);
  m_terminated = true;
  m_wake.notify_all();
}

void TBzNavigatorGaugeThread::SetParams(const Params& params) {
  std::lock_guard lock(m_mutex);
  m_params = params;
  m_changed = true;
  m_wake.notify_all();
}

bool TBzNavigatorGaugeThread::waitWhileSuspended(std::unique_lock<std::mutex>& lock) {
  // Seen set only while the lock is given up inside the wait.
  m_parked = true;
  // Termination ends the wait even while inactive, and run and pause then return.
  m_wake.wait(lock, [this] { return m_active || m_terminated; });
  m_parked = false;
  return !m_terminated;
}

bool TBzNavigatorGaugeThread::pause(int ms) {
  std::unique_lock lock(m_mutex);
  // A negative delay counts as zero. Suspend is not in the predicate, so a suspended sweep sleeps
  // out its delay, then parks below.
  m_wake.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), [this] { return m_terminated || m_changed; });
  if (!waitWhileSuspended(lock)) return false;
  // Let the main thread catch up before drawing more.
  while (m_gauge->waitingDrawings() > kMaxPending && !m_terminated && !m_changed)
    m_wake.wait_for(lock, std::chrono::milliseconds(2));
  // False stops both sweep loops in run: a change restarts from the picture build, termination
  // exits.
  return !m_terminated && !m_changed;
}

void TBzNavigatorGaugeThread::post(TGaugeDrawing drawing) {
  m_gauge->queueDrawing(std::move(drawing));
}

void TBzNavigatorGaugeThread::run() {
  Params p;
  int w = 0;
  for (;;) {
    {
      std::unique_lock lock(m_mutex);
      if (!waitWhileSuspended(lock)) return;
      if (m_changed) {
        p = m_params;
        m_changed = false;
        // Unlocked before building, so setters on the main thread are not held up by the picture
        // work.
        lock.unlock();
        w = TBzNavigatorGauge::PictureWidth(p.bounds.width(), p.fillRatio);
        auto [a, b] =
            TBzNavigatorGauge::BuildPictures(w, p.bounds.height(), p.backColor, p.foreColor, p.gradientColorCount);
        // Pictures is queued first, so the following picture steps draw the new images; Fill then
        // covers the whole bar with the back color.
        post({TGaugeDrawing::Pictures, std::move(a), std::move(b), 0, 0, {}, {}});
        post({TGaugeDrawing::Fill, {}, {}, 0, 0, p.bounds, p.backColor});
      }
    }
    const QRect bar = p.bounds;
    const int left = bar.left();
    const int right = bar.left() + bar.width();
    const int top = bar.top();
    const QColor back = p.backColor;
    bool going = true;
    // Forward sweep: with bar 0..75 and w 38, x runs from -38 to 75, 114 steps, the picture
    // entering from beyond the left edge; the column at x gets the back color only inside the bar.
    for (int x = left - w; going && x <= right; ++x) {
      post({TGaugeDrawing::PictureA, {}, {}, x, top, bar, {}});
      if (x >= left && x < right) post({TGaugeDrawing::Line, {}, {}, x, top, bar, back});
      going = pause(p.delay);
    }
    // Backward sweep over the same range; here the column at x + w, the picture's right side, gets
    // the back color.
    for (int x = right; going && x >= left - w; --x) {
      post({TGaugeDrawing::PictureB, {}, {}, x, top, bar, {}});
      const int edge = x + w;
      if (edge >= left && edge < right) post({TGaugeDrawing::Line, {}, {}, edge, top, bar, back});
      going = pause(p.delay);
    }
  }
}

// ---- Control

TBzNavigatorGauge::TBzNavigatorGauge(QWidget* parent) : QWidget(parent) {
  m_fore = palette().color(QPalette::Dark);
  m_back = palette().color(QPalette::Button);
  // Sized before the surface is made, so the surface matches; changed() runs once m_thread exists,
  // and the thread stays parked until SetActive.
  resize(75, 10);
  m_surface = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  m_surface.fill(Qt::transparent);
  m_thread = new TBzNavigatorGaugeThread(this);
  changed();
}

TBzNavigatorGauge::~TBzNavigatorGauge() {
  // The thread is gone before the control: no drawing can be queued after
  // this, and what is queued is dropped with the control.
  m_active = false;
  delete m_thread;
  m_thread = nullptr;
}

int TBzNavigatorGauge::PictureWidth(int barWidth, double fillRatio) {
  // With bar width 75 and ratio 0.5, 37.5 rounds to 38 under the default rounding mode.
  return static_cast<int>(std::nearbyint(barWidth * fillRatio));
}

std::pair<QImage, QImage> TBzNavigatorGauge::BuildPictures(int width, int height, const QColor& back,
                                                           const QColor& fore, int count) {
  // A zero width, as with ratio 0, gives two null images; drawPicture then skips every picture
  // step.
  if (width <= 0 || height <= 0) return {};
  count = std::clamp(count, 1, 255);
  QImage a(width, height, QImage::Format_RGB32);
  for (int band = 0; band < count; ++band) {
    // t runs from 0 (back) to 1 (fore); a single band is fore only.
    const double t = count == 1 ? 1.0 : double(band) / (count - 1);
    const QColor c = QColor::fromRgbF(float(back.redF() + (fore.redF() - back.redF()) * t),
                                      float(back.greenF() + (fore.greenF() - back.greenF()) * t),
                                      float(back.blueF() + (fore.blueF() - back.blueF()) * t));
    // Band edges use integer division: with width 38 and 64 bands, band 0 spans 0..0 and is empty
    // while band 1 covers column 0.
    const int x0 = band * width / count;
    const int x1 = (band + 1) * width / count;
    for (int y = 0; y < height; ++y) {
      auto* line = reinterpret_cast<QRgb*>(a.scanLine(y));
      for (int x = x0; x < x1; ++x) line[x] = c.rgb();
    }
  }
  return {a, a.mirrored(true, false)};
}

void TBzNavigatorGauge::changed() {
  if (!m_thread) return;
  m_thread->SetParams({QRect(0, 0, width(), height()), m_fore, m_back, m_fillRatio, m_gradientColorCount, m_delay});
}

void TBzNavigatorGauge::SetActive(bool active) {
  // Switched off while hidden, it stays off when shown again.
  if (!active) m_wasActive = false;
  applyActive(active);
}

void TBzNavigatorGauge::applyActive(bool active) {
  if (active == m_active) return;
  m_active = active;
  if (active) {
    changed();  // the sweep starts afresh on a filled bar
    m_thread->Resume();
  } else {
    m_thread->Suspend();
    // The surface is cleared at once; steps still queued are dropped by the m_active checks when
    // drained, though m_stepsDrawn still counts them.
    m_surface.fill(Qt::transparent);
    update();
  }
}

void TBzNavigatorGauge::SetForeColor(const QColor& c) {
  m_fore = c;
  changed();
}

void TBzNavigatorGauge::SetBackColor(const QColor& c) {
  m_back = c;
  changed();
}

void TBzNavigatorGauge::SetDelay(int ms) {
  m_delay = ms;
  changed();
}

void TBzNavigatorGauge::SetFillRatio(double ratio) {
  m_fillRatio = std::clamp(ratio, 0.0, 1.0);
  changed();
}

void TBzNavigatorGauge::SetGradientColorCount(int count) {
  m_gradientColorCount = std::clamp(count, 1, 255);
  changed();
}

void TBzNavigatorGauge::setVisible(bool visible) {
  // Only a visible bar records its state, so hiding an already hidden bar leaves m_wasActive as it
  // was.
  if (!visible && !isHidden()) {
    m_wasActive = m_active;
    applyActive(false);
  }
  const bool restore = visible && isHidden() && m_wasActive;
  QWidget::setVisible(visible);
  if (restore) {
    m_wasActive = false;
    applyActive(true);
  }
}

void TBzNavigatorGauge::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  QImage surface(size(), QImage::Format_ARGB32_Premultiplied);
  surface.fill(Qt::transparent);
  // The old drawing is dropped; changed() restarts the sweep on the new bounds.
  m_surface = surface;
  changed();
}

void TBzNavigatorGauge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, m_surface);
}

int TBzNavigatorGauge::queueDrawing(TGaugeDrawing drawing) {
  std::lock_guard lock(m_queueMutex);
  m_queue.append(std::move(drawing));
  if (!m_drainPosted) {
    // One queued call empties the queue; it is dropped with the control.
    m_drainPosted = true;
    // Called by name, which needs drainDrawings to be Q_INVOKABLE; the queued connection runs it
    // on the control's thread, not the caller's.
    QMetaObject::invokeMethod(this, "drainDrawings", Qt::QueuedConnection);
  }
  return int(m_queue.size());
}

bool TBzNavigatorGauge::DrawingParked() const {
  return m_thread && m_thread->Parked();
}

int TBzNavigatorGauge::waitingDrawings() const {
  std::lock_guard lock(m_queueMutex);
  return int(m_queue.size());
}

void TBzNavigatorGauge::drainDrawings() {
  QList<TGaugeDrawing> drawings;
  {
    std::lock_guard lock(m_queueMutex);
    // Swapped out so painting runs without the lock; m_drainPosted is cleared in the same lock, so
    // a later drawing schedules a new call.
    drawings.swap(m_queue);
    m_drainPosted = false;
  }
  for (TGaugeDrawing& d : drawings) {
    switch (d.kind) {
      case TGaugeDrawing::Pictures:
        m_pictureA = std::move(d.a);
        m_pictureB = std::move(d.b);
        continue;
      case TGaugeDrawing::Fill:
        fillBar(d.bar, d.color);
        break;
      case TGaugeDrawing::PictureA:
        drawPicture(m_pictureA, d.x, d.y, d.bar);
        break;
      case TGaugeDrawing::PictureB:
        drawPicture(m_pictureB, d.x, d.y, d.bar);
        break;
      case TGaugeDrawing::Line:
        drawLine(d.x, d.bar, d.color);
        break;
    }
    ++m_stepsDrawn;
  }
}

void TBzNavigatorGauge::fillBar(const QRect& bar, const QColor& color) {
  if (!m_active || m_surface.isNull()) return;
  QPainter p(&m_surface);
  p.fillRect(bar, color);
  update(bar);
}

void TBzNavigatorGauge::drawPicture(const QImage& picture, int x, int y, const QRect& bar) {
  if (!m_active || m_surface.isNull() || picture.isNull()) return;
  QPainter p(&m_surface);
  p.setClipRect(bar);
  p.drawImage(x, y, picture);
  // The repaint reaches one column beyond each side of the picture, cut to the bar.
  update(QRect(x - 1, y, picture.width() + 2, picture.height()).intersected(bar));
}

void TBzNavigatorGauge::drawLine(int x, const QRect& bar, const QColor& color) {
  if (!m_active || m_surface.isNull()) return;
  QPainter p(&m_surface);
  p.fillRect(QRect(x, bar.top(), 1, bar.height()), color);
  update(QRect(x, bar.top(), 1, bar.height()));
}

}  // namespace Tagsmith
