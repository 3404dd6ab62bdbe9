/*
 * Implements the report tab: a widget with a heading label, a report browser and two menus that
 * writes generated report pages into the browser and acts on their links. Page HTML comes from
 * m_pages, and each Show* method writes it through writeView, which also records the print header
 * and footer. Navigation in the main frame is always cancelled, parsed with ParseReportAddress,
 * and carried out by follow one event-loop turn later. Saving, mailing and printing wait through
 * WhenDocumentComplete for the page to finish, then report through saveFinished, mailFinished and
 * printFinished.
 */
#include "Report.h"

#include <array>

#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "BrowserPrint.h"
#include "DataNuva.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "HptMod.h"
#include "MiscNuvaUtils.h"
#include "NuvaMethods.h"
#include "ReportBrowser.h"
#include "SubmitUtils.h"
#include "TdbTable.h"

namespace {

// Serves both as the widget's object name and as the owner key of every runtime text lookup in
// text().
const QString kOwner = QStringLiteral("frmReport1");
// Used in mail subjects, mail bodies and the source window's title.
const QString kTitle = QString::fromUtf8("Nuvasto®2.1");

// The hourglass while an object lives.
class BusyCursor {
 public:
  // Qt stacks override cursors, so each nested BusyCursor restores only its own. Copying is
  // deleted so that one construction pairs with exactly one restore.
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

template <typename T>
T* named(T* object, const char* name, bool translated = true) {
  // The "Tag" property is set to 1 only when translated is true; the hidden menu bar and the popup
  // menu are created with false.
  object->setObjectName(QString::fromLatin1(name));
  if (translated) object->setProperty("Tag", 1);
  return object;
}

// The browser engine that shows the reports, with its version.
QString browserEngineText() {
  return QStringLiteral("Browser: Chromium %1 (Qt WebEngine %2)")
      .arg(QString::fromLatin1(qWebEngineChromiumVersion()), QString::fromLatin1(qWebEngineVersion()));
}

}  // namespace

TfrmReport::TfrmReport(QWidget* parent) : QWidget(parent) {
  setObjectName(kOwner);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Headed as its tab is named.
  LblReport = named(new QLabel(QStringLiteral("Berichtmanager"), this), "LblReport");
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(12);
  font.setBold(true);
  LblReport->setFont(font);
  LblReport->setAutoFillBackground(true);
  QPalette palette = LblReport->palette();
  palette.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  palette.setColor(QPalette::WindowText, Qt::white);
  LblReport->setPalette(palette);
  LblReport->setContentsMargins(6, 3, 6, 3);
  layout->addWidget(LblReport);

  Browser = new TReportBrowser(this);
  layout->addWidget(Browser, 1);
  // Navigation checks run directly, while document-complete and context-menu handling are wrapped
  // in guarded.
  Browser->OnBeforeNavigate = [this](const QUrl& url, bool isMainFrame, QWebEnginePage::NavigationType type,
                                     bool& cancel) {
    BrowserBeforeNavigate2(url, isMainFrame, int(type), cancel);
  };
  Browser->OnDocumentComplete = [this] { guarded([this] { BrowserDocumentComplete(); }); };
  Browser->OnShowContextMenu = [this](const QPoint& pos) {
    guarded([this, pos] {
      // Enabled states and version text are refreshed before the popup opens at the click
      // position.
      PopupMenuReportPopup();
      PopupMenuReport->popup(pos);
    });
  };

  m_pages.ProgramFile = QCoreApplication::applicationFilePath();
  // Lets m_pages turn an answer file into an address through TReportBrowser::AnswerAddress.
  m_pages.AnswerPageAddress = [](const QString& file) { return TReportBrowser::AnswerAddress(file); };

  // The menus must exist before GetAllLngText, which translates every child object it finds.
  buildMenus();
  GetAllLngText();
  // RunPreview and ChoosePrinter are replaceable members; these defaults open modal dialogs
  // parented to the widget. paint is captured by reference, which holds because it is only used
  // while exec runs.
  RunPreview = [this](QPrinter* printer, const std::function<void(QPrinter*)>& paint) {
    QPrintPreviewDialog dialog(printer, this);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&paint](QPrinter* p) { paint(p); });
    dialog.exec();
  };
  ChoosePrinter = [this](QPrinter* printer) {
    QPrintDialog dialog(printer, this);
    return dialog.exec() == QDialog::Accepted;
  };
}

