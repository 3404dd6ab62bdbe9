#include "QueueChannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>
#include <new>

#include "AnswerPages.h"
#include "AsciiFold.h"
#include "Cp1252.h"
#include "DataNuva.h"
#include "DialogService.h"
#include "ExceptionGuard.h"
#include "HptMod.h"
#include "HtmlParser.h"
#include "NuvaMethods.h"
#include "PageEncoding.h"
#include "QueueMachine.h"
#include "ResultParser.h"
#include "SaveSettings.h"
#include "SubmitUtils.h"

namespace {

const QString kOwner = QStringLiteral("frmMain");

QString text(const char* key, const QString& def, const char* kind = "RTState") {
  return THptDM::runtimeText(kOwner, QString::fromLatin1(key), QString::fromLatin1(kind), def);
}

// Milliseconds of the system's monotonic clock (never 0 on a running system).
qint64 monotonicMs() {
  QElapsedTimer clock;
  clock.start();
  return clock.msecsSinceReference();
}

}  // namespace

// ---------------------------------------------------------------------------
// TSubmitHttpCli

void TSubmitHttpCli::relocate() {
  m_relocated = true;
  const int number = requestNumber();
  emit locationChange();
  // The first report may have aborted the request; the standard step then
  // follows nothing.
  if (requestNumber() != number || state() != State::Busy) return;
  THttpCli::relocate();
}

// ---------------------------------------------------------------------------
// TQueueChannel

TQueueChannel::TQueueChannel(int channelNumber, QObject* parent)
    : QObject(parent),
      ChannelNumber(channelNumber),
      HttpClient(new TSubmitHttpCli(this)),
      ReceiveStream(new QBuffer(&m_received, this)),
      SendStream(new QBuffer(&m_sent, this)),
      Analyser(std::make_unique<THtmlParser>(Data)),
      Matcher(std::make_unique<TResultParser>()) {
  HttpClient->setNoCache(true);
  // Each request on a connection of its own: a submission is never written
  // onto a connection the server is closing, which the network layer would
  // send again by itself.
  HttpClient->setKeepAlive(false);
  const TProgramSettings& s = ProgramSettings;
  HttpClient->setProxy(s.Proxy);
  HttpClient->setProxyPort(s.Proxyport);
  HttpClient->setProxyUsername(s.Proxyusername);
  HttpClient->setProxyPassword(s.Proxypassword);
  if (s.RandomAgent && !Agents.isEmpty())
    HttpClient->setAgent(Agents.at(QRandomGenerator::global()->bounded(static_cast<int>(Agents.size()))));
  else
    HttpClient->setAgent(s.Agent);
  // The channel counts relocations itself and stops a step at the fourth.
  HttpClient->setMaxRelocations(MaxRelocationReports);

  ReceiveStream->open(QIODevice::ReadWrite);
  SendStream->open(QIODevice::ReadWrite);
  HttpClient->setReceiveStream(ReceiveStream);
  HttpClient->setSendStream(SendStream);

  connect(HttpClient, &THttpCli::requestDone, this, &TQueueChannel::onRequestDone);
  connect(HttpClient, &THttpCli::documentBegin, this, &TQueueChannel::onDocumentBegin);
  connect(HttpClient, &THttpCli::documentData, this, &TQueueChannel::onDocumentData);
  connect(HttpClient, &THttpCli::documentEnd, this, &TQueueChannel::onDocumentEnd);
  connect(HttpClient, &THttpCli::headerData, this, &TQueueChannel::onHeaderData);
  connect(HttpClient, &THttpCli::cookieReceived, this, &TQueueChannel::onCookie);
  connect(HttpClient, &THttpCli::locationChange, this, &TQueueChannel::onLocationChange);
  connect(HttpClient, &THttpCli::socketError, this, &TQueueChannel::onSocketError);
  connect(HttpClient, &THttpCli::backgroundException, this, &TQueueChannel::onBackgroundException);

  // A form address that cannot be combined is reported after the network
  // event that led to it.
  Analyser->OnMessage = [this](const QString& message) { ShowLater(message, int(MsgType::Information)); };

  m_textCancel = text("TQueueChannel1", QStringLiteral("Abbruch"));
  m_textTimeout = text("TQueueChannel2", QStringLiteral("time out"));
  m_textHeader = text("TQueueChannel4", QStringLiteral("receiving Header.."));
  m_textData = text("TQueueChannel5", QStringLiteral("receiving data.."));
  m_textNoMemory = text("TQueueChannel6",
                        QStringLiteral("Nicht genügend Speicher verfügbar!\r\n"
                                       "Löschen Sie die empfangenen Html-Seiten und\r\n"
                                       "deaktivieren Sie \"Html-Seiten speichern\" im Einstellungsmenu!"),
                        "RTMsgDlg");
}

