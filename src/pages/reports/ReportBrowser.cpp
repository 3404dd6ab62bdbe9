#include "ReportBrowser.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include "AnswerPages.h"
#include "BrowserEngineStart.h"
#include "BrowserProfile.h"
#include "BrowserSchemes.h"
#include "NuvaMethods.h"
#include "PageEncoding.h"

namespace {

const QByteArray kPictureScheme = QByteArrayLiteral("res");
const QByteArray kReportScheme = QByteArrayLiteral("report");
const QString kDocumentHost = QStringLiteral("document");
const QString kAnswerHost = QStringLiteral("answer");

// The browser learns of its own address kinds before the application object
// exists; this runs while the program is loaded.
const bool kSchemesRegistered = [] {
  RegisterProgramScheme(kPictureScheme, QWebEngineUrlScheme::Syntax::Path);
  RegisterProgramScheme(kReportScheme, QWebEngineUrlScheme::Syntax::Host);
  return true;
}();

// The written pages, by number: the last few are kept, so that a page being
// loaded while the next is written still arrives.
struct DocumentStore {
  QHash<int, QByteArray> pages;
  int next = 1;
  int add(const QString& html) {
    const int id = next++;
    pages.insert(id, html.toUtf8());
    pages.remove(id - 4);
    return id;
  }
};

DocumentStore& documents() {
  static DocumentStore store;
  return store;
}

// Puts a policy at the top of a page in UTF-8 (with or without its mark):
// after the mark and after a document type, so that the page keeps its
// rendering mode. UTF-8 has no states to shift: the policy's ASCII stands
// as ASCII wherever a ">" ends the document type.
QByteArray withPolicy(QByteArray page, const QString& policy) {
  const qsizetype bom = page.startsWith("\xEF\xBB\xBF") ? 3 : 0;
  qsizetype place = bom;
  while (place < page.size() &&
         (page[place] == ' ' || page[place] == '\t' || page[place] == '\r' || page[place] == '\n'))
    ++place;
  if (QByteArrayView(page)
          .sliced(place)
          .first(qMin<qsizetype>(9, page.size() - place))
          .compare("<!doctype", Qt::CaseInsensitive) == 0) {
    const qsizetype end = page.indexOf('>', place);
    place = end >= 0 ? end + 1 : bom;
  } else {
    place = bom;
  }
  page.insert(place, policy.toLatin1());
  return page;
}

// Scripts of a kept answer page never run, and it reaches no other frame,
// worker, connection or form target: a policy at the top of the page. The
// page goes to the browser converted to UTF-8, with the mark that no label
// inside it can override, whatever its own encoding: in an encoding that
// shifts states (ISO-2022-JP, HZ) or uses two bytes a character (UTF-16)
// ASCII put into its bytes would be read as something else, and the policy
// with it.
QByteArray withoutScripts(const QByteArray& page, const QByteArray& encoding) {
  static const QString policy = QStringLiteral(
      "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; object-src 'none'; "
      "frame-src 'none'; child-src 'none'; worker-src 'none'; connect-src 'none'; form-action 'none'; "
      "base-uri 'none'\">");
  QString text = PageEncoding::Decode(page, encoding);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return withPolicy("\xEF\xBB\xBF" + text.toUtf8(), policy);
}

// Report pages and kept answer pages load nothing from outside hosts while
// they are shown (an answer page's pictures would tell the engine who reads
// it): only the program's own addresses and inline data are fetched. A link
// the user follows is a navigation of the main frame, which the view hands
// to the desktop as before.
class OutsideBlocker final : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QByteArray scheme = info.requestUrl().scheme().toLatin1().toLower();
    if (scheme == kPictureScheme || scheme == kReportScheme || scheme == "data" || scheme == "about" ||
        scheme == "blob")
      return;
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) return;
    info.block(true);
  }
};

// "res://<program file>/<name>": the report picture of the last part.
std::optional<TSchemeReply> servePicture(const QUrl& url) {
  const QString path = url.path();
  const QByteArray png = ReportPicture(path.mid(path.lastIndexOf(u'/') + 1));
  if (png.isEmpty()) return std::nullopt;
  return TSchemeReply{QByteArrayLiteral("image/png"), png};
}

// The report's pages run no script a template brings (a template comes from
// the language table, which a delivery may replace, or from a file): the
// policy at the top of every written page allows none, and whatever the
// pages do, the program's own code does.
QByteArray withReportPolicy(const QByteArray& page) {
  static const QString policy = QStringLiteral(
      "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; object-src 'none'; "
      "base-uri 'none'\">");
  return withPolicy(page, policy);
}

