/*
 * Builds and runs the keyword editor dialog: sixteen keyword edits in two columns of eight, a
 * field of further keywords, a read-only preview of META lines, and the import and export buttons.
 * Every edit change and every setter of a preview value calls KeywordChange, which rebuilds the
 * preview from the edits and the stored page values. On the first show the edits are filled from
 * the data module, and OK writes them back packed into KeywordArray, ExtraKeywords and
 * KeywordLine. The import object reports through callbacks that fill the edits and page values. It
 * is deleted in done, so no callback arrives after the dialog has closed.
 */
#include "Keywords.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Cp1252.h"
#include "DataNuva.h"
#include "DialogService.h"
#include "FocusKeys.h"
#include "HptMod.h"
#include "HtmlHelpAPI.h"
#include "MainUtils.h"
#include "MetaFunc.h"
#include "MiscNuvaUtils.h"
#include "ProgramFolder.h"
#include "SaveSettings.h"

namespace {

// Sets the object name and a "Tag" property in one call and returns the widget, so creation,
// naming and assignment fit in one expression.
template <typename T>
T* tagged(T* w, const QString& name, int tag) {
  w->setObjectName(name);
  w->setProperty("Tag", tag);
  return w;
}

// Pairs of label and pattern, all separated by '|'.
const QString kFilterHtml = QStringLiteral("HTML-Dateien (*.HTM,*.HTML)|*.htm;*.html|Alle Dateien|*.*");

// A text file of lines ending in CR LF: code page 1252 when every character
// has a byte there, otherwise UTF-8 with a byte-order mark.
bool writeLines(const QString& fileName, const QStringList& lines) {
  // Each line, the last one included, ends in CR LF.
  QString text;
  for (const QString& l : lines) text += l + QStringLiteral("\r\n");
  const QByteArray bytes =
      Cp1252::canEncode(text) ? Cp1252::fromUnicode(text) : QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
  // short write leaves an existing file as it was.
  QSaveFile f(fileName);
  if (!f.open(QIODevice::WriteOnly)) return false;
  // A short write is treated as failure and the temporary file is dropped.
  if (f.write(bytes) != bytes.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

}  // namespace

// Only the double quote is escaped; other characters such as < or & go into the attribute
// unchanged. For example, the name "author" with the value A "B" gives <META NAME="author"
// CONTENT="A &quot;B&quot;">.
QString MetaLine(const QString& name, const QString& value) {
  // A double quote inside the value would end the attribute early.
  QString v = value;
  v.replace(u'"', QLatin1String("&quot;"));
  return QStringLiteral("<META NAME=\"%1\" CONTENT=\"%2\">").arg(name, v);
}

TfrmKeywords::TfrmKeywords(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("frmKeywords"));
  setProperty("Tag", 1);
  setWindowTitle(QString::fromUtf8("Schlüsselwort-Editor"));
  setModal(true);

  gbKeywords =
      tagged(new QGroupBox(QString::fromUtf8("Schlüsselwörter:"), this), QStringLiteral("gbKeywords"), 1);
  auto* grid = new QGridLayout(gbKeywords);
  for (int i = 0; i < 16; ++i) {
    lblKeyWord[i] = tagged(new QLabel(QString::fromUtf8("Schlüsselwort %1:").arg(i + 1), gbKeywords),
                           QStringLiteral("lblKeyWord%1").arg(i + 1), 1);
    edtKeyWord[i] = tagged(new QLineEdit(gbKeywords), QStringLiteral("edtKeyWord%1").arg(i + 1), 0);
    lblKeyWord[i]->setBuddy(edtKeyWord[i]);
    // Keywords 1 to 8 fill columns 0 and 1, keywords 9 to 16 fill columns 2 and 3. For example, i
    // = 10 gives row 2, with the label in column 2 and the edit in column 3.
    const int row = i % 8, col = (i / 8) * 2;
    grid->addWidget(lblKeyWord[i], row, col);
    grid->addWidget(edtKeyWord[i], row, col + 1);
  }
  lblAddKeywords =
      tagged(new QLabel(QString::fromUtf8("Zusätzliche Schlüsselwörter (mit Komma getrennt):"), gbKeywords),
             QStringLiteral("lblAddKeywords"), 1);
  edtAddKeywords = tagged(new QLineEdit(gbKeywords), QStringLiteral("edtAddKeywords"), 0);
  // The further keywords take rows 8 and 9 and span all four columns below the sixteen edits.
  grid->addWidget(lblAddKeywords, 8, 0, 1, 4);
  grid->addWidget(edtAddKeywords, 9, 0, 1, 4);
  // Only the edit columns grow when the dialog widens; the labels keep their width.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);

  gbManager = tagged(new QGroupBox(QString::fromUtf8("Schlüsselwort-Manager:"), this),
                     QStringLiteral("gbManager"), 1);
  memMeta = tagged(new QPlainTextEdit(gbManager), QStringLiteral("memMeta"), 0);
  memMeta->setReadOnly(true);
  // The preview takes no focus, so MoveFocusWithin, which needs Tab focus, goes past it with the
  // arrow and Enter keys.
  memMeta->setFocusPolicy(Qt::NoFocus);
  memMeta->setLineWrapMode(QPlainTextEdit::NoWrap);
  memMeta->setMinimumHeight(110);
  auto* manager = new QVBoxLayout(gbManager);
  manager->addWidget(memMeta);

  PopupImport = tagged(new QMenu(this), QStringLiteral("PopupImport"), 0);
  Lokal1 = tagged(PopupImport->addAction(QStringLiteral("Lokal")), QStringLiteral("Lokal1"), 1);
  Internet1 = tagged(PopupImport->addAction(QStringLiteral("Internet")), QStringLiteral("Internet1"), 1);
  btnMetaImport = tagged(new QToolButton(this), QStringLiteral("btnMetaImport"), 1);
  btnMetaImport->setText(QStringLiteral("Meta-Tag Import"));
  // The main part of the button runs the Internet import (see the clicked connection below); its
  // arrow opens the menu with Lokal and Internet.
  btnMetaImport->setPopupMode(QToolButton::MenuButtonPopup);
  btnMetaImport->setMenu(PopupImport);

  PopupExport = tagged(new QMenu(this), QStringLiteral("PopupExport"), 0);
  Speichern1 = tagged(PopupExport->addAction(QStringLiteral("Speichern")), QStringLiteral("Speichern1"), 1);
  Kopieren1 = tagged(PopupExport->addAction(QStringLiteral("Kopieren")), QStringLiteral("Kopieren1"), 1);
  AlleWoerterloeschen1 = tagged(PopupExport->addAction(QString::fromUtf8("Alle Wörter löschen")),
                                QStringLiteral("AlleWoerterloeschen1"), 1);
  btnMetaExport = tagged(new QToolButton(this), QStringLiteral("btnMetaExport"), 1);
  btnMetaExport->setText(QStringLiteral("Meta-Tag Export"));
  // The export button only opens its menu; it has no action of its own.
  btnMetaExport->setPopupMode(QToolButton::InstantPopup);
  btnMetaExport->setMenu(PopupExport);
  // A right click on the preview opens the same export menu.
  memMeta->setContextMenuPolicy(Qt::CustomContextMenu);

  btnClose = tagged(new QPushButton(QStringLiteral("   &OK"), this), QStringLiteral("btnClose"), 1);
  btnCancel = tagged(new QPushButton(QStringLiteral(" &Abbrechen"), this), QStringLiteral("btnCancel"), 1);
  btnHelp = tagged(new QPushButton(QStringLiteral(" &Hilfe"), this), QStringLiteral("btnHelp"), 1);
  // None of these buttons becomes the dialog's default button, so Enter pressed in an edit does
  // not close the dialog.
  for (QPushButton* b : {btnClose, btnCancel, btnHelp}) b->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnMetaImport);
  buttons->addWidget(btnMetaExport);
  buttons->addStretch();
  buttons->addWidget(btnClose);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);
  auto* all = new QVBoxLayout(this);
  all->addWidget(gbKeywords);
  all->addWidget(gbManager);
  all->addLayout(buttons);
  resize(640, 520);

  // Every change in any keyword edit rebuilds the preview at once.
  for (QLineEdit* e : edtKeyWord) connect(e, &QLineEdit::textChanged, this, [this] { KeywordChange(); });
  connect(edtAddKeywords, &QLineEdit::textChanged, this, [this] { KeywordChange(); });
  connect(memMeta, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupExport->popup(memMeta->mapToGlobal(at)); });
  connect(btnMetaImport, &QToolButton::clicked, this, [this] { Internet1Click(); });
  connect(Internet1, &QAction::triggered, this, [this] { Internet1Click(); });
  connect(Lokal1, &QAction::triggered, this, [this] { Lokal1Click(); });
  connect(Speichern1, &QAction::triggered, this, [this] { Speichern1Click(); });
  connect(Kopieren1, &QAction::triggered, this, [this] { Kopieren1Click(); });
  connect(AlleWoerterloeschen1, &QAction::triggered, this, [this] { AlleWoerterloeschen1Click(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });

  // The import is a child of the dialog and its callbacks capture this; done deletes it before the
  // dialog goes away, so none of them runs on a closed dialog.
  FMetaImport = new TMetaImport(this);
  FMetaImport->OnBusy = [this](QObject* s) { OnMetaBusy(s); };
  FMetaImport->OnReady = [this](QObject* s) { OnMetaReady(s); };
  FMetaImport->OnTimeout = [this](QObject* s) { OnMetaTimeout(s); };
  FMetaImport->OnError = [this](QObject* s, const QString& m) { OnMetaError(s, m); };
  FMetaImport->OnRedirect = [this](QObject* s, const QString& u, bool& a) { OnRedirect(s, u, a); };

  nuvamain::TranslateWindow(this);
  nuvamain::ReserveMenuArrow(btnMetaExport);
  // The window previews keys.
  qApp->installEventFilter(this);
}

