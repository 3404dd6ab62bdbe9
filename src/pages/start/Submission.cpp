#include "Submission.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "DataNuva.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "HptMod.h"
#include "HtmlHelpAPI.h"
#include "MiscNuvaUtils.h"
#include "NuvaConst.h"
#include "NuvaError.h"
#include "NuvaMethods.h"
#include "Queue.h"
#include "SaveSettings.h"
#include "ScreenSaver.h"
#include "SoundPlayer.h"
#include "TdbTable.h"
#include "dsprogrs.h"

// The completion sound is compiled into this library.
static void initSubmissionResources() {
  Q_INIT_RESOURCE(submission);
}

namespace {

const QString kOwner = QStringLiteral("frmSubmission");
// The application's title.
const QString kTitle = QString::fromUtf8("Nuvasto®2.1");
// Work of the write-back between two turns of the event loop.
constexpr int kWriteBackSliceMs = 20;

template <typename W>
W* named(W* w, const char* name, bool translated = true) {
  w->setObjectName(QString::fromLatin1(name));
  if (translated) w->setProperty("Tag", 1);
  return w;
}

int rounded(double value) {
  return static_cast<int>(std::nearbyint(value));
}

TdbField* prjField(const char* name) {
  return Data->PrjTbl->fieldByName(QString::fromLatin1(name));
}

// Posts the run number of the current project.
void postRunNumber(int run) {
  TdbTable* prj = Data->PrjTbl;
  prj->edit();
  prj->fieldByName(QStringLiteral("PrjCou"))->setAsInteger(run);
  prj->post();
}

}  // namespace

TfrmSubmission::TfrmSubmission(QWidget* parent) : QWidget(parent) {
  initSubmissionResources();
  setObjectName(kOwner);
  setMinimumSize(602, 440);
  ChannelCaption = QStringLiteral("Kanal ");
  OverallCaption = QStringLiteral("Gesamtstatus ");
  buildComponents();

  m_sliceTimer = new QTimer(this);
  m_sliceTimer->setSingleShot(true);
  m_sliceTimer->setInterval(0);
  connect(m_sliceTimer, &QTimer::timeout, this, [this] { guarded([this] { writeBackSlice(); }); });

  // 1. The queue with the six handlers.
  m_queue = new TQueue(this);
  m_queue->NoReceiveLoop = ProgramSettings.NoReceiveLoop;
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
  applyChannelCount(false);
  ArrangeChannels();
  GetAllLngText();
  EnableControls(true);
  ButtonCancel->setEnabled(false);
}

