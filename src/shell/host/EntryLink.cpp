/*
 * Wraps one TfrmEintragsdaten and, while it lives, registers itself with the data module Data as
 * its project page link. Every call is forwarded to the form and yields null, false or an empty
 * result once the form is gone.
 */
#include "EntryLink.h"

#include "PrjData.h"

TEntryDataPage::TEntryDataPage(QWidget* parent) : m_form(new TfrmEintragsdaten(parent)) {
  // When Data does not exist yet, the page is not registered.
  if (Data) Data->SetPageLink(this);
}

TEntryDataPage::~TEntryDataPage() {
  // Clears the registration only while it still points here, so a newer page's registration is
  // kept.
  if (Data && Data->PageLink() == this) Data->SetPageLink(nullptr);
}

TfrmEintragsdaten* TEntryDataPage::form() const {
  return m_form;
}

QWidget* TEntryDataPage::widget() {
  return m_form;
}

QList<QMenu*> TEntryDataPage::menus() {
  return m_form ? QList<QMenu*>{m_form->MenuPrjData} : QList<QMenu*>{};
}

QToolBar* TEntryDataPage::metaToolbar() {
  return m_form ? m_form->metaToolbar : nullptr;
}

void TEntryDataPage::LoadPrjSelections() {
  if (m_form) m_form->LoadPrjSelections();
}

void TEntryDataPage::SetPrjFields() {
  if (m_form) m_form->SetPrjFields();
}

void TEntryDataPage::ClearPrjFields() {
  if (m_form) m_form->ClearPrjFields();
}

QString TEntryDataPage::UrlText() {
  return m_form ? m_form->edtUrl->text() : QString();
}

void TEntryDataPage::SetUrlReadOnly(bool on) {
  if (m_form) m_form->edtUrl->setReadOnly(on);
}

void TEntryDataPage::LeaveUrlField() {
  if (!m_form || !m_form->edtUrl->hasFocus()) return;
  m_form->DbEditTITLE->setFocus();
  // Leaving the address runs its exit handler, also where the window has
  // no focus to move.
  m_form->edtUrlExit();
}

void TEntryDataPage::RefreshSpamMail() {
  if (m_form) m_form->RefreshSpamMail();
}

bool TEntryDataPage::FormKeyDown(QKeyEvent* key) {
  // Without a form the key counts as not handled.
  return m_form && m_form->FormKeyDown(key);
}

TdbTable* TEntryDataPage::CatCtrSelTbl() {
  return m_form ? m_form->CatCtrSelTbl : nullptr;
}

TdbTable* TEntryDataPage::CatLngSelTbl() {
  return m_form ? m_form->CatLngSelTbl : nullptr;
}

void TEntryDataPage::SaveEditChanges() {
  if (m_form) m_form->SaveEditChanges();
}

QSet<int> TEntryDataPage::CheckEntryData() {
  // With no form there is nothing to check, so the set is empty.
  return m_form ? m_form->CheckEntryData() : QSet<int>{};
}

void TEntryDataPage::menSaveAsClick() {
  // Without a registered save-as command, the menu item does nothing.
  if (SaveAsCommand()) SaveAsCommand()();
}

TEntryPageLink* CreateEntryDataPage(QWidget* parent) {
  return new TEntryDataPage(parent);
}
