#pragma once

// SubmissionPage: the adapter that puts the start page (page 2, where a
// submission run is started and watched) into the main window.

#include <QString>

#include "MainPages.h"

class TfrmSubmission;
class QObject;

// Page 2 of the main window: the start page, answering what the main
// window asks of it and asking the main window for what it needs (the
// save question, other pages, the caption while minimised, the close after
// a run started from the command line).
class TSubmissionPage : public TSubmissionLink {
 public:
  explicit TSubmissionPage(QWidget* parent);
  ~TSubmissionPage() override;

  QWidget* widget() override;
  QList<QMenu*> menus() override;
  void BindData() override;
  bool QueueProcessing() override;
  int Channels() override;
  void SetChannels(int channels) override;
  void SetFastSubmission(bool on) override;
  bool FastSubmission() override;
  void ButtonStartClick() override;
  void ButtonCancelClick() override;

  TfrmSubmission* frame() const { return m_frame; }

 private:
  void setTitle(const QString& title);

  TfrmSubmission* m_frame;
  QObject* m_watcher = nullptr;
  QString m_title;
};

// Makes the main window's page 2 the start page.
void UseSubmissionPage();
