#include "EngineFarm.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <zlib.h>

namespace {

// Codes not listed get "Status", so the status line always has some reason phrase.
QByteArray reasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 407:
      return "Proxy Authentication Required";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// One chunk of a chunked body; plain bytes when not chunked.
QByteArray frame(const QByteArray& data, bool chunked) {
  // An empty slice is not framed, because a chunk of size zero would read as the end of the body.
  // "hello" becomes "5\r\nhello\r\n".
  if (!chunked || data.isEmpty()) return data;
  return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

QByteArray attr(const QByteArray& name, const QByteArray& value) {
  QByteArray v = value;
  // '&' is replaced first so the entities added after it are not escaped a second time; a"b gives
  // name="a&quot;b".
  v.replace('&', "&amp;").replace('"', "&quot;").replace('<', "&lt;");
  return " " + name + "=\"" + v + "\"";
}

// Returns the first pair with that key, still percent-encoded; a missing key and an empty value
// both give an empty result.
QByteArray firstValue(const QList<QPair<QByteArray, QByteArray>>& pairs, const QByteArray& key) {
  for (const auto& p : pairs)
    if (p.first == key) return p.second;
  return {};
}

}  // namespace

// ---- FarmRequest

QByteArray FarmRequest::header(const QByteArray& name) const {
  // Names are compared without case and the first matching header wins.
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

bool FarmRequest::hasHeader(const QByteArray& name) const {
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QList<QPair<QByteArray, QByteArray>> FarmRequest::pairs(const QByteArray& urlEncoded) {
  QList<QPair<QByteArray, QByteArray>> out;
  // No decoding happens here, and each part splits at its first '='. "a=1&&b=x=y&c" gives (a,1),
  // (b,x=y) and (c,"").
  for (const QByteArray& part : urlEncoded.split('&')) {
    if (part.isEmpty()) continue;
    const qsizetype eq = part.indexOf('=');
    if (eq < 0)
      out.append({part, QByteArray()});
    else
      out.append({part.left(eq), part.mid(eq + 1)});
  }
  return out;
}

QByteArray FarmRequest::decode(const QByteArray& encoded) {
  QByteArray plus = encoded;
  // '+' turns into a space before percent-decoding, so an encoded plus survives: "a+b%2Bc" gives
  // "a b+c".
  plus.replace('+', ' ');
  return QByteArray::fromPercentEncoding(plus);
}

QByteArray FarmRequest::queryValue(const QByteArray& key) const {
  return firstValue(pairs(query), key);
}

QByteArray FarmRequest::formValue(const QByteArray& key) const {
  return firstValue(pairs(body), key);
}

QByteArray FarmRequest::queryText(const QByteArray& key) const {
  return decode(queryValue(key));
}

QByteArray FarmRequest::formText(const QByteArray& key) const {
  return decode(formValue(key));
}

QList<QByteArray> FarmRequest::cookies() const {
  // Collects the pairs of every Cookie header, split at ';' and trimmed, in order of arrival.
  QList<QByteArray> out;
  for (const auto& h : headers) {
    if (h.first.compare("Cookie", Qt::CaseInsensitive) != 0) continue;
    for (const QByteArray& one : h.second.split(';'))
      if (!one.trimmed().isEmpty()) out.append(one.trimmed());
  }
  return out;
}

bool FarmRequest::hasCookie(const QByteArray& pair) const {
  for (const auto& h : headers) {
    if (h.first.compare("Cookie", Qt::CaseInsensitive) != 0) continue;
    // The whole "name=value" pair must match exactly after trimming.
    for (const QByteArray& one : h.second.split(';'))
      if (one.trimmed() == pair) return true;
  }
  return false;
}

// ---- FarmResponse

FarmResponse& FarmResponse::header(const QByteArray& name, const QByteArray& value) {
  // Appends, so a name given twice is sent twice, in the order given.
  headers.append({name, value});
  return *this;
}

// ---- Forms

QByteArray FarmField::html() const {
  // The extra attributes are placed as given, and maxlength appears only for a positive length.
  const QByteArray extra = attributes.isEmpty() ? QByteArray() : " " + attributes;
  const QByteArray maxLen = maxLength > 0 ? attr("maxlength", QByteArray::number(maxLength)) : QByteArray();
  switch (kind) {
    case Text:
      return "<input type=\"text\"" + attr("name", name) + attr("value", value) + maxLen + extra + ">";
    case TextArea:
      return "<textarea" + attr("name", name) + maxLen + extra + ">" + value + "</textarea>";
    case Hidden:
      return "<input type=\"hidden\"" + attr("name", name) + attr("value", value) + extra + ">";
    case Password:
      return "<input type=\"password\"" + attr("name", name) + attr("value", value) + maxLen + extra + ">";
    case Radio: {
      QByteArray out;
      // One radio input per option, all sharing the name, each followed by its label text.
      for (const auto& [v, label] : options)
        out += "<input type=\"radio\"" + attr("name", name) + attr("value", v) + extra + ">" + label + "\n";
      return out;
    }
    case CheckBox:
      return "<input type=\"checkbox\"" + attr("name", name) + attr("value", value) + extra + ">";
    case Select: {
      QByteArray out = "<select" + attr("name", name) + extra + ">\n";
      for (const auto& [v, label] : options)
        out += "<option" + attr("value", v) + ">" + label + "</option>\n";
      return out + "</select>";
    }
    case Image:
      return "<input type=\"image\"" + attr("name", name) + " src=\"go.gif\"" + extra + ">";
    case Button:
      return "<input type=\"button\"" + attr("name", name) + attr("value", value) + extra + ">";
    case Submit:
      // A nameless submit gets no name attribute, so the browser sends no field for it.
      return "<input type=\"submit\"" + (name.isEmpty() ? QByteArray() : attr("name", name)) +
             attr("value", value) + extra + ">";
    case File:
      return "<input type=\"file\"" + attr("name", name) + extra + ">";
  }
  return {};
}

FarmField FarmField::text(const QByteArray& name, const QByteArray& value, int maxLength) {
  // The other factories start from text and then change the kind, so they share its defaults for
  // value and length.
  FarmField f;
  f.kind = Text;
  f.name = name;
  f.value = value;
  f.maxLength = maxLength;
  return f;
}

FarmField FarmField::textArea(const QByteArray& name, const QByteArray& value) {
  FarmField f = text(name, value);
  f.kind = TextArea;
  return f;
}

FarmField FarmField::hidden(const QByteArray& name, const QByteArray& value) {
  FarmField f = text(name, value);
  f.kind = Hidden;
  return f;
}

FarmField FarmField::password(const QByteArray& name) {
  FarmField f = text(name);
  f.kind = Password;
  return f;
}

FarmField FarmField::radio(const QByteArray& name, const QList<QPair<QByteArray, QByteArray>>& options) {
  FarmField f = text(name);
  f.kind = Radio;
  f.options = options;
  return f;
}

FarmField FarmField::checkBox(const QByteArray& name, const QByteArray& value, const QByteArray& attributes) {
  FarmField f = text(name, value);
  f.kind = CheckBox;
  f.attributes = attributes;
  return f;
}

FarmField FarmField::select(const QByteArray& name, const QList<QPair<QByteArray, QByteArray>>& options) {
  FarmField f = text(name);
  f.kind = Select;
  f.options = options;
  return f;
}

FarmField FarmField::image(const QByteArray& name) {
  FarmField f = text(name);
  f.kind = Image;
  return f;
}

FarmField FarmField::button(const QByteArray& name, const QByteArray& value) {
  FarmField f = text(name, value);
  f.kind = Button;
  return f;
}

FarmField FarmField::submit(const QByteArray& caption) {
  // The caption goes into value and the name stays empty.
  FarmField f = text({}, caption);
  f.kind = Submit;
  return f;
}

FarmField FarmField::file(const QByteArray& name) {
  FarmField f = text(name);
  f.kind = File;
  return f;
}

QByteArray FarmForm::html() const {
  QByteArray out = "<form" + attr("action", action) + attr("method", method) + ">\n";
  for (const FarmField& f : fields) out += f.html() + "<br>\n";
  return out + "</form>\n";
}

QList<FarmField> FarmForm::everyKind() {
  // One field of every kind. The checkbox attribute text goes into the tag unchanged, so "checked"
  // makes the box start ticked and "unchecked", being no HTML attribute, leaves it clear.
  return {
      FarmField::hidden("id", "7"),
      FarmField::text("url", "http://", 200),
      FarmField::text("title", {}, 60),
      FarmField::text("email"),
      FarmField::password("pass"),
      FarmField::textArea("description"),
      FarmField::text("keywords", {}, 100),
      FarmField::select("category",
                        {{"", "Choose a category"}, {"1", "Arts"}, {"2", "Business"}, {"3", "Computers"}}),
      FarmField::radio("lang", {{"de", "Deutsch"}, {"en", "English"}}),
      FarmField::checkBox("newsletter", "yes", "checked"),
      FarmField::checkBox("terms", "agreed", "unchecked"),
      FarmField::file("logo"),
      FarmField::button("help", "Help"),
      FarmField::image("go"),
      FarmField::submit("Submit URL"),
  };
}

// ---- EngineFarm

EngineFarm::EngineFarm(QObject* parent) : QObject(parent), m_server(new QTcpServer(this)) {
  m_clock.start();
  // Port 0 lets the system pick a free port; without a listening socket the farm is unusable, so
  // the test stops.
  if (!m_server->listen(QHostAddress::LocalHost, 0))
    qFatal("EngineFarm cannot listen on 127.0.0.1: %s", qPrintable(m_server->errorString()));
  connect(m_server, &QTcpServer::newConnection, this, &EngineFarm::onNewConnection);
}

EngineFarm::~EngineFarm() {
  const auto sockets = m_connections.keys();
  // The map is cleared and each socket disconnected from this object before abort, so a
  // disconnected signal raised during abort cannot reach onDisconnected and schedule deleteLater
  // on a socket deleted right here.
  m_connections.clear();
  for (QTcpSocket* s : sockets) {
    disconnect(s, nullptr, this, nullptr);
    s->abort();
    delete s;
  }
}

quint16 EngineFarm::port() const {
  return m_server->serverPort();
}

QString EngineFarm::base() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString EngineFarm::url(const QByteArray& pathAndQuery) const {
  return base() + QString::fromLatin1(pathAndQuery);
}

void EngineFarm::on(const QByteArray& path, const FarmResponse& response) {
  // The response is copied into the handler, so every request to the path gets the same answer.
  m_routes.insert(path, [response](const FarmRequest&) { return response; });
}

void EngineFarm::on(const QByteArray& path, FarmHandler handler) {
  m_routes.insert(path, std::move(handler));
}

void EngineFarm::remove(const QByteArray& path) {
  m_routes.remove(path);
}

void EngineFarm::clearRoutes() {
  m_routes.clear();
}

void EngineFarm::requireProxyAuth(const QByteArray& user, const QByteArray& password) {
  // Kept as the complete header value, which answerFor compares exactly: user "u" with password
  // "p" gives "Basic dTpw".
  m_proxyAuth = "Basic " + (user + ":" + password).toBase64();
}

FarmResponse EngineFarm::html(const QByteArray& body, int status) {
  FarmResponse r;
  r.status = status;
  r.body = body;
  r.header("Content-Type", "text/html");
  return r;
}

FarmResponse EngineFarm::typed(const QByteArray& body, const QByteArray& contentType) {
  FarmResponse r;
  r.body = body;
  r.header("Content-Type", contentType);
  return r;
}

QByteArray EngineFarm::page(const QByteArray& title, const QByteArray& bodyHtml) {
  return "<html><head><title>" + title + "</title></head>\n<body>\n" + bodyHtml + "\n</body></html>\n";
}

FarmResponse EngineFarm::successPage(const QByteArray& text) {
  return html(page("Submission", "<p>" + text + "</p>"));
}

FarmResponse EngineFarm::failurePage(const QByteArray& text) {
  // Same title as the success page; only the text tells the two apart.
  return html(page("Submission", "<p>" + text + "</p>"));
}

FarmResponse EngineFarm::status(int code) {
  // status(404) gives a page titled and headed "404 Not Found", sent with status 404.
  const QByteArray phrase = QByteArray::number(code) + " " + reasonOf(code);
  return html(page(phrase, "<h1>" + phrase + "</h1>"), code);
}

FarmResponse EngineFarm::redirect(const QByteArray& location, int status) {
  FarmResponse r = html(page("Moved", "<a href=\"" + location + "\">here</a>"), status);
  r.header("Location", location);
  return r;
}

FarmResponse EngineFarm::large(qint64 size, const QByteArray& head, const QByteArray& tail) {
  QByteArray body = head;
  const QByteArray line =
      "<p>Lorem ipsum dolor sit amet, consectetur adipisici elit, sed eiusmod tempor.</p>\n";
  // The filler is added in whole lines and then cut so that head, filler and tail add up to size.
  // With size 1000, a 12-byte head and a 14-byte tail, the filler is 974 bytes. A size below head
  // plus tail leaves just head and tail.
  const qint64 fill = size - head.size() - tail.size();
  body.reserve(size);
  while (body.size() - head.size() < fill) body += line;
  body.truncate(head.size() + qMax<qint64>(fill, 0));
  body += tail;
  return html(body);
}

FarmResponse EngineFarm::slow(int delayMs, FarmResponse response) {
  // A delay of 0 or more replaces the farm's latency for this one response; see serve.
  response.delayMs = delayMs;
  return response;
}

FarmResponse EngineFarm::trickle(const QByteArray& body, int blockSize, int intervalMs) {
  FarmResponse r = html(body);
  r.blockSize = blockSize;
  r.blockIntervalMs = intervalMs;
  return r;
}

FarmResponse EngineFarm::cut(const QByteArray& body, qint64 bytes) {
  FarmResponse r = html(body);
  // The header still announces the full length; sendAnswer cuts the body after this many bytes and
  // then closes.
  r.cutAfter = bytes;
  return r;
}

FarmResponse EngineFarm::neverAnswer() {
  FarmResponse r;
  r.neverAnswer = true;
  return r;
}

FarmResponse EngineFarm::dropConnection() {
  FarmResponse r;
  r.dropConnection = true;
  return r;
}

FarmResponse EngineFarm::chunked(const QByteArray& body, int chunkSize, int intervalMs) {
  FarmResponse r = html(body);
  r.chunked = true;
  r.blockSize = chunkSize;
  r.blockIntervalMs = intervalMs;
  return r;
}

FarmResponse EngineFarm::compressed(FarmResponse response, const QByteArray& encoding) {
  response.contentEncoding = encoding;
  return response;
}

FarmResponse EngineFarm::brokenCompressed(const QByteArray& body, const QByteArray& encoding) {
  FarmResponse r = compressed(html(body), encoding);
  r.body = compress(body, encoding);
  r.encoded = true;
  r.damageAt = r.body.size() / 2;
  return r;
}

FarmResponse EngineFarm::bomb(qint64 inflatedSize, const QByteArray& encoding, bool chunked) {
  // Compressed in slices, so that the farm never holds the inflated page.
  z_stream z{};
  // windowBits 15+16 wraps the stream in gzip, plain 15 in zlib; memory level 9 with the best
  // compression keeps the output small.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, encoding == "gzip" ? 15 + 16 : 15, 9, Z_DEFAULT_STRATEGY);
  const QByteArray head = "<html><body>";
  QByteArray slice(1 << 20, ' ');
  QByteArray out;
  QByteArray buffer(1 << 16, Qt::Uninitialized);
  qint64 left = inflatedSize;
  bool first = true;
  while (true) {
    // The first slice starts with the head and is shortened by its length, so the input adds up to
    // inflatedSize. For 3 MiB that is three 1 MiB slices, with Z_FINISH on the third. A size below
    // the head's length still sends the whole head.
    QByteArray in = first ? head + slice.left(qMax<qint64>(0, qMin<qint64>(left, slice.size()) - head.size()))
                          : slice.left(qMin<qint64>(left, slice.size()));
    first = false;
    left -= in.size();
    const int flush = left > 0 ? Z_NO_FLUSH : Z_FINISH;
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.append(buffer.constData(), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (left <= 0) break;
  }
  deflateEnd(&z);
  FarmResponse r = html({});
  r.body = out;
  r.contentEncoding = encoding;
  // Marked encoded so sendAnswer does not compress it again; when chunked it goes out in 4096-byte
  // chunks with no pause between them.
  r.encoded = true;
  r.chunked = chunked;
  r.blockSize = chunked ? 4096 : 0;
  return r;
}

QByteArray EngineFarm::compress(const QByteArray& data, const QByteArray& encoding) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, encoding == "gzip" ? 15 + 16 : 15, 8,
               Z_DEFAULT_STRATEGY);
  // deflateBound plus 32 bytes of slack is room for the whole stream, so a single Z_FINISH call
  // completes it.
  QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(data.size()))) + 32,
                 Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.truncate(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

QByteArray EngineFarm::formPage(const QList<FarmForm>& forms, const QByteArray& title) {
  QByteArray body = "<h1>" + title + "</h1>\n";
  for (const FarmForm& f : forms) body += f.html();
  return page(title, body);
}

quint16 EngineFarm::refusedPort() {
  // A port that was free a moment ago and now has no listener, so a connection to it is refused.
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) qFatal("cannot find a free port");
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

QString EngineFarm::refusedUrl(const QByteArray& pathAndQuery) {
  return QStringLiteral("http://127.0.0.1:%1").arg(refusedPort()) + QString::fromLatin1(pathAndQuery);
}

void EngineFarm::addEngine(const FarmEngine& engine) {
  QList<FarmForm> forms = engine.forms;
  // An engine without forms gets one form of every field kind, posting to the relative action
  // "submit".
  if (forms.isEmpty()) {
    FarmForm form;
    form.action = "submit";
    form.fields = FarmForm::everyKind();
    forms.append(form);
  }
  FarmResponse addUrl = html(formPage(forms, "Add your URL to " + engine.name));
  if (!engine.setCookie.isEmpty()) addUrl.setCookie(engine.setCookie);
  for (const QByteArray& cookie : engine.setCookies) addUrl.setCookie(cookie);
  on(engine.addUrlPath(), addUrl);

  on(engine.submitPath(), [engine](const FarmRequest& r) {
    bool ok = engine.accepts;
    // Acceptance starts from engine.accepts and is lost to any missing expected cookie or any
    // empty required field. Fields come from the body for POST and from the query otherwise, and
    // either page carries submitStatus.
    if (!engine.expectCookie.isEmpty() && !r.hasCookie(engine.expectCookie)) ok = false;
    for (const QByteArray& pair : engine.expectCookies)
      if (!r.hasCookie(pair)) ok = false;
    const QByteArray fields = r.method == "POST" ? r.body : r.query;
    for (const QByteArray& name : engine.requiredFields)
      if (firstValue(FarmRequest::pairs(fields), name).isEmpty()) ok = false;
    FarmResponse answer = ok ? successPage(engine.successText) : failurePage(engine.failureText);
    answer.status = engine.submitStatus;
    return answer;
  });
}

void EngineFarm::addRedirectChain(const QByteArray& path, int hops, const QByteArray& finalPath, int status) {
  for (int i = 1; i <= hops; ++i) {
    // path "/r", 3 hops, final "/end" routes /r to /r-2, /r-2 to /r-3 and /r-3 to /end; 0 hops
    // adds nothing.
    const QByteArray from = i == 1 ? path : path + "-" + QByteArray::number(i);
    const QByteArray to = i == hops ? finalPath : path + "-" + QByteArray::number(i + 1);
    on(from, redirect(to, status));
  }
}

void EngineFarm::addRedirectLoop(const QByteArray& a, const QByteArray& b) {
  on(a, redirect(b));
  on(b, redirect(a));
}

QString EngineFarm::codeUrl(const FarmCodeService& service) const {
  return url(service.folder + "getcode?u=!PUSER!");
}

void EngineFarm::addCodeService(const FarmCodeService& service) {
  // The counter is shared by getcode and AckCode, so a refused acknowledgement hands out the next
  // index. With firstIndex 5 the first code page shows index=5 and submit?code=5, and the next
  // shows 6. acks is the same list as m_acks, so clearLog empties it too.
  auto next = std::make_shared<int>(service.firstIndex);
  auto acks = m_acks;
  const QByteArray base = this->base().toLatin1();
  auto codePage = [service, next, base](const QByteArray& user) {
    // A user other than the configured one gets an empty page and uses up no index.
    if (!service.user.isEmpty() && user != service.user) return html("<html><body></body></html>");
    const int index = (*next)++;
    QByteArray body = "index=" + QByteArray::number(index) + " url=\"" + base + service.folder +
                      "submit?code=" + QByteArray::number(index) + "&" + service.submitQuery + "\"";
    if (service.withReferer) body += " referer=\"" + base + service.folder + "form.html\"";
    return html("<html><body>" + body + "</body></html>");
  };
  on(service.folder + "getcode", [codePage](const FarmRequest& r) { return codePage(r.queryText("u")); });
  on(service.folder + "submit", [service](const FarmRequest& r) {
    bool isNumber = false;
    const int code = r.queryValue("code").toInt(&isNumber);
    return isNumber && service.acceptedCodes.contains(code) ? successPage(service.successText)
                                                            : failurePage(service.refusalText);
  });
  on(service.folder + "AckCode", [codePage, acks](const FarmRequest& r) {
    FarmCodeAck ack;
    ack.user = r.queryText("User");
    ack.key = r.queryText("Key");
    // Only "j" counts as ok, and an index that is not a number is logged as -1; a refused
    // acknowledgement is answered with a fresh code page.
    ack.ok = r.queryValue("ok") == "j";
    bool isNumber = false;
    ack.index = r.queryValue("index").toInt(&isNumber);
    if (!isNumber) ack.index = -1;
    acks->append(ack);
    return ack.ok ? html("<html><body>OK</body></html>") : codePage(ack.user);
  });
}

QList<FarmRequest> EngineFarm::requestsTo(const QByteArray& path) const {
  QList<FarmRequest> out;
  // Compared with the path alone, without query or fragment.
  for (const FarmRequest& r : m_log)
    if (r.path == path) out.append(r);
  return out;
}

FarmRequest EngineFarm::last() const {
  return m_log.isEmpty() ? FarmRequest() : m_log.last();
}

FarmRequest EngineFarm::lastTo(const QByteArray& path) const {
  const QList<FarmRequest> to = requestsTo(path);
  return to.isEmpty() ? FarmRequest() : to.last();
}

void EngineFarm::clearLog() {
  m_log.clear();
  m_acks->clear();
  // The peak restarts from the answers now in progress, so it measures only what comes after.
  m_maxOpen = m_open;
}

bool EngineFarm::waitForRequests(int n, int timeoutMs) {
  // qWaitFor runs the event loop, so the farm keeps serving while the test waits in the same
  // thread.
  return QTest::qWaitFor([&] { return m_log.size() >= n; }, timeoutMs);
}

void EngineFarm::onNewConnection() {
  // Takes every pending connection, giving each one the next id, starting at 1.
  while (QTcpSocket* socket = m_server->nextPendingConnection()) {
    Connection c;
    c.id = ++m_connectionCount;
    m_connections.insert(socket, c);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
  }
}

void EngineFarm::onDisconnected(QTcpSocket* socket) {
  auto it = m_connections.find(socket);
  if (it == m_connections.end()) return;
  // Only a connection in the middle of an answer is counted in m_open.
  if (it->answering) --m_open;
  m_connections.erase(it);
  // The entry goes first, and later signals of the socket no longer reach this object.
  disconnect(socket, nullptr, this, nullptr);
  socket->deleteLater();
}

void EngineFarm::onReadyRead(QTcpSocket* socket) {
  auto it = m_connections.find(socket);
  if (it == m_connections.end()) return;
  // Bytes of a closing connection are read and thrown away so they do not pile up.
  if (it->closing) {
    socket->readAll();  // a closing server reads nothing more
    return;
  }
  it->buffer += socket->readAll();
  serve(socket);
}

// Takes the next complete request of the connection, if any, and answers it.
void EngineFarm::serve(QTcpSocket* socket) {
  auto it = m_connections.find(socket);
  // One request at a time per connection: while answering, hung or closing, further bytes wait in
  // the buffer, and answered calls serve again.
  if (it == m_connections.end() || it->answering || it->hung || it->closing) return;
  QByteArray& buffer = it->buffer;
  const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
  if (headEnd < 0) return;

  FarmRequest r;
  // Lines are split at '\n' and trimmed, which removes the '\r'; the first one looks like "GET
  // /a?b=1 HTTP/1.1".
  const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  r.method = requestLine.value(0);
  r.target = requestLine.value(1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines.at(i).trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
  }
  bool hasLength = false;
  // Only Content-Length marks a body; without it the body is empty. A head ending at 40 with
  // length 10 needs 54 bytes in the buffer.
  const qsizetype length = r.header("Content-Length").toLongLong(&hasLength);
  const qsizetype total = headEnd + 4 + (hasLength ? length : 0);
  if (buffer.size() < total) return;  // the body is still coming
  r.body = buffer.mid(headEnd + 4, hasLength ? length : 0);
  buffer.remove(0, total);

  QByteArray pathAndQuery = r.target;
  const qsizetype scheme = pathAndQuery.indexOf("://");
  if (scheme >= 0 && !pathAndQuery.startsWith('/')) {  // absolute, as through a proxy
    const qsizetype slash = pathAndQuery.indexOf('/', scheme + 3);
    pathAndQuery = slash < 0 ? QByteArray("/") : pathAndQuery.mid(slash);
  }
  // The fragment is dropped before the query is split off.
  const qsizetype hash = pathAndQuery.indexOf('#');
  if (hash >= 0) pathAndQuery.truncate(hash);
  const qsizetype question = pathAndQuery.indexOf('?');
  r.path = question < 0 ? pathAndQuery : pathAndQuery.left(question);
  r.query = question < 0 ? QByteArray() : pathAndQuery.mid(question + 1);
  r.host = r.header("Host");
  r.index = m_log.size();
  r.connection = it->id;
  r.time = QDateTime::currentDateTime();
  r.elapsedMs = m_clock.elapsed();
  m_log.append(r);

  it->answering = true;
  // The connection counts as open from here until answered or onDisconnected; m_maxOpen keeps the
  // peak.
  m_maxOpen = qMax(m_maxOpen, ++m_open);
  // Emitted before the handler runs, so a receiver sees the request before it is answered.
  emit requestReceived(r);

  const FarmResponse response = answerFor(r);
  const int delay = response.delayMs >= 0 ? response.delayMs : m_latency;
  if (delay > 0) {
    // The timer belongs to the socket and the guard is checked again, so a socket gone in the
    // meantime gets no answer.
    QPointer<QTcpSocket> guard(socket);
    QTimer::singleShot(delay, socket, [this, guard, r, response] {
      if (guard) sendAnswer(guard, r, response);
    });
  } else {
    sendAnswer(socket, r, response);
  }
}

FarmResponse EngineFarm::answerFor(const FarmRequest& request) {
  // Once proxy authorisation is required, it is checked before any route, so every request must
  // carry the exact header.
  if (!m_proxyAuth.isEmpty() && request.header("Proxy-Authorization") != m_proxyAuth) {
    FarmResponse r = status(407);
    r.header("Proxy-Authenticate", "Basic realm=\"farm\"");
    return r;
  }
  auto route = m_routes.constFind(request.path);
  if (route == m_routes.constEnd()) {
    // The longest prefix entry ("/files/*") that matches.
    qsizetype best = -1;
    for (auto it = m_routes.constBegin(); it != m_routes.constEnd(); ++it) {
      const QByteArray& key = it.key();
      if (!key.endsWith('*')) continue;
      const QByteArray prefix = key.left(key.size() - 1);
      if (request.path.startsWith(prefix) && prefix.size() > best) {
        best = prefix.size();
        route = it;
      }
    }
  }
  if (route == m_routes.constEnd()) return status(404);
  return route.value()(request);
}

void EngineFarm::sendAnswer(QTcpSocket* socket, const FarmRequest& request, const FarmResponse& response) {
  auto it = m_connections.find(socket);
  if (it == m_connections.end()) return;
  if (response.neverAnswer) {
    // A hung connection keeps answering set, so it stays counted in m_open and no further request
    // on it is served.
    it->hung = true;
    return;
  }
  if (response.dropConnection) {
    // onDisconnected runs here directly so the entry and count go at once; a later disconnected
    // signal finds no entry.
    socket->abort();
    onDisconnected(socket);
    return;
  }
  // A silent close just closes after the answer. An announced one also sends "Connection: close",
  // needed when the body can end only with the connection: no length and no chunks, or a cut.
  const bool silentClose = response.closeAfter || m_closeAfterEach;
  const bool announcedClose = (response.noContentLength && !response.chunked) || response.cutAfter >= 0 ||
                              request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
  const bool close = announcedClose || silentClose;

  // A HEAD request gets the head with an empty body, so its Content-Length is 0.
  QByteArray body = request.method == "HEAD" ? QByteArray() : response.body;
  if (!response.contentEncoding.isEmpty() && !response.encoded)
    body = compress(body, response.contentEncoding);
  // The damage starts at damageAt and runs to the end, after compression, so the compressed stream
  // breaks from that point on.
  if (response.damageAt >= 0) {
    for (qsizetype i = response.damageAt; i < body.size(); ++i) body[i] = static_cast<char>(0xA5 ^ (i * 31));
  }

  // Padded to three digits, so 7 is sent as "007".
  const QByteArray status = QByteArray::number(response.status).rightJustified(3, '0');
  QByteArray head = "HTTP/1.1 " + status + " " +
                    (response.reason.isEmpty() ? reasonOf(response.status) : response.reason) + "\r\n";
  bool hasType = false;
  for (const auto& [name, value] : response.headers) {
    head += name + ": " + value + "\r\n";
    if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) hasType = true;
  }
  // Adds text/html only when no header of the response set a type.
  if (!hasType) head += "Content-Type: text/html\r\n";
  if (!response.contentEncoding.isEmpty()) head += "Content-Encoding: " + response.contentEncoding + "\r\n";
  if (response.chunked)
    head += "Transfer-Encoding: chunked\r\n";
  else if (!response.noContentLength)
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  if (announcedClose) head += "Connection: close\r\n";
  head += "\r\n";

  // Content-Length was written above from the whole body.
  const bool cut = response.cutAfter >= 0;
  if (cut) body.truncate(response.cutAfter);  // the header announced it whole
  if (response.chunked) {
    // Without a block size the whole body goes out as one chunk, at least 1 byte long; the first
    // chunk travels with the head. A cut body never gets the closing empty chunk.
    const int size = response.blockSize > 0 ? response.blockSize : int(qMax<qsizetype>(1, body.size()));
    socket->write(head + frame(body.left(size), true));
    sendBlocks(socket, body.mid(size), size, response.blockIntervalMs, close, true, !cut);
    return;
  }
  // Blocks are used only when the body is longer than one block; otherwise it is written at once
  // below.
  if (response.blockSize > 0 && body.size() > response.blockSize) {
    socket->write(head + body.left(response.blockSize));
    sendBlocks(socket, body.mid(response.blockSize), response.blockSize, response.blockIntervalMs, close,
               false, false);
    return;
  }
  socket->write(head + body);
  answered(socket, close);
}

void EngineFarm::sendBlocks(QPointer<QTcpSocket> socket, QByteArray rest, int blockSize, int intervalMs,
                            bool close, bool chunked, bool lastChunk) {
  // Between timer steps the socket may be gone or its connection removed, and then sending stops.
  if (!socket || !m_connections.contains(socket.data())) return;
  if (rest.isEmpty()) {
    // The last, empty chunk ends a chunked body (a cut one never gets it).
    if (lastChunk) socket->write("0\r\n\r\n");
    answered(socket.data(), close);
    return;
  }
  QTimer::singleShot(
      intervalMs, socket.data(), [this, socket, rest, blockSize, intervalMs, close, chunked, lastChunk] {
        if (!socket || !m_connections.contains(socket.data())) return;
        socket->write(frame(rest.left(blockSize), chunked));
        sendBlocks(socket, rest.mid(blockSize), blockSize, intervalMs, close, chunked, lastChunk);
      });
}

void EngineFarm::answered(QTcpSocket* socket, bool close) {
  auto it = m_connections.find(socket);
  if (it == m_connections.end()) return;
  it->answering = false;
  --m_open;
  if (close) {
    it->closing = true;
    // disconnectFromHost first writes what is still pending, so the last block still reaches the
    // client.
    socket->disconnectFromHost();
    return;
  }
  // A further request that came while this one was answered.
  QPointer<QTcpSocket> guard(socket);
  // Served later from the event loop rather than inside this call; serve returns if no complete
  // request is waiting.
  QTimer::singleShot(0, this, [this, guard] {
    if (guard) serve(guard);
  });
}
