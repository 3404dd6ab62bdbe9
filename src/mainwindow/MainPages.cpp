/*
 * Makes the main window's pages through a replaceable factory, putting an empty named widget in
 * place of any page that has no maker or whose maker returns null. Process-wide hooks (update
 * centre, save-as command, project picker, preferences dialog) live in function-local statics
 * returned by reference. Callers therefore assign them directly, and every later call sees the
 * value. PickProject uses the installed picker, or else a list dialog of the data module's
 * projects.
 */
#include "MainPages.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "DataNuva.h"
#include "MainUtils.h"

namespace {

// An empty page: the window that belongs there is not part of the program
// yet.
template <typename Link>
class PlaceholderPage : public Link {
 public:
  // The widget is parented to parent, which therefore owns it; its object name is that of the
  // window it stands in for.
  PlaceholderPage(QWidget* parent, const char* name) : m_widget(new QWidget(parent)) {
    m_widget->setObjectName(QString::fromLatin1(name));
  }
  QWidget* widget() override { return m_widget; }

 private:
  QWidget* m_widget;
};

template <typename Link>
Link* makePage(const std::function<Link*(QWidget*)>& make, QWidget* parent, const char* placeholderName) {
  // Both an empty maker and a null result fall back to the placeholder.
  if (make)
    if (Link* page = make(parent)) return page;
  return new PlaceholderPage<Link>(parent, placeholderName);
}

// The projects by name; the chosen one's id.
int pickFromList(QWidget* owner) {
  // Returns -1 without the data module, on cancel, or when no item is chosen.
  if (!Data) return -1;
  QList<TProjectItem> projects;
  Data->ListProjects(projects);
  QDialog dlg(owner);
  dlg.setObjectName(QStringLiteral("ProjectList"));
  dlg.setWindowTitle(nuvamain::LngText(QStringLiteral("frmMain"), QStringLiteral("ProjectList1"),
                                       QStringLiteral("RTTitle"), QStringLiteral("Projekt öffnen")));
  auto* list = new QListWidget(&dlg);
  list->setObjectName(QStringLiteral("lbProjects"));
  for (const TProjectItem& p : projects) {
    auto* item = new QListWidgetItem(p.Name, list);
    // Each item carries its project id, which is read back on acceptance.
    item->setData(Qt::UserRole, p.Id);
  }
  // The first project is preselected so that OK alone opens it.
  if (list->count() > 0) list->setCurrentRow(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  // A double click accepts with the clicked item current.
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dlg);
  layout->addWidget(list);
  layout->addWidget(buttons);
  dlg.resize(320, 360);
  if (dlg.exec() != QDialog::Accepted || !list->currentItem()) return -1;
  return list->currentItem()->data(Qt::UserRole).toInt();
}

}  // namespace

TMainPageFactory& MainPageFactory() {
  static TMainPageFactory factory;
  return factory;
}

TUpdateCentreLink*& UpdateCentre() {
  // Null until the main program sets it.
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
  return ProjectPicker() ? ProjectPicker()(owner) : pickFromList(owner);
}

std::function<bool(QWidget*)>& PreferencesDialog() {
  static std::function<bool(QWidget*)> dialog;
  return dialog;
}
