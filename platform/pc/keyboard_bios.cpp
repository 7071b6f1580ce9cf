/*
 * Keeps keystrokes in a ring of words in the BIOS data area and serves the program's keyboard
 * calls from it. push() stores at the tail and call() takes from the head; equal pointers mean an
 * empty ring. Both pointers are read back from emulated memory each time, so a program's own
 * changes to them take effect.
 */
#include "platform/pc/keyboard_bios.hpp"

#include <cstdio>

#include "platform/pc/machine.hpp"

namespace platform::pc {

KeyboardBios::KeyboardBios(Machine& machine) : machine_(machine) {
  machine_.set_bda_word(bda::kKeyHead, kBufferStart);
  machine_.set_bda_word(bda::kKeyTail, kBufferStart);
  machine_.set_bda_word(bda::kKeyBufferStart, kBufferStart);
  machine_.set_bda_word(bda::kKeyBufferEnd, kBufferEnd);
}

uint16_t KeyboardBios::next(uint16_t pointer) const {
  pointer = static_cast<uint16_t>(pointer + 2);
  return pointer >= kBufferEnd ? kBufferStart : pointer;
}

// The pointers live in ordinary RAM that a program may scribble on; keep them inside
// the buffer so that a look-up can never leave it.
static uint16_t sane(uint16_t p) {
  if (p < KeyboardBios::kBufferStart || p >= KeyboardBios::kBufferEnd)
    return KeyboardBios::kBufferStart;
  // Clearing the low bit keeps an odd pointer from straddling two keystrokes.
  return static_cast<uint16_t>(p & ~1u);
}

bool KeyboardBios::empty() const {
  return sane(machine_.bda_word(bda::kKeyHead)) == sane(machine_.bda_word(bda::kKeyTail));
}

std::size_t KeyboardBios::count() const {
  const int head = sane(machine_.bda_word(bda::kKeyHead)),
            tail = sane(machine_.bda_word(bda::kKeyTail));
  // Adding the buffer's size keeps the difference from going negative once the tail has wrapped.
  // In a 32-byte buffer, head 28 and tail 4 bytes in give (4 - 28 + 32) % 32 / 2 = 4 keys.
  return static_cast<std::size_t>(
      ((tail - head + (kBufferEnd - kBufferStart)) % (kBufferEnd - kBufferStart)) / 2);
}

bool KeyboardBios::push(uint16_t key_word) {
  const uint16_t tail = sane(machine_.bda_word(bda::kKeyTail));
  const uint16_t after = next(tail);
  // One slot stays unused, because a tail that caught up with the head would read as empty. When
  // full, the new key is refused and the old ones are kept.
  if (after == sane(machine_.bda_word(bda::kKeyHead))) return false;
  machine_.set_bda_word(tail, key_word);
  machine_.set_bda_word(bda::kKeyTail, after);
  return true;
}

void KeyboardBios::call(Regs& r) {
  switch (r.ah()) {
    case 0x00: {
      while (empty()) machine_.wait_for_retrace();
      const uint16_t head = sane(machine_.bda_word(bda::kKeyHead));
      r.ax = machine_.bda_word(head);
      machine_.set_bda_word(bda::kKeyHead, next(head));
      return;
    }
    case 0x01:
      r.zf = empty();
      // Leaves the key in the buffer, and AX untouched when there is none.
      if (!r.zf) r.ax = machine_.bda_word(sane(machine_.bda_word(bda::kKeyHead)));
      return;
    default: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "keyboard BIOS: function AH=0x%02X is not emulated", r.ah());
      machine_.log_once(buf, buf);
    }
  }
}

}  // namespace platform::pc
