/*
 * Stands in as the dialog backend. Each request takes the head of a queue of scripted answers only
 * if its kind matches, and records the request in m_shown along with whether it was answered. It
 * then returns the scripted result or a cancel. The constructor installs this object as the
 * service's backend and keeps the earlier one. The destructor clears the backend only if it is
 * still this object.
 */
#include "ScriptedDialogs.h"

ScriptedDialogs::ScriptedDialogs() : m_previous(DialogService::instance().backend()) {
  DialogService::instance().setBackend(this);
}

ScriptedDialogs::~ScriptedDialogs() {
  if (DialogService::instance().backend() == this) DialogService::instance().setBackend(nullptr);
}

void ScriptedDialogs::answer(ModalResult result) {
  m_answers.enqueue({"message", result, {}, true});
}

void ScriptedDialogs::answerInput(const QString& text, bool ok) {
  m_answers.enqueue({"input", ModalResult::None, text, ok});
}

void ScriptedDialogs::answerFile(const QString& path) {
  // An empty path is queued as a cancel, so file() returns false for it.
  m_answers.enqueue({"file", ModalResult::None, path, !path.isEmpty()});
}

QStringList ScriptedDialogs::messages() const {
  QStringList out;
  for (const Shown& s : m_shown)
    if (s.kind == QLatin1String("message")) out.append(s.message.text);
  return out;
}

int ScriptedDialogs::unanswered() const {
  int n = 0;
  for (const Shown& s : m_shown) n += s.answered ? 0 : 1;
  return n;
}

void ScriptedDialogs::clear() {
  m_answers.clear();
  m_shown.clear();
}

// A head of another kind is left in place, not skipped. With the queue [input, message], a message
// box shown first gets no answer, and the input answer waits for the next input box.
ScriptedDialogs::Answer ScriptedDialogs::take(const QString& kind, bool* found) {
  if (!m_answers.isEmpty() && m_answers.head().kind == kind) {
    *found = true;
    return m_answers.dequeue();
  }
  *found = false;
  return {};
}

ModalResult ScriptedDialogs::message(const MessageRequest& request) {
  bool found = false;
  const Answer a = take("message", &found);
  Shown s;
  s.kind = "message";
  s.message = request;
  s.answered = found;
  m_shown.append(s);
  // An unanswered message box gets Cancel and also counts in unanswered().
  return found ? a.result : ModalResult::Cancel;
}

bool ScriptedDialogs::input(const InputRequest& request, QString& value) {
  bool found = false;
  const Answer a = take("input", &found);
  Shown s;
  s.kind = "input";
  s.input = request;
  s.answered = found;
  m_shown.append(s);
  // A missing answer and a cancelled one both return false and leave value untouched.
  if (!found || !a.ok) return false;
  value = a.text;
  return true;
}

bool ScriptedDialogs::file(const FileRequest& request, QString& chosen) {
  bool found = false;
  const Answer a = take("file", &found);
  Shown s;
  s.kind = "file";
  s.file = request;
  s.answered = found;
  m_shown.append(s);
  if (!found || !a.ok) return false;
  chosen = a.text;
  return true;
}
