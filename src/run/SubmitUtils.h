#pragma once

// SubmitUtils: fills the placeholders of submit strings with the current
// project's values, gives the editor the raw project value of a kind, and
// mails reports.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

struct TFieldSpec;

// Whether a value kind of GetProjectContentbyIndex is one of the project's
// secrets: the engine's user name (49) or password (50).
bool IsSecretValueIndex(int kind);

// The placeholder substitution of submit strings and code-service addresses,
// the raw project value of one value kind for the editor, and the mail of a
// report. One instance lives from start-up to exit (SubmissionUtils).
//
// Project data come from the current row of the data module's project cursor;
// engine limits and option texts from its shared engine, category and option
// cursors (an engine lookup moves the shared engine cursor to the engine).
// One substitution reads the engine's row once, however many of its
// placeholders need the engine's limits or options.
class TSubmissionUtils : public QObject {
  Q_OBJECT
 public:
  explicit TSubmissionUtils(QObject* parent = nullptr);
  ~TSubmissionUtils() override;

  // Replaces "!NAME!" placeholders in the data part of the text (behind the
  // first "!POST!", else behind the first "?") by the current project's
  // values, URL-encoded in the form's encoding (empty: code page 1252) and
  // cut to the engine's limits. A placeholder with its field's rules (see
  // FieldSpec) gets what a user can put into that field: one line, cut to
  // its maxlength; a list, radio group or check box one of its own options
  // (the engine's option mapping first, then the option whose value or
  // label is the project's text, letter case ignored, else what the browser
  // sends by default, which may be nothing: then the field is not sent).
  QString ReplaceSubstitutions(const QString& engineName, const QString& text, const QString& separator,
                               const QByteArray& encoding = {});
  // The choice fields of the last substitution whose project value named
  // none of their options (their field names).
  const QStringList& UnmatchedFields() const { return m_unmatched; }
  // The same for the engine of that id (MchInd): a run knows its engines by
  // id, and two engines may share a name.
  QString ReplaceSubstitutions(int engineId, const QString& text, const QString& separator,
                               const QByteArray& encoding = {});
  // The raw value of one value kind (0 to 54; others give "").
  QString GetProjectContentbyIndex(int kind, const QString& separator, const QString& engineName);
  // The engine's own option text for a project item ("K", "A", "C", "L",
  // "T", "R"), "" when it has none.
  QString GetEngineValue(const QString& engineName, QChar letter);

  // Hands a mail with attachments to the desktop's mail program.
  bool SendMail(const QString& recipients, const QString& subject, const QString& body,
                const QStringList& attachments);
  bool MapiAvail() const { return m_mapiAvail; }
  // The message when the mail could not be handed to the mail program.
  QString MailFailedText() const;

  // Seams for tests: the clock, the random pick (0 .. n-1) and the start of
  // the mail program.
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
  std::function<int(int)> RandomIndex;
  std::function<bool(const QString& program, const QStringList& args)> StartMailProgram;
  // Re-reads whether a mail program is there.
  void CheckMailProgram();

 private:
  struct EngineLimits {
    bool found = false;
    int id = -1;
    int keyChars = 0, keyWords = 0, desChars = 0, desWords = 0;
    QString userValue;
  };
  EngineLimits findEngine(const QString& engineName);
  // While a substitution by id runs: the engine's id (else -1).
  int m_engineById = -1;
  // The engine row read by the substitution under way (ReplaceSubstitutions),
  // for the rest of its placeholders.
  bool m_inSubstitution = false;
  std::optional<std::pair<QString, EngineLimits>> m_stepEngine;  // name and row
  QString value(int kind, const QString& separator, const QString& engineName, bool raw,
                const QByteArray& encoding = {}, bool encode = true);
  // The option a choice field sends for the kind, as the URL-encoded value;
  // none (an empty list) or the defaults when no option matches.
  QStringList chosenValues(int kind, const QString& separator, const QString& engineName,
                           const TFieldSpec& spec, const QByteArray& encoding, bool& matched, bool& named);
  QStringList m_unmatched;
  QString engineValueForCategory(int engineId, int category, const QString& letter);
  QString randomSenderAddress();
  QString projectText(const char* field) const;
  int projectInt(const char* field) const;

  bool m_mapiAvail = false;
};

extern TSubmissionUtils* SubmissionUtils;

// Applies a character limit, then a word limit (0: none); the separators
// behind the last allowed word stay.
QString ApplyLimits(const QString& text, int maxChars, int maxWords);
