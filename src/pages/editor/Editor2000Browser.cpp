#include "Editor2000.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <cmath>

#include "DialogService.h"
#include "Editor2000Private.h"
#include "EditorBrowse.h"
#include "EditorToolbox.h"
#include "EditorWidgets.h"
#include "EmbeddedWB.h"
#include "FrameEditorCommon.h"
#include "FrameEditorLink.h"
#include "HptMod.h"
#include "HtmlDocument.h"
#include "HtmlForm.h"
#include "MiscNuvaUtils.h"
#include "PageBridge.h"
#include "SaveSettings.h"
#include "TdbTable.h"

// The editor page as host of its browser: the browser's making and events,
// the address box, drops of project values onto page fields, and the
// browser's context menu.

using namespace Editor2000Detail;

namespace {

// A window of its own for a page that opens one: on the editor's profile,
// owned by the editor page, never an outside program. Its own pop-ups go
// through the editor page, which keeps their number small.
class TPopupWindow : public QWidget {
 public:
  TPopupWindow(QWidget* owner, std::function<QWebEnginePage*()> openMore) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("EditorPopupWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view = new TEmbeddedWB(this);
    view->setObjectName(QStringLiteral("PopupBrowser"));
    layout->addWidget(view);
    connect(view->Page(), &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
    connect(view->Page(), &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    view->OnNewWindow = [openMore](QWebEnginePage::WebWindowType) -> QWebEnginePage* {
      return openMore ? openMore() : nullptr;
    };
    resize(640, 480);
  }
  TEmbeddedWB* view;
};

}  // namespace

// ================================================================ the browser

void TFrameEditor::createBrowser() {
  // A browser engine that cannot start leaves the page without a browser.
  m_browserAvailable = HasIE4();
  if (!m_browserAvailable) return;
  try {
    m_browser = new TEmbeddedWB(this);
  } catch (...) {
    m_browser = nullptr;
    m_browserAvailable = false;
    return;
  }
  m_browser->setObjectName(QStringLiteral("Browser"));
  setPictures();
  m_browser->OnBeforeNavigate = [this](const QString& url, bool main, bool& cancel) {
    BeforeNavigate(url, main, cancel);
  };
  m_browser->OnDocumentComplete = [this](const QString& url) { DocumentComplete(url); };
  m_browser->OnTitleChange = [this](const QString& title) {
    if (OnTitleChanged) OnTitleChanged(this, title);
  };
  m_browser->OnStatusTextChange = [this](const QString& text) { StatusTextChange(text); };
  m_browser->OnProgressChange = [this](int progress, int max) { ProgressChange(progress, max); };
  m_browser->OnDownloadBegin = [this] {
    if (Animate->isVisibleTo(this) || ToolbarUrl->isVisible()) Animate->setVisible(true);
  };
  m_browser->OnDownloadComplete = [this] { Animate->setVisible(false); };
  m_browser->OnCommandStateChange = [this](int command, bool enable) {
    if (m_browse) m_browse->CommandStateChange(command, enable);
  };
  m_browser->OnNewWindow = [this](QWebEnginePage::WebWindowType) -> QWebEnginePage* { return OpenPopup(); };
  m_browser->OnCloseQuery = [this](bool& canClose) { BrowserCloseQuery(canClose); };
  m_browser->OnShowContextMenu = [this](const QPoint& p) { ShowContextMenu(p); };
  m_browser->OnDragOver = [this](const QMimeData* data, const THtmlElementInfo& e) {
    return BrowserDragOver(data, e);
  };
  m_browser->OnDragDrop = [this](const QMimeData* data, const THtmlElementInfo& e) {
    BrowserDragDrop(data, e);
  };
  // A load that fails is known before its completion is reported.
  m_browser->OnLoadingChanged = [this](const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
      m_loadFailed = false;
      m_loadError.clear();
    } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
      m_loadFailed = true;
      m_loadError = info.errorString();
    }
  };
}

// ---------------------------------------------------------------- address box

