#include "Splash.h"

#include <QDate>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "DataNuva.h"
#include "HptMod.h"
#include "MainResources.h"
#include "MiscNuvaUtils.h"

TfrmSplash* frmSplash = nullptr;

namespace {
constexpr QPoint kStatusAt(54, 249);
constexpr int kStatusWidth = 180;
constexpr QPoint kProgressAt(248, 247);
constexpr QSize kProgressSize(100, 15);
constexpr QPoint kScrollAt(10, 252);
constexpr QSize kScrollSize(350, 18);
}  // namespace

TfrmSplash::TfrmSplash(TData* data, QWidget* parent)
    // A dialog window (not a splash-screen window, which a modal loop cannot
    // end), without a frame.
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("frmSplash"));
  setFixedSize(452, 368);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The window is the connection's context: it ends with the window.
  if (data) connect(data, &TData::OnProgress, this, &TfrmSplash::DataProgress);
  // The logo, with the program's name put on it.
  m_logo = MainPicture(QStringLiteral("logo.png"));
  if (m_logo.isNull()) {
    m_logo = QPixmap(452, 368);
    m_logo.fill(QColor(32, 84, 160));
  }
  {
    QPainter p(&m_logo);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(40);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(150, 150, 210, 50), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Nuvasto"));
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(QRect(150, 192, 210, 26), Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8("® 2.1"));
  }
  m_canvas = m_logo.toImage().convertToFormat(QImage::Format_RGB32);

  lblVersionInfo = new QLabel(this);
  lblVersionInfo->setObjectName(QStringLiteral("lblVersionInfo"));
  lblVersionInfo->setAttribute(Qt::WA_TranslucentBackground);
  lblMchInfo = new QLabel(this);
  lblMchInfo->setObjectName(QStringLiteral("lblMchInfo"));
  lblMchInfo->setAttribute(Qt::WA_TranslucentBackground);
  lblVersionInfo->move(18, 232);
  lblMchInfo->move(18, 225);
  lblVersionInfo->hide();
  lblMchInfo->hide();

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(30);
  connect(Timer, &QTimer::timeout, this, &TfrmSplash::TimerTimer);

  setMask(QRegion(Outline(), Qt::OddEvenFill));
  m_scrollPos = 332;
}

TfrmSplash::~TfrmSplash() {
  Timer->stop();
  if (frmSplash == this) frmSplash = nullptr;
}

QPolygon TfrmSplash::Outline() {
  InitMainWindowResources();
  QPolygon poly;
  QFile f(QStringLiteral(":/mainwindow/logo_outline.txt"));
  if (f.open(QIODevice::ReadOnly)) {
    while (!f.atEnd()) {
      const QString line = QString::fromLatin1(f.readLine()).trimmed();
      if (line.isEmpty() || line.startsWith(u'#')) continue;
      const QStringList xy = line.split(u' ', Qt::SkipEmptyParts);
      if (xy.size() == 2) poly << QPoint(xy[0].toInt(), xy[1].toInt());
    }
  }
  return poly;
}

int TfrmSplash::Percentage(int progress, int max) {
  if (max <= 0) return 0;
  return static_cast<int>(std::nearbyint(static_cast<double>(progress) / max * 100.0));
}

QString TfrmSplash::MachineDateText(const QString& stamp) {
  // yyyymmdd: day, month and the year's last two digits; a stamp that is no
  // date shows as it is.
  const QString s = stamp.trimmed();
  const QDate date = QDate::fromString(s, QStringLiteral("yyyyMMdd"));
  return date.isValid() ? date.toString(QStringLiteral("dd.MM.yy")) : s;
}

void TfrmSplash::DataProgress(const QString& text, int progress, int max) {
  setStatustext(text);
  setProgress(progress);
  setMax(max);
  repaint();
}

void TfrmSplash::setStatustext(const QString& text) {
  m_status = text;
  drawStatus();
}

void TfrmSplash::drawStatus() {
  const int h = fontMetrics().height();  // the height of "W|"
  QImage strip = m_logo.toImage().copy(QRect(kStatusAt, QSize(kStatusWidth, h)));
  {
    QPainter p(&strip);
    p.setFont(font());
    p.setPen(Qt::black);
    p.drawText(strip.rect(), Qt::AlignRight | Qt::AlignVCenter, m_status);
  }
  QPainter p(&m_canvas);
  p.drawImage(kStatusAt, strip);
}

void TfrmSplash::setProgress(int value) {
  if (value == m_progress) return;
  m_progress = value;
  m_progressDrawn = true;
  drawProgress();
}

