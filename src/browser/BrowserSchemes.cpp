/*
 * Registers the program's own URL schemes with the engine and answers their requests from a serve
 * function, failing any request for which it gives no reply.
 */
#include "BrowserSchemes.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

bool RegisterProgramScheme(const QByteArray& scheme, QWebEngineUrlScheme::Syntax syntax) {
  QWebEngineUrlScheme entry(scheme);
  entry.setSyntax(syntax);
  QWebEngineUrlScheme::registerScheme(entry);
  return true;
}

TSchemeHandler::TSchemeHandler(TSchemeServe serve, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), m_serve(std::move(serve)) {}

void TSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  // An empty serve function counts as no answer.
  const std::optional<TSchemeReply> reply = m_serve ? m_serve(job->requestUrl()) : std::nullopt;
  if (!reply) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The job owns the buffer and frees it with itself.
  auto* buffer = new QBuffer(job);
  buffer->setData(reply->Bytes);
  // Opened read-only so the job can read the bytes from the start.
  buffer->open(QIODevice::ReadOnly);
  job->reply(reply->MimeType, buffer);
}
