#pragma once

// The program's own address schemes: their registration with the browser
// engine and a handler that answers their addresses from a function.

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <functional>
#include <optional>

class QWebEngineUrlRequestJob;

// What an address of the program's own answers: its content type and bytes.
struct TSchemeReply {
  QByteArray MimeType;
  QByteArray Bytes;
};

// Answers an address of a scheme; no answer fails the request as "not found".
using TSchemeServe = std::function<std::optional<TSchemeReply>(const QUrl& url)>;

// Makes a scheme of the program's own known to the browser engine, with
// the syntax its addresses have. The engine learns of schemes only before
// the application object exists: callers initialise a namespace-scope
// constant with it, so that it runs while the program is loaded.
bool RegisterProgramScheme(const QByteArray& scheme, QWebEngineUrlScheme::Syntax syntax);

// The handler of one scheme on a profile: each request is answered with
// what the function serves for its address, or fails as "not found".
class TSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  explicit TSchemeHandler(TSchemeServe serve, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  TSchemeServe m_serve;
};
