#pragma once

// ReportLink: the adapter that puts the report manager (page 3, the reports
// of the project's submission runs) into the main window.

#include <QPointer>

#include "MainPages.h"

class TfrmReport;

// The report manager as the main window uses it (page 3): the window placed
// into the page, its views, its page spinner's values, its menu, its output
// commands and its two events.
class TReportPage : public TReportLink {
 public:
  explicit TReportPage(QWidget* parent);
  ~TReportPage() override;

  QWidget* widget() override;
  QList<QMenu*> menus() override;
  TReportType CurrentReport() override;
  int LastProjectId() override;
  int LastSubmissionId() override;
  int SiteCount() override;
  int CurrentSite() override;
  void SetCurrentSite(int site) override;
  void ShowHTMLMenu() override;
  // Keeps the list's sort column.
  void ShowDetailReport(TReportType type) override;
  void SendReport() override;
  void Print(bool withDialog) override;
  bool BrowserVisible() override;
  void FocusDocument() override;
  bool BrowserAvailable() override;
  QString BrowserRefusal() override;

  TfrmReport* Page() const;

 private:
  QPointer<TfrmReport> m_page;
};