QPrinter* TfrmReport::Printer() const {
  // Created on first use and then kept, so choices made in the print dialog carry over to later
  // prints and previews.
  if (!m_printer) {
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setPageOrientation(QPageLayout::Portrait);
    m_printer->setPageMargins(QMarginsF(19.05, 19.05, 19.05, 19.05), QPageLayout::Millimeter);
  }
  return m_printer.get();
}

TfrmReport::~TfrmReport() {
  // Callbacks are cleared first, so teardown does not call back into the owner. The source window
  // is created without a parent and is therefore deleted here.
  OnStatuschanged = nullptr;
  OnMachineRepair = nullptr;
  if (m_sourceWindow) delete m_sourceWindow;
}

QString TfrmReport::text(const QString& key, const QString& kind, const QString& def) const {
  // Looks texts up under kOwner by key and kind, passing def along as the default.
  return THptDM::runtimeText(kOwner, key, kind, def);
}

void TfrmReport::buildMenus() {
  // The main menu merged into the main window while the page is active.
  ReportMenuBar = named(new QMenuBar(this), "ReportMenu", false);
  // Stays hidden; only its ReportMenu is handed out through Menus().
  ReportMenuBar->hide();
  ReportMenu = named(new QMenu(QStringLiteral("&Berichte"), ReportMenuBar), "menReport");
  ReportMenu->setProperty("GroupIndex", 4);
  ReportMenuBar->addMenu(ReportMenu);

  // Builds a "Detail" submenu whose action i calls menDetailClick(i), so the caption order must
  // match the type order there, from "Alle" as rtDetailAll to "Manuell eingetragen" as rtManual.
  // items supplies the five object names.
  auto detailMenu = [this](QMenu* parent, const char* name, const std::array<const char*, 5>& items) {
    QMenu* m = named(new QMenu(QStringLiteral("Detail"), parent), name);
    const QString captions[5] = {QStringLiteral("Alle"), QStringLiteral("Erfolgreiche"),
                                 QStringLiteral("Fehlerhafte"), QStringLiteral("Timeouts"),
                                 QStringLiteral("Manuell eingetragen")};
    for (int i = 0; i < 5; ++i) {
      QAction* a = named(m->addAction(captions[i]), items[i]);
      connect(a, &QAction::triggered, this, [this, i] { guarded([this, i] { menDetailClick(i); }); });
    }
    parent->addMenu(m);
    return m;
  };
  // A null run leaves the action without a handler; the version and info entries use this, and
  // their text is set when the menus open.
  auto action = [this](QMenu* menu, const char* name, const QString& caption, std::function<void()> run) {
    QAction* a = named(menu->addAction(caption), name);
    if (run) connect(a, &QAction::triggered, this, [run] { guarded(run); });
    return a;
  };

  menMainMenu = action(ReportMenu, "menMainMenu", QStringLiteral("Hauptmenu"), [this] { ShowHTMLMenu(); });
  ReportMenu->addSeparator();
  menSummary = action(ReportMenu, "menSummary", QStringLiteral("Zusammenfassung"),
                      [this] { ShowSubmissionSummary(); });
  Detail2 = detailMenu(ReportMenu, "Detail2",
                       {"Alle1", "Erfolgreiche1", "Fehlerhafte1", "Timeouts1", "Manuelleingetragen1"});
  Reseller2 = action(ReportMenu, "Reseller2", QStringLiteral("Reseller"), [this] { ShowResellerReport(); });
  ReportMenu->addSeparator();
  menViewSource =
      action(ReportMenu, "menViewSource", QStringLiteral("Quelltext anzeigen"), [this] { ViewSource(); });
  SpeichernUnter1 = action(ReportMenu, "SpeichernUnter1", QStringLiteral("Speichern unter"),
                           [this] { menSaveReportClick(); });
  Senden2 =
      action(ReportMenu, "Senden2", QStringLiteral("Bericht versenden"), [this] { menSendReportClick(); });
  ReportMenu->addSeparator();
  Drucken2 = action(ReportMenu, "Drucken2", QStringLiteral("Drucken"), [this] { Drucken1Click(); });
  ReportMenu->addSeparator();
  menBrowserVersion = action(ReportMenu, "menBrowserVersion", QStringLiteral("Version"), nullptr);
  // The send entry and the version text are refreshed each time the report menu is about to show.
  connect(ReportMenu, &QMenu::aboutToShow, this, [this] { guarded([this] { menReportClick(); }); });

  PopupMenuReport = named(new QMenu(this), "PopupMenuReport", false);
  Hauptmenu1 = action(PopupMenuReport, "Hauptmenu1", QStringLiteral("Hauptmenu"), [this] { ShowHTMLMenu(); });
  PopupMenuReport->addSeparator();
  Zusammenfassung1 = action(PopupMenuReport, "Zusammenfassung1", QStringLiteral("Zusammenfassung"),
                            [this] { ShowSubmissionSummary(); });
  Detail1 = detailMenu(PopupMenuReport, "Detail1",
                       {"Alle2", "Erfolgreiche2", "Fehlerhafte2", "Timeouts2", "Timeouts3"});
  Reseller1 = action(PopupMenuReport, "Reseller1", QStringLiteral("Reseller"), nullptr);
  Reseller1->setCheckable(true);
  Reseller1->setChecked(true);
  Reseller1->setEnabled(false);
  PopupMenuReport->addSeparator();
  Quelltextanzeigen1 = action(PopupMenuReport, "Quelltextanzeigen1", QStringLiteral("Quelltext anzeigen"),
                              [this] { ViewSource(); });
  SpeichernUnter2 = action(PopupMenuReport, "SpeichernUnter2", QStringLiteral("Speichern unter"),
                           [this] { menSaveReportClick(); });
  menSendReport = action(PopupMenuReport, "menSendReport", QStringLiteral("Bericht versenden"),
                         [this] { menSendReportClick(); });
  PopupMenuReport->addSeparator();
  menPrintPreview =
      action(PopupMenuReport, "menPrintPreview", QStringLiteral("Druckvorschau"), [this] { PrintPreview(); });
  Drucken1 = action(PopupMenuReport, "Drucken1", QStringLiteral("Drucken"), [this] { Drucken1Click(); });
  PopupMenuReport->addSeparator();
  menIEVersion = action(PopupMenuReport, "menIEVersion", QStringLiteral("Info"), nullptr);
}

