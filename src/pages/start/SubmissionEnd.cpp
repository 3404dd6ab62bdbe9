// The end of a run on the start page: the results written back a slice at
// a time with the event loop running, then the page made ready again and
// the end-of-run choice.
#include "Submission.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "DataNuva.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "MainUtils.h"
#include "NuvaError.h"
#include "Queue.h"
#include "SaveSettings.h"
#include "ScreenSaver.h"
#include "SoundPlayer.h"
#include "TdbTable.h"
#include "dsprogrs.h"

namespace {

// Work of the write-back between two turns of the event loop.
constexpr int kWriteBackSliceMs = 20;

}  // namespace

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
  // The results that could not be written stay in the run's journal: the
  // next start completes them. The run ends without the end-of-run choice.
  m_writeBackFailed = !error.isEmpty();
  // An error of the write-back is shown once; the run still ends. A run
  // stopped because its results could not be stored has said so already.
  if (!error.isEmpty() && !m_queue->Failed()) DialogService::instance().showError(error);
  finishRun();
}

void TfrmSubmission::finishRun() {
  setTitle(nuvamain::ProgramTitle());
  EnableControls(true);
  ButtonCancel->setEnabled(false);
  // The bar stands at its end: the run is over.
  const int engines = qMax(1, m_queue->Machines());
  setOverall(engines, engines);
  for (int n = 1; n <= MaxChannels; ++n) {
    ChannelLabel(n)->setText(ChannelCaption + QString::number(n));
    TDSProgress* box = ChannelBox(n);
    box->SetProgressColor(Qt::white);
    box->SetCaption(QString());
    box->SetPosition(0);
  }
  ScreenSaver().SetActive(true);
  // The run's end goes on until its sound has played and its question is
  // answered; Start takes no new run before.
  m_ending = true;
  updateStartEnabled();
  if (ProgramSettings.Sound && PlayCompletionSound()) return;
  endOfRun();
}

void TfrmSubmission::endOfRun() {
  m_ending = false;
  ButtonStart->setEnabled(!QueueProcessing());
  // After a cancelled run, or one stopped by a failure, nothing more is
  // offered.
  if (m_figures.UserCancelled || m_queue->Failed()) return;
  if (closesAfterRun()) {
    if (Host.CloseMainWindow) Host.CloseMainWindow();
    return;
  }
  // Results that could not be written (the message said so) are no
  // ground to go on by hand.
  if (m_writeBackFailed) return;
  // The question is modal: Start cannot be pressed while it is open.
  const QString question = text(QStringLiteral("MsgDlgFortfahren"), QStringLiteral("RTMsgDlg"),
                                QStringLiteral("Fortfahren mit manuellem Eintrag?"));
  if (MessageDlg(question, MsgType::Confirmation, MsgButton::Yes | MsgButton::No) == ModalResult::Yes &&
      OnManualSubmission)
    OnManualSubmission(this);
}

bool TfrmSubmission::closesAfterRun() const {
  const QStringList args = commandLine();
  if (!nuvamain::CommandLineLetters(args).contains(u'e')) return false;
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

bool TfrmSubmission::PlayCompletionSound() {
  QFile sound(QStringLiteral(":/submission/SOUND"));
  if (!sound.open(QIODevice::ReadOnly)) return false;
  // The end goes on when the sound has played, unless the page is gone.
  return SoundPlayer().PlayWave(sound.readAll(), this, [this] { guarded([this] { endOfRun(); }); });
}