TQueueChannel::~TQueueChannel() {
  // No waiting: the client is disconnected and goes with its request, which
  // then reports nothing.
  disconnect(HttpClient, nullptr, this, nullptr);
  m_request = 0;
  Machine = nullptr;
}

qint64 TQueueChannel::Now() const {
  return TickCount ? TickCount() : monotonicMs();
}

void TQueueChannel::Progress(const QString& machine, const QString& statusText, int progress, int max,
                             bool special) {
  if (OnChannelProgress) OnChannelProgress(this, machine, ChannelNumber, statusText, progress, max, special);
}

void TQueueChannel::ShowLater(const QString& message, int type) {
  QTimer::singleShot(0, QCoreApplication::instance(), [message, type] {
    guarded([&] {
      MessageDlg(message, static_cast<MsgType>(type),
                 type == int(MsgType::Error) ? MsgButtons(MsgButton::Cancel) : MsgButtons(MsgButton::OK));
    });
  });
}

void TQueueChannel::ClearReceived() {
  m_received.truncate(0);
  ReceiveStream->seek(0);
}

QString TQueueChannel::Substitute(const QString& source, const QString& separator) const {
  return SubmissionUtils
             ? SubmissionUtils->ReplaceSubstitutions(Machine->EngineId, source, separator, Machine->Charset)
             : source;
}

// ---- steps

void TQueueChannel::StartStep(TQueueMachine* machine) {
  if (Blocked || !machine) return;
  StartTick = Now();
  State = StateBusy;
  Machine = machine;
  RemainingTicks = TimeoutTicks;
  Outcome = OutcomeNormal;
  RelocationCount = 0;
  m_request = 0;
  m_settled = false;
  m_refreshed = false;
  Progress(machine->EngineName, QString(), 0, 100, machine->IsSpecial);
  // A handler of the progress event may have cancelled the step: nothing is sent.
  if (State != StateBusy || Machine != machine || Outcome != OutcomeNormal) return;
  ClearReceived();

  bool any = false;
  try {
    // Each test sees the status as the step before it left it.
    if (State == StateBusy && machine->Status.contains(mssStepLoad)) {
      any = true;
      LoadFormPage();
    }
    if (State == StateBusy && machine->Status.contains(mssStepSubmit)) {
      any = true;
      SubmitData();
    }
    if (State == StateBusy && machine->Status.contains(mssStepAcknowledge)) {
      any = true;
      AcknowledgeCode();
    }
  } catch (const std::exception& e) {
    // A table error while the step was built: the engine fails, the run goes on.
    if (m_request == 0) {
      FailStep({mssFinishSocketError});
      ShowLater(exceptionText(e), int(MsgType::Error));
    }
    return;
  }
  if (!any) {
    Outcome = OutcomeFailed;
    FinishStep();
  }
}

void TQueueChannel::FailStep(TMachineStatusSet status, quint8 outcome) {
  Machine->Status = status;
  Machine->Stage = TQueueMachine::StageFinished;
  Outcome = outcome;
  FinishStep();
}

void TQueueChannel::FinishStep() {
  m_request = 0;
  State = StateFinished;
}

bool TQueueChannel::StartRequest(THttpCli::Method method) {
  // The cookies kept for the host of the address, as name=value pairs.
  Machine->Cookie = Machine->CookieHeader(HttpClient->url());
  HttpClient->setCookie(Machine->Cookie);
  try {
    m_request = method == THttpCli::Method::Post ? HttpClient->postAsync() : HttpClient->getAsync();
    return true;
  } catch (const std::exception&) {
    m_request = 0;
    FailStep({mssFinishSocketError});
    return false;
  }
}

