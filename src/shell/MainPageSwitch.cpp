// The main window's page switching: the active page's menus merged into the
// main menu, the tool bars and caption that go with the page, the work a
// page needs when it comes up, and the keys that go to the active page.

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>

#include "DataNuva.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "Main.h"
#include "MainPrivate.h"
#include "MainUtils.h"
#include "TbPositions.h"

using mainwindow::kFrmMain;

// Switches the main window between its five pages and keeps menus, tool bars and caption in step
// with the current one. SetPage and ShowPageDirect change Page's index with m_pageChangeAttached
// cleared, and PageChange then does the page's work and ends in UpdateMenu, which merges page
// menus through mergeMenus, shows the matching bars and sets the title. mergeMenus inserts each
// page menu before the first top-level menu with a higher GroupIndex; m_merged records what is in
// the bar, so repeated calls neither add nor remove a menu twice. eventFilter routes status-icon
// clicks and keys to the active page and tracks focus.
void TfrmMain::mergeMenus(TMainPage* page, bool merge) {
  if (!page) return;
  QMenuBar* bar = menuBar();
  for (QMenu* m : page->menus()) {
    if (!m) continue;
    const bool in = m_merged.contains(m);
    if (merge && !in) {
      const int group = m->property("GroupIndex").toInt();
      // Before the first top-level menu of a higher group.
      QAction* before = nullptr;
      for (QAction* a : bar->actions()) {
        QMenu* top = a->menu();
        if (top && top->property("GroupIndex").toInt() > group) {
          before = a;
          break;
        }
      }
      bar->insertMenu(before, m);
      m_merged << m;
    } else if (!merge && in) {
      bar->removeAction(m->menuAction());
      m_merged.removeAll(m);
    }
  }
}

void TfrmMain::UpdateMenu() {
  const int page = Page->currentIndex();
  const bool running = m_submission->QueueProcessing();
  // Save is enabled only while a project is loaded and modified.
  btnSave->setEnabled(Data && Data->IsProjectModified());
  menAnsicht->menuAction()->setEnabled(PageAreaVisible() && !running);
  if (page == 0) Page->repaint();

  // The active page's menu is merged; the others are taken out.
  if (m_entry) mergeMenus(m_entry.get(), page == 0 && PageAreaVisible());
  // The entry page's menus are merged only while the page area is visible as well.
  mergeMenus(m_submission.get(), page == 2);
  mergeMenus(m_report.get(), page == 3);
  mergeMenus(m_editor.get(), page == 4);

  QToolBar* meta = m_entry ? m_entry->metaToolbar() : nullptr;
  ProjectToolbar->setVisible(page != 4);
  if (meta) meta->setVisible(page == 0);
  ReportToolbar->setVisible(page == 3);
  EngineToolbar->setVisible(page == 1);
  QToolBar* machine = m_editor->ToolbarMachine();
  QToolBar* save = m_editor->ToolbarSave();
  if (machine) machine->setVisible(page == 4);
  if (save) save->setVisible(page == 4);
  if (QToolBar* url = m_editor->ToolbarUrl()) url->setVisible(page == 4);
  // On the editor page its machine and save bars lead the row; on every other page the project bar
  // leads, followed by the meta bar if it is shown.
  if (page == 4 && machine) {
    QList<QToolBar*> front{machine};
    if (save) front << save;
    TbPositions::moveToLineStart(Panel1, front);
  } else {
    QList<QToolBar*> front{ProjectToolbar};
    if (meta && !meta->isHidden()) front << meta;
    TbPositions::moveToLineStart(Panel1, front);
  }
  TbPositions::moveToLineEnd(Panel1, HelpToolbar);

  QString caption = nuvamain::ProgramTitle();
  // The project name is added whenever Data exists, except for the start-up project while the page
  // area is hidden, when the title is the program title alone.
  if (!(Data && Data->IsStartupProject() && !PageAreaVisible()) && Data) {
    caption += nuvamain::LngText(kFrmMain, QStringLiteral("UpdateMenu2"), QStringLiteral("RTCaption"),
                                 QStringLiteral(" - Projekt: ")) +
               currentProjectName();
  }
  setWindowTitle(caption);
  update();
}

void TfrmMain::PageChange() {
  const int page = Page->currentIndex();
  TdbTable* prj = Data ? Data->PrjTbl : nullptr;
  // A project counts only when its table is open and has a record; the field reads below rely on
  // this.
  const bool haveProject = prj && prj->active() && !prj->isEmpty();
  if (page == 1 && m_engines) {
    // Selecting by result needs at least one earlier run, so PrjCou 0 keeps it disabled.
    m_engines->SetSelectByResultEnabled(haveProject &&
                                        prj->fieldByName(QStringLiteral("PrjCou"))->asInteger() > 0);
  } else if (page == 3) {
    // If the report browser is not available, browserMissing moves to page 0 and calls UpdateMenu
    // itself, so this return skips the rest.
    if (!m_report->BrowserAvailable()) {
      browserMissing(
          nuvamain::LngText(kFrmMain, QStringLiteral("PageChange3"), QStringLiteral("RTMsgDlg"),
                            QString::fromUtf8(" kann den Berichtmanager nicht zeigen: sein Browser startet "
                                              "nicht.")),
          m_report->BrowserRefusal());
      return;
    }
    m_report->widget()->repaint();
    if (m_report->BrowserVisible()) m_report->FocusDocument();
    const int id = haveProject ? prj->fieldByName(QStringLiteral("PrjInd"))->asInteger() : -1;
    const int runs = haveProject ? prj->fieldByName(QStringLiteral("PrjCou"))->asInteger() : 0;
    // The report menu is rebuilt only if the project or its run count differs from what the report
    // last showed, or no report is open; without a project, -1 and 0 are compared.
    if (id != m_report->LastProjectId() || runs != m_report->LastSubmissionId() ||
        m_report->CurrentReport() == TReportType::rtNone)
      m_report->ShowHTMLMenu();
  } else if (page == 4) {
    if (!m_editor->BrowserAvailable()) {
      browserMissing(
          nuvamain::LngText(kFrmMain, QStringLiteral("PageChange"), QStringLiteral("RTMsgDlg"),
                            QString::fromUtf8(" kann den Editor nicht zeigen: sein Browser startet nicht.")),
          m_editor->BrowserRefusal());
      return;
    }
    m_editor->widget()->repaint();
    m_editor->SetManualStateChanged(false);
    if (!m_editor->HasDocument()) m_editor->ShowWelcomePage();
    // The page opens with the address box ready for typing.
    m_editor->FocusAddress();
    // Left in edit mode, the page comes back with its tool window.
    m_editor->SetToolWindowVisible(true);
  }
  // Leaving the editor hides its tool window, clears the browser's status text and drops the
  // machine filter StartManualSubmission may have set.
  if (page != 4) {
    m_editor->SetToolWindowVisible(false);
    StatusPanel2->clear();
    if (Data && Data->MchTbl) Data->MchTbl->setFiltered(false);
    if (m_editor->ManualStateChanged()) update();
  }
  UpdateMenu();
}

