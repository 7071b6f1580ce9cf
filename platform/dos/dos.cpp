// The seam on real DOS: each primitive is the instruction a DOS compiler's <dos.h> put
// there. The start-up leaves DS = ES = SS on the program's own segment, which compiled
// code relies on; a far address goes through FS (and GS for a second one), which
// compiled code never uses, and a block form borrows ES for its destination and gives
// it back.
//
// Offsets are 16-bit and wrap within their segment: a string instruction with 32-bit
// addressing (the only kind this build allows) would run on past 0xFFFF instead, so a
// block is done in runs that stop where an offset wraps.
#include "platform/seam/dos.hpp"

// start.asm: returns while the stack is whole, ends the program with "Stack overflow"
// otherwise.
extern "C" void stack_check();

namespace platform {

namespace {

// The input status register, read in every wait for a retrace: a place visited each
// frame, and one where a few more instructions change nothing.
constexpr uint16_t kInputStatus = 0x3DA;

// How many bytes from `offset` on stay within the segment, at most `count`.
uint32_t run_length(uint32_t count, uint16_t offset) {
  const uint32_t room = 0x10000u - offset;
  return count < room ? count : room;
}

}  // namespace

uint8_t inp(uint16_t port) {
  if (port == kInputStatus) stack_check();
  uint8_t value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}
void outp(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}
void outpw(uint16_t port, uint16_t value) {
  asm volatile("outw %0, %w1" : : "a"(value), "Nd"(port) : "memory");
}
void outp_block(uint16_t port, const uint8_t* bytes, uint32_t count) {
  asm volatile("addr32 rep outsb (%%esi), %%dx" : "+S"(bytes), "+c"(count) : "d"(port) : "memory");
}

uint8_t peekb(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"(uint32_t{offset})
               : "memory");
  return value;
}
void pokeb(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
               :
               : "r"(segment), "r"(uint32_t{offset}), "q"(value)
               : "memory");
}
uint16_t peekw(uint16_t segment, uint16_t offset) {
  if (offset == 0xFFFF)
    return static_cast<uint16_t>(peekb(segment, 0xFFFF) | peekb(segment, 0) << 8);
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(segment), "r"(uint32_t{offset})
               : "memory");
  return value;
}
void pokew(uint16_t segment, uint16_t offset, uint16_t value) {
  if (offset == 0xFFFF) {
    pokeb(segment, 0xFFFF, static_cast<uint8_t>(value));
    pokeb(segment, 0, static_cast<uint8_t>(value >> 8));
    return;
  }
  asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%1)"
               :
               : "r"(segment), "r"(uint32_t{offset}), "r"(value)
               : "memory");
}

void movedata(uint16_t src_segment, uint16_t src_offset, uint16_t dst_segment, uint16_t dst_offset,
              uint32_t count) {
  while (count > 0) {
    uint32_t n = run_length(run_length(count, src_offset), dst_offset);
    count -= n;
    uint32_t src = src_offset, dst = dst_offset;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w3, %%fs\n\t"
        "movw %w4, %%es\n\t"
        "addr32 rep movsb %%fs:(%%esi), %%es:(%%edi)\n\t"
        "popw %%es"
        : "+S"(src), "+D"(dst), "+c"(n)
        : "r"(src_segment), "r"(dst_segment)
        : "memory");
    src_offset = static_cast<uint16_t>(src);
    dst_offset = static_cast<uint16_t>(dst);
  }
}

void movedata(const uint8_t* bytes, uint16_t dst_segment, uint16_t dst_offset, uint32_t count) {
  while (count > 0) {
    uint32_t n = run_length(count, dst_offset);
    count -= n;
    uint32_t dst = dst_offset;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w3, %%es\n\t"
        "addr32 rep movsb (%%esi), %%es:(%%edi)\n\t"
        "popw %%es"
        : "+S"(bytes), "+D"(dst), "+c"(n)
        : "r"(dst_segment)
        : "memory");
    dst_offset = static_cast<uint16_t>(dst);
  }
}

void fmemset(uint16_t segment, uint16_t offset, uint8_t value, uint32_t count) {
  while (count > 0) {
    uint32_t n = run_length(count, offset);
    count -= n;
    uint32_t dst = offset;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w3, %%es\n\t"
        "addr32 rep stosb %%al, %%es:(%%edi)\n\t"
        "popw %%es"
        : "+D"(dst), "+c"(n), "+a"(value)
        : "r"(segment)
        : "memory");
    offset = static_cast<uint16_t>(dst);
  }
}

}  // namespace platform