void TQueueChannel::LoadFormPage() {
  TQueueMachine* m = Machine;
  if (!AsciiFold::lowered(m->Url).contains(QStringLiteral("http"))) {
    FailStep({mssFinishEmptySubmitString});
    return;
  }
  m->Stage = TQueueMachine::StageRunning;
  m->Status = {mssStepLoading};
  const QString address = m->IsSpecial ? Substitute(m->Url, QStringLiteral("+")).trimmed() : m->Url.trimmed();
  if (!HttpClient->isReady()) {
    FailStep({mssFinishError}, OutcomeTimeout);
    return;
  }
  ClearReceived();
  HttpClient->setUrl(address);
  HttpClient->setReferrer(m->Referer.trimmed());
  StartRequest(THttpCli::Method::Get);
}

void TQueueChannel::SubmitData() {
  TQueueMachine* m = Machine;
  const QString separator = m->KeywordsWithComma == u"Y" ? QStringLiteral(",") : QStringLiteral("+");
  const QString data = Substitute(m->SubmitString, separator).trimmed();
  // A list that got none of its options for the project is named in the
  // run's report.
  m->UnmatchedFields = SubmissionUtils ? SubmissionUtils->UnmatchedFields() : QStringList();
  if (data.isEmpty()) {
    FailStep({mssFinishError, mssFinishEmptySubmitString});
    return;
  }
  m->Stage = TQueueMachine::StageRunning;
  m->Status = {mssStepSubmitting};
  if (!HttpClient->isReady()) {
    FailStep({mssFinishError}, OutcomeTimeout);
    return;
  }
  const qsizetype post = AsciiFold::lowered(data).indexOf(QStringLiteral("!post!"));
  if (post < 0) {
    ClearReceived();
    HttpClient->setReferrer(m->Referer.trimmed());
    HttpClient->setUrl(data);
    StartRequest(THttpCli::Method::Get);
    return;
  }
  ClearReceived();
  m_sent.truncate(0);
  SendStream->seek(0);
  const QString address = data.left(post).trimmed();
  const QString body = data.mid(post + 6);
  if (body.isEmpty()) {
    FailStep({mssFinishError, mssFinishEmptySubmitString});
    return;
  }
  HttpClient->setReferrer(m->Referer.trimmed());
  // The form's kind of body follows the address as "!<content type>".
  TFormBody form = FormBody(address, body);
  HttpClient->setUrl(form.Address);
  HttpClient->setContentTypePost(form.ContentType);
  SendStream->write(form.Body);
  SendStream->seek(0);
  StartRequest(THttpCli::Method::Post);
}

namespace {

// "a%26b+c" as the bytes it stands for: "a&b c".
QByteArray formDecoded(QStringView encoded) {
  QByteArray bytes = Cp1252::fromUnicode(encoded.toString());
  bytes.replace('+', ' ');
  return QByteArray::fromPercentEncoding(bytes);
}

// A name in a part's header as browsers write it.
QByteArray headerQuoted(QByteArray name) {
  name.replace('"', "%22");
  name.replace('\r', "%0D");
  name.replace('\n', "%0A");
  return name;
}

}  // namespace

TQueueChannel::TFormBody TQueueChannel::FormBody(const QString& address, const QString& body) {
  static const QString multipart = QStringLiteral("!multipart/form-data");
  static const QString textPlain = QStringLiteral("!text/plain");
  TFormBody form;
  form.ContentType = QString::fromLatin1(THttpCli::DefaultContentTypePost);
  const bool isMultipart = address.endsWith(multipart, Qt::CaseInsensitive);
  const bool isText = address.endsWith(textPlain, Qt::CaseInsensitive);
  if (!isMultipart && !isText) {
    form.Address = address;
    form.Body = Cp1252::fromUnicode(body);
    return form;
  }
  form.Address = address.left(address.size() - (isMultipart ? multipart : textPlain).size()).trimmed();
  // The pairs, each name and value in the form's encoding.
  struct Pair {
    QByteArray name, value;
    bool file = false;
  };
  QList<Pair> pairs;
  for (QStringView item : QStringView(body).split(u'&', Qt::SkipEmptyParts)) {
    Pair pair;
    if (isMultipart && item.startsWith(u'@')) {
      pair.file = true;
      item = item.sliced(1);
    }
    const qsizetype eq = item.indexOf(u'=');
    pair.name = formDecoded(eq < 0 ? item : item.first(eq));
    if (eq >= 0) pair.value = formDecoded(item.sliced(eq + 1));
    pairs << pair;
  }
  if (isText) {
    form.ContentType = QStringLiteral("text/plain");
    for (const Pair& p : pairs) form.Body += p.name + '=' + p.value + "\r\n";
    return form;
  }
  // A boundary as browsers make it: a fixed head and 16 random letters and
  // digits.
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QByteArray boundary = "----WebKitFormBoundary";
  for (int i = 0; i < 16; ++i) boundary += kAlphabet[QRandomGenerator::global()->bounded(62)];
  form.ContentType = QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary);
  for (const Pair& p : pairs) {
    form.Body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + headerQuoted(p.name) + '"';
    if (p.file) form.Body += "; filename=\"\"\r\nContent-Type: application/octet-stream";
    form.Body += "\r\n\r\n" + p.value + "\r\n";
  }
  form.Body += "--" + boundary + "--\r\n";
  return form;
}

