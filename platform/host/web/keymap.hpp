// The browser's keys as the emulated PC's keyboard BIOS would store them: a word of
// scan code (set 1, high byte) and character (low byte), as int 16h function 00h hands
// it back on a US-layout 84/101-key keyboard.
//
// The character comes from the physical key (KeyboardEvent.code) and the modifiers, not
// from the page's idea of the character: the emulated keyboard is a US one whatever
// layout the visitor has.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::host::web {

enum KeyModifier : unsigned {
  kShift = 1,
  kCtrl = 2,
  kAlt = 4,
  kCapsLock = 8,
  kNumLock = 16,
};

// 0 when the key makes no keystroke on its own: modifiers, lock keys, keys the BIOS's
// function 00h never returns (F11, F12, the Windows keys) and codes it doesn't know.
uint16_t bios_key_word(std::string_view code, unsigned modifiers);

}  // namespace platform::host::web
