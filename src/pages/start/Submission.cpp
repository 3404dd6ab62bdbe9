// The start page's construction, its window and channel displays, its
// texts and settings, and the state of its controls.
#include "Submission.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "DataNuva.h"
#include "ExceptionGuard.h"
#include "HptMod.h"
#include "HtmlHelpAPI.h"
#include "Queue.h"
#include "RunWriteBack.h"
#include "SaveSettings.h"
#include "ScreenSaver.h"
#include "dsprogrs.h"

// The completion sound is compiled into this library.
static void initSubmissionResources() {
  // Q_INIT_RESOURCE has to be called from a function outside any namespace, which is why this
  // wrapper stands before the anonymous namespace and the constructor calls it.
  Q_INIT_RESOURCE(submission);
}

namespace {

// The page's object name, and also the owner key that text() passes to THptDM::runtimeText for
// every runtime text of this page.
const QString kOwner = QStringLiteral("frmSubmission");

// Gives a new widget or action its object name and returns the same pointer, so it can wrap the
// new expression. Unless translated is false, it also sets the "Tag" property to 1. The progress
// bar, panel, spin box, scroll area and menu bar are the ones created with false.
template <typename W>
W* named(W* w, const char* name, bool translated = true) {
  w->setObjectName(QString::fromLatin1(name));
  if (translated) w->setProperty("Tag", 1);
  return w;
}

}  // namespace

// The order matters here. The components must exist before the queue handlers, counters and
// channel displays touch them, and the displays must exist before their count is applied and they
// are laid out.
TfrmSubmission::TfrmSubmission(QWidget* parent) : QWidget(parent) {
  initSubmissionResources();
  setObjectName(kOwner);
  setMinimumSize(602, 440);
  ChannelCaption = QStringLiteral("Kanal ");
  OverallCaption = QStringLiteral("Gesamtstatus ");
  buildComponents();

  // The write-back runs in slices. This single-shot, zero-interval timer runs one slice after the
  // event loop has had its turn, and each slice runs inside guarded.
  m_sliceTimer = new QTimer(this);
  m_sliceTimer->setSingleShot(true);
  m_sliceTimer->setInterval(0);
  connect(m_sliceTimer, &QTimer::timeout, this, [this] { guarded([this] { writeBackSlice(); }); });

  // 1. The queue with the six handlers.
  m_queue = new TQueue(this);
  // Taken from the settings once, when the page is built.
  m_queue->NoReceiveLoop = ProgramSettings.NoReceiveLoop;
  // Each queue handler drops the sender argument and forwards to the page method of the same
  // meaning.
  m_queue->OnStatisticInfoChanged = [this](QObject*, int ready, int success, int failure, int timeOut,
                                           int left, int loaded) {
    StatisticInfoChanged(ready, success, failure, timeOut, left, loaded);
  };
  m_queue->OnTimeChanged = [this](QObject*, const QDateTime& time) { TimeChanged(time); };
  m_queue->OnQueueProgress = [this](QObject*, int progress, int max) { QueueProgress(progress, max); };
  m_queue->OnSubmissionComplete = [this](QObject*) { SubmissionComplete(); };
  m_queue->OnChannelProgress = [this](QObject*, const QString& machine, int channel, const QString& text,
                                      int progress, int max, bool special) {
    ChannelProgress(machine, channel, text, progress, max, special);
  };
  m_queue->OnQueueStateChanged = [this](QObject*, TMachineState state) { QueueStateChanged(state); };

  // 2. Every counter 0.
  StatisticInfoChanged(0, 0, 0, 0, 0, 0);
  // 3. and 4.
  createChannelDisplays();
  // The argument is false, so the spin box's starting value of 10 is not written into
  // ProgramSettings.Channels. Only a real change by the user or by SetChannels stores a count.
  applyChannelCount(false);
  ArrangeChannels();
  GetAllLngText();
  // EnableControls(true) also enables Cancel, so Cancel is switched off again on the next line. No
  // run exists yet.
  EnableControls(true);
  ButtonCancel->setEnabled(false);
}