void TFrameEditor::ComboBoxUrlEnter() {
  if (!settleChanges()) return;
  if (m_browse) m_browse->Go(ComboBoxUrl->currentText());
  btnManual->setEnabled(false);
  if (m_toolbox) m_toolbox->TabEditorCommon->OriginSubmissionUrl = ComboBoxUrl->currentText();
}

void TFrameEditor::ComboBoxUrlClick() {
  if (!ComboBoxUrl->currentText().trimmed().isEmpty()) ComboBoxUrlEnter();
}

void TFrameEditor::ComboBoxUrlChange(bool focused) {
  if ((focused || ComboBoxUrl->hasFocus()) && engineTableOpen()) {
    const QString wanted = ComboBoxUrl->currentText().trimmed();
    TdbTable* t = engines();
    bool found = false;
    try {
      found = !wanted.isEmpty() && t->locate(QStringLiteral("MchUrl"), {wanted});
    } catch (const std::exception&) {
      found = false;
    }
    if (found) {
      DBLookupComboMachine->ShowEngineId(number(t, "MchInd"));
      if (!NoEngineChosen() && ComboBoxUrl->currentText().contains(u'!')) {
        // An address with a placeholder cannot be loaded: the home page is.
        const QSignalBlocker block(ComboBoxUrl);
        ComboBoxUrl->setEditText(text(t, "MchHom"));
      }
      DBLookupComboMachineChange();
    } else {
      ResetEngineBox();
    }
  }
  if (m_toolbox) m_toolbox->TabEditorCommon->OriginSubmissionUrl = ComboBoxUrl->currentText();
  UpdateButtons();
}

// ---------------------------------------------------------------- browser events

void TFrameEditor::setPictures() {
  if (m_browser) m_browser->SetPictures(ProgramSettings.Pictures);
}

void TFrameEditor::BeforeNavigate(const QString& url, bool isMainFrame, bool& cancel) {
  if (m_browser) m_browser->SetPictures(ProgramSettings.Pictures || url.contains(QLatin1String("res://")));
  // A frame loading inside the page keeps the page's links.
  if (!isMainFrame) return;
  if (m_mode == TEditorMode::emEdit && m_toolbox && m_toolbox->Modified()) {
    // The page wants to leave by itself (a timer, a script, a link) while
    // the definition holds changes that are not saved: the page stays, and
    // the changes with it. The status bar says why.
    cancel = true;
    StatusTextChange(FormatLngText(lngText(QStringLiteral("NavigationKept"), QStringLiteral("RTState"),
                                           QStringLiteral("Die Seite wollte %s laden; die Änderungen an der "
                                                          "Suchmaschine sind noch nicht gespeichert.")),
                                   {url}));
    return;
  }
  m_analysed = false;
  ButtonEdit->setEnabled(false);
  ButtonReload->setEnabled(false);
  if (m_toolbox) m_toolbox->ResetForPage();
}

void TFrameEditor::DocumentComplete(const QString& url) {
  if (!m_browser || (m_toolbox && m_toolbox->IsUpdating())) return;
  QApplication::restoreOverrideCursor();
  if (m_loadFailed) {
    // A page that did not load leaves nothing to edit: the browser shows
    // its error page, the status bar says why, the address stays in the
    // box for another try and the history does not take it.
    if (ShowStatusText)
      ShowStatusText(lngText(QStringLiteral("LoadFailed"), QStringLiteral("RTState"),
                             QStringLiteral("Die Seite %1 konnte nicht geladen werden: %2"))
                         .arg(url, m_loadError));
    ButtonEdit->setEnabled(false);
    if (m_toolbox) m_toolbox->TabEditorCommon->OriginSubmissionUrl = ComboBoxUrl->currentText();
    UpdateButtons();
    return;
  }
  ButtonEdit->setEnabled(true);
  // A document other than the one analysed (the load's own document that
  // connected after the one before it) is analysed afresh.
  const bool another = m_document->Generation() != m_browser->Bridge()->Generation();
  if (m_browser->HasDocument() && (!m_analysed || another)) {
    m_analysed = true;
    m_document->SetDocument(m_browser->Bridge());
    QPointer<TFrameEditor> self(this);
    const int generation = m_document->Generation();
    m_document->Analyse([self, url, generation](bool analysed) {
      if (!self || self->m_document->Generation() != generation) return;
      self->completeDocument(url, analysed);
    });
    return;
  }
  completeDocument(url, false);
}