void TfrmReport::GetAllLngText() {
  if (HptDM) {
    // Translates the widget and then every descendant object, menus and actions included. Without
    // HptDM only the page texts are loaded.
    HptDM->TranslateComponent(this, this);
    for (QObject* c : findChildren<QObject*>()) HptDM->TranslateComponent(this, c);
  }
  m_pages.GetAllLngText();
}

QList<QMenu*> TfrmReport::Menus() const {
  return {ReportMenu};
}

void TfrmReport::SetCurrentReport(TReportType type) {
  // ShowResultPage does not call this, so CurrentReport stays the list an answer page was opened
  // from, and Back and Stay return to it.
  m_pages.CurrentReport = type;
  if (OnStatuschanged) OnStatuschanged(this);
}

// ---------------------------------------------------------------- views

void TfrmReport::writeView(const QString& html, TReportType view, const QString& listName) {
  // m_answerShown is true only while an answer page is shown; follow's Back reads it. The print
  // header and footer are taken here, so later prints match the page on screen.
  m_answerShown = view == TReportType::rtResult;
  m_printHeader = TReportPages::PrintHeader(view, listName);
  m_printFooter = TReportPages::PrintFooter(view);
  Browser->WriteDocument(html);
}

void TfrmReport::ShowHTMLMenu() {
  // The busy cursor covers both building and writing the page; the report type is recorded only
  // after the page has been handed to the browser.
  BusyCursor busy;
  const QString html = m_pages.MenuPage();
  writeView(html, TReportType::rtMenu);
  SetCurrentReport(TReportType::rtMenu);
}

void TfrmReport::ShowSubmissionSummary() {
  BusyCursor busy;
  const QString html = m_pages.SummaryPage();
  writeView(html, TReportType::rtSummary);
  SetCurrentReport(TReportType::rtSummary);
}

void TfrmReport::ShowResellerReport() {
  BusyCursor busy;
  const QString html = m_pages.ResellerPage();
  writeView(html, TReportType::rtReseller);
  SetCurrentReport(TReportType::rtReseller);
}

void TfrmReport::ShowResultPage() {
  BusyCursor busy;
  const QString html = m_pages.ResultPage();
  writeView(html, TReportType::rtResult);
}

void TfrmReport::ShowDetailReport(TReportType type, const QString& indexName) {
  const QString name = TReportPages::ListName(type);
  QString html;
  {
    BusyCursor busy;
    // Raise's destructor notifies OnStatuschanged even when DetailPage throws. Because it is
    // declared after busy, it runs first, while the busy cursor is still set and before writeView.
    struct Raise {
      TfrmReport* f;
      ~Raise() {
        if (f->OnStatuschanged) f->OnStatuschanged(f);
      }
    } raise{this};
    html = m_pages.DetailPage(type, indexName);
  }
  writeView(html, type, name);
}

