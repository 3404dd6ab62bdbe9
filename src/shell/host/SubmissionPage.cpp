/*
 * Fits the submission frame into the main window's page interface. The constructor fills the
 * frame's host callbacks with calls on the global main window, each checked for null first. It
 * also passes the frame's enable and manual-submission events on to this page's own handlers. Most
 * other methods hand straight through to the frame. A caption watcher on the main window puts the
 * program title back when the window leaves the minimised state, so a title set during a minimised
 * run does not stay behind.
 */
#include "SubmissionPage.h"

#include <QEvent>
#include <QMetaObject>

#include "Main.h"
#include "MainUtils.h"
#include "Submission.h"

namespace {

// Puts the window's own caption back when it is no longer minimised.
class CaptionWatcher : public QObject {
 public:
  // Holds the callback that runs on each return from minimised; the parent ties the watcher's
  // lifetime to that object.
  CaptionWatcher(QObject* parent, std::function<void()> restored)
      : QObject(parent), m_restored(std::move(restored)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only state changes of the main window itself count, and only when the new state is not
    // minimised; the event is never consumed, because the base filter's answer is returned.
    if (event->type() == QEvent::WindowStateChange && watched == frmMain && !frmMain->isMinimized())
      m_restored();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> m_restored;
};

}  // namespace

TSubmissionPage::TSubmissionPage(QWidget* parent)
    : m_frame(new TfrmSubmission(parent)), m_title(nuvamain::ProgramTitle()) {
  TSubmissionHost& host = m_frame->Host;
  // With no main window there is nobody to ask, so the changes count as saved and the run may go
  // on.
  host.SaveProjectChanges = [] { return !frmMain || frmMain->SaveProjectChanges(); };
  host.ShowPage = [](int page) {
    if (frmMain) frmMain->SetPage(page);
  };
  host.IsMinimized = [] { return frmMain && frmMain->isMinimized(); };
  host.Minimize = [] {
    if (frmMain) frmMain->showMinimized();
  };
  host.SetTitle = [this](const QString& title) { setTitle(title); };
  host.CloseMainWindow = [] {
    // Queued, so the close happens after the current call returns instead of inside the frame's
    // own handler.
    if (frmMain) QMetaObject::invokeMethod(frmMain, "close", Qt::QueuedConnection);
  };
  // A copy of the main window's command line, or an empty list when there is no window.
  host.CommandLine = [] { return frmMain ? frmMain->CommandLine : QStringList(); };
  m_frame->OnEnableControls = [this](bool enable) {
    if (OnEnableControls) OnEnableControls(enable);
    // The menus that a run switched off follow once it is over.
    if (enable && frmMain) frmMain->UpdateMenu();
  };
  m_frame->OnManualSubmission = [this](QObject* sender) {
    if (OnManualSubmission) OnManualSubmission(sender);
  };
  if (frmMain) {
    // A restore while the program title already stands does nothing; otherwise the plain title is
    // recorded and UpdateMenu rebuilds the caption, the same way setTitle treats the plain title.
    m_watcher = new CaptionWatcher(m_frame, [this] {
      if (m_title == nuvamain::ProgramTitle()) return;
      m_title = nuvamain::ProgramTitle();
      frmMain->UpdateMenu();
    });
    frmMain->installEventFilter(m_watcher);
  }
}

TSubmissionPage::~TSubmissionPage() {
  // The watcher's parent is the frame, so the filter is taken off the main window before the frame
  // is deleted.
  if (frmMain && m_watcher) frmMain->removeEventFilter(m_watcher);
  delete m_frame;
}

void TSubmissionPage::setTitle(const QString& title) {
  // The main window's own caption comes back with the plain title; a share
  // is shown while the window is minimised.
  if (title == m_title || !frmMain) return;
  m_title = title;
  // Any title other than the program title is written straight into the caption; the program title
  // goes through UpdateMenu instead.
  if (title == nuvamain::ProgramTitle())
    frmMain->UpdateMenu();
  else
    frmMain->setWindowTitle(title);
}

QWidget* TSubmissionPage::widget() {
  return m_frame;
}
QList<QMenu*> TSubmissionPage::menus() {
  return m_frame->Menus();
}

void TSubmissionPage::BindData() {
  m_frame->BindData();
}
bool TSubmissionPage::QueueProcessing() {
  return m_frame->QueueProcessing();
}
int TSubmissionPage::Channels() {
  return m_frame->Channels();
}
void TSubmissionPage::SetChannels(int channels) {
  m_frame->SetChannels(channels);
}
void TSubmissionPage::SetFastSubmission(bool on) {
  m_frame->SetFastSubmission(on);
}
bool TSubmissionPage::FastSubmission() {
  return m_frame->FastSubmission();
}
void TSubmissionPage::ButtonStartClick() {
  m_frame->ButtonStartClick();
}
void TSubmissionPage::ButtonCancelClick() {
  m_frame->ButtonCancelClick();
}

void UseSubmissionPage() {
  // Registers the factory; pages made after this call are TSubmissionPage objects.
  MainPageFactory().submission = [](QWidget* parent) { return new TSubmissionPage(parent); };
}
