#pragma once

// DeliveryNews: what the last engine-database delivery brought, for the
// windows that show the engine table afterwards.

// The update centre notes how many engines a delivery added (and whether
// they joined the selection) before it opens the engine cursors again; the
// engine list takes the note when its cursors come back and says it once.
namespace DeliveryNews {

struct TEnginesAdded {
  int count = 0;
  bool selected = false;  // the new engines joined the selection
};

void NoteEnginesAdded(int count, bool selected);
// The note, once: a second call gives an empty one.
TEnginesAdded TakeEnginesAdded();

}  // namespace DeliveryNews
