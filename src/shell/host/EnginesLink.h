#pragma once

// EnginesLink: the adapter that puts the engine list (page 1, the table of
// search engines and their selection for a run) into the main window.

#include <QPointer>

#include "MainPages.h"

class TfrmSuchmaschinen;

// The engine list as the main window uses it (page 1): the window placed
// into the page, its data source for the navigator bar, its "Alle" and
// "Eintrag" buttons, its OnRepair, and its two cursors for whoever replaces
// the engine table.
class TEngineListPage : public TEngineListLink {
 public:
  explicit TEngineListPage(QWidget* parent);
  ~TEngineListPage() override;

  QWidget* widget() override;
  TdbDataSource* DataSource() override;
  void SetSelectByResultEnabled(bool on) override;
  void SelectAll() override;
  TdbTable* EngineCursor() override;
  TdbTable* SelectionCursor() override;

  TfrmSuchmaschinen* Page() const;

 private:
  QPointer<TfrmSuchmaschinen> m_page;
};
