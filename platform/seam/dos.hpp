// The only header of the platform that the intro, the graphics layer and the BIOS
// helpers include: the handful of bus and BIOS primitives a DOS compiler's <dos.h>
// and <conio.h> offered. It has two implementations: on the emulated PC
// (platform/pc) everything acts on the machine installed by a
// platform::pc::MachineScope; in TAV.EXE (platform/dos) each is the real instruction.
#pragma once

#include <cstdint>

namespace platform {

// The registers an interrupt call passes and returns. Byte halves are reached through
// accessors so that a caller can write `r.ah(0x10)` the way it would load AH.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, es = 0;
  bool zf = false;

  bool operator==(const Regs&) const = default;

  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  void al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
  void bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
  void cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
  void ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
  void dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
  void dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
};

// A real-mode address as the BIOS hands it back: offset word, then segment word.
// Adding to it moves the offset only and wraps within the segment, as a 16-bit
// pointer increment would.
struct FarPtr {
  uint16_t offset = 0;
  uint16_t segment = 0;

  friend FarPtr operator+(FarPtr p, uint16_t n) {
    return {static_cast<uint16_t>(p.offset + n), p.segment};
  }
};

uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
// Low byte to `port`, high byte to `port + 1`, as one bus cycle of a word OUT.
void outpw(uint16_t port, uint16_t value);

// Segment * 16 + offset, wrapping at 1 MiB.
uint8_t peekb(uint16_t segment, uint16_t offset);
void pokeb(uint16_t segment, uint16_t offset, uint8_t value);
// Little-endian words; the high byte's offset wraps within the segment.
uint16_t peekw(uint16_t segment, uint16_t offset);
void pokew(uint16_t segment, uint16_t offset, uint16_t value);

// Block forms, as a DOS compiler's movedata and _fmemset were over REP MOVSB and REP
// STOSB. Each is exactly the loop of byte accesses it stands for: byte i (0, 1, ...,
// count - 1) is read at src:(src_offset + i) and then written at dst:(dst_offset + i),
// offsets wrapping within their segments, so a copy onto an overlapping run above its
// source repeats the source's head. Video memory sees every byte through its write
// path, latches and all; the trace shows one read and one write per byte.
void movedata(uint16_t src_segment, uint16_t src_offset, uint16_t dst_segment, uint16_t dst_offset,
              uint32_t count);
// The same, with the bytes taken from the program's own data rather than the bus: the
// loop of pokeb it stands for.
void movedata(const uint8_t* bytes, uint16_t dst_segment, uint16_t dst_offset, uint32_t count);
// `count` pokeb of one value at dst:(offset), dst:(offset + 1), ...
void fmemset(uint16_t segment, uint16_t offset, uint8_t value, uint32_t count);
// `count` outp of bytes[0], bytes[1], ... to one port, as REP OUTSB: a run of DAC data
// in a fraction of the time the loop takes on a real processor. The trace shows one
// write per byte.
void outp_block(uint16_t port, const uint8_t* bytes, uint32_t count);

inline uint8_t peekb(FarPtr p) {
  return peekb(p.segment, p.offset);
}
inline void pokeb(FarPtr p, uint8_t value) {
  pokeb(p.segment, p.offset, value);
}

// Software interrupt: 0x10 (video BIOS) and 0x16 (keyboard BIOS) are serviced.
void int86(uint8_t number, Regs& regs);

}  // namespace platform