// What the program's own script in a report page writes to the console
// when the page has loaded, followed by the page's address (the script
// below writes the same text).
const QString kLoadedNotice = QStringLiteral("nuvasto-report-loaded ");

// The program's own code in the report's pages: choosing an entry of a
// select box goes to the address it names, as the templates' boxes ask for,
// and the page tells the program when it has loaded. It runs in a world of
// its own, beside the page (whose own scripts the policy stops).
const char* const kReportPageScript = R"JS(
(function () {
  document.addEventListener('change', function (e) {
    var s = e.target;
    if (!s || s.tagName != 'SELECT' || s.selectedIndex < 0) return;
    var v = s.options[s.selectedIndex].value;
    if (v) location.href = v;
  }, true);
  window.addEventListener('load', function () {
    console.info('nuvasto-report-loaded ' + location.href);
  });
})();
)JS";

// A printed report shows its content: no navigation list and no page
// background (the print's own header and footer frame it).
QByteArray withPrintStyle(QByteArray page) {
  static const QByteArray style = QByteArrayLiteral(
      "<style media=\"print\">select, form[name=\"report\"] { display: none !important; } "
      "html, body { background: none !important; background-color: transparent !important; }</style>");
  const qsizetype head = page.indexOf("<head>");
  page.insert(head >= 0 ? head + 6 : 0, style);
  return page;
}

// "report://document/<n>" and "report://answer/<project>_<run>/<file>".
std::optional<TSchemeReply> serveReport(const QUrl& url) {
  const QString host = url.host();
  if (host == kDocumentHost) {
    bool ok = false;
    const int id = url.path().mid(1).toInt(&ok);
    const auto it = documents().pages.constFind(id);
    if (!ok || it == documents().pages.constEnd()) return std::nullopt;
    return TSchemeReply{QByteArrayLiteral("text/html;charset=utf-8"),
                        withPrintStyle(withReportPolicy(it.value()))};
  }
  if (host == kAnswerHost) {
    // Only a file directly in the folder of one run ("<project>_<run>") in
    // the folder "Html" of the program folder.
    const QStringList parts = url.path(QUrl::FullyDecoded).mid(1).split(u'/');
    if (parts.size() != 2 || !IsAnswerFolderName(parts[0])) return std::nullopt;
    const QString& name = parts[1];
    const QString folder = ExeDir() + QStringLiteral("Html/") + parts[0] + u'/';
    if (name.isEmpty() || name.contains(u'\\') || name == QLatin1String("..") || name == QLatin1String("."))
      return std::nullopt;
    QFile file(folder + name);
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    // The kept file is what the engine sent; it is read in the encoding
    // the run read it in (kept beside it), else as its bytes tell, and
    // shown as UTF-8.
    const QByteArray page = file.readAll();
    QByteArray encoding = AnswerPages::KeptEncoding(file.fileName());
    if (encoding.isEmpty()) encoding = PageEncoding::Detect(page);
    return TSchemeReply{QByteArrayLiteral("text/html;charset=utf-8"), withoutScripts(page, encoding)};
  }
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- pictures

QString EmbedReportPictures(const QString& html) {
  static const QRegularExpression address(QStringLiteral("res://[^\"'\\s<>()]*"),
                                          QRegularExpression::CaseInsensitiveOption);
  QString out;
  out.reserve(html.size());
  qsizetype from = 0;
  QRegularExpressionMatchIterator it = address.globalMatch(html);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(html).mid(from, m.capturedStart() - from);
    const QString url = m.captured();
    const QByteArray png = ReportPicture(url.mid(url.lastIndexOf(u'/') + 1));
    // A picture the program does not draw is left out: no address of this
    // machine goes with the file.
    if (!png.isEmpty()) out += QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    from = m.capturedEnd();
  }
  out += QStringView(html).mid(from);
  return out;
}

