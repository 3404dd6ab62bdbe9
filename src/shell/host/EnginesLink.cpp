/*
 * Wraps one TfrmSuchmaschinen, made in the constructor. It hands out the window's data source and
 * both table cursors, returning null while the window is gone, and passes the window's repair
 * requests on to the link's own OnRepair.
 */
#include "EnginesLink.h"

#include <QToolButton>

#include "EngineSelections.h"
#include "Engines.h"

TEngineListPage::TEngineListPage(QWidget* parent) : m_page(new TfrmSuchmaschinen(parent)) {
  // The link's OnRepair is read at each call, so a handler set after construction is used, and
  // nothing happens when none is set.
  m_page->OnRepair = [this](QObject* sender) {
    if (OnRepair) OnRepair(sender);
  };
}

TEngineListPage::~TEngineListPage() {
  // The window may outlive its link for a moment (the main window frees it
  // after the link).
  if (m_page) m_page->OnRepair = nullptr;
}

QWidget* TEngineListPage::widget() {
  return m_page;
}

TdbDataSource* TEngineListPage::DataSource() {
  return m_page ? m_page->MchDS : nullptr;
}

void TEngineListPage::SetSelectByResultEnabled(bool on) {
  if (m_page) m_page->btnSubmissionSelect->setEnabled(on);
}

void TEngineListPage::SelectAll() {
  // Goes through the same click handler as the button itself, with btnSelAll as the sender.
  if (m_page) m_page->SelectClick(m_page->btnSelAll, EngineSelections::smAll);
}

TdbTable* TEngineListPage::EngineCursor() {
  return m_page ? m_page->MchTbl : nullptr;
}

TdbTable* TEngineListPage::SelectionCursor() {
  return m_page ? m_page->MchSelTbl : nullptr;
}

TfrmSuchmaschinen* TEngineListPage::Page() const {
  return m_page;
}