TfrmKeywords::~TfrmKeywords() {
  // The application-wide filter is removed so that no key event reaches the dialog once it is
  // gone.
  qApp->removeEventFilter(this);
}

// Each setter of a preview value rebuilds the preview. SetTitle and SetUrl do not, because neither
// value appears in it.
void TfrmKeywords::SetDescription(const QString& v) {
  m_description = v;
  KeywordChange();
}
void TfrmKeywords::SetLanguage(const QString& v) {
  m_language = v;
  KeywordChange();
}
void TfrmKeywords::SetAuthor(const QString& v) {
  m_author = v;
  KeywordChange();
}
void TfrmKeywords::SetPageTopic(const QString& v) {
  m_pageTopic = v;
  KeywordChange();
}

QString TfrmKeywords::lng(const QString& key, const QString& kind, const QString& def) {
  // Without the data module, the built-in German default text is returned.
  return HptDM ? HptDM->GetLngText(this, key, kind, def) : def;
}

void TfrmKeywords::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FormShow runs on the first show only, so showing the dialog again keeps the user's edits
  // instead of reloading them from the data module.
  if (m_shown) return;
  m_shown = true;
  FormShow();
}

void TfrmKeywords::FormShow() {
  CenterOnMainForm(this);
  if (Data) {
    // The edits are loaded trimmed. KeywordLine is cleared while the dialog is open, and only OK
    // sets it again, so after Cancel it stays empty.
    for (int i = 0; i < 16; ++i) edtKeyWord[i]->setText(Data->KeywordArray[i].trimmed());
    edtAddKeywords->setText(Data->ExtraKeywords.trimmed());
    Data->KeywordLine.clear();
  }
  KeywordChange();
  edtKeyWord[0]->setFocus();
}