TfrmSubmission::~TfrmSubmission() {
  // A write-back still under way is finished without the event loop, as
  // long as the tables are there.
  if (m_writeBack) {
    // The timer is stopped first so that no slice fires while the remaining write-back runs below.
    m_sliceTimer->stop();
    QApplication::restoreOverrideCursor();
    if (Data) {
      try {
        // The write-back is begun only if no slice has begun it yet. Next is then called until it
        // returns false, and Finish is called last. Any exception is swallowed, because the page
        // is going away.
        if (!m_writeBackBegun) {
          m_writeBackBegun = true;
          m_writeBack->Begin();
        }
        while (m_writeBack->Next()) {
        }
        m_writeBack->Finish();
      } catch (...) {
        // Nothing can be shown any more.
      }
    }
    m_writeBack.reset();
    ScreenSaver().SetActive(true);
  }
  if (m_queue) {
    // The handlers are cleared before the queue is deleted, so nothing the queue raises during its
    // destruction calls back into this half-destroyed page.
    m_queue->OnStatisticInfoChanged = nullptr;
    m_queue->OnTimeChanged = nullptr;
    m_queue->OnQueueProgress = nullptr;
    m_queue->OnSubmissionComplete = nullptr;
    m_queue->OnChannelProgress = nullptr;
    m_queue->OnQueueStateChanged = nullptr;
    // Whether the queue was running is read before the delete. The screen saver is turned back on
    // only in that case.
    const bool running = m_queue->IsRunning();
    delete m_queue;
    m_queue = nullptr;
    if (running) ScreenSaver().SetActive(true);
  }
}

// ---------------------------------------------------------------- layout

