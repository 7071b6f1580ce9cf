// Scan-out: what the monitor shows, derived from the registers alone.
//
// Rows come from vertical display end, maximum scan line and double scan; columns from
// horizontal display end and the character clock; the pixel format from the attribute
// controller's graphics and 8-bit colour bits. Addresses follow start address (as
// latched at the last retrace), offset, byte/word/doubleword mode and line compare;
// colours go through the attribute palette, pel mask and DAC.
//
// Not emulated: mid-frame register changes (a refresh is composed from the state at
// the instant its retrace begins), the overscan border, horizontal blanking, the
// shift-4/load-2 variants of the shift register, the 9th text column outside line
// graphics, underline, split-screen interaction with double-scan in text mode.
#include <algorithm>
#include <array>

#include "platform/pc/vga/vga.hpp"

namespace platform::pc {

namespace {

using Rgb = std::array<uint8_t, 3>;

uint8_t dac_to_8bit(uint8_t v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

struct Addressing {
  int mode;  // 0 byte, 1 word, 2 doubleword
  bool wrap_bit15;

  uint16_t operator()(uint32_t ma) const {
    switch (mode) {
      case 2:
        return static_cast<uint16_t>(ma << 2);
      case 1:
        return static_cast<uint16_t>((ma << 1) | ((ma >> (wrap_bit15 ? 15 : 13)) & 1));
      default:
        return static_cast<uint16_t>(ma);
    }
  }
};

Addressing addressing_of(const Crtc& crtc) {
  if (crtc.dword_mode()) return {2, false};
  if (crtc.byte_mode()) return {0, false};
  return {1, (crtc.reg[0x17] & 0x20) != 0};
}

// A 4-bit attribute colour through the palette registers and colour select.
uint8_t attribute_index(const AttributeController& ac, uint8_t colour) {
  const uint8_t pal = ac.reg[colour & 0x0F] & 0x3F;
  const uint8_t select = ac.reg[0x14];
  uint8_t index = static_cast<uint8_t>(pal | ((select & 0x0C) << 4));
  if (ac.mode_control() & 0x80)
    index = static_cast<uint8_t>((index & 0xCF) | ((select & 0x03) << 4));
  return index;
}

}  // namespace

void Vga::compose(Refresh& out, const uint8_t* text_memory, const uint8_t* font8x8,
                  uint64_t refresh_index) const {
  const FrameTiming& t = timing_;
  const bool text = !ac.graphics();
  const int chars = crtc.reg[0x01] + 1;
  const int cell_lines = crtc.max_scan_line() + 1;
  const int line_repeat = (text ? 1 : cell_lines) * (crtc.double_scan() ? 2 : 1);
  const int lines = t.display_lines;

  out.rate_hz = t.rate_hz();
  if (text) {
    out.width = chars * seq.char_width();
    out.height = lines;
  } else {
    out.width = chars * (ac.eight_bit_colour() ? 4 : 8);
    out.height = (lines + line_repeat - 1) / line_repeat;
  }
  out.rgb.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3, 0);
  if (!seq.running() || seq.screen_off() || !ac.pas) return;

  // Every pixel value 0..255 to its colour, once per refresh.
  std::array<Rgb, 256> lut;
  for (int v = 0; v < 256; ++v) {
    uint8_t index;
    if (text || !ac.eight_bit_colour()) {
      index = attribute_index(ac, static_cast<uint8_t>(v & ac.reg[0x12] & 0x0F));
    } else {
      index = static_cast<uint8_t>(((ac.reg[v >> 4] & 0x0F) << 4) | (ac.reg[v & 0x0F] & 0x0F));
    }
    index &= dac.pel_mask;
    lut[static_cast<size_t>(v)] = {dac_to_8bit(dac.entries[index * 3u]),
                                   dac_to_8bit(dac.entries[index * 3u + 1]),
                                   dac_to_8bit(dac.entries[index * 3u + 2])};
  }

  const Addressing address = addressing_of(crtc);
  const uint32_t pitch = 2u * crtc.reg[0x13];
  const int line_compare = crtc.line_compare();
  const bool reset_panning_after_split = (ac.mode_control() & 0x20) != 0;

