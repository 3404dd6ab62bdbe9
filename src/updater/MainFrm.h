#pragma once

// MainFrm: the only window of the updater (Uplinker, the small program that
// puts a new main program file in place after the main program has ended),
// with a progress bar and status lines.

#include <QStringList>
#include <QWidget>
#include <memory>

#include "UplinkerRun.h"

class QPlainTextEdit;
class QProgressBar;
class UplinkerTexts;

// The updater's only window: a progress bar and the status lines below one
// empty line, with texts from the main program's language table.
class TMainFrm : public QWidget {
  Q_OBJECT
 public:
  explicit TMainFrm(QWidget* parent = nullptr);
  ~TMainFrm() override;

  // Reads the settings, opens the language table, shows the first status
  // line and sets the caption. Raises when the table cannot be opened.
  void FormCreate();
  // Shows the window and runs the update with the command-line values.
  // True when the run came to its end (the window is then closed) or was
  // cancelled by closing the window; a failure is raised and leaves the
  // window open.
  bool RunUpdate(const QStringList& values);

  UplinkerRun& updateRun() { return *m_run; }
  const QStringList& memoLines() const { return m_lines; }

  QProgressBar* ProgressBar1;
  QPlainTextEdit* Memo1;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormClose();
  void appendLine(const QString& text);

  std::unique_ptr<UplinkerTexts> LngTbl;
  UplinkerRun* m_run;
  bool m_running = false;
  QStringList m_lines{QString()};
};