void TFrameEditor::completeDocument(const QString& url, bool fresh) {
  const QString trimmed = url.trimmed();
  if (m_browser->HasDocument() && !trimmed.isEmpty() && !url.contains(QLatin1String("about:"))) {
    const QString host = QUrl(trimmed).host();
    if (host.toUpper() != m_lastHost.toUpper() && !host.trimmed().isEmpty()) {
      const qsizetype dot = host.indexOf(u'.');
      const QString cut = dot >= 0 ? host.left(dot) : QString();
      if (fresh && m_toolbox) {
        if (!LocateChosenEngine())
          m_toolbox->NewFromPage();
        else
          m_toolbox->LoadMachine();
      }
      m_lastHost = cut;
    }
    if (m_browse) m_browse->AddUrl(url);
    const QSignalBlocker block(ComboBoxUrl);
    ComboBoxUrl->setEditText(url);
    if (ComboBoxUrl->isVisible()) ComboBoxUrl->lineEdit()->selectAll();
  }
  if (m_toolbox) m_toolbox->TabEditorCommon->OriginSubmissionUrl = ComboBoxUrl->currentText();
  UpdateButtons();
}

QWebEnginePage* TFrameEditor::OpenPopup() {
  m_popups.removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
  if (m_popups.size() >= MaxPopups) {
    // A page that opens window after window gets no more than a few.
    StatusTextChange(FormatLngText(lngText(QStringLiteral("PopupRefused"), QStringLiteral("RTState"),
                                           QString::fromUtf8("Die Seite wollte ein weiteres Fenster öffnen; "
                                                             "es sind schon %d offen.")),
                                   {QString::number(m_popups.size())}));
    return nullptr;
  }
  auto* window = new TPopupWindow(this, [self = QPointer<TFrameEditor>(this)]() -> QWebEnginePage* {
    return self ? self->OpenPopup() : nullptr;
  });
  m_popups.append(window);
  window->show();
  return window->view->Page();
}

int TFrameEditor::OpenPopupCount() const {
  int n = 0;
  for (const QPointer<QWidget>& w : m_popups)
    if (w) ++n;
  return n;
}

void TFrameEditor::StatusTextChange(const QString& text) {
  if (ShowStatusText) ShowStatusText(text);
}

void TFrameEditor::ProgressChange(int progress, int progressMax) {
  if (!ShowProgress || (MainWindowVisible && !MainWindowVisible())) return;
  int percent = 0;
  if (progressMax > 0) percent = static_cast<int>(std::nearbyint(double(progress) / progressMax * 100.0));
  ShowProgress(percent);
}

void TFrameEditor::ShowWelcomePage() {
  if (!m_browser) return;
  TWaitCursor cursor;
  // The language table may bring a page of its own; the program's page
  // stands in for it.
  QFile builtIn(QStringLiteral(":/editor/welcome.html"));
  const QString own =
      builtIn.open(QIODevice::ReadOnly) ? QString::fromUtf8(builtIn.readAll()) : QStringLiteral("HTML");
  QString html = lngText(QStringLiteral("EditorHTML"), QStringLiteral("RTInfo"), own);
  html.replace(QLatin1String("<#IMG>"), QStringLiteral("qrc:/editor/"));
  // The page counts as blank: it enters neither the history nor the box.
  m_browser->setHtml(html, QUrl(QStringLiteral("about:blank")));
}

void TFrameEditor::BrowserCloseQuery(bool& canClose) {
  canClose = MessageDlg(lngText(QStringLiteral("MsgDlgCanClose"), QStringLiteral("RTMsgDlg"),
                                QStringLiteral("Aktives Dokument schließen?")),
                        MsgType::Confirmation, MsgButton::Yes | MsgButton::No) == ModalResult::Yes;
  if (canClose) ShowWelcomePage();
}

// ---------------------------------------------------------------- drops

