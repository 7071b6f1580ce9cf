/*
 * Forwards an interrupt number and the caller's registers to assembly routine dos_int86.
 */
#include "platform/dos/int86.hpp"

namespace platform {

void int86(uint8_t number, Regs& regs) {
  dos_int86(number, &regs);
}

}  // namespace platform