// ---- the answer

void TQueueChannel::onRequestDone(int request, int error) {
  if (request != m_request || State != StateBusy || !Machine) return;
  m_request = 0;
  TQueueMachine* m = Machine;
  try {
    if (Outcome != OutcomeTimeout && Outcome != OutcomeCancelled && !m_settled) {
      // Only a whole answer with a status of success (200 to 299) is
      // analysed (an answer cut at the size limit keeps its status); no
      // status at all ("000") is none.
      const int status = HttpClient->statusCode();
      if ((error != 0 || status < 200 || status > 299) && !m->Status.contains(mssProcRangeSize)) {
        m->HttpCode = status;
        m->Stage = TQueueMachine::StageFinished;
        m->Status = {mssFinishError, mssFinishSocketError};
        if (Outcome == OutcomeNormal) Outcome = OutcomeFailed;
      } else {
        m->Status -= mssProcRangeSize;
        m->Url = HttpClient->url();
        if (m->Status.contains(mssStepCodeExpected)) CheckCodeAnswer();
        if (m->Status.contains(mssStepLoading)) AnalyseFormPage();
        if (m->Status.contains(mssStepSubmitting)) CheckResult();
      }
    }
  } catch (const std::exception& e) {
    // A table error during the analysis fails the engine; the run goes on.
    m->Status = {mssFinishError};
    m->Stage = TQueueMachine::StageFinished;
    Outcome = OutcomeFailed;
    ShowLater(exceptionText(e), int(MsgType::Error));
  }
  m->Status -= mssProcRangeSize;
  // A page that refreshes to another is followed: the step ends with that.
  if (m_request != 0) return;
  Progress(QString(), QString(), 0, 1, false);
  FinishStep();
}

void TQueueChannel::AnalyseFormPage() {
  if (Outcome == OutcomeCancelled) return;
  TQueueMachine* m = Machine;
  if (m->IsSpecial) {
    const int result = ParseCodePage(m_received);
    if (result == 0)
      FormPageDone();
    else
      ParseFailed(result);
    return;
  }
  Analyser->FormIndex = m->FormNumber;
  Analyser->EngineName = m->EngineName;
  Analyser->BaseUrl = m->Url.trimmed();
  m->Referer = HttpClient->url().trimmed();
  // Decided once per page; a chosen form's accept-charset may override it.
  m->Charset = PageEncoding::Detect(m_received, HttpClient->responseHeader("Content-Type"));
  const int result = Analyser->ParseForms(m_received, m->Charset);
  // A page without a form that refreshes to another ("Bitte warten") leads
  // to the form.
  if (result == 0 && Analyser->FormCount() == 0 && FollowRefresh()) return;
  if (result == 0)
    UseForm();
  else
    ParseFailed(result);
}

void TQueueChannel::UseForm() {
  TQueueMachine* m = Machine;
  const int chosen = Analyser->ChooseForm();
  int form = chosen + 1;
  // On the add-URL page (and the first follow-up page) a fixed form number
  // holds; otherwise the chosen form is learned.
  if (m->PageCount == 0) {
    if (m->FormNumber >= 1 || chosen == -1)
      form = m->FormNumber;
    else
      m->FormNumber = form;
  }
  const QString submit = Analyser->BuildSubmitString(form - 1);
  if (!submit.isEmpty()) {
    m->SetSubmitString(submit);
    m->Charset = Analyser->FormCharset(form - 1);
  } else if (chosen == -1 && m->SubmitString.isEmpty() && !Analyser->Frames().isEmpty()) {
    // The form is on the page of a frame: the engine is to be made from
    // that page, and the user learns so (a failure like any page that
    // cannot be read, with its own number).
    ParseFailed(ParserErrorFormInFrame);
    return;
  }
  FormPageDone();
}

