/*
 * Turns a VGA's registers into lines of text, and its video memory into a picture with the
 * displayed rectangles marked on it. describe_registers walks the blocks in order and hands each
 * register to its block's text function, which decodes the fields and formats them through
 * format_text. The memory half starts with virtual_screen_of, whose result the other functions
 * take as their geometry, so it has to come from the same Vga with its addressing registers
 * unchanged. A screen of width 0 means there is nothing to lay out. The Vga is only read, and no
 * state is kept between calls.
 */
#include "platform/pc/vga/describe.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace platform::pc {

// The text is cut at 255 characters, because vsnprintf bounds the write to the buffer and still
// ends it with a null.
std::string format_text(const char* f, ...) {
  char buf[256];
  va_list args;
  va_start(args, f);
  std::vsnprintf(buf, sizeof buf, f, args);
  va_end(args);
  return buf;
}

namespace {

// "planes 0 2", "no planes", "planes 0 1 2 3".
std::string planes(uint8_t mask) {
  // Each plane number brings its own leading space, so 0x05 builds " 0 2" and then "planes 0 2".
  // Bits 4-7 are ignored, which lets the map mask be passed in unmasked.
  std::string s;
  for (int p = 0; p < 4; ++p)
    if (mask & (1u << p)) s += ' ' + std::to_string(p);
  return s.empty() ? "no planes" : "planes" + s;
}

const char* on_off(bool on) {
  return on ? "on" : "off";
}

int bit(uint8_t v, int n) {
  return (v >> n) & 1;
}

std::string sequencer_text(const Sequencer& s, int i) {
  const uint8_t v = s.reg[static_cast<size_t>(i)];
  switch (i) {
    case Sequencer::kReset:
      // The two reset bits are active low, so they are inverted for display: 0x01 reads as
      // asynchronous 0, synchronous 1.
      return s.running() ? "reset: running"
                         : format_text("reset: held (asynchronous %d, synchronous %d)",
                                       bit(v, 0) ^ 1, bit(v, 1) ^ 1);
    case Sequencer::kClockingMode:
      return format_text("clocking: %d-dot characters, dot clock / %d, screen %s", s.char_width(),
                         s.half_dot_clock() ? 2 : 1, on_off(!s.screen_off()));
    case Sequencer::kMapMask:
      return "map mask: " + planes(v);
    case Sequencer::kCharacterMap:
      // Each 3-bit font number is split in the register: A has its low bits in bits 2-3 and its
      // high bit in bit 5, B in bits 0-1 and bit 4. For example 0x2C gives A 3 + 4 = 7 and B 0.
      return format_text("character map: A %d, B %d", (v >> 2 & 3) | (v >> 3 & 4),
                         (v & 3) | (v >> 2 & 4));
    default:
      // Bit 2 is inverted: odd/even addressing is on while the bit is clear.
      return format_text("memory mode: chain-4 %s, odd/even %s", on_off(s.chain4()),
                         on_off(!(v & 0x04)));
  }
}

// Takes the whole CRTC, not just one byte, because several values are spread over registers. A
// write to the overflow register, for instance, can change the text of the vertical total line as
// well as its own.
std::string crtc_text(const Crtc& c, int i) {
  const uint8_t v = c.reg[static_cast<size_t>(i)];
  switch (i) {
    case Crtc::kHorizontalTotal:
      return format_text("horizontal total: %d characters", v + 5);
    case Crtc::kHorizontalDisplayEnd:
      return format_text("horizontal display end: %d characters shown", v + 1);
    case Crtc::kStartHorizontalBlanking:
      return format_text("horizontal blanking from character %d", v);
    case Crtc::kEndHorizontalBlanking:
      // Bit 5 of the blanking end lives in bit 7 of the horizontal retrace end register; shifting
      // right by 2 moves 0x80 to 0x20.
      return format_text("horizontal blanking end %d, skew %d",
                         (v & 0x1F) | (c.reg[Crtc::kEndHorizontalRetrace] >> 2 & 0x20), v >> 5 & 3);
    case Crtc::kStartHorizontalRetrace:
      return format_text("horizontal retrace from character %d", v);
    case Crtc::kEndHorizontalRetrace:
      return format_text("horizontal retrace end %d, skew %d", v & 0x1F, v >> 5 & 3);
    case Crtc::kVerticalTotal:
      return format_text("vertical total: %d lines", c.vertical_total() + 2);
    case Crtc::kOverflow:
      // Only the bit 8 extensions are listed. Bits 5-7 hold bit 9 of the total, display end and
      // retrace start, and show up in the combined values on those registers' lines.
      return format_text("overflow: bit 8 of total %d, end %d, retrace %d, blank %d, compare %d",
                         bit(v, 0), bit(v, 1), bit(v, 2), bit(v, 3), bit(v, 4));
    case Crtc::kPresetRowScan:
      return format_text("preset row scan %d, byte panning %d", v & 0x1F, v >> 5 & 3);
    case Crtc::kMaximumScanLine:
      return format_text("max scan line: %d lines a row, double scan %s", c.max_scan_line() + 1,
                         on_off(c.double_scan()));
    case Crtc::kCursorStart:
      return format_text("cursor start: line %d, cursor %s", v & 0x1F, on_off(!(v & 0x20)));
    case Crtc::kCursorEnd:
      return format_text("cursor end: line %d, skew %d", v & 0x1F, v >> 5 & 3);
    case Crtc::kStartAddressHigh:
      // The high byte's line shows the full 16-bit address and the low byte's line only its own
      // byte, so a write to the low register changes the text of both. The cursor location works
      // the same way.
      return format_text("start address 0x%04X", c.start_address());
    case Crtc::kStartAddressLow:
      return format_text("start address low 0x%02X", v);
    case Crtc::kCursorLocationHigh:
      return format_text("cursor location 0x%04X", c.cursor_location());
    case Crtc::kCursorLocationLow:
      return format_text("cursor location low 0x%02X", v);
    case Crtc::kVerticalRetraceStart:
      return format_text("vertical retrace from line %d", c.vertical_retrace_start());
    case Crtc::kVerticalRetraceEnd:
      return format_text("vertical retrace end %d, 0-7 %s", v & 0x0F,
                         c.protected_0_7() ? "protected" : "writable");
    case Crtc::kVerticalDisplayEnd:
      return format_text("vertical display end: %d lines shown", c.vertical_display_end() + 1);
    case Crtc::kOffset:
      return format_text("offset: rows %d addresses apart", 2 * v);
    case Crtc::kUnderlineLocation:
      return format_text("underline: line %d, doubleword %s", v & 0x1F, on_off(c.dword_mode()));
    case Crtc::kStartVerticalBlanking:
      return format_text(
          "vertical blanking from line %d",
          v | (c.reg[Crtc::kOverflow] & 0x08) << 5 | (c.reg[Crtc::kMaximumScanLine] & 0x20) << 4);
    case Crtc::kEndVerticalBlanking:
      return format_text("vertical blanking end %d", v);
    case Crtc::kModeControl:
      // The wrap bit is named only in word mode, since byte addressing does not use it. Doubleword
      // mode, which overrides both, is reported on the underline line.
      return format_text("mode control: %s addressing, sync %s",
                         c.byte_mode() ? "byte"
                         : (v & 0x20)  ? "word (wrap 15)"
                                       : "word (wrap 13)",
                         on_off(v & 0x80));
    default: {
      // Compared with the scan line counter, which never goes past the total.
      const int lc = c.line_compare();
      // With a stored total of 447 there are 449 lines, numbered 0 to 448: a compare value of 448
      // can still match, while 1023 is marked off.
      return format_text("line compare %d%s", lc, lc >= c.vertical_total() + 2 ? " (off)" : "");
    }
  }
}

std::string graphics_text(const GraphicsController& g, int i) {
  static const char* const functions[] = {"replace", "AND", "OR", "XOR"};
  static const char* const maps[] = {"A0000-BFFFF", "A0000-AFFFF", "B0000-B7FFF", "B8000-BFFFF"};
  const uint8_t v = g.reg[static_cast<size_t>(i)];
  switch (i) {
    case GraphicsController::kSetReset:
      return "set/reset: " + planes(v & 0x0F);
    case GraphicsController::kEnableSetReset:
      return "enable set/reset: " + planes(v & 0x0F);
    case GraphicsController::kColourCompare:
      return format_text("colour compare 0x%X", v & 0x0F);
    case GraphicsController::kDataRotate:
      return format_text("data rotate: by %d, %s", v & 7, functions[v >> 3 & 3]);
    case GraphicsController::kReadMapSelect:
      return format_text("read map select: plane %d", g.read_map_select());
    case GraphicsController::kGraphicsMode:
      return format_text("graphics mode: write mode %d, read mode %d%s", g.write_mode(),
                         g.read_mode(), (v & 0x40) ? ", 256-colour shift" : "");
    case GraphicsController::kMiscellaneous:
      // The range is the one the register selects, not the emulated window, which stays at
      // A0000-AFFFF. For example 0x05 reads as graphics, memory at A0000-AFFFF.
      return format_text("miscellaneous: %s, memory at %s", (v & 1) ? "graphics" : "text",
                         maps[v >> 2 & 3]);
    case GraphicsController::kColourDontCare:
      return "colour don't care: " + planes(v & 0x0F);
    default:
      return v == 0xFF   ? "bit mask 0xFF: all bits from the CPU"
             : v == 0x00 ? "bit mask 0x00: all bits from the latches"
                         : format_text("bit mask 0x%02X", v);
  }
}

std::string attribute_text(const AttributeController& a, int i) {
  const uint8_t v = a.reg[static_cast<size_t>(i)];
  if (i < AttributeController::kModeControl)
    return format_text("palette %X: DAC 0x%02X", i, a.palette(i));
  switch (i) {
    case AttributeController::kModeControl:
      return format_text("mode control: %s, 8-bit colour %s, blink %s",
                         (v & 1) ? "graphics" : "text", on_off(v & 0x40), on_off(v & 0x08));
    case AttributeController::kOverscanColour:
      return format_text("overscan colour %d", v);
    case AttributeController::kColourPlaneEnable:
      return "colour plane enable: " + planes(v & 0x0F);
    case AttributeController::kHorizontalPelPanning:
      // In 8-bit colour a pixel takes two dot clocks, so bits 1-2 of the panning value count whole
      // pixels: 6 means 3 pixels.
      return a.mode().eight_bit_colour ? format_text("pel panning %d (%d pixels)", a.pel_panning(),
                                                     (a.pel_panning() >> 1) & 3)
                                       : format_text("pel panning %d", a.pel_panning());
    default:
      return format_text("colour select: bits 7-6 %d, bits 5-4 %d", v >> 2 & 3, v & 3);
  }
}

std::string misc_text(const GeneralRegisters& g) {
  static const char* const clocks[] = {"25.175 MHz", "28.322 MHz", "external", "external"};
  // A set polarity bit means negative sync, horizontal (bit 6) printed before vertical (bit 7):
  // 0x63 gives 25.175 MHz and sync -+.
  return format_text("misc output: CRTC at 0x%X, dot clock %s, sync %c%c", g.crtc_index_port(),
                     clocks[g.clock_select()], (g.misc_output & 0x40) ? '-' : '+',
                     (g.misc_output & 0x80) ? '-' : '+');
}

}  // namespace

