/*
 * Wraps one TFrameEditor, made in the constructor, and forwards the main window's calls to it.
 * Each call first checks the QPointer, so once the frame is gone a getter returns null, false or
 * an empty list and a command does nothing. The constructor connects the frame's callbacks to the
 * main window through the global frmMain. FocusAddress gives the address box the focus at once
 * and, if the box or its window cannot take it yet, leaves a FocusOnActivation helper to give it
 * again on the next activation.
 */
#include "EditorLink.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include "BrowserEngineStart.h"
#include "Editor2000.h"
#include "EmbeddedWB.h"
#include "Main.h"

// Each callback reads frmMain when it is called, not when it is set, and checks it for null, so
// the frame may call them before or after the main window exists.
TEditorPage::TEditorPage(QWidget* parent) : m_page(new TFrameEditor(parent)) {
  m_page->ShowStatusText = [](const QString& text) {
    if (frmMain && frmMain->StatusPanel2) frmMain->StatusPanel2->setText(text);
  };
  m_page->ShowProgress = [](int percent) {
    if (!frmMain || !frmMain->StatusPanel1) return;
    frmMain->StatusPanel1->setValue(percent);
    // repaint paints the bar at once instead of scheduling a paint, so the percentage shows even
    // while the current step keeps the event loop from running.
    frmMain->StatusPanel1->repaint();
  };
  m_page->MainWindowVisible = [] { return frmMain && frmMain->isVisible(); };
  // With no main window there is nothing to save, and this reports success.
  m_page->SaveProjectChanges = [] { return !frmMain || frmMain->SaveProjectChanges(); };
  m_page->EntryPageUrl = [] {
    return frmMain && frmMain->entryPage() ? frmMain->entryPage()->UrlText() : QString();
  };
}

TEditorPage::~TEditorPage() {
  // If the frame was already destroyed, for example with its parent, data() is null and this
  // delete does nothing.
  delete m_page.data();
}

TFrameEditor* TEditorPage::Page() const {
  return m_page;
}

QWidget* TEditorPage::widget() {
  return m_page;
}

QList<QMenu*> TEditorPage::menus() {
  if (!m_page) return {};
  return {m_page->menEditor};
}

void TEditorPage::BindData() {
  if (m_page) m_page->BindData();
}

void TEditorPage::SettingsChanged() {
  if (m_page) m_page->ApplySettings();
}

QToolBar* TEditorPage::ToolbarMachine() {
  return m_page ? m_page->ToolbarMachine : nullptr;
}

QToolBar* TEditorPage::ToolbarSave() {
  return m_page ? m_page->ToolbarSave : nullptr;
}

QToolBar* TEditorPage::ToolbarUrl() {
  return m_page ? m_page->ToolbarUrl : nullptr;
}

bool TEditorPage::BrowserAvailable() {
  return m_page && m_page->BrowserAvailable();
}

QString TEditorPage::BrowserRefusal() {
  // Does not depend on the frame: the refusal text comes from the browser engine's start check.
  return BrowserEngineStart::StartRefusal();
}

bool TEditorPage::ManualStateChanged() {
  return m_page && m_page->ManualStateChanged;
}

void TEditorPage::SetManualStateChanged(bool on) {
  if (m_page) m_page->ManualStateChanged = on;
}

bool TEditorPage::HasDocument() {
  // The welcome page counts: it is written once per showing of an empty
  // browser.
  return m_page && m_page->Browser() && !m_page->Browser()->url().isEmpty();
}

void TEditorPage::ShowWelcomePage() {
  if (m_page) m_page->ShowWelcomePage();
}

bool TEditorPage::BrowserVisible() {
  return m_page && m_page->Browser() && m_page->Browser()->isVisible();
}

void TEditorPage::FocusDocument() {
  // BrowserVisible already confirms that both the frame and its browser exist.
  if (BrowserVisible()) m_page->Browser()->setFocus();
}

namespace {

// Gives a widget the focus once its window is active again. The first
// browser view makes the main window's window system window anew: while
// it is hidden the focus cannot be given, and the new window's activation
// would put it on the page itself.
class FocusOnActivation : public QObject {
 public:
  // Parented to the target's window, so if no activation comes, it is destroyed together with that
  // window.
  explicit FocusOnActivation(QWidget* target) : QObject(target->window()), m_target(target) {
    target->window()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Returns false in every case, so the activation still reaches the window as usual.
    if (event->type() == QEvent::WindowActivate) {
      const QPointer<QWidget> target = m_target;
      // The zero-delay timer sets the focus after the activation has been handled. With the target
      // as context, the call is dropped if the target is gone.
      QTimer::singleShot(0, target, [target] {
        if (target && target->isVisible() && target->isEnabled())
          target->setFocus(Qt::ActiveWindowFocusReason);
      });
      // Works only once: the helper removes itself after the first activation.
      deleteLater();
    }
    return false;
  }

 private:
  QPointer<QWidget> m_target;
};

}  // namespace

void TEditorPage::FocusAddress() {
  if (!m_page || !m_page->ComboBoxUrl || !m_page->ComboBoxUrl->isEnabled()) return;
  QWidget* box = m_page->ComboBoxUrl;
  box->setFocus();
  // One pending hand-over at a time.
  static QPointer<FocusOnActivation> pending;
  // Replaces any earlier helper. If that helper has already deleted itself, the QPointer is null
  // and the delete is a no-op.
  delete pending.data();
  // No helper is needed when the box is visible in the active window, since setFocus above has
  // already taken effect.
  if (!box->isVisible() || !box->window()->isActiveWindow()) pending = new FocusOnActivation(box);
}

void TEditorPage::SetToolWindowVisible(bool visible) {
  if (m_page) m_page->SetToolWindowVisible(visible);
}

void TEditorPage::HideToolbox() {
  if (m_page) m_page->HideToolbox();
}

void TEditorPage::PrepareToolbox() {
  if (m_page) m_page->PrepareToolbox();
}

void TEditorPage::LoadAddress(const QString& url) {
  if (!m_page) return;
  m_page->ComboBoxUrl->setFocus();
  {
    // The blocker stops setEditText from firing the box's own change signals, so the change
    // handler runs just once, by the explicit call below.
    const QSignalBlocker block(m_page->ComboBoxUrl);
    m_page->ComboBoxUrl->setEditText(url);
  }
  m_page->ComboBoxUrlChange(true);
  m_page->ComboBoxUrlClick();
}

void TEditorPage::CheckManualFilter() {
  if (!m_page) return;
  m_page->memFilterManualSelection->setChecked(true);
  m_page->DBLookupComboMachine->Refresh(true);
  m_page->ShowCurrentEngine();
  m_page->DBLookupComboMachineChange();
}

void TEditorPage::ToggleBrowseEdit() {
  if (m_page) m_page->ToggleBrowseEdit();
}

bool TEditorPage::SaveEngineChanges() {
  // Without a frame there are no engine changes, and saving counts as succeeded.
  return !m_page || m_page->SaveEngineChanges();
}

bool TEditorPage::Offline() {
  // Reports not offline when there is no browser. SetOffline below is likewise ignored in that
  // case.
  return m_page && m_page->Browser() && m_page->Browser()->Offline();
}

void TEditorPage::SetOffline(bool offline) {
  if (m_page && m_page->Browser()) m_page->Browser()->SetOffline(offline);
}
