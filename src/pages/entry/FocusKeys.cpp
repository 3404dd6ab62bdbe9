/*
 * Moves the keyboard focus between the controls inside a container when Up, Down or Enter is
 * pressed without modifiers. HandleFocusKey filters the key and calls MoveFocusWithin. That
 * function walks Qt's focus chain from the window's focus widget. It skips anything outside the
 * container, disabled, hidden, without Tab focus or marked kTabOnly, and it treats the radio
 * buttons of one TRadioGroup as a single stop.
 */
#include "FocusKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>

#include "RadioGroup.h"

namespace {

// Walks up the parent chain, so the container itself counts as inside.
bool inside(const QWidget* w, const QWidget* container) {
  for (; w; w = w->parentWidget())
    if (w == container) return true;
  return false;
}

// Only a radio button whose direct parent is a TRadioGroup belongs to a group; any other widget
// gives null.
TRadioGroup* groupOf(const QWidget* w) {
  return qobject_cast<const QRadioButton*>(w) ? qobject_cast<TRadioGroup*>(w->parentWidget()) : nullptr;
}

bool focusable(const QWidget* w, const QWidget* container) {
  return w && inside(w, container) && w->isEnabled() && w->isVisibleTo(container->window()) &&
         (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->property(kTabOnly).toBool();
}

}  // namespace

bool MoveFocusWithin(QWidget* container, bool forward) {
  QWidget* current = container->window()->focusWidget();
  if (!current || !inside(current, container)) return false;
  TRadioGroup* currentGroup = groupOf(current);
  QWidget* w = current;
  // The focus chain is a ring: coming back to the starting widget (or reaching null) means no
  // other control qualifies, and the focus stays where it is.
  for (;;) {
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == current) return false;
    if (!focusable(w, container)) continue;
    if (TRadioGroup* g = groupOf(w)) {
      // The other buttons of the group the focus starts in are skipped, so one press leaves the
      // group.
      if (g == currentGroup) continue;
      // A group takes the focus on its chosen button.
      QWidget* target = g->button(g->itemIndex());
      // When the group's chosen index yields no button, its first one is tried. If that is not
      // focusable either, the button met in the chain takes the focus.
      if (!target) target = g->button(0);
      if (target && focusable(target, container)) w = target;
    }
    w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
}

bool HandleFocusKey(QWidget* container, QKeyEvent* key) {
  if (!container || !key || key->type() != QEvent::KeyPress) return false;
  // Any modifier lets the key pass through untouched.
  if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
    return false;
  QWidget* current = container->window()->focusWidget();
  if (!current || !inside(current, container)) return false;
  switch (key->key()) {
    case Qt::Key_Up:
      // Up and Down count as used even when no other control could take the focus, so the focused
      // control never sees them.
      MoveFocusWithin(container, false);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (auto* tool = qobject_cast<QToolButton*>(current)) {
        // A tool button takes no Enter of its own.
        tool->click();
        return true;
      }
      // A focused push button gets its Enter itself.
      if (qobject_cast<QPushButton*>(current)) return false;
      MoveFocusWithin(container, true);
      return true;
    case Qt::Key_Down:
      MoveFocusWithin(container, true);
      return true;
    default:
      return false;
  }
}
