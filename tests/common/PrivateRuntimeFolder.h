#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A runtime folder of this test's own (mode 0700), named by XDG_RUNTIME_DIR
// while it lives: presences announced by the test, and by programs it
// starts, meet no other test's and no running program's. The previous value
// comes back after.
class PrivateRuntimeFolder {
 public:
  PrivateRuntimeFolder();
  ~PrivateRuntimeFolder();
  PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
  PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

  QString path() const { return m_dir.path(); }

 private:
  QTemporaryDir m_dir;
  QByteArray m_previous;
  bool m_hadPrevious = false;
};