bool TfrmKeywords::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    // The filter sees every key press of the application. Only presses aimed at a widget of this
    // dialog are offered to HandleFocusKey, and a key it uses is swallowed.
    if (w && w->window() == this && HandleFocusKey(this, static_cast<QKeyEvent*>(event))) return true;
  }
  return QDialog::eventFilter(watched, event);
}

bool TfrmKeywords::moveFocus(bool forward) {
  return MoveFocusWithin(this, forward);
}

QString TfrmKeywords::JoinedKeywords() const {
  QStringList words;
  for (const QLineEdit* e : edtKeyWord)
    if (!e->text().trimmed().isEmpty()) words << e->text().trimmed();
  return words.join(QStringLiteral(", "));
}

void TfrmKeywords::KeywordChange() {
  // Guards against a call before the preview exists.
  if (!memMeta) return;
  QString keywords = JoinedKeywords();
  const QString extra = edtAddKeywords->text().trimmed();
  // The further keywords follow after ", ". For example, keywords "a, b" and extra "c" give "a, b,
  // c"; with no keywords, extra alone gives "c".
  if (!extra.isEmpty()) keywords = keywords.isEmpty() ? extra : keywords + QStringLiteral(", ") + extra;
  // Rows appear in this fixed order. A value that is blank after trimming gives no line, so an
  // empty dialog shows an empty preview; non-blank values go in untrimmed.
  const std::pair<const char*, QString> rows[] = {{"keywords", keywords},
                                                  {"description", m_description},
                                                  {"content-language", m_language},
                                                  {"author", m_author},
                                                  {"page-topic", m_pageTopic}};
  QStringList lines;
  for (const auto& [name, value] : rows)
    if (!value.trimmed().isEmpty()) lines << MetaLine(QString::fromLatin1(name), value);
  memMeta->setPlainText(lines.join(u'\n'));
}