void TfrmSubmission::buildComponents() {
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 4);

  GroupBoxState = named(new QGroupBox(QStringLiteral("Status"), this), "GroupBoxState");
  auto* state = new QVBoxLayout(GroupBoxState);
  LabelStateOverall = named(new QLabel(QStringLiteral("Gesamtstatus:"), GroupBoxState), "LabelStateOverall");
  LabelStateOverall->setTextFormat(Qt::PlainText);
  ProgressBarStateOverall = named(new QProgressBar(GroupBoxState), "ProgressBarStateOverall", false);
  ProgressBarStateOverall->setTextVisible(false);
  ProgressBarStateOverall->setFixedHeight(16);
  state->addWidget(LabelStateOverall);
  state->addWidget(ProgressBarStateOverall);

  // Creates a caption label and a "0" value label in one grid row: caption in column 0, value in
  // column 1. A non-empty hint becomes the tooltip of both labels and sets their ShowHint
  // property.
  auto pair = [](QWidget* parent, QGridLayout* grid, int row, QLabel*& text, const char* textName,
                 const QString& caption, QLabel*& value, const char* valueName, const QString& hint) {
    text = named(new QLabel(caption, parent), textName);
    value = named(new QLabel(QStringLiteral("0"), parent), valueName);
    value->setTextFormat(Qt::PlainText);
    // A fixed size: a new number repaints the label without a new layout.
    value->setFixedSize(70, value->sizeHint().height());
    if (!hint.isEmpty()) {
      text->setToolTip(hint);
      value->setToolTip(hint);
      text->setProperty("ShowHint", true);
      value->setProperty("ShowHint", true);
    }
    grid->addWidget(text, row, 0);
    grid->addWidget(value, row, 1);
  };
  auto* counters = new QHBoxLayout;
  auto* left = new QWidget(GroupBoxState);
  auto* leftGrid = new QGridLayout(left);
  leftGrid->setContentsMargins(0, 0, 0, 0);
  pair(left, leftGrid, 0, LabelTextReady, "LabelTextReady", QStringLiteral("Fertig:"), LabelStateReady,
       "LabelStateReady", QStringLiteral("Anzahl der fertig angemeldeten Suchmaschinen"));
  pair(left, leftGrid, 1, LabelTextSuccess, "LabelTextSuccess", QStringLiteral("Erfolgreich:"),
       LabelStateSuccess, "LabelStateSuccess",
       QStringLiteral("Anzahl der erfolgreich angemeldeten Suchmaschinen"));
  pair(left, leftGrid, 2, LabelTextTime, "LabelTextTime", QStringLiteral("Vergangene Zeit:"), LabelStateTime,
       "LabelStateTime", QString());
  // The elapsed-time value starts as "00:00:00" instead of the "0" that pair puts in.
  LabelStateTime->setText(QStringLiteral("00:00:00"));

  PanelStateMiddle = named(new QWidget(GroupBoxState), "PanelStateMiddle", false);
  auto* middleGrid = new QGridLayout(PanelStateMiddle);
  middleGrid->setContentsMargins(0, 0, 0, 0);
  pair(PanelStateMiddle, middleGrid, 0, LabelTextLeft, "LabelTextLeft", QStringLiteral("Verbleibend:"),
       LabelStateLeft, "LabelStateLeft", QStringLiteral("Anzahl der verbleibenden Suchmaschinen"));
  pair(PanelStateMiddle, middleGrid, 1, LabelTextFailure, "LabelTextFailure", QStringLiteral("Fehlerhaft:"),
       LabelStateFailure, "LabelStateFailure",
       QStringLiteral("Anzahl der nicht erfolgreich angemeldeten Suchmaschinen"));

  auto* right = new QWidget(GroupBoxState);
  auto* rightGrid = new QGridLayout(right);
  rightGrid->setContentsMargins(0, 0, 0, 0);
  pair(right, rightGrid, 0, LabelTextTimeOut, "LabelTextTimeOut", QStringLiteral("Zeitfehler:"),
       LabelStateTimeOut, "LabelStateTimeOut",
       QString::fromUtf8("Anzahl der Suchmaschinen mit Zeitüberschreitung"));
  pair(right, rightGrid, 1, LabelLoadedSites, "LabelLoadedSites", QStringLiteral("Empfangen:"),
       LabelStateLoadedSites, "LabelStateLoadedSites",
       QStringLiteral("Anzahl der empfangenen Anmeldeseiten"));
  // The middle pair stays centred: both sides stretch alike.
  counters->addWidget(left, 1, Qt::AlignLeft | Qt::AlignTop);
  counters->addWidget(PanelStateMiddle, 0, Qt::AlignHCenter | Qt::AlignTop);
  counters->addWidget(right, 1, Qt::AlignRight | Qt::AlignTop);
  state->addLayout(counters);
  main->addWidget(GroupBoxState);

  auto* row = new QHBoxLayout;
  GroupBoxFastSubmission =
      named(new QGroupBox(QStringLiteral("Schnelleintrag"), this), "GroupBoxFastSubmission");
  auto* fast = new QHBoxLayout(GroupBoxFastSubmission);
  CheckBoxFastSubmission =
      named(new QCheckBox(QStringLiteral("Aktiviert"), GroupBoxFastSubmission), "CheckBoxFastSubmission");
  fast->addWidget(CheckBoxFastSubmission);
  row->addWidget(GroupBoxFastSubmission);

  GroupBoxNumberOfChannels =
      named(new QGroupBox(QString::fromUtf8("Anzahl Kanäle"), this), "GroupBoxNumberOfChannels");
  auto* number = new QHBoxLayout(GroupBoxNumberOfChannels);
  // The range is 1 to MaxChannels (21), without wrapping, and the value starts at 10. SetChannels
  // clamps to the same bounds.
  EditNoChannels = named(new QSpinBox(GroupBoxNumberOfChannels), "EditNoChannels", false);
  EditNoChannels->setRange(1, MaxChannels);
  EditNoChannels->setWrapping(false);
  EditNoChannels->setValue(10);
  EditNoChannels->setMinimumWidth(60);
  number->addWidget(EditNoChannels);
  row->addWidget(GroupBoxNumberOfChannels);
  row->addStretch(1);

  ButtonStart = named(new QPushButton(QStringLiteral("&Start"), this), "ButtonStart");
  ButtonStart->setDefault(true);
  ButtonCancel = named(new QPushButton(QStringLiteral("&Abbrechen"), this), "ButtonCancel");
  ButtonCancel->setEnabled(false);
  ButtonHelp = named(new QPushButton(QStringLiteral("&Hilfe"), this), "ButtonHelp");
  // The three buttons get the same minimum width and are aligned to the bottom of the row beside
  // the two groups.
  for (QPushButton* b : {ButtonStart, ButtonCancel, ButtonHelp}) {
    b->setMinimumWidth(90);
    row->addWidget(b, 0, Qt::AlignBottom);
  }
  main->addLayout(row);

  GroupBoxChannels = named(new QGroupBox(QString::fromUtf8("Kanäle"), this), "GroupBoxChannels");
  auto* channels = new QVBoxLayout(GroupBoxChannels);
  // Narrow margins: the three columns take the box's width less the scroll
  // bar and 60 pixels, the scroll box must leave them that room.
  channels->setContentsMargins(4, 4, 4, 4);
  ScrollBoxChannels = named(new QScrollArea(GroupBoxChannels), "ScrollBoxChannels", false);
  ScrollBoxChannels->setFrameShape(QFrame::NoFrame);
  ScrollBoxChannels->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area does not resize its inner widget, so the inner widget keeps the size
  // ArrangeChannels gives it. When the seven rows are taller than the view, a vertical scroll bar
  // appears. The horizontal bar is always off.
  ScrollBoxChannels->setWidgetResizable(false);
  m_channelArea = new QWidget;
  m_channelArea->setObjectName(QStringLiteral("ScrollBoxChannelsArea"));
  m_channelArea->setAutoFillBackground(true);
  // The channel area's background takes the palette's Button colour in place of its Window colour.
  QPalette grey = m_channelArea->palette();
  grey.setColor(QPalette::Window, grey.color(QPalette::Button));
  m_channelArea->setPalette(grey);
  ScrollBoxChannels->setWidget(m_channelArea);
  channels->addWidget(ScrollBoxChannels);
  main->addWidget(GroupBoxChannels, 1);
  // The scroll box is resized after its group: its own resize lays the
  // channels out.
  ScrollBoxChannels->installEventFilter(this);

  // The page's menu, merged into the main menu while the page is active.
  MenuSubmission = named(new QMenuBar(this), "MenuSubmission", false);
  // The menu bar itself is never shown. Only MenuSubmit is handed out, through Menus().
  MenuSubmission->hide();
  MenuSubmit = named(new QMenu(QStringLiteral("Eintragsvorgang"), MenuSubmission), "MenuSubmit");
  MenuSubmit->setProperty("GroupIndex", 2);
  MenuSubmission->addMenu(MenuSubmit);
  MenuFastSubmission = named(MenuSubmit->addAction(QStringLiteral("Schnelleintrag")), "MenuFastSubmission");
  MenuFastSubmission->setCheckable(true);
  MenuSubmit->addSeparator();
  MenuStart = named(MenuSubmit->addAction(QStringLiteral("Start")), "MenuStart");
  MenuCancel = named(MenuSubmit->addAction(QStringLiteral("Abbrechen")), "MenuCancel");

  connect(ButtonStart, &QPushButton::clicked, this, [this] { guarded([this] { ButtonStartClick(); }); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { guarded([this] { ButtonCancelClick(); }); });
  connect(ButtonHelp, &QPushButton::clicked, this, [this] { guarded([this] { ButtonHelpClick(); }); });
  connect(CheckBoxFastSubmission, &QCheckBox::toggled, this,
          [this] { guarded([this] { CheckBoxFastSubmissionClick(); }); });
  // SetChannels blocks this signal and calls EditNoChannelsChange itself, so a programmatic change
  // is not handled twice.
  connect(EditNoChannels, &QSpinBox::valueChanged, this,
          [this] { guarded([this] { EditNoChannelsChange(); }); });
  // The menu's items are brought in line with the buttons and the switch each time the menu opens.
  connect(MenuSubmit, &QMenu::aboutToShow, this, [this] { guarded([this] { MenuSubmitClick(); }); });
  // Toggling the check box fires its toggled signal, and that handler stores the setting. This
  // lambda itself is not wrapped in guarded.
  connect(MenuFastSubmission, &QAction::triggered, this,
          [this] { CheckBoxFastSubmission->setChecked(!CheckBoxFastSubmission->isChecked()); });
  connect(MenuStart, &QAction::triggered, this, [this] { guarded([this] { ButtonStartClick(); }); });
  connect(MenuCancel, &QAction::triggered, this, [this] { guarded([this] { ButtonCancelClick(); }); });
}

