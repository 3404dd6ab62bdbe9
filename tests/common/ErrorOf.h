#pragma once

#include <QString>
#include <functional>

#include "NuvaError.h"

// The message of the NuvaError that fn raises, or "" when it raises none.
inline QString errorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const NuvaError& e) {
    return e.message();
  }
  return {};
}
