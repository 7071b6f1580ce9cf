// The real INT under int86 (runtime.asm), for an int86 of a test program's own.
#pragma once

#include <cstddef>

#include "platform/seam/dos.hpp"

extern "C" void dos_int86(uint32_t number, platform::Regs* regs);

static_assert(offsetof(platform::Regs, ax) == 0 && offsetof(platform::Regs, bx) == 2 &&
                  offsetof(platform::Regs, cx) == 4 && offsetof(platform::Regs, dx) == 6 &&
                  offsetof(platform::Regs, si) == 8 && offsetof(platform::Regs, di) == 10 &&
                  offsetof(platform::Regs, bp) == 12 && offsetof(platform::Regs, es) == 14 &&
                  offsetof(platform::Regs, zf) == 16,
              "runtime.asm's dos_int86 reads and writes Regs at these offsets");