// All 21 label and box pairs are created once, as children of the channel area. The channel count
// only enables or disables them, and nothing is created or deleted later. Each label is the
// translated prefix followed by its channel number, such as "Kanal 7".
void TfrmSubmission::createChannelDisplays() {
  const QString label =
      text(QStringLiteral("KanalLbl1"), QStringLiteral("RTCaption"), QStringLiteral("Kanal "));
  for (int n = 1; n <= MaxChannels; ++n) {
    auto* l = new QLabel(label + QString::number(n), m_channelArea);
    l->setObjectName(QStringLiteral("ChannelLabel%1").arg(n));
    l->setTextFormat(Qt::PlainText);
    auto* b = new TDSProgress(m_channelArea);
    b->setObjectName(QStringLiteral("ChannelBox%1").arg(n));
    b->SetProgressColor(Qt::white);
    // Every box starts at position 0 of a range of 1, with 0 seconds shown.
    b->SetMax(1);
    b->SetPosition(0);
    b->SetSeconds(0);
    ChannelLabels[static_cast<size_t>(n - 1)] = l;
    ChannelBoxes[static_cast<size_t>(n - 1)] = b;
  }
}

void TfrmSubmission::ArrangeChannels() {
  // The scroll area's resize events can arrive before createChannelDisplays has run. Until then
  // the arrays hold null pointers, so layout is skipped.
  if (!ChannelLabels[0]) return;
  // Updates are switched off while 42 widgets move, so the area repaints once at the end.
  m_channelArea->setUpdatesEnabled(false);
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBoxChannels);
  // The columns share the scroll box's width with its scroll bar; the
  // scroll box fills the channel group less the group's frame and margins,
  // which are wider here than the 60 pixels leave room for.
  const int w = qMax(0, (ScrollBoxChannels->width() - bar - 60) / 3);
  const int labelHeight = ChannelLabels[0]->fontMetrics().height() + 2;
  for (int n = 1; n <= MaxChannels; ++n) {
    // Channels fill rows of three. Channel 5 gives r = 2 and c = 2, so its label sits at y = 45*2
    // - 35 = 55. With a label height of 15, its box sits at y = 90 + 15 - 32 = 73.
    const int r = (n - 1) / 3 + 1;
    const int c = (n - 1) % 3 + 1;
    const int x = (w + 20) * (c - 1) + 10;
    ChannelLabel(n)->setGeometry(x, 45 * r - 35, w, labelHeight);
    ChannelBox(n)->setGeometry(x, 45 * r + labelHeight - 32, w, 17);
  }
  // The height is the bottom of row 7's box plus 10. With a label height of 15 that is 315 + 15 -
  // 32 + 17 + 10 = 325. The width is three columns of w + 20.
  m_channelArea->resize((w + 20) * 3, 45 * 7 + labelHeight - 32 + 17 + 10);
  m_channelArea->setUpdatesEnabled(true);
}

