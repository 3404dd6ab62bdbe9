#pragma once

// MainResources: the main program's built-in pictures (logo, tool-bar, tab
// and navigator glyphs), registered from a linked-in resource file and handed
// out by file name.

#include <QPixmap>
#include <QString>

// The pictures of the main program (logo, tool-bar and tab glyphs, the
// navigator's glyphs) live in a resource file linked into this library.

// Registers the resources once; every window of this library calls it
// before it loads a picture.
void InitMainWindowResources();

// A picture by its file name in the resources ("save.png"); a null pixmap
// when there is none.
QPixmap MainPicture(const QString& name);
