/*
 * Supplies the main window's page windows, project picker and preferences dialog, each through a
 * function-local static hook that the program or tests may fill. makePage calls a page's factory
 * entry and falls back to an empty, named widget when that entry is empty or returns null.
 * PickProject and ShowPreferences likewise run their hook when it is set and otherwise open the
 * program's own dialog.
 */
#include "MainPages.h"

#include <QWidget>

#include "Preferences.h"
#include "PrjAuswahl.h"

namespace {

// An empty page: the window that belongs there is not part of the program
// yet.
template <typename Link>
class PlaceholderPage : public Link {
 public:
  PlaceholderPage(QWidget* parent, const char* name) : m_widget(new QWidget(parent)) {
    m_widget->setObjectName(QString::fromLatin1(name));
  }
  QWidget* widget() override { return m_widget; }

 private:
  QWidget* m_widget;
};

template <typename Link>
Link* makePage(const std::function<Link*(QWidget*)>& make, QWidget* parent, const char* placeholderName) {
  // A factory that returns nullptr also gets the empty page, so callers never receive a null page.
  if (make)
    if (Link* page = make(parent)) return page;
  return new PlaceholderPage<Link>(parent, placeholderName);
}

}  // namespace

TMainPageFactory& MainPageFactory() {
  // Built on first use, so the factory is there whenever a caller first asks for it.
  static TMainPageFactory factory;
  return factory;
}

TUpdateCentreLink*& UpdateCentre() {
  static TUpdateCentreLink* centre = nullptr;
  return centre;
}

std::function<void()>& SaveAsCommand() {
  static std::function<void()> command;
  return command;
}

std::function<int(QWidget*)>& ProjectPicker() {
  static std::function<int(QWidget*)> picker;
  return picker;
}

// Used by the main window.
TEntryPageLink* MakeEntryPage(QWidget* parent) {
  return makePage(MainPageFactory().entry, parent, "frmEintragsdaten");
}
TEngineListLink* MakeEngineListPage(QWidget* parent) {
  return makePage(MainPageFactory().engines, parent, "frmSuchmaschinen");
}
TSubmissionLink* MakeSubmissionPage(QWidget* parent) {
  return makePage(MainPageFactory().submission, parent, "frmSubmission");
}
TReportLink* MakeReportPage(QWidget* parent) {
  return makePage(MainPageFactory().report, parent, "frmReport1");
}
TEditorLink* MakeEditorPage(QWidget* parent) {
  return makePage(MainPageFactory().editor, parent, "FrameEditor");
}
int PickProject(QWidget* owner) {
  if (ProjectPicker()) return ProjectPicker()(owner);
  TfrmProjektAuswahl picker(owner);
  // A cancelled picker gives -1, the same value a hook returns for a cancel.
  return picker.exec() == QDialog::Accepted ? picker.ChosenId() : -1;
}

std::function<bool(QWidget*)>& PreferencesDialog() {
  static std::function<bool(QWidget*)> dialog;
  return dialog;
}

bool ShowPreferences(QWidget* owner) {
  if (PreferencesDialog()) return PreferencesDialog()(owner);
  return TfrmPreferences::Run(owner);
}
