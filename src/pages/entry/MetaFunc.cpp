/*
 * Imports a page's title and META values (keywords, description, page topic, language, author)
 * from a URL or a local HTML file. TMetaImport starts an asynchronous GET through TSubmitHttpCli
 * and gathers the body bytes until the head has ended or a size limit is hit, then aborts the
 * transfer. The bytes are decoded by byte-order mark, Content-Type or META charset, and the HTML
 * tokenizer's tag and text callbacks fill Info. Two timers guard the fetch: one for silence
 * between events and one for the whole fetch. m_failure and m_stop keep a failure already
 * reported, or an abort the import caused itself, from being reported again when requestDone
 * arrives.
 */
#include "MetaFunc.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include "Cp1252.h"
#include "DialogService.h"
#include "HptMod.h"
#include "PageHead.h"
#include "hpReg.h"

namespace MetaFunc {

void TSubmitHttpCli::relocate() {
  // Every relocation is followed with a GET.
  setRequestMethod(Method::Get);
  THttpCli::relocate();
}

namespace {

enum class Charset { Unknown, Utf8, Utf16LE, Utf16BE, Cp1252 };

Charset charsetByName(QByteArray name) {
  // The name is lowercased and stripped of one surrounding quote, so "\"UTF-8\"" becomes utf-8 and
  // maps to Utf8. Names not listed give Unknown.
  name = name.trimmed().toLower();
  if (name.startsWith('"') || name.startsWith('\'')) name = name.mid(1);
  if (name.endsWith('"') || name.endsWith('\'')) name.chop(1);
  if (name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8") return Charset::Utf8;
  // A byte stream that names UTF-16 in its META is read as UTF-8 (it could
  // not have been read that far otherwise).
  if (name == "utf-16" || name == "utf-16le" || name == "utf-16be") return Charset::Utf8;
  static const char* const kWestern[] = {"windows-1252", "cp1252",      "x-cp1252", "iso-8859-1",
                                         "iso8859-1",    "latin1",      "l1",       "us-ascii",
                                         "ascii",        "iso-8859-15", "latin-9",  "iso8859-15"};
  for (const char* w : kWestern)
    if (name == w) return Charset::Cp1252;
  return Charset::Unknown;
}

QByteArray charsetOfContentType(const QByteArray& contentType) {
  // Captures the name after "charset=", with optional spaces and quote. For example, "text/html;
  // charset=ISO-8859-1" gives ISO-8859-1.
  static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_\\-:.]+)"),
                                     QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(QString::fromLatin1(contentType));
  return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

// The charset a META of the page's head names ("<meta charset=...>" or the
// Content-Type given through "http-equiv").
QByteArray charsetOfMeta(const QByteArray& bytes) {
  static const QRegularExpression re(
      QStringLiteral("<meta[^>]*?charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_\\-:.]+)"),
      QRegularExpression::CaseInsensitiveOption);
  // Only the first 8192 bytes are searched. Reading them as Latin-1 maps each byte to one
  // character, so the pattern works on the raw bytes whatever their encoding.
  const QRegularExpressionMatch m = re.match(QString::fromLatin1(bytes.left(8192)));
  return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

bool validUtf8(const QByteArray& bytes, QString* text) {
  // A stateless decoder reports any invalid sequence through hasError, which sends the caller to
  // the code page 1252 fallback.
  QStringDecoder dec(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  QString out = dec(bytes);
  if (dec.hasError()) return false;
  *text = std::move(out);
  return true;
}

QString decodeAs(Charset cs, const QByteArray& bytes) {
  switch (cs) {
    case Charset::Utf8:
      return QString::fromUtf8(bytes);
    case Charset::Utf16LE: {
      QStringDecoder dec(QStringDecoder::Utf16LE);
      return dec(bytes);
    }
    case Charset::Utf16BE: {
      QStringDecoder dec(QStringDecoder::Utf16BE);
      return dec(bytes);
    }
    case Charset::Cp1252:
      return Cp1252::toUnicode(bytes);
    case Charset::Unknown:
      break;
  }
  // With no known charset, bytes that are valid UTF-8 are read as UTF-8, and anything else as code
  // page 1252.
  QString text;
  if (validUtf8(bytes, &text)) return text;
  return Cp1252::toUnicode(bytes);
}

}  // namespace

QString DecodePage(const QByteArray& bytes, const QByteArray& contentType) {
  // A byte-order mark wins over any declared charset and is stripped before decoding.
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  if (bytes.startsWith("\xFF\xFE")) return decodeAs(Charset::Utf16LE, bytes.mid(2));
  if (bytes.startsWith("\xFE\xFF")) return decodeAs(Charset::Utf16BE, bytes.mid(2));
  // The Content-Type header is asked before the page's own META.
  Charset cs = charsetByName(charsetOfContentType(contentType));
  if (cs == Charset::Unknown) cs = charsetByName(charsetOfMeta(bytes));
  return decodeAs(cs, bytes);
}

// Splits on space, double quote and comma, so a keyword of two words becomes two keywords. For
// example, "a, b" gives [a, b] and "a, b," gives [a, b, ""]. A semicolon is dropped only at the
// start of a keyword: "; a" gives [a], while "b;c" stays one keyword. Empty content gives [""].
QStringList SplitKeywords(const QString& content) {
  QStringList out;
  QString current;
  for (const QChar c : content) {
    if (c == u' ' || c == u'"' || c == u',') {
      // A separator ends the keyword; a run of them ends it once.
      if (!current.trimmed().isEmpty()) out << current;
      current.clear();
    } else if (c == u';' && current.isEmpty()) {
      // A semicolon that stands where a keyword would start separates too.
      continue;
    } else {
      current += c;
    }
  }
  // The last keyword counts also when it is empty: it empties its slot.
  out << current;
  return out;
}

// CR, LF and tab are removed rather than replaced by spaces, so "a\r\nb" gives "ab".
QString CleanMetaValue(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (const QChar c : value)
    if (c != u'\r' && c != u'\n' && c != u'\t') out += c;
  return out.trimmed();
}

namespace {
QString lng(QObject* owner, const QString& key, const QString& def) {
  return HptDM ? HptDM->GetLngText(owner, key, QStringLiteral("RTMsgDlg"), def) : def;
}
}  // namespace

void ShowTimeoutBox(QObject* owner) {
  MessageDlg(lng(owner, QStringLiteral("MsgDlgOnMetaTimeout"),
                 QStringLiteral("Es konnte keine Verbindung hergestellt werden")),
             MsgType::Error, MsgButton::Cancel);
}

void ShowErrorBox(QObject* owner, const QString& msg) {
  MessageDlg(lng(owner, QStringLiteral("MsgDlgOnMetaError"),
                 QStringLiteral("Beim Meta-Import ist ein Fehler aufgetreten:\r\nMeldung: ")) +
                 msg,
             MsgType::Error, MsgButton::Cancel);
}

bool AskRedirect(QObject* owner, const QString& newUrl, const QString& question) {
  const QString text = FormatLngText(lng(owner, QStringLiteral("MsgDlgOnRedirect"), question), {newUrl});
  // True means the user answered No; Yes gives false.
  return MessageDlg(text, MsgType::Warning, MsgButton::Yes | MsgButton::No) == ModalResult::No;
}

}  // namespace MetaFunc

using namespace MetaFunc;

TMetaImport::TMetaImport(QObject* parent) : QObject(parent) {
  // The client is a child of the import, and its events reach the import only through these
  // connections, which the destructor cuts.
  m_cli = new TSubmitHttpCli(this);
  connect(m_cli, &THttpCli::headerData, this, [this] { onHeader(); });
  connect(m_cli, &THttpCli::documentData, this, [this](const QByteArray& b) { onData(b); });
  connect(m_cli, &THttpCli::cookieReceived, this, [this](const QByteArray& v) { onCookie(v); });
  connect(m_cli, &THttpCli::locationChange, this, [this] { onLocationChange(); });
  connect(m_cli, &THttpCli::socketError, this, [this](int e, const QString& m) { onSocketError(e, m); });
  connect(m_cli, &THttpCli::backgroundException, this,
          [this](const QString& m) { onBackgroundException(m); });
  connect(m_cli, &THttpCli::requestDone, this, [this](int n, int e) { onRequestDone(n, e); });

  // The parser has no parent; the destructor frees it.
  m_parser = new TTokHtmlParser;
  m_parser->SetTranslate(true);
  m_parser->SetNormalize(false);
  m_parser->OnTag = [this](TTokHtmlParser&, QStringView tag, const QStringList& attributes) {
    tagEvent(tag.toString(), attributes);
  };
  m_parser->OnText = [this](TTokHtmlParser&, QStringView text) { textEvent(text.toString()); };

  m_timer = new QTimer(this);
  m_timer->setSingleShot(true);
  // The silence timer allows 30 s between header and data events; each of them restarts it.
  m_timer->setInterval(30000);
  connect(m_timer, &QTimer::timeout, this, [this] { onTimer(); });
  // A server that trickles never falls silent: the whole fetch has a limit
  // of its own.
  m_total = new QTimer(this);
  m_total->setSingleShot(true);
  m_total->setInterval(DefaultTotalLimit);
  connect(m_total, &QTimer::timeout, this, [this] { onTimer(); });
  ClearInfo();
}

TMetaImport::~TMetaImport() {
  m_timer->stop();
  m_total->stop();
  // Nothing of a running request reaches the owner any more; the client
  // aborts it without events when it goes.
  m_cli->disconnect(this);
  // The callbacks are emptied so that nothing can reach the owner through them any more.
  OnBusy = OnReady = OnTimeout = nullptr;
  OnError = nullptr;
  OnRedirect = nullptr;
  delete m_parser;
}

bool TMetaImport::Busy() const {
  return m_cli->state() == THttpCli::State::Busy;
}

int TMetaImport::TimeoutInterval() const {
  return m_timer->interval();
}

void TMetaImport::SetTimeoutInterval(int ms) {
  m_timer->setInterval(ms);
}

int TMetaImport::TotalLimit() const {
  return m_total->interval();
}

void TMetaImport::SetTotalLimit(int ms) {
  m_total->setInterval(ms);
}

void TMetaImport::raise(const TNotifyEvent& event) {
  // An empty callback is skipped.
  if (event) event(this);
}

// Starting an active timer restarts its countdown from zero.
void TMetaImport::restartTimer() {
  m_timer->start();
}

void TMetaImport::stopTimer() {
  m_timer->stop();
  m_total->stop();
}

void TMetaImport::ClearInfo() {
  Info = TMetaInfo{};
  Found = false;
}

void TMetaImport::ImportFromUrl() {
  // A request still running is aborted. The new request id stored below makes onRequestDone ignore
  // the end of the old one.
  if (m_cli->state() == THttpCli::State::Busy) m_cli->abort();
  ClearInfo();
  m_parser->ClearContent();
  m_raw.clear();
  m_stop = Stop::None;
  // Cookies live for one import only, and the first request sends none.
  m_cookies.clear();
  m_failure = Failure::None;
  m_cli->setUrl(Url.trimmed());
  m_cli->setProxy(Proxy.trimmed());
  m_cli->setProxyPort(ProxyPort.trimmed());
  m_cli->setProxyUsername(ProxyUsername.trimmed());
  m_cli->setProxyPassword(ProxyPassword.trimmed());
  m_cli->setCookie(QString());
  m_cli->setReceiveStream(nullptr);
  m_request = m_cli->getAsync();
  restartTimer();
  m_total->start();
  raise(OnBusy);
}

void TMetaImport::Cancel() {
  if (m_cli->state() == THttpCli::State::Busy) {
    // m_request is reset so onRequestDone ignores the aborted request's end, and no OnReady
    // follows a cancel.
    m_request = 0;
    m_failure = Failure::None;
    stopTimer();
    m_cli->abort();
  }
  ClearInfo();
}

void TMetaImport::ImportFromFile(const QString& fileName) {
  // A missing path or a folder returns without any event, and a running Internet import goes on.
  if (!QFileInfo(fileName).isFile()) return;
  // A running import from the Internet is given up: its end reports nothing.
  Cancel();
  raise(OnBusy);
  try {
    QFile f(fileName);
    // An unreadable file is not parsed: Info stays cleared by Cancel, and OnReady reports Found as
    // false.
    if (f.open(QIODevice::ReadOnly)) ParseText(DecodePage(f.readAll()));
  } catch (...) {
    ClearInfo();
  }
  raise(OnReady);
}

// ---------------------------------------------------------------- the request

void TMetaImport::onHeader() {
  restartTimer();
}

void TMetaImport::onData(const QByteArray& block) {
  // Once the head has ended or the limit was hit, later blocks are ignored.
  if (m_stop != Stop::None) return;
  restartTimer();
  // Blocks are gathered as bytes and decoded once at the end, so that a
  // character or tag split between two blocks stays whole. The title and
  // the META tags stand in the head: the page is read to its end, and no
  // further than PageHead::MaxBytes in any case.
  switch (PageHead::Append(m_raw, block)) {
    case PageHead::Gathered::More:
      return;
    case PageHead::Gathered::HeadEnded:
      m_stop = Stop::HeadEnded;
      break;
    case PageHead::Gathered::Cut:
      m_stop = Stop::Cut;
      break;
  }
  // The abort's error is turned into success in onRequestDone, because m_stop is set.
  m_cli->abort();
}

void TMetaImport::onCookie(const QByteArray& value) {
  // Only the name=value part before the first ';' is kept. For example, "sid=abc; Path=/" stores
  // sid = abc under the current URL's lowercased host. An empty name or a missing '=' is ignored.
  const QString pair =
      QString::fromLatin1(value.left(value.indexOf(';') < 0 ? value.size() : value.indexOf(';')));
  const qsizetype eq = pair.indexOf(u'=');
  if (eq <= 0) return;
  const QString host = QUrl(m_cli->url()).host().toLower();
  m_cookies[host].insert(pair.left(eq).trimmed(), pair.mid(eq + 1).trimmed());
}

QString TMetaImport::cookiesFor(const QString& url) const {
  const auto it = m_cookies.constFind(QUrl(url).host().toLower());
  if (it == m_cookies.constEnd()) return {};
  QStringList pairs;
  // Pairs are sorted by text and joined with "; ", as in "a=1; b=2".
  for (auto c = it->constBegin(); c != it->constEnd(); ++c) pairs << c.key() + u'=' + c.value();
  pairs.sort();
  return pairs.join(QStringLiteral("; "));
}

void TMetaImport::onLocationChange() {
  // Bytes gathered from the redirecting response are dropped; the new location starts from
  // nothing.
  m_raw.clear();
  m_stop = Stop::None;
  Found = false;
  bool abort = false;
  // The user's answer may take its time: the silence of the server is not
  // counted meanwhile.
  stopTimer();
  if (OnRedirect) OnRedirect(this, m_cli->url(), abort);
  if (abort) {
    // Refused makes onRequestDone clear Info without an OnError.
    m_failure = Failure::Refused;
    m_cli->abort();
    return;
  }
  // Cookies the server set go back to the same host only.
  m_cli->setCookie(cookiesFor(m_cli->url()));
  restartTimer();
  // Both timers start anew for each followed location.
  m_total->start();
}

void TMetaImport::fail(const QString& message) {
  stopTimer();
  // Marked as reported so that later socket errors, timeouts and requestDone do not report it
  // again.
  m_failure = Failure::Reported;
  m_cli->abort();
  if (OnError) OnError(this, message);
}

void TMetaImport::onSocketError(int, const QString&) {
  // Only the first failure of a run is reported.
  if (m_failure != Failure::None) return;
  fail(QStringLiteral("Windows Socketfehler"));
}

void TMetaImport::onBackgroundException(const QString& message) {
  if (m_failure != Failure::None) return;
  fail(message);
}

void TMetaImport::onTimer() {
  stopTimer();
  // A timer that fires after the request has ended, or after a failure was reported, does nothing.
  if (m_cli->state() != THttpCli::State::Busy || m_failure != Failure::None) return;
  // OnTimeout replaces OnError here. The following requestDone sees the failure, clears Info and
  // raises OnReady.
  m_failure = Failure::Reported;
  m_cli->abort();
  raise(OnTimeout);
}

void TMetaImport::onRequestDone(int request, int error) {
  // Ends of requests other than the current one are ignored.
  if (request != m_request) return;
  stopTimer();
  const Failure failure = m_failure;
  m_failure = Failure::None;
  m_request = 0;
  // Reads the stop reason and resets it for the next run in one step.
  const Stop stop = std::exchange(m_stop, Stop::None);
  // The import itself stopped the reading: what came is the page's head.
  if (stop != Stop::None && error == THttpCli::ErrAborted) error = THttpCli::NoError;
  if (failure != Failure::None) {
    // Reported already (or refused by the owner): whatever came is no page.
    ClearInfo();
  } else if (error != THttpCli::NoError) {
    ClearInfo();
    if (OnError) OnError(this, m_cli->lastErrorText());
  } else if (m_cli->statusCode() != 200 && m_cli->statusCode() != 0) {
    ClearInfo();
    if (OnError)
      OnError(this,
              QStringLiteral("HTTP-Fehler %1 (%2)").arg(m_cli->statusCode()).arg(m_cli->reasonPhrase()));
  } else {
    // A cut page is still parsed after the warning. The message gives PageHead::MaxBytes in whole
    // MB, by integer division.
    if (stop == Stop::Cut && OnError)
      OnError(this, QStringLiteral("Die Seite ist größer als %1 MB, ohne dass ihr Kopf vorher endet: gelesen "
                                   "wurde nur ihr Anfang.")
                        .arg(PageHead::MaxBytes / (1024 * 1024)));
    try {
      ParseText(DecodePage(m_raw, m_cli->responseHeader("Content-Type")));
    } catch (...) {
      ClearInfo();
    }
  }
  m_raw.clear();
  raise(OnReady);
}

// ---------------------------------------------------------------- parsing

void TMetaImport::ParseText(const QString& html) {
  ClearInfo();
  m_inTitle = false;
  m_parser->SetContentText(html);
  m_parser->Execute();
  m_parser->ClearContent();
  QString line;
  // Non-blank slots are joined with ", " and the trailing comma is removed. For example, ["a", "",
  // "b"] gives "a, b, ", then "a, b," after trimming, then "a, b". Found is true only when at
  // least one keyword slot is non-blank, so a description alone does not count.
  for (const QString& k : Info.Keywords)
    if (!k.trimmed().isEmpty()) line += k.trimmed() + QStringLiteral(", ");
  line = line.trimmed();
  if (line.endsWith(u',')) line.chop(1);
  Info.KeywordLine = line;
  Found = !line.isEmpty();
}

void TMetaImport::tagEvent(const QString& tag, const QStringList& attributes) {
  if (tag.compare(QLatin1String("title"), Qt::CaseInsensitive) == 0) {
    m_inTitle = true;
    return;
  }
  if (tag.compare(QLatin1String("/title"), Qt::CaseInsensitive) == 0) {
    m_inTitle = false;
    return;
  }
  if (tag.compare(QLatin1String("meta"), Qt::CaseInsensitive) != 0) return;
  // The name comes from "name", or failing that "http-equiv", or failing that "http-equive", and
  // is uppercased for the comparisons below.
  QString name = HtmlAttributeValue(attributes, u"name").toUpper().trimmed();
  if (name.isEmpty()) name = HtmlAttributeValue(attributes, u"http-equiv").toUpper().trimmed();
  if (name.isEmpty()) name = HtmlAttributeValue(attributes, u"http-equive").toUpper().trimmed();
  const QString content = CleanMetaValue(HtmlAttributeValue(attributes, u"content"));
  const QString lang = HtmlAttributeValue(attributes, u"lang");
  // Keywords and description are taken only from a META with no lang or lang DE, in any case; the
  // other names take any language.
  const bool german = lang.isEmpty() || lang.compare(QLatin1String("DE"), Qt::CaseInsensitive) == 0;
  if (name == QLatin1String("KEYWORDS")) {
    if (german) storeKeywords(content);
  } else if (name == QLatin1String("DESCRIPTION")) {
    if (german) Info.Description = content;
  } else if (name == QLatin1String("PAGE-TOPIC")) {
    Info.PageTopic = content;
  } else if (name == QLatin1String("LANGUAGE")) {
    Info.Language = content;
  } else if (name == QLatin1String("AUTHOR")) {
    Info.Author = content;
  }
}

void TMetaImport::textEvent(const QString& text) {
  // Only the first text after <title> is taken; clearing m_inTitle makes later text pieces of the
  // title be ignored.
  if (!m_inTitle) return;
  // The title goes into a one-line field.
  Info.Title = CleanMetaValue(text);
  m_inTitle = false;
}

void TMetaImport::storeKeywords(const QString& content) {
  const QStringList words = SplitKeywords(content);
  QString more;
  int slot = 0;
  for (const QString& w : words) {
    // The first 16 words, empty ones included, take the slots in order. From the 17th on,
    // non-blank words join MoreKeywords with ", ". For example, 18 words fill slots 0 to 15 and
    // give "w17, w18".
    if (slot < 16)
      Info.Keywords[slot++] = w;
    else if (!w.trimmed().isEmpty())
      more += w + QStringLiteral(", ");
  }
  more = more.trimmed();
  if (more.endsWith(u',')) more.chop(1);
  Info.MoreKeywords = more;
}