bool TfrmSubmission::eventFilter(QObject* watched, QEvent* event) {
  // The base class's answer is returned, so the resize event still reaches the scroll area.
  if (watched == ScrollBoxChannels && event->type() == QEvent::Resize) ArrangeChannels();
  return QWidget::eventFilter(watched, event);
}

void TfrmSubmission::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The layout is repeated on show, because only then do the widgets have their final widths.
  ArrangeChannels();
}

// ---------------------------------------------------------------- texts

QString TfrmSubmission::text(const QString& key, const QString& kind, const QString& def) const {
  // Every runtime text of the page is looked up under the page's owner name, a key and a kind,
  // with the German default used as the fallback.
  return THptDM::runtimeText(kOwner, key, kind, def);
}

void TfrmSubmission::GetAllLngText() {
  if (HptDM) {
    // When the data module exists, the page and every descendant found by findChildren (which
    // searches recursively) are passed to TranslateComponent. The two captions below are read
    // either way.
    HptDM->TranslateComponent(this, this);
    for (QObject* c : findChildren<QObject*>()) HptDM->TranslateComponent(this, c);
  }
  ChannelCaption = text(QStringLiteral("KanalLbl3"), QStringLiteral("RTCaption"), QStringLiteral("Kanal "));
  OverallCaption =
      text(QStringLiteral("StatusLbl9"), QStringLiteral("RTCaption"), QStringLiteral("Gesamtstatus "));
}

