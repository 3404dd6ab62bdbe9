/*
 * Holds one engines-added note in a function-local static; noting overwrites it, and taking
 * returns it and resets it to empty.
 */
#include "DeliveryNews.h"

namespace DeliveryNews {

namespace {

TEnginesAdded& note() {
  static TEnginesAdded n;
  return n;
}

}  // namespace

void NoteEnginesAdded(int count, bool selected) {
  note() = {count, selected};
}

TEnginesAdded TakeEnginesAdded() {
  const TEnginesAdded n = note();
  note() = {};
  return n;
}

}  // namespace DeliveryNews
