/*
 * Shows the updater's one window: the constructor builds a progress bar and a read-only list of
 * status lines and connects them to the run's progress and statusLine signals. FormCreate then
 * loads the language texts for the window and the run. RunUpdate drives the run, and closeEvent
 * refuses to close while files are being replaced.
 */
#include "MainFrm.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include "UplinkerTexts.h"

TMainFrm::TMainFrm(QWidget* parent) : QWidget(parent), m_run(new UplinkerRun(this)) {
  setObjectName(QStringLiteral("MainFrm"));
  setWindowTitle(QStringLiteral("Update der Programmdatei....."));
  auto* layout = new QVBoxLayout(this);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  // m_lines starts as one empty string, so the memo begins with one empty line above the status
  // lines.
  Memo1->setPlainText(m_lines.join(u'\n'));
  layout->addWidget(ProgressBar1);
  layout->addWidget(Memo1);
  resize(420, 200);

  connect(m_run, &UplinkerRun::progress, this, [this](int percent) {
    ProgressBar1->setValue(percent);
    // repaint draws the new value at once, since the run turns the event loop only during its
    // waits.
    ProgressBar1->repaint();
  });
  connect(m_run, &UplinkerRun::statusLine, this, &TMainFrm::appendLine);
}

TMainFrm::~TMainFrm() = default;

void TMainFrm::FormCreate() {
  const UplinkerSettings settings = UplinkerSettings::read();
  LngTbl = std::make_unique<UplinkerTexts>(settings.dbFolder, settings.languageIndex);
  // The built-in texts are German: an installation keeps the language
  // table it came with, which may lack the updater's rows.
  appendLine(LngTbl->text(QStringLiteral("EndNV"), QStringLiteral("RTMsgDlg"),
                          QStringLiteral("Nuvasto wird beendet,\r\nbitte warten Sie einen Moment..")));
  setWindowTitle(LngTbl->text(QStringLiteral("MainFrm"), QStringLiteral("Caption"),
                              QString::fromUtf8("Programm-Update läuft....")));
  m_run->copyText = LngTbl->text(QStringLiteral("CopyNV"), QStringLiteral("RTMsgDlg"),
                                 QString::fromUtf8("Update wird übernommen...."));
  m_run->restartText = LngTbl->text(QStringLiteral("RestartNV"), QStringLiteral("RTMsgDlg"),
                                    QStringLiteral("Nuvasto wird neu gestartet...."));
}

bool TMainFrm::RunUpdate(const QStringList& values) {
  show();
  m_running = true;
  bool done = false;
  try {
    done = m_run->run(values);
  } catch (...) {
    m_running = false;
    throw;
  }
  m_running = false;
  if (done) close();
  // A cancelled run also gives true but leaves the window open, because done is then false.
  return true;
}

void TMainFrm::closeEvent(QCloseEvent* event) {
  // Once files are being replaced the run goes to its end; before that,
  // closing the window gives up waiting for the main program.
  if (m_running && m_run->isReplacing()) {
    event->ignore();
    return;
  }
  // cancel ends the pending wait, and run then returns false.
  if (m_running) m_run->cancel();
  FormClose();
  event->accept();
}

void TMainFrm::FormClose() {
  if (LngTbl) LngTbl->close();
}

void TMainFrm::appendLine(const QString& text) {
  QString t = text;
  // The built-in texts break lines with "\r\n": "Nuvasto wird beendet,\r\nbitte…" becomes two memo
  // lines.
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  m_lines.append(t.split(u'\n'));
  Memo1->setPlainText(m_lines.join(u'\n'));
}