const char* block_name(RegisterBlock block) {
  switch (block) {
    case RegisterBlock::sequencer:
      return "sequencer";
    case RegisterBlock::crtc:
      return "CRTC";
    case RegisterBlock::graphics:
      return "graphics controller";
    case RegisterBlock::attribute:
      return "attribute controller";
    case RegisterBlock::misc:
      return "misc output";
    default:
      return "DAC";
  }
}

// The number and order of lines do not depend on register contents, which is what makes comparing
// two results line by line work. A new register or block has to be added unconditionally to keep
// that.
std::vector<RegisterLine> describe_registers(const Vga& vga) {
  std::vector<RegisterLine> lines;
  const auto add = [&](RegisterBlock b, int index, uint16_t value, std::string text) {
    lines.push_back({b, index, value, std::move(text)});
  };
  for (int i = 0; i < Sequencer::kRegisters; ++i)
    add(RegisterBlock::sequencer, i, vga.seq.reg[static_cast<size_t>(i)],
        sequencer_text(vga.seq, i));
  for (int i = 0; i < Crtc::kRegisters; ++i)
    add(RegisterBlock::crtc, i, vga.crtc.reg[static_cast<size_t>(i)], crtc_text(vga.crtc, i));
  for (int i = 0; i < GraphicsController::kRegisters; ++i)
    add(RegisterBlock::graphics, i, vga.gc.reg[static_cast<size_t>(i)], graphics_text(vga.gc, i));
  for (int i = 0; i < AttributeController::kRegisters; ++i)
    add(RegisterBlock::attribute, i, vga.ac.reg[static_cast<size_t>(i)], attribute_text(vga.ac, i));
  add(RegisterBlock::misc, -1, vga.general.misc_output, misc_text(vga.general));
  const Dac& d = vga.dac;
  add(RegisterBlock::dac, 0, d.pel_mask, format_text("pel mask 0x%02X", d.pel_mask));
  static const char* const components[] = {"red", "green", "blue"};
  // The remainder keeps the table look-up within its three names whatever the public component
  // field holds.
  add(RegisterBlock::dac, 1, d.address,
      format_text("%s entry %d, %s next", d.reading ? "reading" : "writing", d.address,
                  components[d.component % 3]));
  return lines;
}

