#pragma once

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include "DialogService.h"

// A dialog backend for tests: answers every dialog from a queue of scripted
// answers and records what was shown. While it lives it is the backend of
// the dialog service. A dialog with no answer left is recorded as
// unanswered and gets Cancel (or a cancelled input), so that a test fails
// on it instead of hanging.
class ScriptedDialogs final : public DialogBackend {
 public:
  struct Shown {
    QString kind;  // "message", "input", "file"
    MessageRequest message;
    InputRequest input;
    FileRequest file;
    bool answered = true;
  };

  ScriptedDialogs();
  ~ScriptedDialogs() override;

  // Next message box gets this answer.
  void answer(ModalResult result);
  // Next input box gets this text (ok = false: cancelled).
  void answerInput(const QString& text, bool ok = true);
  // Next file or folder dialog gets this path (empty: cancelled).
  void answerFile(const QString& path);

  const QList<Shown>& shown() const { return m_shown; }
  // Texts of the message boxes shown, in order.
  QStringList messages() const;
  int unanswered() const;
  void clear();

  ModalResult message(const MessageRequest& request) override;
  bool input(const InputRequest& request, QString& value) override;
  bool file(const FileRequest& request, QString& chosen) override;

 private:
  struct Answer {
    QString kind;
    ModalResult result = ModalResult::Cancel;
    QString text;
    bool ok = false;
  };
  Answer take(const QString& kind, bool* found);

  QQueue<Answer> m_answers;
  QList<Shown> m_shown;
  DialogBackend* m_previous = nullptr;
};
