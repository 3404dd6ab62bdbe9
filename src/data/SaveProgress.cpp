/*
 * Builds a small tool window with a wrapping label above a progress bar that runs from 0 to 100,
 * then translates its texts and centers it on the main form; the setters keep the bar's value
 * inside its range.
 */
#include "SaveProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "HptMod.h"
#include "MiscNuvaUtils.h"

TfrmSaveProgress* frmSaveProgress = nullptr;

TfrmSaveProgress::TfrmSaveProgress(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName(QStringLiteral("frmSaveProgress"));
  setProperty("Tag", 1);
  setWindowTitle(QStringLiteral("Daten zurückschreiben"));
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(QStringLiteral("Bitte warten Sie bis alle Informationen gepeichert sind..."), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setProperty("Tag", 1);
  Label1->setWordWrap(true);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setProperty("Tag", 0);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  layout->addWidget(Label1);
  layout->addWidget(ProgressBar1);
  resize(320, 90);
  FormCreate();
}

void TfrmSaveProgress::FormCreate() {
  GetAllLngText();
  CenterOnMainForm(this);
}

void TfrmSaveProgress::GetAllLngText() {
  if (!HptDM) return;
  HptDM->TranslateComponent(this, this);
  // Only direct children are walked here: the label, the progress bar and the layout.
  for (QObject* c : children()) HptDM->TranslateComponent(this, c);
}

void TfrmSaveProgress::SetLabel(const QString& text) {
  Label1->setText(text);
  Label1->repaint();
}

void TfrmSaveProgress::SetMax(int max) {
  // A negative maximum becomes 0.
  ProgressBar1->setMaximum(std::max(max, 0));
}

void TfrmSaveProgress::SetPosition(int position) {
  // An out-of-range value is pulled to the nearest bound: with maximum 100, position 130 shows as
  // 100 and -5 shows as 0.
  ProgressBar1->setValue(std::clamp(position, ProgressBar1->minimum(), ProgressBar1->maximum()));
}

void TfrmSaveProgress::StepBy(int delta) {
  SetPosition(ProgressBar1->value() + delta);
}
