#pragma once

// U_Info: the meta-tag wizard's info box, with the logo, the system and the
// free memory.

#include <QDialog>

class QLabel;
class QToolButton;

namespace Tagsmith {

// The info box: the logo (a click opens the sibling product's home page),
// the system and the free memory.
class TInfo : public QDialog {
  Q_OBJECT
 public:
  explicit TInfo(QWidget* parent = nullptr);

  void FormShow();
  void Image1Click();

  // The system line: "Linux 6.1 (Build 6.1.0-18-amd64: Debian GNU/Linux 12 (bookworm))".
  static QString SystemLine();
  // Available physical memory in kilobytes (0 when unknown).
  static qint64 FreeMemoryKb();
  // "Freier Speicher: 1.234.567 KB".
  static QString FreeMemoryText(qint64 kb);

  // The address the picture opens.
  QString Homepage;

  QLabel* Image1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QLabel* lblVersion = nullptr;
  QLabel* lblOS = nullptr;
  QLabel* lblMem = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace Tagsmith