QList<QMenu*> TfrmSubmission::Menus() const {
  return {MenuSubmit};
}

QStringList TfrmSubmission::commandLine() const {
  // Without a host function, the answer is an empty list.
  return Host.CommandLine ? Host.CommandLine() : QStringList();
}

// ---------------------------------------------------------------- settings

bool TfrmSubmission::QueueProcessing() const {
  // This stays true after the queue stops until m_writeBack is released, so the write-back counts
  // as part of the run.
  return (m_queue && m_queue->IsRunning()) || m_writeBack != nullptr;
}

int TfrmSubmission::Channels() const {
  return EditNoChannels->value();
}

void TfrmSubmission::SetChannels(int channels) {
  const QSignalBlocker block(EditNoChannels);
  // Out-of-range values are clamped: 30 becomes 21 and 0 becomes 1. The explicit call below stores
  // the count even when the value did not change.
  EditNoChannels->setValue(qBound(1, channels, MaxChannels));
  EditNoChannelsChange();
}

bool TfrmSubmission::FastSubmission() const {
  return CheckBoxFastSubmission->isChecked();
}

void TfrmSubmission::SetFastSubmission(bool on) {
  CheckBoxFastSubmission->setChecked(on);
  // The switch's own handler stores it; setting the same state again
  // stores it too.
  CheckBoxFastSubmissionClick();
}

void TfrmSubmission::CheckBoxFastSubmissionClick() {
  // The switch's state is copied into ProgramSettings each time; no other state is kept here.
  ProgramSettings.FastSubmission = CheckBoxFastSubmission->isChecked();
}

void TfrmSubmission::EditNoChannelsChange() {
  applyChannelCount(true);
}

// With a count of 10, channels 1 to 10 get an enabled label, black text and an empty caption.
// Channels 11 to 21 get a disabled label, grey text and the "Deaktiviert" caption text. The count
// is stored only when store is true.
void TfrmSubmission::applyChannelCount(bool store) {
  const int count = EditNoChannels->value();
  const QString off = text(QStringLiteral("EditNoChannelsChange"), QStringLiteral("RTCaption"),
                           QStringLiteral("Deaktiviert"));
  for (int n = 1; n <= MaxChannels; ++n) {
    const bool active = n <= count;
    ChannelLabel(n)->setEnabled(active);
    ChannelBox(n)->SetFontColor(active ? QColor(Qt::black) : QColor(Qt::gray));
    ChannelBox(n)->SetCaption(active ? QString() : off);
  }
  if (store) ProgramSettings.Channels = count;
}

