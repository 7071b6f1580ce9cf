#include "tests/dos/programs/runtime_test.hpp"

#include <cstdint>

#include "platform/seam/dos.hpp"

namespace runtime_test {

namespace {

volatile int16_t divisor = 0;
uint8_t big[62000];  // with the stack, past 64 KiB
// Statics right below the stack, as every real program has: what an overflow overwrites
// first.
volatile uint8_t statics[2048];

void graphics_mode() {
  platform::Regs r;
  r.ax = 0x0013;
  platform::int86(0x10, r);
}

void spoil_vectors() {
  const uint16_t kept[] = {0, 4, 5, 6};
  for (uint16_t n : kept) {
    platform::pokew(0, static_cast<uint16_t>(n * 4), 0x1234);
    platform::pokew(0, static_cast<uint16_t>(n * 4 + 2), 0x5678);
  }
}

// 5,000 bytes of locals on a stack of 4,096, each written; then, with `frames`, a main
// loop of retrace waits that never ends.
[[gnu::noinline]] uint8_t overflow(bool frames) {
  volatile uint8_t frame[5000];
  for (uint16_t i = 0; i < sizeof frame; ++i) frame[i] = static_cast<uint8_t>(i);
  while (frames) {
    while (platform::inp(0x3DA) & 0x08) {
    }
    while (!(platform::inp(0x3DA) & 0x08)) {
    }
  }
  return frame[statics[0]];
}

}  // namespace

int divide() {
  graphics_mode();
  return 100 / divisor;
}

int vectors() {
  spoil_vectors();
  return 7;
}

int ctrl_break() {
  graphics_mode();
  spoil_vectors();
  for (int asked = 0; asked < 1000; ++asked) {
    platform::Regs r;
    r.ah(0x0B);
    platform::int86(0x21, r);
  }
  return 9;
}

int stack_overflow() {
  graphics_mode();
  spoil_vectors();
  return overflow(true);
}

int stack_overflow_at_exit() {
  graphics_mode();
  spoil_vectors();
  return overflow(false);
}

int big_bss() {
  big[divisor] = 1;
  return big[divisor + 1];
}

}  // namespace runtime_test
