#pragma once

// NuvaError: the exception that stops an operation and whose message the user
// sees in an error box.

#include <QString>
#include <stdexcept>

// The error that stops an operation and is shown to the user in an error box
// by the guard at the event loop (see ExceptionGuard.h).
class NuvaError : public std::runtime_error {
 public:
  explicit NuvaError(const QString& message)
      : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& message() const { return m_message; }

 private:
  QString m_message;
};

// Errors of the table layer: a field that does not exist, writing outside edit
// mode, a filter that does not parse, a file that is in use ...
class EDatabaseError : public NuvaError {
 public:
  using NuvaError::NuvaError;
};

// A value that a field cannot take.
class EConvertError : public NuvaError {
 public:
  using NuvaError::NuvaError;
};

// Text of any exception, for showing it.
QString exceptionText(const std::exception& e);