VirtualScreen virtual_screen_of(const Vga& vga) {
  VirtualScreen s;
  s.text = !vga.ac.graphics();
  s.row_step = vga.crtc.row_pitch();
  // An offset register of 0 gives no row length to divide by. Width and height stay 0, which the
  // functions below take as an empty screen.
  if (s.row_step == 0) return s;
  if (s.text) {
    // 32 KiB of character and attribute words.
    s.width = static_cast<int>(s.row_step);
    s.height = static_cast<int>(16384 / s.row_step);
    return s;
  }
  // A character address holds four pixels, one a plane; word and doubleword addressing
  // spread the rows over two and four times the memory.
  const uint32_t scale = vga.crtc.dword_mode() ? 4 : vga.crtc.byte_mode() ? 1 : 2;
  // Rows that do not fit completely are dropped. An offset of 40 makes row_step 80, so with 64 KiB
  // planes byte addressing gives 320 x 819 pixels, and word addressing half as many rows.
  s.width = static_cast<int>(4 * s.row_step);
  s.height = static_cast<int>(Vga::kPlaneSize / (s.row_step * scale));
  return s;
}

// The pixel's low two bits pick the plane and the rest the character address, which then goes
// through the CRTC's addressing. With row_step 80, pixel (5, 2) is plane 1 at address 161: offset
// 161 in byte mode, 322 in word mode, 644 in doubleword mode.
PlaneAddress plane_address(const Crtc& crtc, const VirtualScreen& screen, int x, int y) {
  const uint32_t ma = static_cast<uint32_t>(y) * screen.row_step + static_cast<uint32_t>(x) / 4;
  return {x & 3, crtc.addressing()(ma)};
}