void TfrmReport::BrowserDocumentComplete() {
  // Picks option indexes for the page's drop-down lists. For example, rtDetailFail selects option
  // 7 of every SELECT named reporttype that has more than 7 options; -1 leaves a list unchanged.
  int report = -1;
  switch (m_pages.CurrentReport) {
    case TReportType::rtSummary:
      report = 2;
      break;
    case TReportType::rtDetailAll:
      report = 5;
      break;
    case TReportType::rtDetailOK:
      report = 6;
      break;
    case TReportType::rtDetailFail:
      report = 7;
      break;
    case TReportType::rtDetailTimeout:
      report = 8;
      break;
    case TReportType::rtManual:
      report = 9;
      break;
    default:
      break;
  }
  int run = -1;
  // The run list is set to 2 for all runs, or to 4 when LastSubmissionId equals ProjectRuns().
  if (m_pages.AllRuns)
    run = 2;
  else if (m_pages.ProjectRuns() == m_pages.LastSubmissionId)
    run = 4;
  // The script checks the tag name and option count, so a page without these lists, or with
  // shorter ones, is left as it is.
  const QString script =
      QStringLiteral(
          "(function (r, s) {"
          "  for (const e of document.getElementsByName('reporttype'))"
          "    if (r >= 0 && e.tagName == 'SELECT' && r < e.options.length) e.selectedIndex = r;"
          "  for (const e of document.getElementsByName('submissionid'))"
          "    if (s >= 0 && e.tagName == 'SELECT' && s < e.options.length) e.selectedIndex = s;"
          "  return true;"
          "})(%1, %2)")
          .arg(report)
          .arg(run);
  // Told for the page it was set on only: a view written meanwhile tells
  // its own.
  QPointer<TfrmReport> self(this);
  const QUrl shown = Browser->DocumentUrl();
  Browser->page()->RunScript(script, QWebEngineScript::MainWorld, [self, shown](const QVariant&) {
    // viewReady is emitted only if the widget still exists and the same document is still shown.
    if (self && self->Browser->DocumentUrl() == shown) emit self->viewReady();
  });
}

// ---------------------------------------------------------------- addresses

void TfrmReport::BrowserBeforeNavigate2(const QUrl& url, bool isMainFrame, int type, bool& cancel) {
  if (!isMainFrame) {
    // A link of a kept answer page opens in the user's own browser; the
    // frame itself shows nothing else.
    const QString scheme = url.scheme().toLower();
    if (type == QWebEnginePage::NavigationTypeLinkClicked &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
      // Only clicked http and https links in a subframe are cancelled and passed to OpenDocument
      // on the next event-loop turn; every other subframe navigation returns with cancel
      // untouched.
      cancel = true;
      const QString target = url.toString(QUrl::FullyEncoded);
      QTimer::singleShot(0, this, [target] { guarded([target] { OpenDocument(target); }); });
    }
    return;
  }
  const QString address = url.toString(QUrl::FullyEncoded);
  const TReportAddress a = ParseReportAddress(address, false, TReportBrowser::DocumentBase());
  // The main frame only ever shows the pages written into it.
  cancel = true;
  if (a.Command == TReportCommand::None || a.Command == TReportCommand::Cancel) return;
  // An outside address goes to the desktop only for a link the user
  // clicked: never for a page that moves on by itself (a refresh, a form).
  if (a.Command == TReportCommand::OpenOutside && type != QWebEnginePage::NavigationTypeLinkClicked) return;
  // A second request for the same address is dropped while the first is pending. The timer clears
  // m_pendingAddress just before following, so the same link works again afterwards.
  if (address == m_pendingAddress) return;
  m_pendingAddress = address;
  QPointer<TfrmReport> self(this);
  // Runs after the navigation callback has returned, and the new page is written into the same
  // browser; the QPointer covers the widget being destroyed in the meantime.
  QTimer::singleShot(0, this, [self, a] {
    if (!self) return;
    self->m_pendingAddress.clear();
    guarded([&] { self->follow(a); });
  });
}

void TfrmReport::BrowseTo(const QString& url) {
  bool cancel = false;
  // Sends an address through the same checks as a link clicked in the main frame; the cancel
  // result is ignored.
  BrowserBeforeNavigate2(QUrl(url), true, QWebEnginePage::NavigationTypeLinkClicked, cancel);
}