void TQueueChannel::FormPageDone() {
  Machine->Stage = TQueueMachine::StageDone;
  Machine->Status = {mssStepFormDone};
  Machine->TimeOutCount = 0;
}

void TQueueChannel::ParseFailed(int number) {
  TQueueMachine* m = Machine;
  if (!m->SubmitString.isEmpty()) {
    FormPageDone();
    return;
  }
  m->HttpCode = number;
  m->Status = {mssFinishError, mssFinishParserError};
  m->Stage = TQueueMachine::StageFinished;
  Outcome = OutcomeFailed;
}

void TQueueChannel::CheckResult() {
  TQueueMachine* m = Machine;
  if (m->IsSpecial && m->CodeIndex != -1) {
    m->Status = Matcher->FindSuccessText(m_received, m->EngineName, m->SuccessText, answerEncoding())
                    ? TMachineStatusSet{mssStepCodeExpected}
                    : TMachineStatusSet{mssStepCodeExpected, mssFinishWrongSubCode};
    m->Stage = TQueueMachine::StageDone;
    return;
  }
  if (m->FormPageCount > 0 && m->PageCount < m->FormPageCount) {
    // The answer is a further form page.
    AnalyseFormPage();
    if (m->Status.contains(mssFinishError))
      m->PageCount = m->FormPageCount;
    else
      ++m->PageCount;
    return;
  }
  // A page the engine names as its failure is one, whatever else it shows.
  const QByteArray encoding = answerEncoding();
  const bool success = !Matcher->FindFailureText(m_received, m->EngineName, m->FailureText, encoding) &&
                       Matcher->FindSuccessText(m_received, m->EngineName, m->SuccessText, encoding);
  // An answer that is no result yet but refreshes to another page ("Bitte
  // warten") is judged by that page.
  if (!success && FollowRefresh()) return;
  m->HttpCode = HttpClient->statusCode();
  m->Stage = TQueueMachine::StageDone;
  if (success) {
    m->Status = {mssFinishSuccess};
  } else {
    m->Status = {mssFinishError, mssFinishResultParserError};
    Outcome = OutcomeFailed;
  }
}

QByteArray TQueueChannel::answerEncoding() const {
  return PageEncoding::Detect(m_received, HttpClient->responseHeader("Content-Type"));
}

bool TQueueChannel::FollowRefresh() {
  if (m_refreshed || Outcome != OutcomeNormal) return false;
  const QString target = THtmlParser::RefreshAddress(m_received, answerEncoding());
  if (target.isEmpty()) return false;
  QString address;
  int error = 0;
  if (!THtmlParser::CombineUrl(HttpClient->url(), target, address, error)) return false;
  const QString here = HttpClient->url();
  if (address == here) return false;
  m_refreshed = true;
  TQueueMachine* m = Machine;
  ClearReceived();
  RelocationCount = 0;
  RemainingTicks = TimeoutTicks;
  HttpClient->setReferrer(here);
  HttpClient->setUrl(THtmlParser::BrowserAddress(address, PageEncoding::Utf8Name));
  // The request runs as part of the step that read the page.
  if (!StartRequest(THttpCli::Method::Get)) return true;
  m->Stage = TQueueMachine::StageRunning;
  return true;
}

// ---- time-out and cancel

void TQueueChannel::CheckTimeout() {
  // A step that timed out or was cancelled waits for its request to end and
  // is not counted again.
  if (State != StateBusy || !Machine || Outcome != OutcomeNormal || m_settled) return;
  TQueueMachine* m = Machine;
  if (RemainingTicks > 0 && (StartTick == 0 || Now() - StartTick <= StepLimitMs)) {
    --RemainingTicks;
    Progress(m->EngineName, QStringLiteral("waiting"), RemainingTicks, TimeoutTicks, m->IsSpecial);
    return;
  }
  Outcome = OutcomeTimeout;
  m->Stage = TQueueMachine::StageDone;
  m->Status += mssStepTimedOut;
  ++m->TimeOutCount;
  Progress(m->EngineName, m_textTimeout, 0, 1, m->IsSpecial);
  if (m_request != 0)
    HttpClient->abort();  // its requestDone finishes the step
  else
    FinishStep();
}

void TQueueChannel::Cancel() {
  Progress(QString(), m_textCancel, 0, 100, Machine ? Machine->IsSpecial : false);
  if (State != StateBusy) return;
  Outcome = OutcomeCancelled;
  if (m_request == 0) {
    FinishStep();
    return;
  }
  if (!HttpClient->isReady() && !HttpClient->isAborting()) HttpClient->abort();
}

