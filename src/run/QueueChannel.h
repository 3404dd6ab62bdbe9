#pragma once

// QueueChannel: one of the parallel connections of a submission run, which
// carries out one step of one search engine at a time (load the add-URL page,
// send the form, acknowledge a code) and records its outcome.

#include <QBuffer>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "HttpCli.h"
#include "NuvaMethods.h"
#include "NuvaTypes.h"

class THtmlParser;
class TResultParser;
class TQueueMachine;

// The channel's HTTP client: reports every relocation twice, once before the
// standard relocation step and once from it, so that the channel's count of
// relocation reports rises by two for each relocation followed.
class TSubmitHttpCli : public THttpCli {
  Q_OBJECT
 public:
  using THttpCli::THttpCli;
  // Whether the current request followed a relocation.
  bool RelocationFollowed() const { return m_relocated; }

 protected:
  void relocate() override;

 private:
  bool m_relocated = false;
};

// One of the parallel lines over which a run talks to the engines. The queue
// hands it one step of one engine at a time (load the add-URL page, send the
// submit string, acknowledge a code); the channel issues the request with its
// own client, follows what comes back, analyses the page or checks the
// answer, and leaves the engine's run record with its next step or its
// outcome. Then it marks itself finished (State 2) and the queue's
// evaluation frees it.
//
// A step that has a request running ends only with that request's
// requestDone, which is matched to the step by its number: a cancel, a
// time-out or a relocation limit aborts the request and the step finishes
// when the aborted request reports. A message box asked for while a network
// event is handled is shown after the event returns.
class TQueueChannel : public QObject {
  Q_OBJECT
 public:
  enum : quint8 { StateFree = 0, StateBusy = 1, StateFinished = 2 };
  enum : quint8 {
    OutcomeNormal = 0,
    OutcomeTimeout = 1,
    OutcomeCancelled = 2,
    OutcomeFailed = 3,
    OutcomeSocketError = 5,
  };
  // A step ends as timed out after this long whatever the server sends.
  static constexpr qint64 StepLimitMs = 180000;
  // Relocation reports a request follows (two per relocation: twenty
  // relocations, as browsers follow them).
  static constexpr int MaxRelocationReports = 40;

  explicit TQueueChannel(int channelNumber, QObject* parent = nullptr);
  // Aborts a running request without waiting; nothing more is reported.
  ~TQueueChannel() override;

  // Kept for the settings; it changes nothing (the client has no receive
  // loop to switch off).
  void SetNoReceiveLoop(bool on) { NoReceiveLoop = on; }
  // Starts the record's next step; nothing when the channel is blocked.
  void StartStep(TQueueMachine* machine);
  // Called by the queue on every tick.
  void CheckTimeout();
  // Cancels the running step (a finished step keeps its outcome).
  void Cancel();

  // ---- code service
  // Reads a code page: 0 when read (CodeIndex, submit string and Referer of
  // the record set), 2 when its body is empty.
  int ParseCodePage(const QByteArray& stream);
  void AcknowledgeCode();
  void CheckCodeAnswer();
  // The acknowledgement address for the code service (without the index).
  static QString AcknowledgeAddress(const QString& codeUrl, bool accepted);

  // The POST request of a substituted submit string's address and body, as
  // a browser sends the form: a URL-encoded body as it stands; behind an
  // address ending in "!multipart/form-data" a part per field (a name with
  // "@" in front an empty file part) with a boundary of its own, behind
  // "!text/plain" a "name=value" line per field.
  struct TFormBody {
    QString Address;
    QString ContentType;
    QByteArray Body;
  };
  static TFormBody FormBody(const QString& address, const QString& body);

  // ---- answer pages
  // The text of the box about answer pages that cannot be stored.
  const QString& PageStoreFailedText() const { return m_textNoMemory; }

  // Whether the step still waits for its request to end.
  bool RequestRunning() const { return m_request != 0; }
  const QByteArray& Received() const { return m_received; }

  const int ChannelNumber;
  TSubmitHttpCli* const HttpClient;
  QBuffer* const ReceiveStream;
  QBuffer* const SendStream;
  const std::unique_ptr<THtmlParser> Analyser;
  const std::unique_ptr<TResultParser> Matcher;
  bool SaveToFile = false;
  QString AnswerFolder;  // where answer pages go, with a trailing delimiter
  bool NoReceiveLoop = false;
  int Range = 0;
  quint8 State = StateFree;
  // The channel takes no further step (an answer page could not be stored).
  bool Blocked = false;
  // An answer page could not be stored for lack of room: the queue stops the
  // run. The step itself goes on by its answer.
  bool PageStoreFailed = false;
  quint8 Outcome = OutcomeNormal;
  int TimeoutTicks = 0;
  int RemainingTicks = 0;
  qint64 StartTick = 0;
  TQueueMachine* Machine = nullptr;
  int RelocationCount = 0;
  TChannelProgressEvent OnChannelProgress;

  // Seams, set by the queue: monotonic milliseconds, and the free bytes on
  // the drive of a path.
  std::function<qint64()> TickCount;
  std::function<double(const QString& path)> FreeDiskSpace;

 private:
  void LoadFormPage();
  void SubmitData();
  void AnalyseFormPage();
  void UseForm();
  void FormPageDone();
  void ParseFailed(int number);
  void CheckResult();
  // The encoding of the answer received, by the same rule as a form page's.
  QByteArray answerEncoding() const;
  // Follows the answer's META refresh once, as a browser does: true when
  // its request started (the step goes on with that page).
  bool FollowRefresh();
  void SaveAnswerPage();
  void BlockChannel();
  void FailStep(TMachineStatusSet status, quint8 outcome = OutcomeFailed);
  void FinishStep();
  bool StartRequest(THttpCli::Method method);
  void ClearReceived();
  QString Substitute(const QString& text, const QString& separator) const;
  void Progress(const QString& machine, const QString& text, int progress, int max, bool special);
  void ShowLater(const QString& text, int type);
  qint64 Now() const;

  void onHeaderData(const QByteArray& line);
  void onDocumentBegin();
  void onDocumentData(const QByteArray& block);
  void onDocumentEnd();
  void onCookie(const QByteArray& value);
  void onLocationChange();
  void onSocketError(int error, const QString& message);
  void onBackgroundException(const QString& message);
  void onRequestDone(int request, int error);
  bool Active() const { return State == StateBusy && Machine && m_request != 0; }

  QByteArray m_received;
  QByteArray m_sent;
  int m_request = 0;         // number of the step's running request, 0 when none
  bool m_settled = false;    // the step's outcome is decided; its request only ends it
  bool m_refreshed = false;  // the step followed a META refresh
  QString m_textCancel;
  QString m_textTimeout;
  QString m_textHeader;
  QString m_textData;
  QString m_textNoMemory;
};
