#pragma once

// EnginesHelpers: the small pieces the source files of the engine list page
// share: the values of the engine table's flag fields, its type letters and
// the hourglass of a long command.

#include <QApplication>
#include <QString>

namespace EnginesPage {

// The values of the engine table's yes/no fields (MchSel, MchTop, MchRep).
inline const QString Y = QStringLiteral("Y");
inline const QString N = QStringLiteral("N");
// The type letters of MchTyp in the order of the type group and the status
// menu: search engine, catalogue, link list, manual, deactivated.
inline const QString kTypes = QStringLiteral("SCLMD");

// The hourglass while a command works.
class Hourglass {
 public:
  Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Hourglass() { QApplication::restoreOverrideCursor(); }
  Hourglass(const Hourglass&) = delete;
  Hourglass& operator=(const Hourglass&) = delete;
};

// A name as a menu caption: "&" shown, not taken as the mnemonic.
inline QString escapeAmpersands(QString s) {
  return s.replace(u'&', QStringLiteral("&&"));
}

}  // namespace EnginesPage
