#pragma once

// The report view's browser: a web view that shows the pages the reports
// write, with a page and a profile of its own, and the report pictures.

#include <QPoint>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>

#include "GuardedWebPage.h"

class QWebEngineProfile;

// The browser of the report view: a web view with a profile and page of its
// own. Produced pages are written into it whole, whatever their size; the
// pictures of the reports and kept answer pages come from the program
// itself through its own addresses:
//   "res://<program file>/BG" (also TRENNER, UP, DOWN, PRINT): pictures,
//   "report://document/<n>": the written pages,
//   "report://answer/<project>_<run>/<file>": a kept answer page of one
//     run's folder in the folder "Html", served without its scripts.
// Pages of this profile may not read local files, and a page of these
// addresses cannot load one.
class TReportBrowser : public QWebEngineView {
  Q_OBJECT
 public:
  explicit TReportBrowser(QWidget* parent = nullptr);
  ~TReportBrowser() override;

  // The profile of the report view (made once, kept in memory only).
  static QWebEngineProfile* Profile();
  // Where written pages live: relative links of a page arrive below it.
  static QString DocumentBase();
  // The address of a kept answer page (a file of a run's folder).
  static QString AnswerAddress(const QString& filePath);

  // Writes a whole page in place of what is shown; an empty text writes
  // nothing. The page is shown once the browser has loaded it.
  void WriteDocument(const QString& html);
  // The text last written.
  const QString& DocumentText() const { return m_text; }
  bool HasDocument() const { return m_generation > 0; }
  // The page last written has loaded, as the page itself tells: the
  // browser's own end-of-load notice is not taken on its word (see
  // checkDocument).
  bool DocumentComplete() const { return m_complete; }
  // Runs `then` once the page last written has loaded: at once when it has,
  // else after the load (also when a later page was written meanwhile).
  void WhenDocumentComplete(std::function<void()> then);
  // The address of the page last written.
  QUrl DocumentUrl() const;
  // The view's page, made on first need: starting the browser engine takes
  // about a second, which the window's start need not wait for.
  TGuardedWebPage* page() const;
  // The page has been made.
  bool HasPage() const { return m_page != nullptr; }

  // ---- events
  // Asked before every navigation; cancel refuses it. The browser's own
  // loads of written pages are not asked for.
  std::function<void(const QUrl& url, bool isMainFrame, QWebEnginePage::NavigationType type, bool& cancel)>
      OnBeforeNavigate;
  // A written page has loaded.
  std::function<void()> OnDocumentComplete;
  std::function<void()> OnDownloadBegin;
  std::function<void()> OnDownloadComplete;
  // In place of the browser's own context menu (screen coordinates).
  std::function<void(const QPoint& globalPos)> OnShowContextMenu;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // A view that shows makes its page first, so that it never shows the
  // engine's default page with the default profile.
  void showEvent(QShowEvent* event) override;

 private:
  void finishDocument();
  // Asks the page whether the page last written is the one shown and has
  // loaded; completes it when so.
  void checkDocument();
  // Completes the page last written from the event loop.
  void finishDocumentLater();
  TGuardedWebPage* makePage();

  TGuardedWebPage* m_page = nullptr;

  QString m_text;
  int m_generation = 0;
  bool m_complete = false;
  QList<std::function<void()>> m_waiting;
};

// The page of the report browser: asks its owner before each navigation,
// opens no windows, answers no prompts and chooses no files; what every page
// of the program refuses it refuses as a guarded page.
class TReportWebPage : public TGuardedWebPage {
  Q_OBJECT
 public:
  explicit TReportWebPage(QObject* parent = nullptr);

  std::function<bool(const QUrl& url, NavigationType type, bool isMainFrame)> OnAcceptNavigation;
  // The page shown in the main frame has loaded (its own load event), with
  // its address. Told by the program's own script in the page.
  std::function<void(const QUrl& url)> OnPageLoaded;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                const QString& sourceID) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                        QString* result) override;
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                          const QStringList& acceptedMimeTypes) override;
};

// The report pictures, drawn by the program: "BG", "TRENNER", "UP", "DOWN"
// and "PRINT" as PNG (case-blind); empty for other names.
QByteArray ReportPicture(const QString& name);

// A report page as it leaves the program (saved or mailed): every picture
// address of the program ("res://...") becomes the picture itself, embedded
// as a data address, so that the recipient sees it and the file names no
// folder of this machine.
QString EmbedReportPictures(const QString& html);