QByteArray ReportPicture(const QString& name) {
  static QHash<QString, QByteArray> cache;
  const QString key = name.toUpper();
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return it.value();
  QImage image;
  if (key == QLatin1String("BG")) {
    // The yellow of the reports with a faint diagonal weave.
    image = QImage(64, 64, QImage::Format_RGB32);
    image.fill(QColor(0xEF, 0xC9, 0x17));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xF4, 0xD4, 0x3C), 2));
    for (int k = -64; k < 128; k += 16) p.drawLine(k, 0, k + 64, 64);
    p.setPen(QPen(QColor(0xE6, 0xBE, 0x10), 1));
    for (int k = -64; k < 128; k += 16) p.drawLine(k + 8, 64, k + 72, 0);
  } else if (key == QLatin1String("TRENNER")) {
    image = QImage(600, 8, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QLinearGradient g(0, 0, 600, 0);
    g.setColorAt(0, QColor(0, 0, 0));
    g.setColorAt(0.7, QColor(0x80, 0x66, 0x0B));
    g.setColorAt(1, QColor(0xEF, 0xC9, 0x17, 0));
    p.fillRect(QRect(0, 3, 600, 2), g);
  } else if (key == QLatin1String("UP") || key == QLatin1String("DOWN")) {
    image = QImage(11, 11, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath arrow;
    if (key == QLatin1String("UP")) {
      arrow.moveTo(5.5, 2);
      arrow.lineTo(10, 9);
      arrow.lineTo(1, 9);
    } else {
      arrow.moveTo(1, 2);
      arrow.lineTo(10, 2);
      arrow.lineTo(5.5, 9);
    }
    arrow.closeSubpath();
    p.fillPath(arrow, key == QLatin1String("UP") ? QColor(Qt::white) : QColor(0xEF, 0xC9, 0x17));
  } else if (key == QLatin1String("PRINT")) {
    image = QImage(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 2.5, 11, 8));  // the sheet going in
    p.setBrush(QColor(0x60, 0x60, 0x60));
    p.drawRoundedRect(QRectF(2.5, 9.5, 19, 9), 2, 2);  // the body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 15.5, 11, 6));  // the printed sheet
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(8, 18), QPointF(16, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0xC0, 0x30));
    p.drawEllipse(QRectF(17, 11, 2.5, 2.5));
  } else {
    return {};
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  cache.insert(key, png);
  return png;
}

// ---------------------------------------------------------------- page

TReportWebPage::TReportWebPage(QObject* parent) : TGuardedWebPage(TReportBrowser::Profile(), parent) {
  QWebEngineSettings* s = settings();
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  s->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
  s->setDefaultTextEncoding(QStringLiteral("windows-1252"));
  QWebEngineScript own;
  own.setName(QStringLiteral("report"));
  own.setSourceCode(QString::fromLatin1(kReportPageScript));
  own.setInjectionPoint(QWebEngineScript::DocumentCreation);
  own.setWorldId(QWebEngineScript::ApplicationWorld);
  own.setRunsOnSubFrames(false);
  scripts().insert(own);
  // Pages that ask for a font the system does not have ("Arial") fall back
  // to the standard font: make that the desktop's sans-serif font, as the
  // reports are drawn in one.
  const QString sans = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  if (!sans.isEmpty()) {
    s->setFontFamily(QWebEngineSettings::StandardFont, sans);
    s->setFontFamily(QWebEngineSettings::SansSerifFont, sans);
  }
}

bool TReportWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  return OnAcceptNavigation ? OnAcceptNavigation(url, type, isMainFrame) : false;
}

void TReportWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                              int lineNumber, const QString& sourceID) {
  if (level == InfoMessageLevel && message.startsWith(kLoadedNotice)) {
    if (OnPageLoaded) OnPageLoaded(QUrl(message.mid(kLoadedNotice.size())));
    return;
  }
  TGuardedWebPage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

QWebEnginePage* TReportWebPage::createWindow(WebWindowType) {
  return nullptr;
}

bool TReportWebPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
  return false;
}

QStringList TReportWebPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
  return {};
}

// ---------------------------------------------------------------- view

QWebEngineProfile* TReportBrowser::Profile() {
  (void)kSchemesRegistered;
  static const TBrowserProfileOptions options = [] {
    TBrowserProfileOptions o;
    o.CacheType = QWebEngineProfile::MemoryHttpCache;
    o.OfflineSwitch = false;
    o.Schemes = {{kPictureScheme, servePicture}, {kReportScheme, serveReport}};
    return o;
  }();
  QWebEngineProfile* profile = TBrowserProfile::Get(QStringLiteral("report"), options);
  if (profile && !profile->findChild<OutsideBlocker*>())
    profile->setUrlRequestInterceptor(new OutsideBlocker(profile));
  return profile;
}

QString TReportBrowser::DocumentBase() {
  return QStringLiteral("report://document/");
}

QString TReportBrowser::AnswerAddress(const QString& filePath) {
  const QFileInfo file(filePath);
  const QString run = file.dir().dirName();
  return QStringLiteral("report://answer/") + QString::fromLatin1(QUrl::toPercentEncoding(run)) + u'/' +
         QString::fromLatin1(QUrl::toPercentEncoding(file.fileName()));
}

TReportBrowser::TReportBrowser(QWidget* parent) : QWebEngineView(parent) {
  setObjectName(QStringLiteral("Browser"));
}

TGuardedWebPage* TReportBrowser::page() const {
  return m_page ? m_page : const_cast<TReportBrowser*>(this)->makePage();
}

