/*
 * Wraps one TfrmReport, made in the constructor, and passes its two events on to the link's
 * handlers. Every other call is forwarded, with rtNone, -1 or 0 returned while the window is gone.
 */
#include "ReportLink.h"

#include <QAction>

#include "BrowserEngineStart.h"
#include "Report.h"
#include "ReportBrowser.h"

TReportPage::TReportPage(QWidget* parent) : m_page(new TfrmReport(parent)) {
  // The lambdas capture this. The destructor clears them, so a window that outlives the link
  // cannot call into it.
  m_page->OnStatuschanged = [this](QObject* sender) {
    if (OnStatuschanged) OnStatuschanged(sender);
  };
  m_page->OnMachineRepair = [this](QObject* sender) {
    if (OnMachineRepair) OnMachineRepair(sender);
  };
}

TReportPage::~TReportPage() {
  // The window may outlive its link for a moment (the main window frees it
  // after the link).
  if (m_page) {
    m_page->OnStatuschanged = nullptr;
    m_page->OnMachineRepair = nullptr;
  }
}

QWidget* TReportPage::widget() {
  return m_page;
}

QList<QMenu*> TReportPage::menus() {
  return m_page ? m_page->Menus() : QList<QMenu*>();
}

TReportType TReportPage::CurrentReport() {
  return m_page ? m_page->CurrentReport() : TReportType::rtNone;
}

int TReportPage::LastProjectId() {
  // -1 stands for no project when there is no window; LastSubmissionId below works the same way.
  return m_page ? m_page->LastProjectId() : -1;
}

int TReportPage::LastSubmissionId() {
  return m_page ? m_page->LastSubmissionId() : -1;
}

int TReportPage::SiteCount() {
  return m_page ? m_page->SiteCount() : 0;
}

int TReportPage::CurrentSite() {
  return m_page ? m_page->CurrentSite() : 0;
}

void TReportPage::SetCurrentSite(int site) {
  if (m_page) m_page->SetCurrentSite(site);
}

void TReportPage::ShowHTMLMenu() {
  if (m_page) m_page->ShowHTMLMenu();
}

void TReportPage::ShowDetailReport(TReportType type) {
  // Keeps the window's current sort order by passing its SortIndexName.
  if (m_page) m_page->ShowDetailReport(type, m_page->SortIndexName());
}

void TReportPage::SendReport() {
  // The tool bar's mail button clicks the menu's mail item.
  if (!m_page) return;
  // The menu handler runs first, then Senden2 is triggered only if it is enabled after that step.
  m_page->menReportClick();
  if (m_page->Senden2->isEnabled()) m_page->Senden2->trigger();
}

void TReportPage::Print(bool withDialog) {
  if (!m_page) return;
  // true opens the print dialog through Drucken1Click; false prints at once.
  if (withDialog)
    m_page->Drucken1Click();
  else
    m_page->PrintNow();
}

bool TReportPage::BrowserVisible() {
  return m_page && m_page->Browser && m_page->Browser->isVisible();
}

void TReportPage::FocusDocument() {
  if (m_page && m_page->Browser) m_page->Browser->setFocus();
}

bool TReportPage::BrowserAvailable() {
  // Unlike the editor page, availability depends only on the engine's start check being empty, not
  // on the window.
  return BrowserEngineStart::StartRefusal().isEmpty();
}

QString TReportPage::BrowserRefusal() {
  return BrowserEngineStart::StartRefusal();
}

TfrmReport* TReportPage::Page() const {
  return m_page;
}
