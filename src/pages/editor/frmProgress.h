#pragma once

// frmProgress: the progress window of the editor's form analysis and linking
// ("Formular-Analyse"), with a turning picture, a status line, a bar and Esc
// to break off.

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QTimer;

// The progress window of a linking operation ("Formular-Analyse"): a
// turning search picture, a status line and a bar. Esc, or closing the
// window, asks the operation to break off (OnBreak); the operation looks at
// it between its steps. While shown it keeps the user's input away from the
// program's other windows.
class TFormProgress : public QDialog {
  Q_OBJECT
 public:
  explicit TFormProgress(QWidget* parent = nullptr);

  bool OnBreak = false;

  // Status, bar maximum and position. The status line shows the newest
  // status at once, or, when statuses follow each other faster than a
  // screen frame, once the frame is over (statusChanged comes every time).
  void SetStatus(const QString& text, int progress, int max);
  void GetAllLngText();

  QWidget* Animate;
  QLabel* LabelInfo;
  QLabel* lblStatus;
  QProgressBar* ProgressBar;

 signals:
  void statusChanged(const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void showStatus();

  QTimer* m_turn;
  QTimer* m_statusFrame;
  QString m_status;
  QElapsedTimer m_statusShown;
};
