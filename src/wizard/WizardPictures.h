#pragma once

// WizardPictures: the meta-tag wizard's button glyphs and pictures, painted
// at run time.

#include <QIcon>
#include <QPixmap>

namespace Tagsmith {

// The wizard's pictures, painted at run time.
//
// Glyphs by index (empty for -1 and unused indexes): 0 back, 1 forward, 2 web
// source, 3 file source, 4 stop and close, 7 start, 8 file entry, 9 finish.
QIcon Glyph(int index);
// The "LOGO" picture of the info box.
QPixmap LogoPicture();
// The picture at the left of the window.
QPixmap RankPicture(const QSize& size);
// The program icon.
QIcon ProgramIcon();

}  // namespace Tagsmith