void TfrmKeywords::btnCloseClick() {
  moveFocus(true);
  if (Data) {
    // The slots are cleared first, then the non-blank edits are packed to the front in order. For
    // example, edits 1 and 3 filled with 2 blank fill slots 0 and 1 and leave the rest empty.
    Data->KeywordArray.fill(QString());
    int slot = 0;
    for (const QLineEdit* e : edtKeyWord)
      if (!e->text().trimmed().isEmpty()) Data->KeywordArray[slot++] = e->text().trimmed();
    // Stored untrimmed; KeywordLineOf trims it for the line.
    Data->ExtraKeywords = edtAddKeywords->text();
    Data->KeywordLine = KeywordLineOf(Data->KeywordArray, Data->ExtraKeywords);
  }
  accept();
}

// Unlike the preview, the further keywords follow after a bare comma. For example, slots "a" and
// "b" with extra " c " give "a, b,c".
QString TfrmKeywords::KeywordLineOf(const std::array<QString, 16>& keywords, const QString& extra) {
  QStringList words;
  for (const QString& k : keywords)
    if (!k.trimmed().isEmpty()) words << k.trimmed();
  QString line = words.join(QStringLiteral(", "));
  const QString more = extra.trimmed();
  if (!more.isEmpty()) line = line.isEmpty() ? more : line + u',' + more;
  return line;
}

void TfrmKeywords::btnHelpClick() {
  ShowHelpTopic(QStringLiteral("HTML\\Schnelleinstieg\\Schluesselwort-Editor.html"));
}

void TfrmKeywords::done(int result) {
  // The import goes with the closing: nothing of it arrives afterwards.
  delete FMetaImport;
  FMetaImport = nullptr;
  QDialog::done(result);
}

// ---------------------------------------------------------------- export

void TfrmKeywords::Speichern1Click() {
  FileRequest r;
  r.kind = FileDialogKind::Save;
  r.title =
      lng(QStringLiteral("SaveDialog1"), QStringLiteral("RTCaption"), QStringLiteral("Meta-Tags speichern"));
  r.filter = QStringLiteral("Textdatei (*.TXT)|*.txt|Alle Dateien (*.*)|*.*");
  r.defaultExt = QStringLiteral("TXT");
  r.fileName = QStringLiteral("Metatag.txt");
  r.overwritePrompt = true;
  QString chosen;
  // A cancelled dialog or an empty file name writes nothing.
  if (!DialogService::instance().execFile(r, chosen) || chosen.isEmpty()) return;
  // An empty preview gives no lines rather than one empty line, so the file gets no lone CR LF.
  const QStringList lines =
      memMeta->toPlainText().isEmpty() ? QStringList() : memMeta->toPlainText().split(u'\n');
  // The language text carries a %s that FormatLngText fills with the chosen file name.
  if (!writeLines(chosen, lines))
    MessageDlg(FormatLngText(lng(QStringLiteral("Speichern1Click"), QStringLiteral("RTMsgDlg"),
                                 QStringLiteral("Die Datei %s konnte nicht geschrieben werden.")),
                             {chosen}),
               MsgType::Error, MsgButton::OK);
}

void TfrmKeywords::Kopieren1Click() {
  // The whole text goes to the clipboard. The selection is only visual, and moving the cursor to
  // the start drops it again.
  memMeta->selectAll();
  QApplication::clipboard()->setText(memMeta->toPlainText());
  memMeta->moveCursor(QTextCursor::Start);
  ShowMessage(lng(QStringLiteral("btnCopyClick"), QStringLiteral("RTShwMsg"),
                  QStringLiteral("Meta-Tags erfolgreich in Zwischenablage kopiert!")));
}

// Clears the keywords, description, title and author; language and page topic are kept.
void TfrmKeywords::AlleWoerterloeschen1Click() {
  for (QLineEdit* e : edtKeyWord) e->clear();
  edtAddKeywords->clear();
  m_description.clear();
  m_title.clear();
  m_author.clear();
  KeywordChange();
}