void TfrmReport::follow(const TReportAddress& a) {
  TReportPages& p = m_pages;
  // Read once before the switch, so commands that rebuild the current list keep its sort order.
  const QString sorted = SortIndexName();
  switch (a.Command) {
    case TReportCommand::Summary:
      p.AllRuns = false;
      ShowSubmissionSummary();
      break;
    case TReportCommand::AllRuns:
      p.AllRuns = true;
      ShowDetailReport(p.CurrentReport, sorted);
      break;
    case TReportCommand::Run:
      p.AllRuns = false;
      // A negative number keeps the last chosen run.
      if (a.Number >= 0) p.LastSubmissionId = a.Number;
      ShowDetailReport(p.CurrentReport, sorted);
      break;
    case TReportCommand::List:
      // A newly chosen list starts on its first page and is drawn without the current sort index.
      p.CurrentSite = 0;
      ShowDetailReport(a.List);
      break;
    case TReportCommand::Reseller:
      // The reseller report covers all runs, with the last run set to the project's run count.
      p.LastSubmissionId = p.ProjectRuns();
      p.AllRuns = true;
      ShowResellerReport();
      break;
    case TReportCommand::Menu:
      ShowHTMLMenu();
      break;
    case TReportCommand::Back:
      // From an answer page back to the list page it was opened from; from
      // a list page to the page before.
      if (!m_answerShown) p.CurrentSite = std::max(0, p.CurrentSite - 1);
      // For example, from list page 3 Back shows page 2, but from an answer opened on page 3 it
      // shows page 3 again; page 0 stays 0.
      ShowDetailReport(p.CurrentReport, sorted);
      break;
    case TReportCommand::Stay:
      // Only lifts a negative page to 0, then redraws.
      p.CurrentSite = std::max(0, p.CurrentSite);
      ShowDetailReport(p.CurrentReport, sorted);
      break;
    case TReportCommand::Forward:
      // Capped at SiteCount: with SiteCount 4, page 4 stays 4.
      p.CurrentSite = std::min(p.CurrentSite + 1, p.SiteCount);
      ShowDetailReport(p.CurrentReport, sorted);
      break;
    case TReportCommand::Sort:
      p.SortColumn = a.Number;
      // SortColumn is stored even when the column has no index; only a column with an index name
      // redraws the list.
      if (!TReportPages::SortIndexName(a.Number).isEmpty())
        ShowDetailReport(p.CurrentReport, TReportPages::SortIndexName(a.Number));
      break;
    case TReportCommand::Print:
      PrintNow();
      break;
    case TReportCommand::Result:
      // Keeps the engine, run and engine id that ResultPage builds the answer page from.
      p.ResultEngine = a.Engine;
      p.ResultRun = a.Number;
      p.ResultEngineId = a.EngineId;
      ShowResultPage();
      break;
    case TReportCommand::Repair:
      p.ResultEngine = a.Engine;
      repair(a.Engine);
      break;
    case TReportCommand::OpenOutside:
      OpenDocument(a.Url);
      break;
    case TReportCommand::None:
    case TReportCommand::Cancel:
      break;
  }
}

void TfrmReport::repair(const QString& engine) {
  // Needs an open machine table and an engine name; otherwise it does nothing.
  if (!Data || !Data->MchTbl || !Data->MchTbl->active() || engine.isEmpty()) return;
  TdbTable* mch = Data->MchTbl;
  // A direct locate on MchNam comes first. When it misses, the table is walked comparing the
  // case-folded SafeFileName form of each name.
  bool found = mch->locate(QStringLiteral("MchNam"), {engine}, TdbLocateOptions{true, false});
  if (!found) {
    // Answer pages are named after the engine made file-safe: an engine
    // whose name holds ":" or "?" is found by that form.
    const QString wanted = engine.toCaseFolded();
    // Controls are disabled during the walk. The old position is restored when nothing matched, so
    // the table does not end on its last record.
    mch->disableControls();
    const TdbBookmark keep = mch->getBookmark();
    for (mch->first(); !mch->eof(); mch->next()) {
      if (SafeFileName(mch->fieldByName(QStringLiteral("MchNam"))->asString()).toCaseFolded() == wanted) {
        found = true;
        break;
      }
    }
    if (!found && keep.isValid()) mch->gotoBookmark(keep);
    mch->enableControls();
  }
  if (!found) return;
  const QString name = mch->fieldByName(QStringLiteral("MchNam"))->asString();
  const QString question =
      FormatLngText(text(QStringLiteral("BrowseBeforeNavigate2"), QStringLiteral("RTMsgDlg"),
                         QString::fromUtf8("%s zum Reparieren im Editor öffnen?")),
                    {name});
  // OnMachineRepair is called only after the user confirms, and the located record is left as the
  // table's current one.
  if (MessageDlg(question, MsgType::Confirmation, MsgButton::Yes | MsgButton::No) == ModalResult::Yes &&
      OnMachineRepair)
    OnMachineRepair(this);
}