  if (!text) {
    const bool eight_bit = ac.eight_bit_colour();
    const int pan_raw = ac.pel_panning();
    // In 256-colour mode a pixel is two dots, so the panning count halves.
    const int pan_pixels = eight_bit ? (pan_raw >> 1) & 3 : (pan_raw & 7);
    int split_row = -1;
    for (int y = 0; y < out.height; ++y) {
      const int first_line = y * line_repeat;
      // Addressing restarts at 0 on the line after the one that matches line compare.
      bool after_split = first_line > line_compare;
      if (after_split && split_row < 0) split_row = y;
      const uint32_t row_ma = after_split ? static_cast<uint32_t>(y - split_row) * pitch
                                          : latched_start_ + static_cast<uint32_t>(y) * pitch;
      const int pan = (after_split && reset_panning_after_split) ? 0 : pan_pixels;
      uint8_t* dst = out.rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(out.width) * 3;
      for (int x = 0; x < out.width; ++x) {
        const int q = x + pan;
        uint8_t v;
        if (eight_bit) {
          const uint16_t a = address(row_ma + static_cast<uint32_t>(q >> 2));
          v = planes_[static_cast<size_t>(q & 3)][a];
        } else {
          const uint16_t a = address(row_ma + static_cast<uint32_t>(q >> 3));
          const int bit = 7 - (q & 7);
          v = static_cast<uint8_t>(
              ((planes_[0][a] >> bit) & 1) | (((planes_[1][a] >> bit) & 1) << 1) |
              (((planes_[2][a] >> bit) & 1) << 2) | (((planes_[3][a] >> bit) & 1) << 3));
        }
        const Rgb& c = lut[v];
        dst[0] = c[0];
        dst[1] = c[1];
        dst[2] = c[2];
        dst += 3;
      }
    }
    return;
  }

  // Text: character and attribute words in text memory, glyphs from the 8x8 font with
  // each row stretched over the cell's scan lines.
  const int char_width = seq.char_width();
  const bool line_graphics = (ac.mode_control() & 0x04) != 0;
  const bool blink_enabled = (ac.mode_control() & 0x08) != 0;
  const bool blink_on = ((refresh_index >> 4) & 1) == 0;
  const bool cursor_on = ((refresh_index >> 3) & 1) == 0;
  const int cursor_start = crtc.reg[0x0A] & 0x1F;
  const int cursor_end = crtc.reg[0x0B] & 0x1F;
  const bool cursor_enabled = !(crtc.reg[0x0A] & 0x20) && cursor_start <= cursor_end;
  const uint16_t cursor_at = crtc.cursor_location();
  const int scan_repeat = crtc.double_scan() ? 2 : 1;

  for (int line = 0; line < out.height; ++line) {
    const int logical = line / scan_repeat;
    const int row = logical / cell_lines;
    const int in_cell = logical % cell_lines;
    const int glyph_row = std::min(7, in_cell * 8 / cell_lines);
    const uint32_t row_ma = latched_start_ + static_cast<uint32_t>(row) * pitch;
    uint8_t* dst = out.rgb.data() + static_cast<size_t>(line) * static_cast<size_t>(out.width) * 3;
    for (int col = 0; col < chars; ++col) {
      const uint32_t ma = row_ma + static_cast<uint32_t>(col);
      const uint16_t offset = static_cast<uint16_t>((ma * 2) & 0x7FFF);
      const uint8_t ch = text_memory[offset];
      const uint8_t attr = text_memory[(offset + 1) & 0x7FFF];
      uint8_t fg = attr & 0x0F;
      uint8_t bg = (attr >> 4) & 0x0F;
      if (blink_enabled) {
        bg &= 0x07;
        if ((attr & 0x80) && !blink_on) fg = bg;
      }
      uint8_t bits = font8x8[ch * 8u + static_cast<unsigned>(glyph_row)];
      if (cursor_enabled && cursor_on && static_cast<uint16_t>(ma) == cursor_at &&
          in_cell >= cursor_start && in_cell <= cursor_end) {
        bits = 0xFF;
      }
      const bool ninth = line_graphics && ch >= 0xC0 && ch <= 0xDF && (bits & 1);
      for (int px = 0; px < char_width; ++px) {
        const bool on = px < 8 ? ((bits >> (7 - px)) & 1) != 0 : (ninth || bits == 0xFF);
        const Rgb& c = lut[on ? fg : bg];
        dst[0] = c[0];
        dst[1] = c[1];
        dst[2] = c[2];
        dst += 3;
      }
    }
  }
}

}  // namespace platform::pc
