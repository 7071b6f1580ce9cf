/*
 * Carries out the program's port, memory and interrupt calls on the current machine, which is
 * looked up afresh at each call, so nothing is stored here. Single accesses turn a segment and
 * offset into a linear address first, while block calls hand both to the machine as they are. Word
 * accesses to memory are built from the byte ones.
 */
#include "platform/seam/dos.hpp"

#include "platform/pc/machine.hpp"

namespace platform {

namespace {
uint32_t linear(uint16_t segment, uint16_t offset) {
  return pc::Machine::linear(segment, offset);
}
}  // namespace

uint8_t inp(uint16_t port) {
  return pc::current_machine().port_read(port);
}
void outp(uint16_t port, uint8_t value) {
  pc::current_machine().port_write(port, value);
}
void outpw(uint16_t port, uint16_t value) {
  pc::current_machine().port_write_word(port, value);
}
// Every byte goes to the same port, in order, as a write of its own.
void outp_block(uint16_t port, const uint8_t* bytes, uint32_t count) {
  pc::Machine& m = pc::current_machine();
  for (uint32_t i = 0; i < count; ++i) m.port_write(port, bytes[i]);
}

uint8_t peekb(uint16_t segment, uint16_t offset) {
  return pc::current_machine().memory_read(linear(segment, offset));
}
void pokeb(uint16_t segment, uint16_t offset, uint8_t value) {
  pc::current_machine().memory_write(linear(segment, offset), value);
}
// The offset wraps at 16 bits: a word at offset 0xFFFF takes its high byte from offset 0 of the
// same segment.
uint16_t peekw(uint16_t segment, uint16_t offset) {
  const uint8_t lo = peekb(segment, offset);
  const uint8_t hi = peekb(segment, static_cast<uint16_t>(offset + 1));
  return static_cast<uint16_t>(lo | (hi << 8));
}
// Two byte writes, low byte first: 0x1234 at offset 0x10 puts 0x34 there and 0x12 at 0x11.
void pokew(uint16_t segment, uint16_t offset, uint16_t value) {
  pokeb(segment, offset, static_cast<uint8_t>(value));
  pokeb(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

void movedata(uint16_t src_segment, uint16_t src_offset, uint16_t dst_segment, uint16_t dst_offset,
              uint32_t count) {
  pc::current_machine().move_block(src_segment, src_offset, dst_segment, dst_offset, count);
}
void movedata(const uint8_t* bytes, uint16_t dst_segment, uint16_t dst_offset, uint32_t count) {
  pc::current_machine().write_block(bytes, dst_segment, dst_offset, count);
}
void fmemset(uint16_t segment, uint16_t offset, uint8_t value, uint32_t count) {
  pc::current_machine().fill_block(segment, offset, value, count);
}

void int86(uint8_t number, Regs& regs) {
  pc::current_machine().interrupt(number, regs);
}

}  // namespace platform
