#include "tests/dos/programs/runtime_test.hpp"

#include <cstdint>

#include "platform/seam/dos.hpp"

namespace runtime_test {

namespace {
volatile int16_t divisor = 0;
uint8_t big[62000];  // with the stack, past 64 KiB
}  // namespace

int divide() {
  platform::Regs r;
  r.ax = 0x0013;
  platform::int86(0x10, r);
  return 100 / divisor;
}

int vectors() {
  const uint16_t kept[] = {0, 4, 5, 6};
  for (uint16_t n : kept) {
    platform::pokew(0, static_cast<uint16_t>(n * 4), 0x1234);
    platform::pokew(0, static_cast<uint16_t>(n * 4 + 2), 0x5678);
  }
  return 7;
}

int big_bss() {
  big[divisor] = 1;
  return big[divisor + 1];
}

}  // namespace runtime_test
