#pragma once

// MetaFunc: the import of a web page's title and META tags (keywords,
// description, language, author, page topic), fetched over HTTP or read from
// a local file, for the entry page and the keyword editor.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>

#include "HttpCli.h"
#include "NuvaTypes.h"

class QTimer;
class TTokHtmlParser;

// The title and META data of one web page.
struct TMetaInfo {
  // The non-empty keywords 1 to 16, trimmed, joined with ", ".
  QString KeywordLine;
  // The keywords after the sixteenth, joined with ", ".
  QString MoreKeywords;
  // The first sixteen keywords (Keywords[0] is keyword 1).
  std::array<QString, 16> Keywords;
  QString Description;
  QString Title;
  QString Language;
  QString Author;
  QString PageTopic;
};

namespace MetaFunc {

// The import's HTTP client: every relocation is followed with a GET.
class TSubmitHttpCli : public THttpCli {
  Q_OBJECT
 public:
  using THttpCli::THttpCli;

 protected:
  void relocate() override;
};

// The text of a page's bytes, decoded once: a byte-order mark first, then the
// charset of the answer's Content-Type (when given), then the charset a META
// of the page names; without any of them UTF-8 when the bytes are valid
// UTF-8, else code page 1252.
QString DecodePage(const QByteArray& bytes, const QByteArray& contentType = {});

// Splits a cleaned KEYWORDS content into keywords by the import's rules
// (separators: blank, double quote, comma; a semicolon belongs to its word).
QStringList SplitKeywords(const QString& content);

// A META value as the import keeps it: CR, LF and TAB removed, then trimmed.
QString CleanMetaValue(const QString& value);

// The boxes the owners of an import show for its events, with the texts of
// the owner's language-table entries: the time-out, an error (Msg after the
// text) and the question whether to follow a relocation, whose built-in
// text each owner brings. AskRedirect is true when the user refused.
void ShowTimeoutBox(QObject* owner);
void ShowErrorBox(QObject* owner, const QString& msg);
bool AskRedirect(QObject* owner, const QString& newUrl, const QString& question);

}  // namespace MetaFunc

// Reads the title and the META data of a web page, fetched over HTTP from
// Url or read from a local HTML file. The owner sets the request values and
// its handlers, starts an import and reads Found and Info in its OnReady
// handler.
//
// Events of an import from the Internet, in order: OnBusy when it starts;
// OnRedirect for every relocation (setting Abort refuses it); OnTimeout when
// the server says nothing for the inactivity interval or the whole fetch
// takes longer than its total limit, or OnError on a failure or an HTTP
// error; OnReady when it ends, in every case. After a time-out, an error or
// a refused relocation, OnReady comes with Found false and Info cleared: a
// page that came only in part never counts.
//
// A page is read to the end of its head ("</head"), where its title and
// META tags stand, and no further than PageHead::MaxBytes: a page whose head
// does not end by then is cut there; OnError says so, and OnReady brings what
// its start held.
class TMetaImport : public QObject {
  Q_OBJECT
 public:
  explicit TMetaImport(QObject* parent = nullptr);
  ~TMetaImport() override;

  // Request values, set by the owner before an import (trimmed when used).
  QString Url;
  QString Proxy;
  QString ProxyPort;
  QString ProxyUsername;
  QString ProxyPassword;

  // The last import produced a non-empty KeywordLine.
  bool Found = false;
  TMetaInfo Info;

  TNotifyEvent OnBusy;
  TNotifyEvent OnReady;
  TNotifyEvent OnTimeout;
  std::function<void(QObject* sender, const QString& msg)> OnError;
  std::function<void(QObject* sender, const QString& newUrl, bool& abort)> OnRedirect;

  // Fetches Url and imports its META data; the result arrives with OnReady.
  // An import still running is aborted first.
  void ImportFromUrl();
  // Imports the META data of a local file; OnBusy and OnReady are raised
  // inside the call. A file that does not exist raises nothing.
  void ImportFromFile(const QString& fileName);

  // Gives up a running import from the Internet: no event of it reaches
  // the owner any more, and Info is cleared.
  void Cancel();

  // Parses an HTML text into Info and sets Found.
  void ParseText(const QString& html);
  void ClearInfo();

  // Whether an import from the Internet is running.
  bool Busy() const;
  // The inactivity interval (30000 ms); tests shorten it.
  int TimeoutInterval() const;
  void SetTimeoutInterval(int ms);
  // The limit of a whole fetch from the Internet, restarted by a followed
  // relocation (DefaultTotalLimit); tests shorten it.
  static constexpr int DefaultTotalLimit = 90000;
  int TotalLimit() const;
  void SetTotalLimit(int ms);

  // The client (for tests).
  MetaFunc::TSubmitHttpCli* Client() const { return m_cli; }

 private:
  enum class Failure { None, Reported, Refused };
  // Why the import stopped the reading itself.
  enum class Stop { None, HeadEnded, Cut };

  void raise(const TNotifyEvent& event);
  void restartTimer();
  void stopTimer();
  void onHeader();
  void onData(const QByteArray& block);
  void onCookie(const QByteArray& value);
  void onLocationChange();
  void onSocketError(int error, const QString& message);
  void onBackgroundException(const QString& message);
  void onRequestDone(int request, int error);
  void onTimer();
  void fail(const QString& message);
  void tagEvent(const QString& tag, const QStringList& attributes);
  void textEvent(const QString& text);
  void storeKeywords(const QString& content);
  QString cookiesFor(const QString& url) const;

  MetaFunc::TSubmitHttpCli* m_cli = nullptr;
  TTokHtmlParser* m_parser = nullptr;
  QTimer* m_timer = nullptr;
  QTimer* m_total = nullptr;
  QByteArray m_raw;
  Stop m_stop = Stop::None;
  int m_request = 0;
  Failure m_failure = Failure::None;
  bool m_inTitle = false;
  // Cookies of the running import, by host and name.
  QHash<QString, QHash<QString, QString>> m_cookies;
};