// ---------------------------------------------------------------- menus

void TfrmReport::menDetailClick(int index) {
  static const TReportType types[5] = {TReportType::rtDetailAll, TReportType::rtDetailOK,
                                       TReportType::rtDetailFail, TReportType::rtDetailTimeout,
                                       TReportType::rtManual};
  // Indexes follow the captions of detailMenu, and any other value is ignored; each choice starts
  // the list at its first page.
  if (index < 0 || index > 4) return;
  m_pages.CurrentSite = 0;
  ShowDetailReport(types[index]);
}

void TfrmReport::menReportClick() {
  // Sending is offered only when SubmissionUtils exists and reports MAPI mail.
  Senden2->setEnabled(SubmissionUtils && SubmissionUtils->MapiAvail());
  menBrowserVersion->setText(browserEngineText());
}

void TfrmReport::PopupMenuReportPopup() {
  menSendReport->setEnabled(SubmissionUtils && SubmissionUtils->MapiAvail());
  bool preview = false;
  // If HasIE5 throws, preview stays false and the preview entry is disabled.
  try {
    preview = HasIE5();
  } catch (const std::exception&) {
  }
  menPrintPreview->setEnabled(preview);
  menIEVersion->setText(browserEngineText());
}

// ---------------------------------------------------------------- output

bool TfrmReport::saveDocumentTo(const QString& file) {
  QSaveFile out(file);
  // The document text passes through EmbedReportPictures and is UTF-8 encoded, with three fixed
  // bytes written ahead of it.
  QByteArray bytes =
      QByteArrayLiteral("\xEF\xBB\xBF") + EmbedReportPictures(Browser->DocumentText()).toUtf8();
  // A report may carry the project's engine user name and password: it is
  // the user's file alone, also where it replaces one that others could read.
  const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as it
  // was. Permissions are set while writing and again on the final name after commit; any failing
  // step stops the chain and shows out.errorString().
  if (out.open(QIODevice::WriteOnly) && out.setPermissions(own) && out.write(bytes) == bytes.size() &&
      out.commit() && QFile::setPermissions(file, own))
    return true;
  MessageDlg(FormatLngText(text(QStringLiteral("menSaveReportClick7"), QStringLiteral("RTMsgDlg"),
                                QStringLiteral("Der Bericht konnte nicht gespeichert werden:\r\n%s")),
                           {QDir::toNativeSeparators(file) + QStringLiteral("\r\n") + out.errorString()}),
             MsgType::Error, MsgButton::OK);
  return false;
}

bool TfrmReport::isResellerTemplate(const QString& file) {
  const QFileInfo chosen(file);
  const QFileInfo folder(ExeDir());
  // The name must be Reseller.html in any letter case, and its folder, with links resolved through
  // canonicalFilePath, must be the program folder.
  return chosen.fileName().compare(QLatin1String("Reseller.html"), Qt::CaseInsensitive) == 0 &&
         QFileInfo(chosen.absolutePath()).canonicalFilePath() == folder.canonicalFilePath();
}

