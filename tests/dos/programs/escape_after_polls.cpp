// TAVKEY.EXE's int86: Escape enters the BIOS's buffer (int 16h function 05h) right
// before the intro's kEscapeAtPoll-th keystroke check, so that the run ends at a known
// point without a key from outside.
#include "platform/dos/int86.hpp"
#include "tests/dos/key_poll.hpp"

namespace platform {

void int86(uint8_t number, Regs& regs) {
  static int polls = 0;
  if (number == 0x16 && regs.ah() == 0x01 && ++polls == dos_test::kEscapeAtPoll) {
    Regs store;
    store.ah(0x05);
    store.cx = 0x011B;  // Escape: scan code 1, character 27
    dos_int86(0x16, &store);
  }
  dos_int86(number, &regs);
}

}  // namespace platform
