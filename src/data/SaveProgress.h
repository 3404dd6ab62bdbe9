#pragma once

// SaveProgress: the small progress window shown while the data module cleans
// up at shut-down and while older reports are moved into the project folder.

#include <QWidget>

class QLabel;
class QProgressBar;

// The small window that shows the progress of the data module's clean-up at
// shut-down and of the report migration.
class TfrmSaveProgress : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmSaveProgress(QWidget* parent = nullptr);

  void FormCreate();
  void GetAllLngText();

  // Shows the text at once.
  void SetLabel(const QString& text);
  void SetMax(int max);
  void SetPosition(int position);
  void StepBy(int delta);

  QLabel* Label1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
};

// The window while it is shown.
extern TfrmSaveProgress* frmSaveProgress;
