#pragma once

// EditorLink: the adapter that puts the editor page (page 4, where search
// engines are defined on their own add-URL pages) into the main window.

#include <QPointer>

#include "MainPages.h"

class TFrameEditor;

// The editor page as the main window uses it (page 4): the page placed
// into the main window, its engine and save bars docked with the main
// window's bars, its status and progress shown in the main window's status
// bar, its "Editor" menu merged while the page is active.
class TEditorPage : public TEditorLink {
 public:
  explicit TEditorPage(QWidget* parent);
  ~TEditorPage() override;

  QWidget* widget() override;
  QList<QMenu*> menus() override;
  void BindData() override;
  void SettingsChanged() override;
  QToolBar* ToolbarMachine() override;
  QToolBar* ToolbarSave() override;
  QToolBar* ToolbarUrl() override;
  bool BrowserAvailable() override;
  QString BrowserRefusal() override;
  bool ManualStateChanged() override;
  void SetManualStateChanged(bool on) override;
  bool HasDocument() override;
  void ShowWelcomePage() override;
  bool BrowserVisible() override;
  void FocusDocument() override;
  void FocusAddress() override;
  void SetToolWindowVisible(bool visible) override;
  void HideToolbox() override;
  void PrepareToolbox() override;
  void LoadAddress(const QString& url) override;
  void CheckManualFilter() override;
  void ToggleBrowseEdit() override;
  bool SaveEngineChanges() override;
  bool Offline() override;
  void SetOffline(bool offline) override;

  TFrameEditor* Page() const;

 private:
  QPointer<TFrameEditor> m_page;
};