void TfrmReport::menSaveReportClick() {
  const QString title = QStringLiteral("RTTitle");
  QString name;
  // The suggested file name follows the current report; every detail list not named here gets the
  // "Detail" name.
  switch (m_pages.CurrentReport) {
    case TReportType::rtNone:
      break;
    case TReportType::rtMenu:
      name = text(QStringLiteral("menSaveReportClick1"), title, QStringLiteral("Menu"));
      break;
    case TReportType::rtSummary:
      name = text(QStringLiteral("menSaveReportClick2"), title, QStringLiteral("Eintragszusammenfassung"));
      break;
    case TReportType::rtResult:
      name = text(QStringLiteral("menSaveReportClick3"), title, QStringLiteral("Ergebnisseite"));
      break;
    case TReportType::rtReseller:
      name = text(QStringLiteral("menSaveReportClick5"), title, QStringLiteral("Reseller"));
      break;
    case TReportType::rtDetailSummary:
      name = text(QStringLiteral("menSaveReportClick6"), title, QStringLiteral("Detailzusammenfassung"));
      break;
    default:
      name = text(QStringLiteral("menSaveReportClick4"), title, QStringLiteral("Detail"));
      break;
  }
  FileRequest request;
  request.kind = FileDialogKind::Save;
  request.title = text(QStringLiteral("SaveDialog"), QStringLiteral("RTTitle"),
                       QStringLiteral("Bericht speichern unter"));
  request.defaultExt = QStringLiteral("html");
  request.filter =
      QStringLiteral("HTML-Dateien (*.HTML)|*.html|Textdateien (*.TXT)|*.txt|Alle Dateien (*.*)|*.*");
  request.fileName = name;
  request.overwritePrompt = true;
  // The user's own documents, not the program folder, where a report saved
  // as "Reseller.html" would become the reseller template.
  request.initialDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (request.initialDir.isEmpty() || !QFileInfo(request.initialDir).isDir())
    request.initialDir = QDir::homePath();
  QString chosen;
  // A cancelled dialog or an empty choice ends with saveFinished(false).
  if (!DialogService::instance().execFile(request, chosen) || chosen.isEmpty()) {
    emit saveFinished(false);
    return;
  }
  chosen = applyDefaultExt(chosen, request.defaultExt);
  // The check is made on the name after the default extension has been applied.
  if (isResellerTemplate(chosen)) {
    const QString question = FormatLngText(
        text(QStringLiteral("menSaveReportClick8"), QStringLiteral("RTMsgDlg"),
             QString::fromUtf8("%s ist die Vorlage des Resellerberichts.\r\nGespeichert ersetzt dieser "
                               "Bericht die Vorlage: der Resellerbericht jedes Projekts zeigt dann diesen "
                               "Bericht, mit den Angaben und dem Kennwort dieses Projekts.\r\nTrotzdem "
                               "speichern?")),
        {QDir::toNativeSeparators(chosen)});
    if (MessageDlg(question, MsgType::Warning, MsgButton::Yes | MsgButton::No) != ModalResult::Yes) {
      emit saveFinished(false);
      return;
    }
  }
  QPointer<TfrmReport> self(this);
  // Saving waits until the browser's document is complete. ok stays false if saveDocumentTo does
  // not return normally inside guarded.
  Browser->WhenDocumentComplete([self, chosen] {
    if (!self) return;
    bool ok = false;
    guarded([&] { ok = self->saveDocumentTo(chosen); });
    emit self->saveFinished(ok);
  });
}

QString TfrmReport::MailFolder() {
  // One temporary folder is made on first use and kept for later mails. A failed creation is
  // discarded so the next call tries again, and an empty result means there is no folder; the path
  // returned ends in "/".
  if (!m_mailDir) {
    m_mailDir = std::make_unique<QTemporaryDir>(QDir(TempDir()).filePath(QStringLiteral("Nuvasto-XXXXXX")));
    if (!m_mailDir->isValid()) {
      m_mailDir.reset();
      return {};
    }
  }
  return m_mailDir->path() + u'/';
}

void TfrmReport::menSendReportClick() {
  // Shared with the completion callback, so the hourglass stays until that callback has run or
  // been dropped.
  auto busy = std::make_shared<BusyCursor>();
  // The mail goes to the customer: it carries the run summary, never the
  // reseller report with the engine's user name and password.
  if (m_pages.CurrentReport != TReportType::rtSummary) ShowSubmissionSummary();
  QPointer<TfrmReport> self(this);
  // Waits for the summary to finish loading, so the attachment is the page just written.
  Browser->WhenDocumentComplete([self, busy] {
    if (!self) return;
    bool ok = false;
    guarded([&] {
      const QString folder = self->MailFolder();
      if (folder.isEmpty()) {
        MessageDlg(self->text(QStringLiteral("menSendReportClick4"), QStringLiteral("RTMsgDlg"),
                              QStringLiteral("Für den Anhang der Mail kann kein Ordner angelegt werden.")),
                   MsgType::Error, MsgButton::OK);
        return;
      }
      // Each mail overwrites the same attachment file in the folder.
      const QString file = folder + QStringLiteral("Eintragsbericht.html");
      if (!self->saveDocumentTo(file)) return;
      // One blank between the title and the text, which starts with one.
      const QString subject = kTitle + QStringLiteral(" ") +
                              self->text(QStringLiteral("menSendReportClick1"), QStringLiteral("RTHTMLDoc"),
                                         QStringLiteral(" Eintragsbericht"))
                                  .trimmed();
      const QString body =
          self->text(
              QStringLiteral("menSendReportClick2"), QStringLiteral("RTHTMLDoc"),
              QString::fromUtf8("Sehr geehrte Kundin, sehr geehrter Kunde,\r\n\r\nder Eintrag in die oben "
                                "aufgeführten Dienste wurde mit der Eintragssoftware ")) +
          kTitle +
          self->text(
              QStringLiteral("menSendReportClick3"), QStringLiteral("RTHTMLDoc"),
              QString::fromUtf8(
                  " vorgenommen.\r\nDie Übernahme der Daten kann bei verschiedenen Servern bis zu 12 Wochen "
                  "dauern, "
                  "eine Übernahme-Garantie können wir Ihnen allerdings nicht geben.\r\nGern beraten wir Sie "
                  "auch "
                  "zukünftig zu allen Fragen des Internet.\r\nAbschließend möchten wir Sie noch darüber "
                  "informieren, "
                  "daß wir Ihre Website in den nächsten 14 Tagen noch zweimal für Sie kostenfrei in den "
                  "großen und "
                  "bekannten Suchservern wie AltaVista, Lycos usw. eintragen werden. Wir nennen dies eine "
                  "Auffrischung Ihrer Daten. Unser Bestreben ist: Ihr Unternehmen soll gefunden werden, auch "
                  "bei "
                  "mittlerweile 100-120 Millionen Teilnehmern im Internet.\r\nWir hoffen, daß Sie mit "
                  "unserer "
                  "Leistung zufrieden waren und würden es begrüßen, wenn Sie uns weiter empfehlen."));
      // ok is set only here, so mailFinished reports false for a missing folder, a failed save or
      // a missing SubmissionUtils.
      ok = SubmissionUtils && SubmissionUtils->SendMail(QString(), subject, body, {file});
    });
    emit self->mailFinished(ok);
  });
}

