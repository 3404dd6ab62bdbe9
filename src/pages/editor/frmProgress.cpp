/*
 * Shows a tool window with a turning magnifier, a status line and a progress bar while a linking
 * operation runs. Esc, the close button and reject all set the OnBreak flag, which the operation
 * checks. An 80 ms timer advances the picture while the window is visible. SetStatus stores every
 * text but updates the label through a single-shot timer and an elapsed clock, so the label
 * changes at most once per 16 ms frame.
 */
#include "frmProgress.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "EditorWidgets.h"
#include "HptMod.h"

namespace {

// A status line shows no more than one text per screen frame: linking a
// field takes microseconds, and laying out and painting the window for
// each one would take most of the time.
constexpr int kStatusFrameMs = 16;

// A magnifier going round in circles while the search runs.
class SearchAnimation final : public QWidget {
 public:
  explicit SearchAnimation(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }
  int step = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(20, 20);
    // Each step turns 30 degrees, so 12 steps make one circle, about a second at 80 ms. The
    // 6-pixel offset moves the lens off the centre so that it circles.
    p.rotate(step * 30.0);
    p.translate(6, 0);
    p.setPen(QPen(QColor(0x1f, 0x5f, 0xbf), 2));
    p.setBrush(QColor(0xd0, 0xe0, 0xf8));
    p.drawEllipse(QPointF(-4, -4), 7, 7);
    p.setPen(QPen(QColor(0x1f, 0x5f, 0xbf), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(1, 1), QPointF(7, 7));
  }
};

}  // namespace

TFormProgress::TFormProgress(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      m_turn(new QTimer(this)),
      m_statusFrame(new QTimer(this)) {
  setObjectName(QStringLiteral("FormProgress"));
  setProperty("Tag", 1);
  setWindowTitle(QStringLiteral("Nuvasto®3.0 Formular-Analyse"));
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QHBoxLayout(this);
  Animate = new SearchAnimation(this);
  Animate->setObjectName(QStringLiteral("Animate"));
  layout->addWidget(Animate, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  LabelInfo = new QLabel(QStringLiteral("Verknüpfungen werden analysiert.."), this);
  LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
  LabelInfo->setProperty("Tag", 1);
  lblStatus = new QLabel(this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblStatus->setMinimumWidth(260);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  column->addWidget(LabelInfo);
  column->addWidget(lblStatus);
  column->addWidget(ProgressBar);
  layout->addLayout(column, 1);
  m_turn->setInterval(80);
  m_statusFrame->setSingleShot(true);
  connect(m_statusFrame, &QTimer::timeout, this, [this] { showStatus(); });
  connect(m_turn, &QTimer::timeout, this, [this] {
    static_cast<SearchAnimation*>(Animate)->step++;
    Animate->update();
  });
  GetAllLngText();
}

void TFormProgress::GetAllLngText() {
  TranslateEditorWindow(this);
}

void TFormProgress::SetStatus(const QString& text, int progress, int max) {
  m_status = text;
  // An invalid clock means nothing has been shown since the window opened, so the text appears at
  // once. Otherwise the timer waits out the rest of the frame: 10 ms after the last update it
  // fires in 6 ms and shows the newest m_status. A pending timer is not restarted, so it keeps its
  // deadline.
  if (!m_statusShown.isValid() || m_statusShown.elapsed() >= kStatusFrameMs)
    showStatus();
  else if (!m_statusFrame->isActive())
    m_statusFrame->start(kStatusFrameMs - static_cast<int>(m_statusShown.elapsed()));
  // A negative max becomes 0 and the position is clamped into 0..max, so progress 120 of 100 shows
  // 100.
  ProgressBar->setMaximum(std::max(max, 0));
  ProgressBar->setValue(std::clamp(progress, 0, std::max(max, 0)));
  emit statusChanged(text);
}

void TFormProgress::showStatus() {
  // Stopping the timer covers a direct call, so a pending timeout does not show the text again
  // later.
  m_statusFrame->stop();
  lblStatus->setText(m_status);
  m_statusShown.start();
}

void TFormProgress::showEvent(QShowEvent* event) {
  // Clearing the flag on show lets a reshown window start without a break left over from the last
  // operation.
  OnBreak = false;
  m_statusShown.invalidate();
  m_turn->start();
  QDialog::showEvent(event);
}

void TFormProgress::hideEvent(QHideEvent* event) {
  m_turn->stop();
  QDialog::hideEvent(event);
}

void TFormProgress::keyPressEvent(QKeyEvent* event) {
  // Esc is accepted here, so it only sets the flag and the window stays open.
  if (event->key() == Qt::Key_Escape) {
    OnBreak = true;
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFormProgress::closeEvent(QCloseEvent* event) {
  OnBreak = true;
  QDialog::closeEvent(event);
}

void TFormProgress::reject() {
  // Esc and the window's close button break off; the operation closes the
  // window itself when it has stopped.
  OnBreak = true;
}