TfrmSubmission::~TfrmSubmission() {
  // A write-back still under way is finished without the event loop, as
  // long as the tables are there.
  if (m_writeBack) {
    m_sliceTimer->stop();
    QApplication::restoreOverrideCursor();
    if (Data) {
      try {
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
    m_queue->OnStatisticInfoChanged = nullptr;
    m_queue->OnTimeChanged = nullptr;
    m_queue->OnQueueProgress = nullptr;
    m_queue->OnSubmissionComplete = nullptr;
    m_queue->OnChannelProgress = nullptr;
    m_queue->OnQueueStateChanged = nullptr;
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
  ScrollBoxChannels->setWidgetResizable(false);
  m_channelArea = new QWidget;
  m_channelArea->setObjectName(QStringLiteral("ScrollBoxChannelsArea"));
  m_channelArea->setAutoFillBackground(true);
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
  MenuSubmission->hide();
  MenuSubmit = named(new QMenu(QStringLiteral("Eintragsvorgang"), MenuSubmission), "MenuSubmit");
  MenuSubmit->setProperty("GroupIndex", 2);
  MenuSubmission->addMenu(MenuSubmit);
  MenuFastSubmission = named(MenuSubmit->addAction(QStringLiteral("Schnelleintrag")), "MenuFastSubmission");
  MenuFastSubmission->setCheckable(true);
  MenuSubmit->addSeparator();
  MenuStart = named(MenuSubmit->addAction(QStringLiteral("Start")), "MenuStart");
  MenuCancel = named(MenuSubmit->addAction(QStringLiteral("Abbruch")), "MenuCancel");

  connect(ButtonStart, &QPushButton::clicked, this, [this] { guarded([this] { ButtonStartClick(); }); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { guarded([this] { ButtonCancelClick(); }); });
  connect(ButtonHelp, &QPushButton::clicked, this, [this] { guarded([this] { ButtonHelpClick(); }); });
  connect(CheckBoxFastSubmission, &QCheckBox::toggled, this,
          [this] { guarded([this] { CheckBoxFastSubmissionClick(); }); });
  connect(EditNoChannels, &QSpinBox::valueChanged, this,
          [this] { guarded([this] { EditNoChannelsChange(); }); });
  connect(MenuSubmit, &QMenu::aboutToShow, this, [this] { guarded([this] { MenuSubmitClick(); }); });
  connect(MenuFastSubmission, &QAction::triggered, this,
          [this] { CheckBoxFastSubmission->setChecked(!CheckBoxFastSubmission->isChecked()); });
  connect(MenuStart, &QAction::triggered, this, [this] { guarded([this] { ButtonStartClick(); }); });
  connect(MenuCancel, &QAction::triggered, this, [this] { guarded([this] { ButtonCancelClick(); }); });
}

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
    b->SetMax(1);
    b->SetPosition(0);
    b->SetSeconds(0);
    ChannelLabels[static_cast<size_t>(n - 1)] = l;
    ChannelBoxes[static_cast<size_t>(n - 1)] = b;
  }
}

void TfrmSubmission::ArrangeChannels() {
  if (!ChannelLabels[0]) return;
  m_channelArea->setUpdatesEnabled(false);
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBoxChannels);
  // The columns share the scroll box's width with its scroll bar; the
  // scroll box fills the channel group less the group's frame and margins,
  // which are wider here than the 60 pixels leave room for.
  const int w = qMax(0, (ScrollBoxChannels->width() - bar - 60) / 3);
  const int labelHeight = ChannelLabels[0]->fontMetrics().height() + 2;
  for (int n = 1; n <= MaxChannels; ++n) {
    const int r = (n - 1) / 3 + 1;
    const int c = (n - 1) % 3 + 1;
    const int x = (w + 20) * (c - 1) + 10;
    ChannelLabel(n)->setGeometry(x, 45 * r - 35, w, labelHeight);
    ChannelBox(n)->setGeometry(x, 45 * r + labelHeight - 32, w, 17);
  }
  m_channelArea->resize((w + 20) * 3, 45 * 7 + labelHeight - 32 + 17 + 10);
  m_channelArea->setUpdatesEnabled(true);
}

bool TfrmSubmission::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ScrollBoxChannels && event->type() == QEvent::Resize) ArrangeChannels();
  return QWidget::eventFilter(watched, event);
}

void TfrmSubmission::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ArrangeChannels();
}

// ---------------------------------------------------------------- texts

QString TfrmSubmission::text(const QString& key, const QString& kind, const QString& def) const {
  return THptDM::runtimeText(kOwner, key, kind, def);
}

void TfrmSubmission::GetAllLngText() {
  if (HptDM) {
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
  return Host.CommandLine ? Host.CommandLine() : QStringList();
}

// ---------------------------------------------------------------- settings

bool TfrmSubmission::QueueProcessing() const {
  return (m_queue && m_queue->IsRunning()) || m_writeBack != nullptr;
}

int TfrmSubmission::Channels() const {
  return EditNoChannels->value();
}

void TfrmSubmission::SetChannels(int channels) {
  const QSignalBlocker block(EditNoChannels);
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
  ProgramSettings.FastSubmission = CheckBoxFastSubmission->isChecked();
}

void TfrmSubmission::EditNoChannelsChange() {
  applyChannelCount(true);
}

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
  MenuFastSubmission->setEnabled(!QueueProcessing());
  MenuStart->setEnabled(ButtonStart->isEnabled());
  MenuCancel->setEnabled(ButtonCancel->isEnabled());
}

void TfrmSubmission::ButtonHelpClick() {
  ShowHelpTopic(QStringLiteral("HTML\\Hilfe_Buttons\\H_Registerkarte_Start.html"));
}

// ---------------------------------------------------------------- controls

void TfrmSubmission::updateStartEnabled() {
  // A run that winds down keeps its queue until its end: no new start before.
  if (QueueProcessing()) ButtonStart->setEnabled(false);
}

