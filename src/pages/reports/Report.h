#pragma once

// Report: the report manager, page 3 of the main window ("Berichtmanager"),
// which shows HTML reports of the current project and its submission runs in
// a browser of its own and prints, saves or mails them.
//
// It stays one unit because it is one window whose parts all work on the same
// browser and the same view state: the views write into the browser, the
// addresses its pages ask for lead back to the views, and the output commands
// save, mail or print what the browser shows with the print header of the
// view last written. The report texts themselves are made in ReportPages.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "NuvaTypes.h"
#include "ReportPages.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPrinter;
class QTemporaryDir;
class TReportBrowser;

// Page 3 of the main window, "Berichtmanager": HTML views of the current
// project and its runs in a browser of its own (a start menu, the run
// summary, detail lists by outcome, the reseller report and the answer page
// an engine sent), their links as pseudo addresses ending ".rpt", and the
// output of the page shown (print, preview, source, save, mail).
class TfrmReport : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmReport(QWidget* parent = nullptr);
  ~TfrmReport() override;

  // ---- used by the main window
  TReportType CurrentReport() const { return m_pages.CurrentReport; }
  // Setting it raises OnStatuschanged.
  void SetCurrentReport(TReportType type);
  int CurrentSite() const { return m_pages.CurrentSite; }
  void SetCurrentSite(int site) { m_pages.CurrentSite = site; }
  int SiteCount() const { return m_pages.SiteCount; }
  int LastProjectId() const { return m_pages.LastProjectId; }
  int LastSubmissionId() const { return m_pages.LastSubmissionId; }
  // Raised whenever a view is set.
  TNotifyEvent OnStatuschanged;
  // Raised when the user asks to repair an engine from a report; the data
  // module's engine cursor then stands on that engine.
  TNotifyEvent OnMachineRepair;

  void GetAllLngText();
  QList<QMenu*> Menus() const;

  // ---- views
  void ShowHTMLMenu();
  void ShowSubmissionSummary();
  void ShowResellerReport();
  void ShowResultPage();
  // A detail list; an empty index shows the rows in the order of writing.
  void ShowDetailReport(TReportType type, const QString& indexName = {});
  // The index the detail list shown is ordered by ("": the order of
  // writing): a page, run or list step keeps the order the user sees.
  QString SortIndexName() const { return m_pages.ListIndex; }

  // ---- commands of the menus and tool bar
  void menDetailClick(int index);
  void menReportClick();
  void PopupMenuReportPopup();
  void menSaveReportClick();
  void menSendReportClick();
  // Print set-up, then print.
  void Drucken1Click();
  // Prints the page shown at once, as last set up.
  void PrintNow();
  void PrintPreview();
  void ViewSource();
  // Follows an address as if a link of the page shown had asked for it.
  void BrowseTo(const QString& url);

  // ---- parts
  TReportBrowser* Browser = nullptr;
  QLabel* LblReport = nullptr;
  QMenuBar* ReportMenuBar = nullptr;
  QMenu* ReportMenu = nullptr;  // "menReport"
  QMenu* PopupMenuReport = nullptr;
  QAction* menMainMenu = nullptr;
  QAction* menSummary = nullptr;
  QMenu* Detail2 = nullptr;
  QAction* Reseller2 = nullptr;
  QAction* menViewSource = nullptr;
  QAction* SpeichernUnter1 = nullptr;
  QAction* Senden2 = nullptr;
  QAction* Drucken2 = nullptr;
  QAction* menBrowserVersion = nullptr;
  QAction* Hauptmenu1 = nullptr;
  QAction* Zusammenfassung1 = nullptr;
  QMenu* Detail1 = nullptr;
  QAction* Reseller1 = nullptr;
  QAction* Quelltextanzeigen1 = nullptr;
  QAction* SpeichernUnter2 = nullptr;
  QAction* menSendReport = nullptr;
  QAction* menPrintPreview = nullptr;
  QAction* Drucken1 = nullptr;
  QAction* menIEVersion = nullptr;

  TReportPages& Pages() { return m_pages; }
  // The printer the report prints to (paper, margins and target as last
  // set up). Made on first use: asking the print system for its printers
  // is no work for the program's start.
  QPrinter* Printer() const;
  // The print header and footer of the view shown.
  const QString& PrintHeader() const { return m_printHeader; }
  const QString& PrintFooter() const { return m_printFooter; }
  // The private folder of the mail attachment (made on first use, removed
  // with the view).
  QString MailFolder();
  QPlainTextEdit* SourceView() const { return m_sourceText; }

  // ---- seams: the print set-up, the print preview and the desktop
  // Shows the print set-up for the printer; false when cancelled.
  std::function<bool(QPrinter* printer)> ChoosePrinter;
  // Shows a preview; `paint` paints the pages onto the printer it is given.
  std::function<void(QPrinter* printer, const std::function<void(QPrinter*)>& paint)> RunPreview;

 signals:
  // A written view has loaded and its select boxes show the view.
  void viewReady();
  // A print job has ended (ok false: its error was shown).
  void printFinished(bool ok);
  // The save or mail of the page shown has ended (ok false: nothing done).
  void saveFinished(bool ok);
  void mailFinished(bool ok);

 private:
  void buildMenus();
  void writeView(const QString& html, TReportType view, const QString& listName = {});
  void BrowserBeforeNavigate2(const QUrl& url, bool isMainFrame, int type, bool& cancel);
  void BrowserDocumentComplete();
  void follow(const TReportAddress& address);
  void repair(const QString& engine);
  bool saveDocumentTo(const QString& file);
  // Whether a file is the reseller template of the program folder.
  static bool isResellerTemplate(const QString& file);
  QString text(const QString& key, const QString& kind, const QString& def) const;

  TReportPages m_pages;
  mutable std::unique_ptr<QPrinter> m_printer;
  QString m_printHeader;
  QString m_printFooter;
  std::unique_ptr<QTemporaryDir> m_mailDir;
  QPointer<QWidget> m_sourceWindow;
  QPlainTextEdit* m_sourceText = nullptr;
  // The address asked for last and not yet followed (a link asks twice
  // when its click handler also sets the address).
  QString m_pendingAddress;
  // The view shown is an engine's answer page.
  bool m_answerShown = false;
  int m_busy = 0;
};
