// The keyboard BIOS, int 16h, over the BIOS data area's type-ahead buffer: 16 words
// at 0040:001E-003D between the head (0040:001A) and tail (0040:001C) pointers, so at
// most 15 keystrokes wait; a keystroke into a full buffer is dropped, as the real
// BIOS drops it (and beeps, which is not emulated).
//
//   AH=00h  wait for a keystroke and take it: AX = scan code (high), character (low)
//   AH=01h  look: ZF set when the buffer is empty, else ZF clear and AX = the oldest
//           keystroke, which stays in the buffer
//
// Any other function has no effect and is logged once. While function 00h waits, the
// machine lets time pass retrace by retrace, since keystrokes arrive only at retraces.
//
// References: IBM, "IBM Personal System/2 and Personal Computer BIOS Interface
// Technical Reference"; Ralf Brown's Interrupt List; Frank van Gilluwe, "The
// Undocumented PC".
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/bios_data_area.hpp"
#include "platform/seam/dos.hpp"

namespace platform::pc {

class Machine;

class KeyboardBios {
 public:
  static constexpr uint16_t kBufferStart = bda::kKeyBuffer;
  static constexpr uint16_t kBufferEnd = bda::kKeyBuffer + bda::kKeyBufferBytes;

  explicit KeyboardBios(Machine& machine);
  void call(Regs& regs);
  bool push(uint16_t key_word);
  bool empty() const;
  std::size_t count() const;

 private:
  uint16_t next(uint16_t pointer) const;
  Machine& machine_;
};

}  // namespace platform::pc
