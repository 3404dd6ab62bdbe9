#pragma once

// PageBridge: the message channel between the editor's C++ code and the
// program's script inside the browser page, which carries ordered writes,
// questions with later answers and held form submits as JSON.

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// A submit or reset that the page's script holds until C++ releases it.
struct TPageFormEvent {
  int Generation = 0;
  QString Kind;  // "submit" or "reset"
  int Form = 0;  // handle of the FORM element
  int Token = 0;
  // A submit: the text fields of the form that the user cannot see (by
  // handle), as the page showed them when the submit was held.
  QList<int> Hidden;
};

// The pipe between C++ and the program's script in one browser page (the
// script sees this object as "nuvaBridge"). Page data cross only as JSON
// texts. Everything runs on the main thread and nothing here waits: writes
// are queued in order and go out as one batch when control returns to the
// event loop, questions are answered later through a callback.
//
// Generations: each document whose script connects gets a new generation.
// Writes and questions name the generation whose element handles they use;
// those of a document that is gone are dropped, and so are answers and
// events that arrive from one.
//
// Holding: while an operation of the program must not be re-entered by the
// page (it pumps events for its progress window), the bridge is held: the
// page's callbacks (new documents, answers, form events) and the writes
// posted meanwhile wait until the last hold ends, then go on in order.
class TPageBridge : public QObject {
  Q_OBJECT
 public:
  explicit TPageBridge(QObject* parent = nullptr);
  ~TPageBridge() override;

  // The current document: 0 until a script first connects.
  int Generation() const { return m_generation; }
  const QString& DocumentUrl() const { return m_url; }
  const QString& ContentType() const { return m_contentType; }
  const QString& DocumentTitle() const { return m_title; }
  void SetDocumentTitle(const QString& title) { m_title = title; }
  // The current document is an HTML document whose script is connected.
  bool IsHtmlDocument() const { return m_html; }
  // The view tells the bridge that the page now shows a document without
  // the program's script (an error page, a picture): the generation moves on.
  void DocumentWithoutScript();

  using TAnswer = std::function<void(const QJsonObject& answer)>;
  // A write, carried out by the script in the order posted. The operation is
  // an array: name, then its arguments.
  void Post(int generation, const QJsonArray& op);
  void Post(const QJsonArray& op) { Post(m_generation, op); }
  // A question; the request number goes in as the operation's first
  // argument. The answer never arrives while Request runs; it is dropped
  // when the document changed meanwhile.
  void Request(int generation, const QString& name, const QJsonArray& args, TAnswer answer);
  // Lets a held submit or reset go on (perform) or drops it.
  void Release(int generation, int token, bool perform);
  // Sends the queued writes now (they go out by themselves otherwise).
  void Flush();

  void BeginHold();
  void EndHold();
  bool Held() const { return m_holds > 0; }
  // Runs the call now, or after the hold ends (in order with the page's
  // callbacks that waited). A call made for a context object is dropped
  // when the context is gone by the time its turn comes.
  void Dispatch(const QObject* context, std::function<void()> call);
  // Drops the waiting calls made for the context (an object that goes).
  void Forget(const QObject* context);

  // Raised for every held submit or reset of the current document. Without a
  // handler the action goes on at once.
  std::function<void(const TPageFormEvent& event)> OnFormEvent;
  // Raised when a new document's script has connected.
  std::function<void()> OnScriptReady;
  // Raised when the current document built forms or fields after its forms
  // were read.
  std::function<void()> OnFormsChanged;

  // Counters: batches sent to the script, questions asked.
  int BatchesSent() const { return m_batches; }
  int RequestsSent() const { return m_requests; }
  void ResetCounters() { m_batches = m_requests = 0; }

  // The script put into every page: the channel library and the program's own.
  static QString ScriptSource();

 signals:
  // To the script: one batch, {"g": generation, "ops": [...]}, or the answer
  // to a script's greeting, {"g": generation, "hello": nonce}.
  void commands(const QString& batch);

 public slots:
  // From the script. Only these four are reachable from the page's world.
  void hello(const QString& nonce, const QString& info);
  void answer(int generation, int request, const QString& json);
  void formEvent(int generation, const QString& json);
  void formsChanged(int generation);

 private:
  void scheduleFlush();
  void newGeneration();
  void deliverDeferred();

  int m_generation = 0;
  int m_lastGeneration = 0;
  QString m_url;
  QString m_contentType;
  QString m_title;
  bool m_html = false;
  QJsonArray m_queue;
  int m_queueGeneration = 0;
  bool m_flushScheduled = false;
  int m_nextRequest = 1;
  QHash<int, TAnswer> m_pending;
  int m_holds = 0;
  // A call that waits for the hold to end, with the object it was made for.
  struct TDeferredCall {
    QPointer<const QObject> Context;
    std::function<void()> Call;
  };
  QList<TDeferredCall> m_deferred;
  bool m_deliveryScheduled = false;
  int m_batches = 0;
  int m_requests = 0;
};

// Holds a bridge for the lifetime of the object (a null bridge is allowed).
class TPageCallbackHold {
 public:
  explicit TPageCallbackHold(TPageBridge* bridge);
  ~TPageCallbackHold();
  TPageCallbackHold(const TPageCallbackHold&) = delete;
  TPageCallbackHold& operator=(const TPageCallbackHold&) = delete;

 private:
  QPointer<TPageBridge> m_bridge;
};