// ---------------------------------------------------------------- import

void TfrmKeywords::Internet1Click() {
  // After done has freed the import, the menu does nothing.
  if (!FMetaImport) return;
  FMetaImport->Proxy = ProgramSettings.Proxy;
  FMetaImport->ProxyPort = ProgramSettings.Proxyport;
  FMetaImport->ProxyUsername = ProgramSettings.Proxyusername;
  FMetaImport->ProxyPassword = ProgramSettings.Proxypassword;
  QString url = m_url.trimmed();
  if (!url.contains(QLatin1String("http"))) url.prepend(QStringLiteral("http://"));
  FMetaImport->Url = url;
  // Reset for each run, so a box shown for an earlier import does not silence this one.
  m_importReported = false;
  FMetaImport->ImportFromUrl();
}

void TfrmKeywords::Lokal1Click() {
  if (!FMetaImport) return;
  FileRequest r;
  r.kind = FileDialogKind::Open;
  r.title = QStringLiteral("Meta-Import");
  r.filter = kFilterHtml;
  r.defaultExt = QStringLiteral("html");
  r.initialDir = ProgramFolder::path();
  r.mustExist = true;
  QString chosen;
  if (!DialogService::instance().execFile(r, chosen) || chosen.isEmpty()) return;
  m_importReported = false;
  FMetaImport->ImportFromFile(chosen);
}

void TfrmKeywords::OnMetaBusy(QObject*) {
  // Busy disables the import button; ready, timeout and error enable it again.
  btnMetaImport->setEnabled(false);
}

void TfrmKeywords::OnMetaReady(QObject*) {
  btnMetaImport->setEnabled(true);
  if (!FMetaImport) return;
  // OnReady follows OnError or OnTimeout for the same run. An HTTP 404, for example, first shows
  // the error box, which sets m_importReported, and then reaches this point silently.
  if (!FMetaImport->Found) {
    // A page that came but holds no keywords says so; a failure was told
    // by its own box already.
    if (!m_importReported)
      MessageDlg(lng(QStringLiteral("MsgDlgNoMetaTags"), QStringLiteral("RTMsgDlg"),
                     QString::fromUtf8("Die Seite enthält keine Meta-Tags mit Schlüsselwörtern (META "
                                       "NAME=\"keywords\"). Es wurde nichts übernommen.")),
                 MsgType::Information, MsgButton::OK);
    // A further OnReady of the same run stays silent too.
    m_importReported = true;
    return;
  }
  const TMetaInfo& info = FMetaImport->Info;
  if (Data) Data->MetaFound = true;
  // All 16 edits are overwritten, so empty slots of the import clear their edits.
  for (int i = 0; i < 16; ++i) edtKeyWord[i]->setText(info.Keywords[i]);
  edtAddKeywords->setText(info.MoreKeywords);
  // A page that lacks a value leaves the one the dialog holds.
  if (!info.Description.trimmed().isEmpty()) m_description = info.Description;
  // The imported language and page topic are not taken over.
  if (!info.Title.trimmed().isEmpty()) m_title = info.Title;
  if (info.Author.contains(u'@') && info.Author.contains(u'.')) m_author = info.Author;
  KeywordChange();
}

void TfrmKeywords::OnMetaTimeout(QObject*) {
  // The flag is set before the box, so the OnReady that follows shows no second message.
  m_importReported = true;
  MetaFunc::ShowTimeoutBox(this);
  btnMetaImport->setEnabled(true);
}

void TfrmKeywords::OnMetaError(QObject*, const QString& msg) {
  m_importReported = true;
  MetaFunc::ShowErrorBox(this, msg);
  btnMetaImport->setEnabled(true);
}

void TfrmKeywords::OnRedirect(QObject*, const QString& newUrl, bool& abort) {
  // AskRedirect gives true when the answer is No, which aborts the import. A Yes lets it go on and
  // adopts the new URL as the dialog's Url().
  abort = MetaFunc::AskRedirect(
      this, newUrl,
      QString::fromUtf8(
          "Es wurde eine automatische Weiterleitung auf \r\n%s gefunden. Suchmaschinen ignorieren "
          "meist die Anmeldung solcher Seiten!\r\nMöchten Sie die Meta-Tags dennoch importieren und "
          "die neue Url übernehmen?"));
  if (abort) m_importReported = true;
  if (!abort) m_url = newUrl;
}