bool TFrameEditor::BrowserDragOver(const QMimeData* data, const THtmlElementInfo& element) {
  if (!m_browser || !m_browser->HasDocument()) return false;
  int s = -1;
  int i = -1;
  if (!TFrameTabEditorLink::DragPayload(data, s, i)) return false;
  if (!IsFormField(element)) return false;
  if (s == TFrameTabEditorLink::UserSection && i == TFrameTabEditorLink::OptionButtonItem)
    return element.IsOptionButton();
  return true;
}

void TFrameEditor::BrowserDragDrop(const QMimeData* data, const THtmlElementInfo& element) {
  if (!BrowserDragOver(data, element) || !m_toolbox) return;
  m_toolbox->DropOnElement(element, true);
}

// ---------------------------------------------------------------- context menu

TNuvaHtmlElement* TFrameEditor::ContextElement() const {
  return m_contextElement;
}

void TFrameEditor::ShowContextMenu(const QPoint& globalPos) {
  if (!m_browser) return;
  menRemoveLink->setEnabled(false);
  m_contextElement = nullptr;
  m_selectedText.clear();
  menFrames->menuAction()->setVisible(false);
  menTextSelection->setEnabled(false);
  if (!m_browser->HasDocument()) {
    PopupMenu->popup(globalPos);
    return;
  }
  const QPoint local = m_browser->mapFromGlobal(globalPos);
  QPointer<TFrameEditor> self(this);
  m_browser->ElementAt(local, true, [self, globalPos](const THtmlElementInfo& info) {
    if (self) self->fillContextMenu(info, globalPos);
  });
}

void TFrameEditor::fillContextMenu(const THtmlElementInfo& info, const QPoint& globalPos) {
  // The field: known by the script's registry; its numbers only cross-check.
  if (m_analysed && IsFormField(info) && info.HasFormNumber && info.HasFieldNumber &&
      info.Generation == m_document->Generation()) {
    bool okForm = false;
    bool okField = false;
    const int f = info.FormNumberText.toInt(&okForm);
    const int i = info.FieldNumberText.toInt(&okField);
    TNuvaHtmlForm* form =
        okForm && f >= 1 && f <= m_document->FormCount() ? m_document->Forms(f - 1) : nullptr;
    TNuvaHtmlElement* element =
        form && okField && i >= 1 && i <= form->ElementCount() ? form->Elements(i - 1) : nullptr;
    if (element && element == m_document->ElementByHandle(info.Handle) && element->IsLinked()) {
      menRemoveLink->setEnabled(true);
      m_contextElement = element;
    }
  }
  const QString type = info.SelectionType.toUpper();
  // The text as the page writes it: an answer page is searched in its own
  // characters, not in what a style makes of them (upper case, say).
  if (type == u"TEXT" || type == u"RANGE")
    m_selectedText = info.SelectionSource.isEmpty() ? info.SelectionText : info.SelectionSource;
  const int n = static_cast<int>(info.FrameUrls.size());
  if (n > 0) {
    menFrames->setTitle(QStringLiteral("Frames (%1)").arg(n));
    menFrames->clear();
    for (int k = 0; k < n; ++k) {
      const bool readable = k < info.FrameReadable.size() ? info.FrameReadable.at(k) : true;
      const QString address = info.FrameUrls.at(k);
      // The caption is the address as it stands ("&" shown, no hot key).
      QAction* item = menFrames->addAction(QString(address).replace(u'&', QStringLiteral("&&")));
      item->setObjectName(QStringLiteral("FrameItem%1").arg(k));
      item->setData(address);
      item->setEnabled(readable);
      connect(item, &QAction::triggered, this, [this, address] { FrameItemClick(address); });
    }
  }
  menTextSelection->setEnabled(!m_selectedText.trimmed().isEmpty());
  menFrames->menuAction()->setVisible(n > 0);
  PopupMenu->popup(globalPos);
}

void TFrameEditor::FrameItemClick(const QString& url) {
  if (!settleChanges()) return;
  {
    const QSignalBlocker block(ComboBoxUrl);
    ComboBoxUrl->setEditText(url);
  }
  if (m_browse) m_browse->Go(url);
  btnManual->setEnabled(false);
  if (m_toolbox) m_toolbox->TabEditorCommon->OriginSubmissionUrl = url;
}
