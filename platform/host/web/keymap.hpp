// The page's keys: index.html queues each key press as its KeyboardEvent.code and the
// modifiers held, as bits; the key table (keys.hpp) turns both into the BIOS's word.
#pragma once

#include "platform/host/keys/keys.hpp"

namespace platform::host::web {

// The bits of the modifiers the page passes with a key; index.html sets the same.
enum KeyModifier : unsigned {
  kShift = 1,
  kCtrl = 2,
  kAlt = 4,
  kCapsLock = 8,
  kNumLock = 16,
};

inline Modifiers page_modifiers(unsigned bits) {
  return {(bits & kShift) != 0, (bits & kCtrl) != 0, (bits & kAlt) != 0, (bits & kCapsLock) != 0,
          (bits & kNumLock) != 0};
}

}  // namespace platform::host::web