void TfrmMain::browserMissing(const QString& text, const QString& why) {
  // The program goes on on the entry page; the box says why.
  ShowPageDirect(0);
  UpdateMenu();
  // The reason follows after a blank line, and only when it is not empty.
  MessageDlg(nuvamain::ProgramTitle() + text + (why.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + why),
             MsgType::Error, MsgButton::OK);
}

void TfrmMain::ShowPageDirect(int index) {
  // The previous value is restored rather than set to true, so a call inside another switch keeps
  // that switch's setting.
  const bool attached = m_pageChangeAttached;
  m_pageChangeAttached = false;
  Page->setCurrentIndex(index);
  m_pageChangeAttached = attached;
}

void TfrmMain::SetPage(int index) {
  // Choosing the current page does nothing, so the page's work is not run again.
  if (index == Page->currentIndex()) return;
  ShowPageDirect(index);
  PageChange();
}

void TfrmMain::ProjectDataChange() {
  UpdateMenu();
}

void TfrmMain::MachineRepair() {
  ShowPageDirect(4);
  PageChange();
  QString url;
  // An empty address is used when the machine table is missing, closed or empty.
  if (Data && Data->MchTbl && Data->MchTbl->active() && !Data->MchTbl->isEmpty())
    url = Data->MchTbl->fieldByName(QStringLiteral("MchUrl"))->asString();
  m_editor->LoadAddress(url);
}

void TfrmMain::SubmissionEnableControls(bool AEnable) {
  btnPreferences->setEnabled(AEnable);
  btnNewProject->setEnabled(AEnable);
  btnOpen->setEnabled(AEnable);
  // During a run only the Start tab (index 2) stays visible.
  for (int i : {0, 1, 3, 4}) Page->setTabVisible(i, AEnable);
  // The run is over: a close that waited for it goes on once the page has
  // finished its end-of-run handler.
  if (AEnable && m_closeAfterRun) QTimer::singleShot(0, this, [this] { closeAfterRun(); });
}

void TfrmMain::closeAfterRun() {
  // Checked again because a new run may have started after the timer was set; the flag is cleared
  // before close() so a second call cannot close twice.
  if (!m_closeAfterRun || m_submission->QueueProcessing()) return;
  m_closeAfterRun = false;
  close();
}

void TfrmMain::StartManualSubmission() {
  ShowPageDirect(4);
  PageChange();
  repaint();
  if (!Data || !Data->MchTbl) return;
  TdbTable* mch = Data->MchTbl;
  try {
    // Keeps only selected machines of type M; if none match, the filter is removed so the table
    // stays whole.
    mch->setFilter(QStringLiteral("((MchSel = 'Y') and (MchTyp = 'M'))"));
    mch->setFiltered(true);
    if (!mch->isEmpty()) {
      m_editor->CheckManualFilter();
    } else {
      mch->setFilter(QString());
      mch->setFiltered(false);
    }
  } catch (const std::exception&) {
    // If filtering throws, the table is left unfiltered.
    mch->setFiltered(false);
  }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  // Presses on the status icon are consumed here, after the guarded StatusPanel0Click.
  if (watched == StatusPanel0 && event->type() == QEvent::MouseButtonPress) {
    guarded([this] { StatusPanel0Click(); });
    return true;
  }
  // The first paint of any widget in this window triggers the deferred activation, and the
  // tool-window setup if that is pending.
  if ((m_activationAfterPaint || m_toolboxAfterPaint) && event->type() == QEvent::Paint &&
      watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
    activateAfterPaint();
    if (m_toolboxAfterPaint) prepareToolboxAfterPaint();
  }
  if (event->type() == QEvent::FocusIn && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this)
    m_lastFocus = static_cast<QWidget*>(watched);
  if (event->type() == QEvent::KeyPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->window() == this) {
      auto* key = static_cast<QKeyEvent*>(event);
      const int page = Page->currentIndex();
      // On the entry page keys go to FormKeyDown first, and are consumed only when it reports them
      // used.
      if (page == 0 && m_entry && PageAreaVisible()) {
        bool used = false;
        guarded([&] { used = m_entry->FormKeyDown(key); });
        if (used) return true;
      } else if (page == 4 && key->key() == Qt::Key_F12 && PageAreaVisible()) {
        guarded([this] { m_editor->ToggleBrowseEdit(); });
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}
