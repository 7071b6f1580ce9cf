// A table big enough that the one after it lies past 64 KiB, and a read of that one by
// its absolute address, as compiled code reads a static with no register in the
// address: with a 16-bit displacement, which the link must refuse to truncate.
#include <cstdint>

#include "tests/dos/programs/runtime_test.hpp"

[[gnu::used]] const uint8_t filler[70000] = {1};
const uint8_t past_64k[4] = {1, 2, 3, 4};

int runtime_test::far_data() {
  uint8_t value;
  asm volatile("movb %1, %0" : "=q"(value) : "m"(past_64k[3]));
  return value;
}
