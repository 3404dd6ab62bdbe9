#pragma once

// QueueMachine ("machine" is the system's word for a search engine): the run
// record of one search engine in a submission run: its next step, its submit
// string, its cookies and in the end its outcome.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "NuvaMethods.h"

class TdbTable;

// The run record of one engine taking part in a submission run. The queue
// creates one per engine that passed the selection rules, in engine-id order;
// the channels work on it step by step and the write-back reads it after the
// run.
//
// Status holds the step to come (mssStepLoad, mssStepSubmit,
// mssStepAcknowledge), the step under way (mssStepLoading,
// mssStepSubmitting, mssStepCodeExpected), a finished page (mssStepFormDone)
// and in the end the outcome (mssFinish...).
class TQueueMachine {
 public:
  // Stage values.
  enum : quint8 {
    StageWaiting = 0,  // waits for a channel
    StageRunning = 1,  // a step is under way
    StageDone = 2,     // the step is done and waits for the queue's evaluation
    StageFinished = 3,
  };
  // HttpCode before any answer.
  static constexpr int NoAnswer = -2147483647;  // 0x80000001

  // Fills the record from the cursor's current engine and sets its first
  // step.
  void LoadFromEngine(TdbTable* engine);
  // Stores a new submit string; IsPost tells whether it posts.
  void SetSubmitString(const QString& text);
  // Keeps a cookie a server of the engine set (a Set-Cookie value) for the
  // host of the address that set it, replacing one of the same name; its
  // attributes (path, expiry ...) are not kept.
  void StoreCookie(const QString& address, const QByteArray& setCookie);
  // The Cookie header for a request to the address: the "name=value" pairs
  // kept for its host, in the order first set; empty when none.
  QString CookieHeader(const QString& address) const;

  bool IsSpecial = false;  // the engine uses the code service
  bool IsPost = false;
  int HttpCode = NoAnswer;
  int TimeOutCount = 0;
  quint8 Stage = StageWaiting;
  TMachineStatusSet Status;
  int EngineId = 0;
  QString EngineName;
  QString Url;     // the add-URL page, then the final address of every answered request
  QString Cookie;  // the Cookie header of the engine's last request
  // The cookies of the engine's servers in this run: host, then name and
  // value in the order first set.
  QList<QPair<QString, QList<QPair<QString, QString>>>> Cookies;
  QString Referer;
  int KeywordChars = 0;
  int KeywordWords = 0;
  int DescriptionChars = 0;
  int DescriptionWords = 0;
  QString KeywordsWithComma;  // "Y" or "N"
  QString DirectSubmit;       // "Y" or "N"
  // The form to use (1-based, 0 = choose); for a special engine the number
  // of codes to try.
  int FormNumber = 0;
  QString SubmitString;
  // The encoding the form sends the project's values in, decided from the
  // page last analysed; empty (code page 1252) while no page was read.
  QByteArray Charset;
  // The list fields of the last submission whose project value named none
  // of their options (they sent what the page preselects).
  QStringList UnmatchedFields;
  QString FailureText;
  QString SuccessText;
  int LastStatus = 0;
  QDateTime LastDate;
  QString Repair;  // "Y" or "N"
  int PageCount = 0;
  int FormPageCount = 0;
  int CodeIndex = -1;
  int WrongCodeCount = 0;
  QString CodeUrl;
  // The acknowledgement being sent to the code service, kept so that a
  // repeat after a time-out sends the same values; empty when none is due.
  QString AckUrl;
  bool AckRefused = false;
  // The engine's entry went out in this run (its submission step was
  // handed to a channel, after the run's journal recorded it): without an
  // answer it is recorded as sent without answer, never as cancelled.
  bool Sent = false;
  // When the engine finished.
  QDateTime EndTime;
  // The outcome is in the run's journal.
  bool Stored = false;
};