void TfrmSubmission::EnableControls(bool AEnable) {
  ButtonStart->setEnabled(AEnable);
  ButtonCancel->setEnabled(AEnable);
  CheckBoxFastSubmission->setEnabled(AEnable);
  EditNoChannels->setEnabled(AEnable);
  QPalette p = EditNoChannels->palette();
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

void TfrmSubmission::setOverall(int max, int position) {
  m_overallMax = max;
  m_overallPos = position;
  // A bar without range would show Qt's busy animation.
  if (max <= 0) {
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
  if (repaintNow && LabelStateOverall->isVisible()) LabelStateOverall->repaint();
}

// ---------------------------------------------------------------- start

void TfrmSubmission::ButtonStartClick() {
  // A start while a run (or its end) is under way, or while a start is
  // being prepared, is refused before anything changes.
  if (QueueProcessing() || m_starting || !Data || !Data->PrjTbl || !Data->PrjTbl->active() ||
      Data->PrjTbl->isEmpty())
    return;
  if (!Data->ValidateProject()) {
    if (Host.ShowPage) Host.ShowPage(0);
    return;
  }
  if (prjField("PrjUrl")->asString() == u"http://") {
    MessageDlg(QString::fromUtf8("Sie müssen zunächst das Projekt speichern"), MsgType::Error, MsgButton::OK);
    return;
  }
  if (Host.SaveProjectChanges && !Host.SaveProjectChanges()) return;
  setStatus(text(QStringLiteral("StatLbl1"), QStringLiteral("RTCaption"),
                 QStringLiteral("Start wird vorbereitet...")),
            true);
  if (EnsurePreferences()) StartSubmission();
}

void TfrmSubmission::prepareRun(bool retry) {
  if (!retry) {
    TdbTable* prj = Data->PrjTbl;
    postRunNumber(prj->fieldByName(QStringLiteral("PrjCou"))->asInteger() + 1);
    // Rows an earlier, unfinished start left under the new run number go.
    TdbTable* det = Data->DetTbl;
    Data->OpenDetailTable(det, prj->fieldByName(QStringLiteral("PrjInd"))->asInteger());
    det->open();
    det->setFilter(
        QStringLiteral("(DetPrc = %1)").arg(prj->fieldByName(QStringLiteral("PrjCou"))->asInteger()));
    det->setFiltered(true);
    det->disableControls();
    try {
      while (!det->isEmpty()) {
        det->last();
        det->deleteRecord();
      }
    } catch (...) {
      det->enableControls();
      det->setFiltered(false);
      det->setFilter(QString());
      det->close();
      throw;
    }
    det->enableControls();
    det->setFiltered(false);
    det->setFilter(QString());
    det->close();
  }
  Data->MchTbl->setFiltered(false);
}

void TfrmSubmission::abandonStart(bool retry, int previousRun) {
  if (!retry && Data && Data->PrjTbl && Data->PrjTbl->active()) {
    TdbTable* prj = Data->PrjTbl;
    if (prj->state() == TdbState::Edit || prj->state() == TdbState::Insert) prj->cancel();
    if (prj->fieldByName(QStringLiteral("PrjCou"))->asInteger() != previousRun) postRunNumber(previousRun);
  }
  ScreenSaver().SetActive(true);
  EnableControls(true);
  ButtonCancel->setEnabled(false);
}

QString TfrmSubmission::CommaText(const QStringList& items) {
  QStringList parts;
  for (const QString& item : items) {
    bool quote = item.isEmpty() && items.size() > 1;
    for (const QChar c : item)
      if (c <= u' ' || c == u',' || c == u'"') quote = true;
    if (quote) {
      QString q = item;
      q.replace(u'"', QStringLiteral("\"\""));
      parts << u'"' + q + u'"';
    } else {
      parts << item;
    }
  }
  return parts.join(u',');
}

QString TfrmSubmission::ConfirmationKeywords(const QString& keywords) {
  if (keywords.size() <= 250) return keywords;
  const QString cut = keywords.left(250);
  const int comma = cut.left(249).lastIndexOf(u',');
  // Without a comma among the first 249 characters the text is cut at 250.
  return (comma < 0 ? cut : cut.left(comma)) + QStringLiteral(".....");
}

QString TfrmSubmission::ConfirmationText(bool retry) const {
  TdbTable* prj = Data->PrjTbl;
  auto f = [prj](const char* name) { return prj->fieldByName(QString::fromLatin1(name))->asString(); };
  const int type = prj->fieldByName(QStringLiteral("PrjTyp"))->asInteger();
  QString typeText;
  if (type == 0)
    typeText = text(QStringLiteral("PrivHP"), QStringLiteral("RTInfo"), QStringLiteral("Private Homepage"));
  else if (type == 1)
    typeText =
        text(QStringLiteral("KommHP"), QStringLiteral("RTInfo"), QStringLiteral("Kommerzielle Homepage"));
  const QString mail = f("PrjSpm") == u"Y" && !eSelMails.isEmpty() ? CommaText(eSelMails) : f("EmaTxt");

  const QString heading =
      retry ? text(QStringLiteral("Bestaetigung-Retry"), QStringLiteral("RTInfo"),
                   QString::fromUtf8("Wiederholung des %s. automatischen Eintragsvorgangs für fehlerhafte "
                                     "Maschinen mit folgenden Daten:"))
            : text(QStringLiteral("Bestaetigung-Normal"), QStringLiteral("RTInfo"),
                   QStringLiteral("%s. Automatischer Eintragsvorgang mit folgenden Daten:"));
  const QString body =
      text(QStringLiteral("Bestaetigungs-Text"), QStringLiteral("RTInfo"),
           QString::fromUtf8(
               "Projekt: %s\r\nTyp: %s\r\nKategorie: %s\r\nUrl: %s\r\nDomain-Endung des "
               "Herkunftlandes: %s\r\nTitel der Seite: %s\r\nName: %s\r\nE-Mail Adresse: "
               "%s\r\nUsername/Paßwort: %s  %s\r\nStr.: %s\r\nPLZ/Ort: %s %s\r\nRegion: "
               "%s\r\nSprache: %s\r\nTel.: %s\r\nBESCHREIBUNG: %s\r\nSCHLÜSSELWÖRTER: %s\r\nFortfahren?"));
  const QStringList values{
      QString::number(prj->fieldByName(QStringLiteral("PrjCou"))->asInteger()),
      f("PrjNam"),
      typeText,
      Data->CategoryName(prj->fieldByName(QStringLiteral("PrjCat"))->asInteger()),
      f("PrjUrl"),
      f("DomBez"),
      f("PrjTit"),
      Data->ContactName(),
      mail,
      f("PrjUna"),
      QString(f("PrjUpa").size(), u'*'),
      f("PrjStr"),
      f("PrjPlz").trimmed(),
      f("PrjCty"),
      f("PrjBld"),
      f("LngBez"),
      f("PrjTel"),
      f("PrjDes"),
      ConfirmationKeywords(Data->KeywordsText(QStringLiteral(", "))),
  };
  return FormatLngText(heading + QStringLiteral("\r\n") + body, values);
}

void TfrmSubmission::StartSubmission() {
  if (QueueProcessing() || m_starting) return;
  struct Starting {
    bool& flag;
    explicit Starting(bool& f) : flag(f) { flag = true; }
    ~Starting() { flag = false; }
  } starting(m_starting);

  TdbTable* prj = Data->PrjTbl;
  const bool retry = SelectedByResult;
  const int previousRun = prj->fieldByName(QStringLiteral("PrjCou"))->asInteger();

  ScreenSaver().SetActive(false);
  EnableControls(false);
  ButtonCancel->setEnabled(true);
  ButtonCancel->repaint();
  m_figures.UserCancelled = false;

  try {
    prepareRun(retry);

    // Free space on the program's drive (a drive that cannot report its
    // space asks nothing).
    double total = 0;
    double free = 0;
    DiskSpace(ExeDir(), total, free);
    if (total > 0 && free < MinFreeBytes) {
      QLocale locale = QLocale::system();
      locale.setNumberOptions(QLocale::OmitGroupSeparator);
      const QString mb = locale.toString(free / 1048576.0, 'f', 2);
      const QString question =
          FormatLngText(text(QStringLiteral("MsgDlgBytesFree"), QStringLiteral("RTMsgDlg"),
                             QStringLiteral("Es sind nur noch %s MB frei.\r\nAnmeldevorgang abbrechen?")),
                        {mb});
      if (MessageDlg(question, MsgType::Warning, MsgButton::Yes | MsgButton::No) == ModalResult::Yes) {
        abandonStart(retry, previousRun);
        return;
      }
    }

    const QString confirmation = ConfirmationText(retry);

    // The command-line letters, read again at every start.
    const QStringList args = commandLine();
    const QString first = args.value(0);
    const QString letters = args.value(1).toLower();
    const bool fileExists = !first.isEmpty() && QFileInfo(first).isFile();
    if (letters.contains(u'm') && fileExists && Host.Minimize) Host.Minimize();
    const bool skip = !first.isEmpty() && (letters.contains(u's') || !fileExists);
    if (!skip && MessageDlg(confirmation, MsgType::Confirmation, MsgButton::Yes | MsgButton::Cancel) !=
                     ModalResult::Yes) {
      setStatus(QString(), false);
      abandonStart(retry, previousRun);
      return;
    }

    repaint();
    m_queue->FastSubmission = CheckBoxFastSubmission->isChecked();
    // The settings are loaded after the page is made: the run takes them now.
    m_queue->NoReceiveLoop = ProgramSettings.NoReceiveLoop;
    setOverall(0, 0);
    setStatus(text(QStringLiteral("StatLbl2"), QStringLiteral("RTCaption"),
                   QString::fromUtf8("Auswahl berechnen, Regeln überprüfen...")),
              true);
    const int skipped = m_queue->SelectMachines();
    setOverall(0, 0);
    if (skipped < 0) {
      abandonStart(retry, previousRun);
      return;
    }
    m_figures.SkippedCount = skipped;
    if (skipped == Data->MchTbl->recordCount()) {
      MessageDlg(text(QStringLiteral("MsgDlgNoMachines"), QStringLiteral("RTMsgDlg"),
                      QStringLiteral("Keine Suchmaschinen zum Eintrag ausgewählt!")),
                 MsgType::Error, MsgButton::Cancel);
      abandonStart(retry, previousRun);
      if (Host.ShowPage) Host.ShowPage(1);
      return;
    }

    const QDateTime now = m_queue->Now ? m_queue->Now() : QDateTime::currentDateTime();
    m_figures.StartTime = now;
    m_queue->ChannelCount = Channels();
    m_queue->Range = RunRange;
    m_queue->MaxTimeOuts = ProgramSettings.MaxTimeouts;
    m_queue->SaveToFile = ProgramSettings.SaveHTML && ProgramSettings.CreateReports;
    setStatus(text(QStringLiteral("StatLbl3"), QStringLiteral("RTCaption"),
                   QStringLiteral("Gesamtstatus: Eintrag wird gestartet")),
              false);
    GroupBoxState->setTitle(
        FormatLngText(text(QStringLiteral("GrpBoxCapt1"), QStringLiteral("RTCaption"),
                           QStringLiteral("Status (%s . Eintragsversuch):")),
                      {QString::number(prj->fieldByName(QStringLiteral("PrjCou"))->asInteger())}));
    if (!m_queue->StartQueue()) {
      // The run did not start (its box was shown): back to idle.
      GroupBoxState->setTitle(
          text(QStringLiteral("GrpBoxCapt2"), QStringLiteral("RTCaption"), QStringLiteral("Status")));
      setStatus(OverallCaption, false);
      abandonStart(retry, previousRun);
      return;
    }
    // The run's date is stored once the run has really started.
    prj->edit();
    prj->fieldByName(QStringLiteral("PrjDat"))->setAsDateTime(now);
    prj->post();
  } catch (...) {
    if (!QueueProcessing()) {
      try {
        GroupBoxState->setTitle(
            text(QStringLiteral("GrpBoxCapt2"), QStringLiteral("RTCaption"), QStringLiteral("Status")));
        setStatus(OverallCaption, false);
        abandonStart(retry, previousRun);
      } catch (...) {
        // The first error is the one shown.
      }
    }
    throw;
  }
}

// ---------------------------------------------------------------- cancel

void TfrmSubmission::ButtonCancelClick() {
  // While the results are written nothing is left to stop, but the user
  // wants no end-of-run choice any more.
  if (m_writeBack) {
    m_figures.UserCancelled = true;
    return;
  }
  // Only a run can be cancelled, and only once.
  if (!m_queue->IsRunning() || m_queue->IsCancelled()) return;
  StopSubmission();
}

void TfrmSubmission::StopSubmission() {
  setStatus(text(QStringLiteral("StopSubmission"), QStringLiteral("RTCaption"),
                 QStringLiteral("Benutzerabbruch...")),
            true);
  ScreenSaver().SetActive(true);
  EnableControls(true);
  // The run winds down: nothing left to cancel.
  ButtonCancel->setEnabled(false);
  m_figures.UserCancelled = true;
  m_queue->CancelQueue();
  setStatus(QStringLiteral(" "), false);
}

// ---------------------------------------------------------------- the queue's events

void TfrmSubmission::StatisticInfoChanged(int ready, int success, int failure, int timeOut, int left,
                                          int loaded) {
  setOverall(ready + left, ready);
  if (Host.IsMinimized && Host.IsMinimized()) {
    const int all = ready + left;
    setTitle(all <= 0 ? kTitle
                      : kTitle + QStringLiteral(" (") + QString::number(rounded(100.0 * ready / all)) +
                            QStringLiteral("%)"));
  }
  auto show = [](QLabel* l, int v) {
    const QString t = QString::number(v);
    if (l->text() != t) l->setText(t);
  };
  show(LabelStateReady, ready);
  show(LabelStateLeft, left);
  show(LabelStateSuccess, success);
  show(LabelStateFailure, failure);
  show(LabelStateTimeOut, timeOut);
  show(LabelStateLoadedSites, loaded);
  m_figures.SuccessCount = success;
  m_figures.FailureCount = failure;
  m_figures.TimeoutCount = timeOut;
  if (left < 0) m_queue->CancelQueue();
}

void TfrmSubmission::TimeChanged(const QDateTime& time) {
  const QString t = time.time().toString(QStringLiteral("hh:mm:ss"));
  if (LabelStateTime->text() != t) LabelStateTime->setText(t);
}

void TfrmSubmission::QueueProgress(int progress, int max) {
  if (Host.IsMinimized && Host.IsMinimized() && max > 0)
    setTitle(kTitle + QStringLiteral(" (") + QString::number(rounded(100.0 * progress / max)) +
             QStringLiteral("%)"));
  else
    setTitle(kTitle);
  setOverall(max, progress);
}

void TfrmSubmission::QueueStateChanged(TMachineState state) {
  switch (static_cast<int>(state)) {
    case 1:
      setStatus(text(QStringLiteral("StatLbl7"), QStringLiteral("RTCaption"),
                     QStringLiteral("Gesamtstatus: Formulardaten werden geladen")),
                false);
      break;
    case 2:
      setStatus(text(QStringLiteral("StatLbl8"), QStringLiteral("RTCaption"),
                     QStringLiteral("Gesamtstatus: Formulardaten werden abgeschickt")),
                false);
      break;
    default: {
      const int p = m_overallMax > 0 ? rounded(100.0 * m_overallPos / m_overallMax) : 0;
      setStatus(OverallCaption + QString::number(p) + QStringLiteral(" %"), false);
    }
  }
}

void TfrmSubmission::ChannelProgress(const QString& currMachine, int channelId, const QString& statusText,
                                     int progress, int max, bool isSpecialEngine) {
  if (channelId < 1 || channelId > MaxChannels) return;
  QLabel* label = ChannelLabel(channelId);
  // Engine names show literally (the label is plain text).
  const QString name = currMachine.isEmpty() ? ChannelCaption + QString::number(channelId) : currMachine;
  if (label->text() != name) label->setText(name);
  TDSProgress* box = ChannelBox(channelId);
  box->SetCaption(statusText);
  box->SetProgressColor(isSpecialEngine ? QColor(Qt::blue) : QColor(Qt::white));
  if (statusText == TDSProgress::WaitingCaption && max > 0) {
    // The time-out countdown: ticks left of the limit, shown in seconds.
    const int timeout = ProgramSettings.Timeout;
    const int seconds = rounded(static_cast<double>(progress) / max * timeout);
    box->SetMax(timeout);
    box->SetSeconds(seconds);
    box->SetPosition(seconds);
  } else {
    box->SetMax(max);
    box->SetPosition(progress);
  }
}

// ---------------------------------------------------------------- the end of a run

void TfrmSubmission::SubmissionComplete() {
  if (m_writeBack) return;
  GroupBoxState->setTitle(
      text(QStringLiteral("GrpBoxCapt2"), QStringLiteral("RTCaption"), QStringLiteral("Status")));
  setStatus(OverallCaption, false);

  // The write-back: the run stays under way until it is done.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ButtonStart->setEnabled(false);
  ButtonCancel->setEnabled(false);
  m_writeBack = std::make_unique<TRunWriteBack>(m_queue, &m_figures);
  m_writeBack->OnProgress = [this](int progress, int max) { QueueProgress(progress, max); };
  if (m_queue->Now) m_writeBack->Now = m_queue->Now;
  m_writeBackBegun = false;
  setStatus(text(QStringLiteral("StatLbl4"), QStringLiteral("RTCaption"),
                 QString::fromUtf8("Maschinendaten zurückschreiben...")),
            true);
  setOverall(0, 0);
  // The work starts after the queue's tick has returned.
  m_sliceTimer->start();
}

void TfrmSubmission::writeBackSlice() {
  if (!m_writeBack) return;
  QElapsedTimer slice;
  slice.start();
  try {
    if (!m_writeBackBegun) {
      m_writeBackBegun = true;
      if (!Data) throw NuvaError(QStringLiteral("Keine Daten geöffnet."));
      m_writeBack->Begin();
    }
    while (slice.elapsed() < kWriteBackSliceMs) {
      if (!m_writeBack->Next()) {
        m_writeBack->Finish();
        endWriteBack(QString());
        return;
      }
    }
  } catch (const std::exception& e) {
    endWriteBack(exceptionText(e));
    return;
  }
  // Pending events are handled before the next engines.
  m_sliceTimer->start();
}

void TfrmSubmission::endWriteBack(const QString& error) {
  m_sliceTimer->stop();
  if (m_writeBack) m_writeBack->Cleanup();
  m_writeBack.reset();
  QApplication::restoreOverrideCursor();
  ButtonCancel->setEnabled(false);
  ButtonStart->setEnabled(true);
  setStatus(OverallCaption, false);
  setOverall(0, 0);
  // An error of the write-back is shown once; the run still ends.
  if (!error.isEmpty()) DialogService::instance().showError(error);
  finishRun();
}

void TfrmSubmission::finishRun() {
  setTitle(kTitle);
  EnableControls(true);
  ButtonCancel->setEnabled(false);
  setOverall(0, 0);
  for (int n = 1; n <= MaxChannels; ++n) {
    ChannelLabel(n)->setText(ChannelCaption + QString::number(n));
    TDSProgress* box = ChannelBox(n);
    box->SetProgressColor(Qt::white);
    box->SetCaption(QString());
    box->SetPosition(0);
  }
  ScreenSaver().SetActive(true);
  if (ProgramSettings.Sound) PlayCompletionSound();

  if (m_figures.UserCancelled) return;
  if (closesAfterRun()) {
    if (Host.CloseMainWindow) Host.CloseMainWindow();
    return;
  }
  const QString question = text(QStringLiteral("MsgDlgFortfahren"), QStringLiteral("RTMsgDlg"),
                                QStringLiteral("Fortfahren mit manuellem Eintrag?"));
  if (MessageDlg(question, MsgType::Confirmation, MsgButton::Yes | MsgButton::No) == ModalResult::Yes &&
      OnManualSubmission)
    OnManualSubmission(this);
}

bool TfrmSubmission::closesAfterRun() const {
  const QStringList args = commandLine();
  if (!args.value(1).toLower().contains(u'e')) return false;
  const QString first = args.value(0).trimmed();
  if (first.isEmpty()) return false;
  if (QFileInfo(first).isFile()) return true;
  if (!Data || !Data->PrjTbl) return false;
  // A cursor of its own: the project cursor stays on the current project.
  TdbTable projects;
  projects.setDatabaseName(Data->PrjTbl->databaseName());
  projects.setTableName(Data->PrjTbl->tableName());
  projects.open();
  TdbLocateOptions caseBlind;
  caseBlind.caseInsensitive = true;
  return projects.locate(QStringLiteral("PrjNam"), {first}, caseBlind);
}

void TfrmSubmission::PlayCompletionSound() {
  QFile sound(QStringLiteral(":/submission/SOUND"));
  if (!sound.open(QIODevice::ReadOnly)) return;
  SoundPlayer().PlayWave(sound.readAll());
}
