/*
 * Points XDG_RUNTIME_DIR at a fresh temporary folder, open only to its owner, for the object's
 * lifetime, then restores or unsets the earlier value.
 */
#include "PrivateRuntimeFolder.h"

#include <QFile>

PrivateRuntimeFolder::PrivateRuntimeFolder() {
  QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  m_hadPrevious = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
  m_previous = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
}

PrivateRuntimeFolder::~PrivateRuntimeFolder() {
  if (m_hadPrevious)
    qputenv("XDG_RUNTIME_DIR", m_previous);
  else
    qunsetenv("XDG_RUNTIME_DIR");
}
