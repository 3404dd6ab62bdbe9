#pragma once

// EnginePictures: the pictures of the search-engine views (the grid glyphs of
// the engine list and the pictures of the five engine types), drawn in code
// when first asked for.

#include <QPixmap>
#include <QString>

// The pictures of the engine views (the engine list and the editor's tool
// window), drawn when first asked for: the glyphs of the engine list's grid
// and the pictures of the five engine types.
namespace EnginePictures {

// A glyph of the grid by its resource name: "UNCHECKED", "CHECKED",
// "REPAIR", "REPAIRSEL", "MANUAL", "MANUALSEL". A null pixmap for another
// name.
QPixmap Glyph(const QString& name);

// The type pictures, 0 to 4 for the types S, C, L, M and D: small (16 by
// 16, transparent) for the grid, large (32 by 32 on silver) for the views
// of one engine. A null pixmap outside 0..4.
constexpr int kTypeCount = 5;
QPixmap SmallType(int index);
QPixmap MachineType(int index);

}  // namespace EnginePictures
