/*
 * Services the video interrupt on the emulated machine: call() dispatches on AH, and results go
 * back in the same register record. A mode set replays a register table through the VGA's own
 * ports, fills the DAC entries directly, clears video memory unless told not to, and records the
 * mode in the BIOS data area. That area is the state the calls share: the cursor functions and
 * queries work from what set_mode left there, so a mode has to be set before their answers mean
 * anything. The constructor places the ROM font in memory, where function 11h points its callers.
 */
#include "platform/pc/video_bios.hpp"

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/pc/machine.hpp"
#include "platform/pc/rom_font.hpp"

namespace platform::pc {

namespace {

// The register sets a VGA BIOS programs for the two modes, in the order a mode set
// writes them.
struct ModeRegisters {
  uint8_t misc;
  std::array<uint8_t, Sequencer::kRegisters> sequencer;
  std::array<uint8_t, Crtc::kRegisters> crtc;
  std::array<uint8_t, GraphicsController::kRegisters> graphics;
  std::array<uint8_t, AttributeController::kRegisters> attribute;
  // The last two fields go to the BIOS data area, not to a port.
  uint8_t columns;
  uint8_t bda_mode;
};

// The first sixteen attribute values are indices into the 64 colours of load_ega_palette, so this
// table and that palette belong together: attribute 6 holds 0x14, entry 20, which is brown.
constexpr ModeRegisters kMode03 = {
    0x67,
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
    80,
    0x03,
};

// Sequencer register 4 holds 0x0E, which turns chain-4 on, and the map mask is 0x0F, so the low
// two bits of a CPU offset pick the plane. The attribute palette maps 0-15 to themselves.
constexpr ModeRegisters kMode13 = {
    0x63,
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
    40,
    0x13,
};

// The text modes' 64 EGA colours: bits 0-2 the 2/3 intensities of blue, green and red,
// bits 3-5 the 1/3 ones.
void load_ega_palette(Dac& dac) {
  // Entries 64-255 keep this black, since the loop fills just the first 64.
  dac.entries.fill(0);
  for (int i = 0; i < 64; ++i) {
    // Colour 20 is binary 010100: bit 2 gives red 42, bit 4 gives green 21 and blue stays 0, hence
    // brown. Both bits set give 63, the top of the DAC's six-bit range.
    const auto level = [i](int hi, int lo) {
      return static_cast<uint8_t>(((i >> hi) & 1) * 42 + ((i >> lo) & 1) * 21);
    };
    dac.entries[i * 3u] = level(2, 5);
    dac.entries[i * 3u + 1] = level(1, 4);
    dac.entries[i * 3u + 2] = level(0, 3);
  }
}

// Mode 13h's default 256 colours: the 16 CGA colours, 16 greys, then nine runs of 24
// hues (three intensities, three saturations each), and eight blacks.
void load_vga_palette(Dac& dac) {
  // The runs below fill 16 + 16 + 9 * 24 = 248 entries; the last eight stay black from this fill.
  dac.entries.fill(0);
  constexpr uint8_t cga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                  {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                  {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  // Rows go by intensity in threes (tops of 63, 28 and 16). Within a group the first value rises,
  // and that higher floor under every channel washes the hue out.
  constexpr uint8_t levels[9][5] = {
      {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  int e = 0;
  for (const auto& c : cga) {
    for (int k = 0; k < 3; ++k) dac.entries[e * 3u + k] = c[k];
    ++e;
  }
  for (uint8_t g : greys) {
    for (int k = 0; k < 3; ++k) dac.entries[e * 3u + k] = g;
    ++e;
  }
  for (const auto& l : levels) {
    // Around the colour wheel from blue: each of the six segments ramps one channel.
    for (int h = 0; h < 24; ++h) {
      const int seg = h / 4, step = h % 4;
      // A segment stops one step short of its end, which the next segment supplies as its step 0,
      // so no hue appears twice. In the first row h = 5 is segment 1, step 1: down is l[3] = 47,
      // giving red 63, green 0, blue 47 in entry 37.
      const uint8_t up = l[step], down = l[4 - step], lo = l[0], hi = l[4];
      uint8_t r = 0, g = 0, b = 0;
      switch (seg) {
        case 0:
          r = up, g = lo, b = hi;
          break;  // blue -> magenta
        case 1:
          r = hi, g = lo, b = down;
          break;  // magenta -> red
        case 2:
          r = hi, g = up, b = lo;
          break;  // red -> yellow
        case 3:
          r = down, g = hi, b = lo;
          break;  // yellow -> green
        case 4:
          r = lo, g = hi, b = up;
          break;  // green -> cyan
        default:
          r = lo, g = down, b = hi;
          break;  // cyan -> blue
      }
      dac.entries[e * 3u] = r;
      dac.entries[e * 3u + 1] = g;
      dac.entries[e * 3u + 2] = b;
      ++e;
    }
  }
}

}  // namespace

// The machine's memory must already exist and reach past segment C000, as the font is copied there
// at once. The two halves of 1,024 bytes end up adjacent, at offsets 0x1000 and 0x1400.
VideoBios::VideoBios(Machine& machine) : machine_(machine) {
  uint8_t* rom = machine_.ram() + kRomSegment * 16u;
  std::memcpy(rom + kFontLowOffset, kRomFont8x8.data(), 128 * 8);
  std::memcpy(rom + kFontHighOffset, kRomFont8x8.data() + 128 * 8, 128 * 8);
}

bool VideoBios::set_mode(uint8_t mode_byte) {
  // Bit 7 is a flag, not part of the number: 0x93 selects mode 13h and keeps video memory.
  const uint8_t mode = mode_byte & 0x7F;
  const ModeRegisters* m = mode == 0x03 ? &kMode03 : mode == 0x13 ? &kMode13 : nullptr;
  // An unknown mode leaves before any register or BIOS data is touched, so the current mode stays
  // in force.
  if (!m) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "video BIOS: mode 0x%02X is not emulated", mode);
    machine_.log_once(buf, buf);
    return false;
  }
  Vga& vga = machine_.vga();
  // Read once, so the whole sequence happens at a single virtual instant.
  const int64_t now = machine_.now_ps();
  // The sequence of a real mode set: hold the sequencer in reset while the clock and
  // timing change, unlock the CRTC, load every block, then turn the display on.
  vga.write_port(vga_port::kSequencerIndex, Sequencer::kReset, now);
  vga.write_port(vga_port::kSequencerData, 0x01, now);  // synchronous reset
  vga.write_port(vga_port::kMiscWrite, m->misc, now);
  for (uint8_t i = Sequencer::kReset + 1; i < Sequencer::kRegisters; ++i) {
    vga.write_port(vga_port::kSequencerIndex, i, now);
    vga.write_port(vga_port::kSequencerData, m->sequencer[i], now);
  }
  vga.write_port(vga_port::kSequencerIndex, Sequencer::kReset, now);
  // Both tables hold 0x03 here, which releases the reset now that the other sequencer registers
  // are loaded.
  vga.write_port(vga_port::kSequencerData, m->sequencer[Sequencer::kReset], now);
  vga.write_port(vga_port::kCrtcIndexColour, Crtc::kVerticalRetraceEnd, now);
  // Bit 7 of this register protects registers 0-7, and both tables set it (0x8E). Without this
  // write a second mode set would lose its horizontal timing. Ascending order matters too: 0-7 are
  // loaded before register 0x11 locks them again.
  vga.write_port(vga_port::kCrtcDataColour, 0x00, now);  // registers 0-7 writable
  for (uint8_t i = 0; i < m->crtc.size(); ++i) {
    vga.write_port(vga_port::kCrtcIndexColour, i, now);
    vga.write_port(vga_port::kCrtcDataColour, m->crtc[i], now);
  }
  for (uint8_t i = 0; i < m->graphics.size(); ++i) {
    vga.write_port(vga_port::kGraphicsIndex, i, now);
    vga.write_port(vga_port::kGraphicsData, m->graphics[i], now);
  }
  // The read is for its side effect: it resets the attribute port's flip-flop, so the next write
  // is taken as an index. Index and data then alternate on the one port.
  vga.read_port(vga_port::kStatusColour, now);
  for (uint8_t i = 0; i < m->attribute.size(); ++i) {
    vga.write_port(vga_port::kAttribute, i, now);
    vga.write_port(vga_port::kAttribute, m->attribute[i], now);
  }
  vga.write_port(vga_port::kAttribute, AttributeController::kPaletteAddressSource, now);
  vga.dac.set_pel_mask(0xFF);
  if (mode == 0x03) {
    load_ega_palette(vga.dac);
  } else {
    load_vga_palette(vga.dac);
  }

  // The text clear stores blanks in light grey on black.
  if (!(mode_byte & 0x80)) {
    if (mode == 0x03) {
      uint8_t* text = machine_.text_memory();
      for (uint32_t i = 0; i < 0x8000; i += 2) {
        text[i] = 0x20;
        text[i + 1] = 0x07;
      }
    } else {
      // Going to the planes directly bypasses the map mask and chain-4, and fetching each pointer
      // tells the next compose that the picture changed.
      for (int p = 0; p < 4; ++p) std::memset(vga.plane_for_writing(p), 0, Vga::kPlaneSize);
    }
  }

  machine_.set_bda_byte(bda::kVideoMode, m->bda_mode);
  // Must precede set_cursor_position below, which reads the column count back.
  machine_.set_bda_word(bda::kColumns, m->columns);
  // Text needs 80 * 25 * 2 = 4,000 bytes, rounded up to 4,096; mode 13h takes 320 * 200 = 64,000.
  machine_.set_bda_word(bda::kPageSize, mode == 0x03 ? 0x1000 : 0xFA00);
  machine_.set_bda_word(bda::kPageOffset, 0);
  machine_.set_bda_byte(bda::kActivePage, 0);
  machine_.set_bda_word(bda::kCrtcPort, vga_port::kCrtcIndexColour);
  machine_.set_bda_byte(bda::kRowsMinusOne, 24);
  machine_.set_bda_word(bda::kCharacterHeight, mode == 0x03 ? 16 : 8);
  set_cursor_position(0, 0);
  if (mode == 0x03) set_cursor_shape(0x0D, 0x0E);
  // Mode 13h leaves the CRTC cursor registers at the table's zeros, yet function 03h reports this
  // shape in either mode.
  machine_.set_bda_word(bda::kCursorShape, 0x0D0E);
  return true;
}

void VideoBios::set_cursor_shape(uint8_t start, uint8_t end) {
  Vga& vga = machine_.vga();
  const int64_t now = machine_.now_ps();
  vga.write_port(vga_port::kCrtcIndexColour, Crtc::kCursorStart, now);
  vga.write_port(vga_port::kCrtcDataColour, start, now);
  vga.write_port(vga_port::kCrtcIndexColour, Crtc::kCursorEnd, now);
  vga.write_port(vga_port::kCrtcDataColour, end, now);
  // Start high and end low is the CH:CL layout, so function 03h can return the word in CX
  // unchanged.
  machine_.set_bda_word(bda::kCursorShape, static_cast<uint16_t>((start << 8) | end));
}

void VideoBios::set_cursor_position(uint8_t row, uint8_t column) {
  machine_.set_bda_word(bda::kCursorPositions, static_cast<uint16_t>((row << 8) | column));
  const uint16_t columns = machine_.bda_word(bda::kColumns);
  // The CRTC wants a character cell number, not a byte offset: row 24, column 79 at 80 columns is
  // 1,999, or 0x07CF, sent as 0x07 and 0xCF. Row and column are not range-checked.
  const uint16_t location = static_cast<uint16_t>(row * columns + column);
  Vga& vga = machine_.vga();
  const int64_t now = machine_.now_ps();
  vga.write_port(vga_port::kCrtcIndexColour, Crtc::kCursorLocationHigh, now);
  vga.write_port(vga_port::kCrtcDataColour, static_cast<uint8_t>(location >> 8), now);
  vga.write_port(vga_port::kCrtcIndexColour, Crtc::kCursorLocationLow, now);
  vga.write_port(vga_port::kCrtcDataColour, static_cast<uint8_t>(location), now);
}

// A serviced function returns from inside the switch; whatever breaks out of it reaches the log
// below with the registers unchanged.
void VideoBios::call(Regs& r) {
  switch (r.ah()) {
    case 0x00:
      set_mode(r.al());
      return;
    case 0x01:
      // The real BIOS passes CH whole, so bit 5 turns the cursor off.
      set_cursor_shape(r.ch(), r.cl());
      return;
    case 0x02:
      // A request for another page is dropped without a log entry.
      if (r.bh() == 0) set_cursor_position(r.dh(), r.dl());
      return;
    case 0x03:
      r.dx = machine_.bda_word(bda::kCursorPositions);
      r.cx = machine_.bda_word(bda::kCursorShape);
      return;
    case 0x0F:
      // This is the table's mode number, so bit 7 of the original request never shows.
      r.al(machine_.bda_byte(bda::kVideoMode));
      r.ah(static_cast<uint8_t>(machine_.bda_word(bda::kColumns)));
      r.bh(0);
      return;
    case 0x11:
      if (r.al() == 0x30 && (r.bh() == 3 || r.bh() == 4)) {
        r.es = kRomSegment;
        r.bp = r.bh() == 3 ? kFontLowOffset : kFontHighOffset;
        // Follows the mode last set: 16 in mode 03h, 8 in mode 13h.
        r.cx = machine_.bda_word(bda::kCharacterHeight);
        r.dl(machine_.bda_byte(bda::kRowsMinusOne));
        return;
      }
      break;
    default:
      break;
  }
  char buf[80];
  std::snprintf(buf, sizeof buf, "video BIOS: function AX=0x%04X (BX=0x%04X) is not emulated", r.ax,
                r.bx);
  char key[32];
  // The key leaves BX out, so calls differing only there share one log entry, which shows the
  // first BX seen.
  std::snprintf(key, sizeof key, "int10 %02X %02X", r.ah(), r.al());
  machine_.log_once(key, buf);
}

}  // namespace platform::pc
