/*
 * Shows an HTML manual in one shared window, with a contents tree built from the manual's h1 to h3
 * headings beside a QTextBrowser. showManual finds the window through a static QPointer slot or
 * makes it, hangs it under any active modal dialog, reads the file only when it differs from the
 * one shown, then moves to the anchor. go and linkClicked keep navigation inside the manual and
 * its folder; only web and mail links leave through OpenDocument. search and missingPictures work
 * on the page that is loaded.
 */
#include "HelpWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "MiscNuvaUtils.h"

namespace {

// Drops tags and entities and collapses white space: "<b>Start</b>\n  page" becomes "Start page".
QString plainText(const QString& html) {
  return QTextDocumentFragment::fromHtml(html).toPlainText().simplified();
}

QToolButton* toolButton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

}  // namespace

QSet<QString> HelpManualAnchors(const QString& html) {
  // Matches name= or id= with a double-quoted value, in any case; '<a name="setup">' gives
  // "setup".
  static const QRegularExpression anchor(QStringLiteral("\\b(?:name|id)\\s*=\\s*\"([^\"]+)\""),
                                         QRegularExpression::CaseInsensitiveOption);
  QSet<QString> result;
  // The set keeps each anchor once, however often it occurs.
  for (auto it = anchor.globalMatch(html); it.hasNext();) result.insert(it.next().captured(1));
  return result;
}

QPointer<THelpWindow>& THelpWindow::slot() {
  // WA_DeleteOnClose deletes the window on close and the QPointer turns null, so the next
  // showManual makes a new window.
  static QPointer<THelpWindow> window;
  return window;
}

THelpWindow* THelpWindow::current() {
  return slot().data();
}

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frmHelp"));
  setAttribute(Qt::WA_DeleteOnClose);
  // An open help window never keeps the program running.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QStringLiteral("Hilfe"));
  resize(820, 600);

  btnBack = toolButton(this, "btnHelpBack", QString::fromUtf8("◀ Zurück"));
  btnForward = toolButton(this, "btnHelpForward", QString::fromUtf8("Vorwärts ▶"));
  btnStart = toolButton(this, "btnHelpStart", QStringLiteral("Startseite"));
  edtSearch = new QLineEdit(this);
  edtSearch->setObjectName(QStringLiteral("edtHelpSearch"));
  edtSearch->setPlaceholderText(QStringLiteral("Suchbegriff"));
  edtSearch->setClearButtonEnabled(true);
  btnSearch = toolButton(this, "btnHelpSearch", QStringLiteral("Suchen"));
  lblSearch = new QLabel(this);
  lblSearch->setObjectName(QStringLiteral("lblHelpSearch"));

  auto* bar = new QHBoxLayout;
  bar->addWidget(btnBack);
  bar->addWidget(btnForward);
  bar->addWidget(btnStart);
  bar->addStretch(1);
  bar->addWidget(lblSearch);
  bar->addWidget(edtSearch, 1);
  bar->addWidget(btnSearch);

  contents = new QTreeWidget(this);
  contents->setObjectName(QStringLiteral("HelpContents"));
  contents->setHeaderLabel(QStringLiteral("Inhalt"));
  // Every entry reads whole: the column is as wide as its longest entry
  // (scrolled sideways where the pane is narrower), never cut with "...".
  contents->setTextElideMode(Qt::ElideNone);
  contents->header()->setStretchLastSection(false);
  contents->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  browser = new QTextBrowser(this);
  browser->setObjectName(QStringLiteral("HelpBrowser"));
  // Links are followed here, so that none leaves the manual unasked.
  browser->setOpenLinks(false);
  browser->setOpenExternalLinks(false);

  auto* split = new QSplitter(Qt::Horizontal, this);
  m_split = split;
  split->setObjectName(QStringLiteral("HelpSplitter"));
  split->addWidget(contents);
  split->addWidget(browser);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  // Starting widths only; fitContents may widen the contents pane once sizes are known.
  split->setSizes({230, 590});

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(split, 1);

  connect(btnBack, &QToolButton::clicked, browser, &QTextBrowser::backward);
  connect(btnForward, &QToolButton::clicked, browser, &QTextBrowser::forward);
  // An empty anchor means the top of the manual.
  connect(btnStart, &QToolButton::clicked, this, [this] { go({}); });
  connect(browser, &QTextBrowser::backwardAvailable, this, [this] { updateButtons(); });
  connect(browser, &QTextBrowser::forwardAvailable, this, [this] { updateButtons(); });
  connect(browser, &QTextBrowser::anchorClicked, this, &THelpWindow::linkClicked);
  // Both activation and a single click jump to the heading's stored anchor; a heading without one
  // goes to the top.
  connect(contents, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { go(item->data(0, Qt::UserRole).toString()); });
  connect(contents, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { go(item->data(0, Qt::UserRole).toString()); });
  const auto find = [this] {
    // An empty field leaves the label as it was.
    if (edtSearch->text().isEmpty()) return;
    lblSearch->setText(search(edtSearch->text()) ? QString() : QStringLiteral("Nicht gefunden"));
  };
  connect(btnSearch, &QToolButton::clicked, this, find);
  connect(edtSearch, &QLineEdit::returnPressed, this, find);
  // Escape closes the window, as it closes a dialog.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setObjectName(QStringLiteral("HelpEscape"));
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  // Both history buttons start disabled, since there is no history yet.
  updateButtons();
}