void TfrmSubmission::MenuSubmitClick() {
  MenuFastSubmission->setChecked(CheckBoxFastSubmission->isChecked());
  // The fast-submission item can be toggled only while no run is under way. The other two items
  // follow the buttons' enabled state.
  MenuFastSubmission->setEnabled(!QueueProcessing());
  MenuStart->setEnabled(ButtonStart->isEnabled());
  MenuCancel->setEnabled(ButtonCancel->isEnabled());
}

void TfrmSubmission::ButtonHelpClick() {
  // The help topic is given as a path relative to the help file.
  ShowHelpTopic(QStringLiteral("HTML\\Hilfe_Buttons\\H_Registerkarte_Start.html"));
}

// ---------------------------------------------------------------- controls

void TfrmSubmission::updateStartEnabled() {
  // A run that winds down keeps its queue until its end, and its end plays
  // its sound: no new start before.
  if (QueueProcessing() || m_ending) ButtonStart->setEnabled(false);
}

void TfrmSubmission::EnableControls(bool AEnable) {
  // All four controls take the same state first. updateStartEnabled then turns Start off again
  // while a run or its end is still going.
  ButtonStart->setEnabled(AEnable);
  ButtonCancel->setEnabled(AEnable);
  CheckBoxFastSubmission->setEnabled(AEnable);
  EditNoChannels->setEnabled(AEnable);
  QPalette p = EditNoChannels->palette();
  // The spin box's Base colour is set to the page's Base colour when enabled and to its Button
  // colour when disabled, in all three palette groups, so a disabled spin box looks grey whether
  // or not the window is active.
  const QColor base = AEnable ? palette().color(QPalette::Active, QPalette::Base)
                              : palette().color(QPalette::Active, QPalette::Button);
  p.setColor(QPalette::Active, QPalette::Base, base);
  p.setColor(QPalette::Inactive, QPalette::Base, base);
  p.setColor(QPalette::Disabled, QPalette::Base, base);
  EditNoChannels->setPalette(p);
  updateStartEnabled();
  // The other pages come back only when the run is over.
  if (AEnable && QueueProcessing()) return;
  if (OnEnableControls) OnEnableControls(AEnable);
}

// The requested max and position are stored as given, even when the bar shows something else.
void TfrmSubmission::setOverall(int max, int position) {
  m_overallMax = max;
  m_overallPos = position;
  // A bar without range would show Qt's busy animation.
  if (max <= 0) {
    // A max of 0 or less becomes a range of 0 to 1 at value 0. Otherwise the position is clamped
    // into range: position 150 with max 100 shows 100.
    ProgressBarStateOverall->setRange(0, 1);
    ProgressBarStateOverall->setValue(0);
    return;
  }
  ProgressBarStateOverall->setRange(0, max);
  ProgressBarStateOverall->setValue(qBound(0, position, max));
}

void TfrmSubmission::setTitle(const QString& title) {
  if (Host.SetTitle) Host.SetTitle(title);
}

void TfrmSubmission::setStatus(const QString& status, bool repaintNow) {
  LabelStateOverall->setText(status);
  // An immediate repaint lets a status change show during long work that runs before the event
  // loop returns. It is skipped when the label is hidden.
  if (repaintNow && LabelStateOverall->isVisible()) LabelStateOverall->repaint();
}

void TfrmSubmission::BindData() {
  // Interrupted runs are completed only when the data exists and no run of this page is under way.
  // Errors are caught by guarded, with the queue's current time passed along.
  if (!Data || QueueProcessing()) return;
  guarded([this] { RunWriteBack::CompleteInterruptedRuns(m_queue->Now); });
}