void TReportBrowser::showEvent(QShowEvent* event) {
  // A browser engine that cannot start is not started: it would end the
  // program (the main window shows why instead).
  if (!BrowserEngineStart::StartRefusal().isEmpty()) {
    QWidget::showEvent(event);
    return;
  }
  makePage();
  QWebEngineView::showEvent(event);
}

TGuardedWebPage* TReportBrowser::makePage() {
  if (m_page) return m_page;
  auto* page = new TReportWebPage(this);
  m_page = page;
  setPage(page);
  page->OnAcceptNavigation = [this](const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) {
    if (isMainFrame && m_generation > 0 && url == DocumentUrl()) return true;
    bool cancel = false;
    if (OnBeforeNavigate) OnBeforeNavigate(url, isMainFrame, type, cancel);
    if (cancel) return false;
    // The main frame shows only the pages written into it; a frame only a
    // kept answer page or an empty page.
    if (isMainFrame) return false;
    if (url.scheme() == QLatin1String("about")) return true;
    return url.scheme() == QLatin1String(kReportScheme) && url.host() == kAnswerHost;
  };
  connect(page, &QWebEnginePage::loadStarted, this, [this] {
    if (OnDownloadBegin) OnDownloadBegin();
  });
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
    if (OnDownloadComplete) OnDownloadComplete();
  });
  // A written page is complete when the page shown is that page and has
  // loaded, as the page itself tells: its own script reports its load event
  // with its address, and an end-of-load notice of the browser for its
  // address is checked against the page. The notice alone is not enough:
  // when the page's own navigation (a link, a select box), refused here,
  // ends while the next page is being written, the browser reports that end
  // (stopped or failed) with the new page's address, before the new page
  // has loaded, and reports no end for the new page afterwards. Taken on
  // its word, the view would set its select boxes on a page still loading
  // and never again. A notice or report of an earlier page completes
  // nothing.
  page->OnPageLoaded = [this](const QUrl& url) {
    if (m_generation == 0 || m_complete || url != DocumentUrl()) return;
    finishDocumentLater();
  };
  connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
    if (m_generation == 0 || m_complete || info.url() != DocumentUrl()) return;
    checkDocument();
  });
  connect(page, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus, int) { finishDocumentLater(); });
  return page;
}

TReportBrowser::~TReportBrowser() = default;

QUrl TReportBrowser::DocumentUrl() const {
  return QUrl(DocumentBase() + QString::number(m_generation));
}

void TReportBrowser::WriteDocument(const QString& html) {
  if (html.isEmpty()) return;
  m_text = html;
  m_generation = documents().add(html);
  m_complete = false;
  page()->load(DocumentUrl());
}

void TReportBrowser::WhenDocumentComplete(std::function<void()> then) {
  if (!then) return;
  if (m_complete || m_generation == 0) {
    then();
    return;
  }
  m_waiting.append(std::move(then));
}

void TReportBrowser::checkDocument() {
  if (!m_page) return;
  const QUrl expected = DocumentUrl();
  QPointer<TReportBrowser> self(this);
  auto answer = [self, expected](const QVariant& state) {
    if (!self || self->m_complete || self->DocumentUrl() != expected) return;
    // Loaded; or failed, where the browser's error page shows in its place
    // and no load of it will be told.
    const QString shown = state.toString();
    if (shown == expected.toString(QUrl::FullyEncoded) + QStringLiteral(" complete") ||
        shown.startsWith(QLatin1String("chrome-error:")))
      self->finishDocumentLater();
  };
  m_page->RunScript(QStringLiteral("location.href + ' ' + document.readyState"),
                    QWebEngineScript::ApplicationWorld, answer);
}

void TReportBrowser::finishDocumentLater() {
  // The notice and the answer arrive inside the browser engine's own
  // callbacks; what waits for the page (setting the view's boxes, saving,
  // mailing, printing) may show a modal box, whose event loop must not run
  // inside them. The page is completed from the event loop instead, if it
  // is still the one written.
  const int generation = m_generation;
  QTimer::singleShot(0, this, [this, generation] {
    if (m_generation == generation) finishDocument();
  });
}

void TReportBrowser::finishDocument() {
  if (m_complete) return;
  m_complete = true;
  if (OnDocumentComplete) OnDocumentComplete();
  const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
  for (qsizetype i = 0; i < waiting.size(); ++i) {
    waiting[i]();
    if (!m_complete) {
      // A continuation wrote a new page: the rest wait for that one.
      for (qsizetype k = i + 1; k < waiting.size(); ++k) m_waiting.append(waiting[k]);
      break;
    }
  }
}

void TReportBrowser::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (OnShowContextMenu) OnShowContextMenu(event->globalPos());
}
