#pragma once

// EditorBrowse: the navigation side of the editor page's browser: back,
// forward, reload and the list of recently visited addresses kept in the
// settings file.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "NuvaTypes.h"

class TEmbeddedWB;

// The editor page's wrapper around its browser: navigation commands, the
// states of back and forward as the browser last reported them, and the
// list of recently visited addresses (section [UrlHistoryList] of
// "Nuvasto.ini": read once at creation, written once when freed).
class TEditorBrowse : public QObject {
  Q_OBJECT
 public:
  static constexpr int MaxHistory = 20;

  // The browser may be null: every command then does nothing.
  explicit TEditorBrowse(TEmbeddedWB* browser, QObject* parent = nullptr);
  // Saves the history and lets go of the browser.
  ~TEditorBrowse() override;

  // Visited addresses, newest first, at most 20, none twice (ignoring case).
  QStringList History;

  // Loads the address unless it is blank.
  void Go(const QString& address);
  void GoBack();
  void GoForward();
  void Refresh();
  void ViewSource();
  void ShowProperties();
  // Replaces the list's items by the history.
  void FillList(QStringList& list) const;
  // Adds a visited address at the head (not "about:" pages, not blank ones,
  // not one that is there already).
  void AddUrl(const QString& address);
  bool IsBusy() const;
  bool CanGoBack() const { return m_canGoBack; }
  bool CanGoForward() const { return m_canGoForward; }
  // The offline state of this program's browser (never the system's).
  bool Offline() const;
  void SetOffline(bool offline);

  // The browser's report of a command state: 1 forward, 2 back.
  void CommandStateChange(int command, bool enable);
  // Raised after every command-state report.
  TNotifyEvent OnChange;

  void LoadHistory();
  // Writes the history; a file that cannot be written loses it silently.
  void SaveHistory();

 private:
  QPointer<TEmbeddedWB> m_browser;
  bool m_canGoBack = false;
  bool m_canGoForward = false;
};
