#pragma once

// EntryLink: the adapter that puts the entry page (page 0, the site data of
// the current project) into the main window and lets the data module reach
// it.

#include <QPointer>

#include "DataNuva.h"
#include "MainPages.h"

class TfrmEintragsdaten;

// The entry page as the main window and the data module see it.
class TEntryDataPage : public TEntryPageLink, public TProjectPageLink {
 public:
  explicit TEntryDataPage(QWidget* parent);
  ~TEntryDataPage() override;

  QWidget* widget() override;
  QList<QMenu*> menus() override;
  QToolBar* metaToolbar() override;
  void LoadPrjSelections() override;
  void SetPrjFields() override;
  void ClearPrjFields() override;
  QString UrlText() override;
  void SetUrlReadOnly(bool on) override;
  void LeaveUrlField() override;
  void RefreshSpamMail() override;
  bool FormKeyDown(QKeyEvent* key) override;
  TdbTable* CatCtrSelTbl() override;
  TdbTable* CatLngSelTbl() override;

  void SaveEditChanges() override;
  QSet<int> CheckEntryData() override;
  void menSaveAsClick() override;

  TfrmEintragsdaten* form() const;

 private:
  QPointer<TfrmEintragsdaten> m_form;
};

// The page-0 window for the main window's page factory.
TEntryPageLink* CreateEntryDataPage(QWidget* parent);