bool THelpWindow::showManual(const QString& file, const QString& anchor) {
  // A modal dialog blocks every window but its own: the help window then
  // belongs to it.
  QWidget* owner = QApplication::activeModalWidget();
  QPointer<THelpWindow>& w = slot();
  // The window moves to the new owner, or becomes top-level when no dialog is modal. setParent can
  // move the window, so its geometry is saved and put back.
  if (w && w->parentWidget() != owner) {
    const QRect place = w->geometry();
    w->setParent(owner, Qt::Window);
    w->setGeometry(place);
  }
  // Noted before the window is made, so only a window made by this call is deleted when loading
  // fails.
  const bool made = !w;
  if (made) w = new THelpWindow(owner);
  // The same file, compared by absolute path, is not read again, so its history stays. An existing
  // window that cannot load the new file keeps its old page.
  if (w->m_file != QFileInfo(file).absoluteFilePath() && !w->load(file)) {
    if (made) delete w.data();
    return false;
  }
  w->go(anchor);
  w->show();
  w->raise();
  w->activateWindow();
  return true;
}

bool THelpWindow::load(const QString& file) {
  QFile f(file);
  // An unreadable file leaves m_file, the anchors and the contents tree unchanged.
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QString html = QString::fromUtf8(f.readAll());
  m_file = QFileInfo(file).absoluteFilePath();
  m_anchors = HelpManualAnchors(html);
  buildContents(html);
  // Cleared so that Back never returns into a manual shown before.
  browser->clearHistory();
  browser->setSource(QUrl::fromLocalFile(m_file));
  const QString title = browser->documentTitle();
  setWindowTitle(title.isEmpty() ? QStringLiteral("Hilfe") : title);
  return true;
}