void TfrmSplash::drawProgress() {
  const int pct = Percentage(m_progress, m_max);
  QImage box(kProgressSize, QImage::Format_RGB32);
  box.fill(Qt::white);
  QPainter p(&box);
  // The bar is as many pixels wide as the percentage, cut at the box's edge.
  if (pct > 0) p.fillRect(QRect(0, 0, qMin(pct, box.width()), box.height()), Qt::black);
  p.setPen(Qt::black);
  p.drawRect(box.rect().adjusted(0, 0, -1, -1));
  // The percentage, white on black, combined by exclusive or: dark over the
  // white part of the box, white over the bar.
  QImage text(kProgressSize, QImage::Format_RGB32);
  text.fill(Qt::black);
  {
    QPainter t(&text);
    t.setPen(Qt::white);
    t.setFont(font());
    t.drawText(text.rect(), Qt::AlignCenter, QStringLiteral("%1%").arg(pct));
  }
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.drawImage(0, 0, text);
  p.end();
  QPainter c(&m_canvas);
  c.drawImage(kProgressAt, box);
}

void TfrmSplash::drawScrollLine() {
  QImage strip = m_logo.toImage().convertToFormat(QImage::Format_RGB32).copy(QRect(kScrollAt, kScrollSize));
  {
    QPainter p(&strip);
    p.setFont(font());
    p.setPen(Qt::black);
    // The whole line, however long: it is cut only by the strip's edges.
    const int width = std::max(420, fontMetrics().horizontalAdvance(m_scrollText) + 8);
    p.drawText(QRect(m_scrollPos, 0, width, kScrollSize.height()), Qt::AlignLeft | Qt::AlignVCenter,
               m_scrollText);
  }
  QPainter c(&m_canvas);
  c.drawImage(kScrollAt, strip);
}

void TfrmSplash::TimerTimer() {
  if (!m_isInfo) return;
  --m_scrollPos;
  if (m_scrollPos < -fontMetrics().horizontalAdvance(m_scrollText)) m_scrollPos = 333;
  drawScrollLine();
  update(QRect(kScrollAt, kScrollSize));
}

void TfrmSplash::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
  // Activation events do not come on every platform: act on the showing.
  FormActivate();
}

bool TfrmSplash::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(event);
}

void TfrmSplash::FormShow() {
  if (m_isInfo) {
    Timer->start();
    lblMchInfo->setText(QStringLiteral("Suchmaschinen: ") + MachineDateText(DbDate));
    QFont f = lblMchInfo->font();
    f.setPointSize(7);
    f.setBold(true);
    lblMchInfo->setFont(f);
    QPalette pal = lblMchInfo->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    lblMchInfo->setPalette(pal);
    lblMchInfo->adjustSize();
  }
  lblVersionInfo->setVisible(m_isInfo);
  lblMchInfo->setVisible(m_isInfo);
}

void TfrmSplash::FormActivate() {
  if (m_isInfo)
    Timer->start();
  else
    Timer->stop();
  lblVersionInfo->setText(QStringLiteral("Version ") + OwnFileVersion());
  QFont f = lblVersionInfo->font();
  f.setPointSize(10);
  f.setBold(true);
  lblVersionInfo->setFont(f);
  QPalette pal = lblVersionInfo->palette();
  pal.setColor(QPalette::WindowText, QColor(128, 0, 0));
  lblVersionInfo->setPalette(pal);
  lblVersionInfo->adjustSize();
  // Both lines fit on the logo's band one above the other.
  lblMchInfo->move(18, qMin(225, lblVersionInfo->y() - lblMchInfo->height()));
  lblVersionInfo->setVisible(true);
  raise();
  repaint();
}

void TfrmSplash::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, m_canvas);
  if (m_isInfo) {
    // The info box draws its line once more, as a tick does.
    drawScrollLine();
    p.drawImage(kScrollAt, m_canvas, QRect(kScrollAt, kScrollSize));
  }
}

void TfrmSplash::mousePressEvent(QMouseEvent* event) {
  // Only the info box closes on a click.
  if (m_isInfo && event->button() == Qt::LeftButton) accept();
}

void TfrmSplash::keyPressEvent(QKeyEvent* event) {
  // The info box closes by keyboard as by a click: Escape, Enter or Space.
  // The splash window ignores keys.
  const int key = event->key();
  if (m_isInfo && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
      (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
    accept();
    return;
  }
  event->accept();
}
