#pragma once

// FocusKeys: the arrow and Enter keys of the entry page and the keyword
// editor, which move the focus from control to control (Up back, Down and
// Enter forward).

class QKeyEvent;
class QWidget;

// The entry page's and the keyword editor's keys: Up moves the focus to the
// previous control inside the container, Down and Enter to the next one
// (also out of a multi-line edit). A radio group counts as one control.
// Enter on a tool button presses it (as Space does); on a push button it is
// left to the button. True when the key was used.
bool HandleFocusKey(QWidget* container, QKeyEvent* key);

// A control with this property set (true) is reached with Tab only: Up,
// Down and Enter go past it (the "..." buttons beside the entry page's
// fields).
inline constexpr char kTabOnly[] = "nuvaTabOnly";

// Moves the focus to the next (or previous) control inside the container,
// wrapping around; true when it moved.
bool MoveFocusWithin(QWidget* container, bool forward);
