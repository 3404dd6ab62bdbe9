#pragma once

// What the main window's source files share and nothing else needs: the
// window's name in the language file, the naming of its parts and the
// database folder.

#include <QObject>
#include <QString>
#include <QVariant>

namespace mainwindow {

// The window's name; the language file keeps its texts under it.
inline const QString kFrmMain = QStringLiteral("frmMain");

// Gives a part of the window its name and, unless 0, its tag.
template <typename T>
T* named(T* object, const QString& name, int tag = 1) {
  object->setObjectName(name);
  if (tag) object->setProperty("Tag", tag);
  return object;
}

// The database folder, with a trailing separator.
QString dbFolder();

}  // namespace mainwindow