std::vector<uint8_t> virtual_screen_pixels(const Vga& vga, const VirtualScreen& screen) {
  std::vector<uint8_t> out;
  if (screen.text || screen.width == 0) return out;
  // The byte path below writes 4 * row_step values a row without looking at width, so the two must
  // agree or it would run past this buffer.
  out.resize(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height));
  // Doubleword is tested first because it takes precedence over the byte bit, as in
  // Crtc::addressing.
  const bool bytes = !vga.crtc.dword_mode() && vga.crtc.byte_mode();
  uint8_t* dst = out.data();
  for (int y = 0; y < screen.height; ++y) {
    if (bytes) {
      // The common case, a byte column at a time.
      const uint32_t base = static_cast<uint32_t>(y) * screen.row_step;
      // Taking planes 0 to 3 at each address yields pixels in x order, the same result as
      // plane_address in byte mode.
      for (uint32_t c = 0; c < screen.row_step; ++c)
        for (int p = 0; p < 4; ++p) *dst++ = vga.plane(p)[(base + c) & 0xFFFF];
      continue;
    }
    for (int x = 0; x < screen.width; ++x) {
      const PlaneAddress a = plane_address(vga.crtc, screen, x, y);
      *dst++ = vga.plane(a.plane)[a.offset];
    }
  }
  return out;
}

std::vector<ShownArea> shown_areas(const Vga& vga, const VirtualScreen& screen, uint16_t start) {
  std::vector<ShownArea> areas;
  // Also guards the divisions by row_step and height further down.
  if (screen.width == 0) return areas;
  // The rows and columns the scan-out composes, in cells for text.
  const ScanoutSetup s = decode_scanout(vga.crtc, vga.seq, vga.ac, vga.timing(), start);
  int width, rows, split;  // split: the first row shown from address 0
  if (screen.text) {
    // Rows are rounded up so that a partly visible last row counts: 400 lines of 15-line cells
    // give 27 rows. Setting split to rows leaves the second add below with height 0, so text mode
    // reports no split.
    const int cell_lines = s.cell_lines * s.scan_repeat;
    width = s.columns;
    rows = (s.height + cell_lines - 1) / cell_lines;
    split = rows;
  } else {
    width = s.width;
    rows = s.height;
    split = s.split_row();
  }
  // The start address in rows and columns of the virtual screen; panning moves the
  // first pixel within a byte column.
  const uint32_t step = screen.row_step;
  const int pan = s.format == ScanoutSetup::Format::packed256 ? s.pan : 0;
  // With row_step 80, start address 7682 and a pan of 2, the column is 2 * 4 + 2 = 10 and the row
  // 96.
  const int x0 = static_cast<int>(start % step) * (screen.text ? 1 : 4) + pan;
  const int y0 = static_cast<int>(start / step) % screen.height;
  // Clips the width at the right edge and cuts the height at the bottom, so one call can add two
  // rectangles. On 819 rows, y 700 with h 240 gives 119 rows there and 121 from row 0.
  const auto add = [&](int x, int y, int w, int h) {
    // Rows past the end of memory come round from its start.
    w = std::min(w, screen.width - x);
    if (w <= 0 || h <= 0) return;
    const int first = std::min(h, screen.height - y);
    if (first > 0) areas.push_back({x, y, w, first});
    if (h > first) areas.push_back({x, 0, w, h - first});
  };
  add(x0, y0, width, split);
  // Addressing restarts at 0 below the split, so the start address's column no longer counts; only
  // the panning may carry over, unless it is reset there too.
  add(s.reset_panning_at_split ? 0 : pan, 0, width, rows - split);
  return areas;
}

}  // namespace platform::pc