void THelpWindow::buildContents(const QString& html) {
  // Matches h1 to h3. The lazy body and the \1 back-reference end each match at the closing tag of
  // the same level.
  static const QRegularExpression heading(
      QStringLiteral("<h([1-3])\\b([^>]*)>(.*?)</h\\1\\s*>"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression anchor(QStringLiteral("\\b(?:name|id)\\s*=\\s*\"([^\"]+)\""),
                                         QRegularExpression::CaseInsensitiveOption);
  contents->clear();
  QTreeWidgetItem* top = nullptr;
  for (auto it = heading.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // The anchor is looked for in the attributes first, then in the content, so both <h2 id="x">
    // and <h2><a name="x"> work.
    const QRegularExpressionMatch a = anchor.match(m.captured(2) + m.captured(3));
    const QString title = plainText(m.captured(3));
    // A heading with no text, such as one holding only a picture, gets no entry.
    if (title.isEmpty()) continue;
    const int level = m.captured(1).toInt();
    // h1 and h2 are top-level entries; an h3 goes under the latest of them, or at top level when
    // none came before. For h2 A, h3 B, h1 C, h3 D this gives A with B, and C with D.
    QTreeWidgetItem* item = (level <= 2 || !top) ? new QTreeWidgetItem(contents) : new QTreeWidgetItem(top);
    if (level <= 2) top = item;
    item->setText(0, title);
    item->setToolTip(0, title);
    item->setData(0, Qt::UserRole, a.hasMatch() ? a.captured(1) : QString());
  }
  contents->expandAll();
  fitContents();
}

void THelpWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Laid out only now: the pane's room is known.
  fitContents();
}

void THelpWindow::fitContents() {
  // The contents pane gets the width of its longest entry, up to half the
  // window; the manual keeps the rest.
  const QList<int> sizes = m_split->sizes();
  // Before the first layout both sizes are 0, so total is 0 and nothing changes until showEvent
  // calls again.
  const int total = sizes.value(0) + sizes.value(1);
  contents->resizeColumnToContents(0);
  const int want = contents->columnWidth(0) + 2 * contents->frameWidth() +
                   contents->verticalScrollBar()->sizeHint().width() + 4;
  // The pane gets what its entries need, capped at half the window but never below its current
  // width, so it only grows. With total 820 and a current 230: want 300 gives 300, and want 500
  // gives 410.
  const int pane = std::min(want, std::max(total / 2, sizes.value(0)));
  if (total > 0 && pane > sizes.value(0)) m_split->setSizes({pane, total - pane});
}

QString THelpWindow::currentAnchor() const {
  return browser->source().fragment();
}

void THelpWindow::go(const QString& anchor) {
  QUrl url = QUrl::fromLocalFile(m_file);
  if (!anchor.isEmpty()) url.setFragment(anchor);
  // The browser is already on this address, so it only scrolls to the anchor.
  if (url == browser->source() && !anchor.isEmpty()) {
    browser->scrollToAnchor(anchor);
  } else {
    browser->setSource(url);
  }
  // An empty anchor always lands at the top of the page.
  if (anchor.isEmpty()) browser->verticalScrollBar()->setValue(0);
  updateButtons();
}

void THelpWindow::linkClicked(const QUrl& link) {
  // Relative links resolve against the page shown, so "pic.png" and "#part" both work.
  const QUrl url = browser->source().resolved(link);
  if (url.isLocalFile()) {
    const QFileInfo target(url.toLocalFile());
    // A link into the manual itself becomes a jump within the page.
    if (target.absoluteFilePath() == m_file) {
      go(url.fragment());
      return;
    }
    // Other files of the manual's folder (pictures) are shown; nothing else.
    const QString folder = QFileInfo(m_file).absolutePath() + u'/';
    // The cleaned path cannot step out with "..", and the trailing slash keeps "/doc2/x" out of
    // the folder "/doc".
    if (target.isFile() && QDir::cleanPath(target.absoluteFilePath()).startsWith(folder))
      browser->setSource(url);
    return;
  }
  const QString scheme = url.scheme().toLower();
  // Other schemes are ignored.
  if (scheme == u"http" || scheme == u"https" || scheme == u"mailto") OpenDocument(url.toString());
}

bool THelpWindow::search(const QString& text) {
  if (text.isEmpty()) return false;
  // Searches forward from the cursor and wraps to the start once on failure, so repeated searches
  // cycle through the hits.
  if (browser->find(text)) return true;
  QTextCursor start = browser->textCursor();
  start.movePosition(QTextCursor::Start);
  browser->setTextCursor(start);
  return browser->find(text);
}

QStringList THelpWindow::missingPictures() const {
  QStringList missing;
  for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (!format.isImageFormat()) continue;
      const QString name = format.toImageFormat().name();
      // Resolved against the manual's own address, as the browser draws it.
      const QVariant data = browser->loadResource(QTextDocument::ImageResource, QUrl(name));
      // The resource comes back either as an image or as raw bytes; either way it counts as shown
      // only when it decodes.
      const bool shown = data.canConvert<QImage>() ? !data.value<QImage>().isNull()
                                                   : !QImage::fromData(data.toByteArray()).isNull();
      // Each missing name is listed once, however often the picture appears.
      if (!shown && !missing.contains(name)) missing << name;
    }
  }
  return missing;
}

void THelpWindow::updateButtons() {
  btnBack->setEnabled(browser->isBackwardAvailable());
  btnForward->setEnabled(browser->isForwardAvailable());
}