void TfrmReport::PrintNow() {
  TPrintDecoration deco;
  // Header and footer are copied when printing is requested, from the page that was written last.
  deco.Header = m_printHeader;
  deco.Footer = m_printFooter;
  QPointer<TfrmReport> self(this);
  auto printed = [self](bool ok, const QString& error) {
    if (!self) return;
    if (!ok) MessageDlg(error, MsgType::Error, MsgButton::OK);
    // Checked again because the widget may be destroyed while the modal error dialog is open.
    if (self) emit self->printFinished(ok);
  };
  Browser->WhenDocumentComplete([self, deco, printed] {
    if (!self) return;
    BrowserPrint::PrintPage(self->Browser->page(), self->Printer(), deco, printed);
  });
}

void TfrmReport::Drucken1Click() {
  // Without ChoosePrinter it prints straight away; a cancelled dialog prints nothing.
  if (ChoosePrinter && !ChoosePrinter(Printer())) return;
  PrintNow();
}

void TfrmReport::PrintPreview() {
  TPrintDecoration deco;
  deco.Header = m_printHeader;
  deco.Footer = m_printFooter;
  QPointer<TfrmReport> self(this);
  // The preview is a modal dialog; the rendered pages come from the event
  // loop, where it may open.
  auto rendered = [self, deco](const QByteArray& pdf) {
    if (!self || !self->RunPreview) return;
    guarded([&] {
      // The PDF is rendered once, and each paint request of the preview paints that same PDF with
      // the header and footer.
      self->RunPreview(self->Printer(), [pdf, deco](QPrinter* printer) {
        QString error;
        if (!BrowserPrint::PaintPdf(pdf, printer, deco, &error))
          MessageDlg(error, MsgType::Error, MsgButton::OK);
      });
    });
  };
  Browser->WhenDocumentComplete([self, deco, rendered] {
    if (!self) return;
    // The layout comes from the shared printer, so page size and margins match a later print.
    BrowserPrint::RenderPdf(self->Browser->page(), BrowserPrint::PageLayout(*self->Printer(), deco),
                            rendered);
  });
}

void TfrmReport::ViewSource() {
  // Created on first use and then reused. WA_DeleteOnClose is off, so closing only hides the
  // window and m_sourceText stays valid.
  if (!m_sourceWindow) {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("SourceWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_sourceText = new QPlainTextEdit(window);
    m_sourceText->setObjectName(QStringLiteral("SourceText"));
    m_sourceText->setReadOnly(true);
    m_sourceText->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_sourceText->setFont(mono);
    layout->addWidget(m_sourceText);
    window->resize(760, 560);
    m_sourceWindow = window;
  }
  // Title and text are refreshed on each call, so the window shows the text of the document now in
  // the browser.
  m_sourceWindow->setWindowTitle(
      text(QStringLiteral("ViewSource1"), QStringLiteral("RTTitle"), QStringLiteral("Quelltext")) +
      QStringLiteral(" - ") + kTitle);
  m_sourceText->setPlainText(Browser->DocumentText());
  m_sourceWindow->show();
  m_sourceWindow->raise();
}
