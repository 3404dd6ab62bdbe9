/*
 * Wraps the editor page's browser. Navigation calls pass straight to the browser when there is
 * one. Its command-state reports set the back and forward flags and raise OnChange. The address
 * history is read from the settings file when the object is made and written back when it is
 * freed.
 */
#include "EditorBrowse.h"

#include "EmbeddedWB.h"
#include "HptMod.h"
#include "IniFile.h"

namespace {
const QString kSection = QStringLiteral("UrlHistoryList");
}

TEditorBrowse::TEditorBrowse(TEmbeddedWB* browser, QObject* parent) : QObject(parent), m_browser(browser) {
  LoadHistory();
  if (m_browser)
    m_browser->OnCommandStateChange = [this](int command, bool enable) {
      CommandStateChange(command, enable);
    };
}

// Clearing the browser's handler keeps it from calling into this freed object through the captured
// this pointer.
TEditorBrowse::~TEditorBrowse() {
  SaveHistory();
  if (m_browser) m_browser->OnCommandStateChange = nullptr;
}

void TEditorBrowse::Go(const QString& address) {
  if (!m_browser || address.trimmed().isEmpty()) return;
  m_browser->Navigate(address);
}

void TEditorBrowse::GoBack() {
  if (m_browser) m_browser->GoBack();
}

void TEditorBrowse::GoForward() {
  if (m_browser) m_browser->GoForward();
}

void TEditorBrowse::Refresh() {
  if (m_browser) m_browser->Refresh();
}

void TEditorBrowse::ViewSource() {
  if (m_browser) m_browser->ViewSource();
}

void TEditorBrowse::ShowProperties() {
  if (m_browser) m_browser->ShowProperties();
}

void TEditorBrowse::FillList(QStringList& list) const {
  list = History;
}

void TEditorBrowse::AddUrl(const QString& address) {
  // The "about:" test ignores case and matches anywhere in the address.
  if (address.trimmed().isEmpty() || address.toLower().contains(u"about:")) return;
  for (const QString& h : std::as_const(History))
    if (h.compare(address, Qt::CaseInsensitive) == 0) return;
  while (History.size() >= MaxHistory) History.removeLast();
  // The loop above trims the list to 19 entries, so after the prepend it holds at most 20.
  History.prepend(address);
}

bool TEditorBrowse::IsBusy() const {
  return m_browser && m_browser->Busy();
}

bool TEditorBrowse::Offline() const {
  return m_browser && m_browser->Offline();
}

void TEditorBrowse::SetOffline(bool offline) {
  if (m_browser) m_browser->SetOffline(offline);
}

void TEditorBrowse::CommandStateChange(int command, bool enable) {
  // Only commands 1 and 2 change a flag; any other command still raises OnChange.
  if (command == 1)
    m_canGoForward = enable;
  else if (command == 2)
    m_canGoBack = enable;
  if (OnChange) OnChange(this);
}

void TEditorBrowse::LoadHistory() {
  const IniFile ini(SettingsFileName());
  // A stored Count of 35 reads only keys 1 to 20. Absent keys give empty entries, which
  // SaveHistory drops.
  const int count = std::min(ini.readInteger(kSection, QStringLiteral("Count"), 0), MaxHistory);
  for (int i = 1; i <= count; ++i) History.append(ini.readString(kSection, QString::number(i), QString()));
}

void TEditorBrowse::SaveHistory() {
  while (History.size() > MaxHistory) History.removeLast();
  History.removeIf([](const QString& h) { return h.trimmed().isEmpty(); });
  IniFile ini(SettingsFileName());
  ini.beginUpdate();
  ini.eraseSection(kSection);
  ini.writeInteger(kSection, QStringLiteral("Count"), static_cast<int>(History.size()));
  // Keys are written 1-based to match LoadHistory.
  for (int i = 0; i < History.size(); ++i) ini.writeString(kSection, QString::number(i + 1), History.at(i));
  // Nothing is reported: the history of this run is simply lost.
  ini.endUpdate();
}
