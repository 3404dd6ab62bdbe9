#pragma once

// WaitCursor: the meta-tag wizard's hourglass cursor for as long as the
// object lives.

#include <QApplication>

namespace Tagsmith {

// The hourglass cursor for the lifetime of the object (nothing without a
// widget application, as in tests of the logic alone).
class WaitCursor {
 public:
  WaitCursor() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      m_active = true;
    }
  }
  ~WaitCursor() {
    if (m_active) QApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool m_active = false;
};

}  // namespace Tagsmith