// ---- client events

void TQueueChannel::onHeaderData(const QByteArray&) {
  if (!Active()) return;
  RemainingTicks = TimeoutTicks;
  Progress(Machine->EngineName, m_textHeader, 0, 1, Machine->IsSpecial);
}

void TQueueChannel::onDocumentBegin() {
  if (!Active()) return;
  RemainingTicks = TimeoutTicks;
  ClearReceived();
}

void TQueueChannel::onDocumentData(const QByteArray& block) {
  if (!Active()) return;
  RemainingTicks = TimeoutTicks;
  if (Range > 0 && m_received.size() > Range && HttpClient->state() == THttpCli::State::Busy) {
    // The page received so far is analysed as the answer.
    Machine->Status += mssProcRangeSize;
    HttpClient->abort();
  }
  if (!block.isEmpty())
    Progress(Machine->EngineName, m_textData, static_cast<int>(block.size()),
             static_cast<int>(m_received.size()), Machine->IsSpecial);
}

void TQueueChannel::onDocumentEnd() {
  if (!Active()) return;
  if (SaveToFile && Machine->Status.contains(mssStepSubmitting)) SaveAnswerPage();
}

void TQueueChannel::onCookie(const QByteArray& value) {
  if (!Active()) return;
  // Kept for the host that set it; it goes with the relocations of this
  // request too.
  Machine->StoreCookie(HttpClient->url(), value);
  Machine->Cookie = Machine->CookieHeader(HttpClient->url());
  HttpClient->setCookie(Machine->Cookie);
}

void TQueueChannel::onLocationChange() {
  if (!Active()) return;
  // url() is the relocation's target: its host's cookies go with it.
  Machine->Cookie = Machine->CookieHeader(HttpClient->url());
  HttpClient->setCookie(Machine->Cookie);
  RemainingTicks = TimeoutTicks;
  ++RelocationCount;
  if (RelocationCount > MaxRelocationReports && Outcome == OutcomeNormal) {
    Cancel();
    Outcome = OutcomeFailed;
  }
}

void TQueueChannel::onSocketError(int, const QString&) {
  if (!Active()) return;
  // The request ends right after this with the same error.
  Outcome = OutcomeSocketError;
  Cancel();
  Outcome = OutcomeSocketError;
}

void TQueueChannel::onBackgroundException(const QString&) {
  if (!Active()) return;
  Outcome = OutcomeSocketError;
  Cancel();
  Outcome = OutcomeSocketError;
}

// ---- answer pages

void TQueueChannel::SaveAnswerPage() {
  TQueueMachine* m = Machine;
  // A follow-up form page keeps a name of its own; the final answer, which
  // the report links to, is the engine's page. Pages are named by the
  // engine's id: two engines of one name keep a page each.
  const bool followUp =
      !(m->IsSpecial && m->CodeIndex != -1) && m->FormPageCount > 0 && m->PageCount < m->FormPageCount;
  const QString folder = AnswerFolder.isEmpty() ? ExeDir() + QStringLiteral("Html/") : AnswerFolder;
  const QString path = AnswerPages::PagePath(folder, m->EngineId, followUp ? m->PageCount : -1);
  bool written = false;
  try {
    // An engine may echo what it was sent, its password too: the page is
    // its owner's only, from its first byte on (a new file is made so; one
    // kept before gets the mode before it is written).
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(path);
    written = file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly) &&
              file.setPermissions(ownerOnly) && file.write(m_received) == m_received.size() && file.flush();
  } catch (const std::bad_alloc&) {
    BlockChannel();
    return;
  }
  if (written) {
    // The page stays as it came; the encoding the run read it in goes
    // beside it, so that the report shows it the same way.
    AnswerPages::KeepEncoding(path, answerEncoding());
    return;
  }
  double total = 0;
  double free = 0;
  if (FreeDiskSpace)
    free = FreeDiskSpace(ExeDir());
  else
    DiskSpace(ExeDir(), total, free);
  // A page that cannot be written while there is room is skipped.
  if (free < 5000) BlockChannel();
}

void TQueueChannel::BlockChannel() {
  // The engine's outcome follows its answer, which is still checked; the
  // queue stops the run and tells the user once (PageStoreFailed).
  Blocked = true;
  SaveToFile = false;
  PageStoreFailed = true;
}
