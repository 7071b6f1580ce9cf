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
//
// Cost. A graphics picture is built in two steps per row: the pixel values the row
// shows are gathered from the planes (four planes interleaved a byte column at a time
// where the row's addresses run straight), then turned into RGB through a table of
// the 256 colours. The table is rebuilt only when the DAC, pel mask or attribute
// registers differ from the last picture's. Composing again into the Refresh that
// holds the last picture skips what cannot have changed: everything, when no register
// the picture depends on, no DAC entry, no latched start address and no plane byte was
// written since; otherwise each row whose pixel values and colours are those it
// already shows.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/pc/vga/vga.hpp"

namespace platform::pc {

namespace {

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

// Byte column `c` of a row whose columns all lie at consecutive plane offsets from
// `base` (no wrap): pixel values 4c .. 4c + 3 come from planes 0 .. 3.
void interleave(const std::array<std::vector<uint8_t>, 4>& planes, uint32_t base, int columns,
                uint8_t* dst) {
  const uint8_t* p0 = planes[0].data() + base;
  const uint8_t* p1 = planes[1].data() + base;
  const uint8_t* p2 = planes[2].data() + base;
  const uint8_t* p3 = planes[3].data() + base;
  int c = 0;
#if defined(__SSE2__)
  for (; c + 16 <= columns; c += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + c));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + c));
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + c));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p3 + c));
    const __m128i ab_lo = _mm_unpacklo_epi8(a, b), ab_hi = _mm_unpackhi_epi8(a, b);
    const __m128i ed_lo = _mm_unpacklo_epi8(e, d), ed_hi = _mm_unpackhi_epi8(e, d);
    __m128i* out = reinterpret_cast<__m128i*>(dst + 4 * c);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(ab_lo, ed_lo));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(ab_lo, ed_lo));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(ab_hi, ed_hi));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(ab_hi, ed_hi));
  }
#endif
  for (; c < columns; ++c) {
    dst[4 * c] = p0[c];
    dst[4 * c + 1] = p1[c];
    dst[4 * c + 2] = p2[c];
    dst[4 * c + 3] = p3[c];
  }
}

// A row's worth of bytes; in 16-byte steps, which beats the string move a compiler
// would otherwise pick for a length it does not know.
void copy_row(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) std::memcpy(dst + i, src + i, 16);
  for (; i < n; ++i) dst[i] = src[i];
}

}  // namespace

// The colour table and what the last picture was made of.
struct Vga::ComposeCache {
  // Everything a graphics picture depends on besides the plane contents, which
  // `plane_writes` stands for.
  struct Key {
    std::array<uint8_t, 2> seq{};    // reset and clocking mode; the others act on the CPU side
    std::array<uint8_t, 32> crtc{};  // start address zeroed: the latched one counts
    std::array<uint8_t, 32> ac{};
    bool pas = false;
    uint8_t pel_mask = 0;
    std::array<uint8_t, 768> dac{};
    FrameTiming timing;
    uint16_t latched_start = 0;
    uint64_t plane_writes = 0;

    bool operator==(const Key&) const = default;
  };
  // What the colour table was built from.
  struct ColourKey {
    bool attribute_colours = false;  // through the 4-bit attribute palette
    std::array<uint8_t, 32> ac{};
    uint8_t pel_mask = 0;
    std::array<uint8_t, 768> dac{};

    bool operator==(const ColourKey&) const = default;
  };

  bool colours_valid = false;
  ColourKey colour_key;
  std::array<uint32_t, 256> rgb{};                  // R in bits 0-7, G 8-15, B 16-23
  std::array<std::array<uint8_t, 24>, 256> run8{};  // eight pixels of one colour

  // The picture last composed: its stamp (see Refresh::composition), what it was
  // made from, and per row the pixel values it shows.
  bool picture_valid = false;
  uint64_t composition = 0;
  Key key;
  std::vector<uint8_t> shown;  // width * height pixel values
  std::vector<uint8_t> row;    // one row's values, with room for panning

  void set_colours(const ColourKey& k, const std::array<uint8_t, 256>& index) {
    colour_key = k;
    colours_valid = true;
    for (size_t v = 0; v < 256; ++v) {
      const uint8_t* e = &k.dac[index[v] * 3u];
      const uint32_t c = static_cast<uint32_t>(dac_to_8bit(e[0])) |
                         (static_cast<uint32_t>(dac_to_8bit(e[1])) << 8) |
                         (static_cast<uint32_t>(dac_to_8bit(e[2])) << 16);
      rgb[v] = c;
      const uint64_t c64 = c;
      const uint64_t words[3] = {c64 | (c64 << 24) | (c64 << 48),
                                 (c64 >> 16) | (c64 << 8) | (c64 << 32) | (c64 << 56),
                                 (c64 >> 8) | (c64 << 16) | (c64 << 40)};
      std::memcpy(run8[v].data(), words, 24);
    }
  }

  // Writes exactly count * 3 bytes. Each colour goes out as a 4-byte store whose
  // spare byte the next pixel overwrites; the row's last pixel is stored as 3 bytes,
  // so nothing past the row is touched.
  void convert(const uint8_t* values, int count, uint8_t* dst) const {
    if (count <= 0) return;
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
      for (; i + 8 < count; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, values + i, 8);
        // Runs of one colour (black, bars, rule lines) are common: eight pixels at once.
        if (eight == (eight & 0xFF) * 0x0101010101010101u) {
          std::memcpy(dst, run8[eight & 0xFF].data(), 24);
        } else {
          for (int k = 0; k < 8; ++k) std::memcpy(dst + 3 * k, &rgb[(eight >> (8 * k)) & 0xFF], 4);
        }
        dst += 24;
      }
      for (; i + 1 < count; ++i, dst += 3) std::memcpy(dst, &rgb[values[i]], 4);
    }
    for (; i < count; ++i, dst += 3) {
      const uint32_t c = rgb[values[i]];
      dst[0] = static_cast<uint8_t>(c);
      dst[1] = static_cast<uint8_t>(c >> 8);
      dst[2] = static_cast<uint8_t>(c >> 16);
    }
  }
};

// Unique across machines, so a Refresh composed by one is never taken for another's.
static uint64_t next_composition() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

void Vga::DropCache::operator()(ComposeCache* c) const {
  delete c;
}

void Vga::compose(Refresh& out, const uint8_t* text_memory, const uint8_t* font8x8,
                  uint64_t refresh_index) const {
  if (!cache_) cache_.reset(new ComposeCache);
  ComposeCache& cache = *cache_;

  const FrameTiming& t = timing_;
  const bool text = !ac.graphics();
  const int chars = crtc.reg[0x01] + 1;
  const int cell_lines = crtc.max_scan_line() + 1;
  const int line_repeat = (text ? 1 : cell_lines) * (crtc.double_scan() ? 2 : 1);
  const int lines = t.display_lines;

  int width, height;
  if (text) {
    width = chars * seq.char_width();
    height = lines;
  } else {
    width = chars * (ac.eight_bit_colour() ? 4 : 8);
    height = (lines + line_repeat - 1) / line_repeat;
  }
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  // Does `out` still hold, untouched, the picture composed last?
  const bool holds_last = cache.picture_valid && out.composition == cache.composition &&
                          out.rgb.size() == bytes && out.width == width && out.height == height;
  cache.picture_valid = false;
  out.rate_hz = t.rate_hz();
  out.width = width;
  out.height = height;
  out.scan_lines = text ? 1 : line_repeat;
  out.start_address = latched_start_;
  // Every pixel below is written, so the buffer is cleared only when blank.
  if (out.rgb.size() != bytes) out.rgb.resize(bytes);
  if (!seq.running() || seq.screen_off() || !ac.pas) {
    std::fill(out.rgb.begin(), out.rgb.end(), uint8_t{0});
    return;
  }

  // Every pixel value 0..255 to its colour.
  ComposeCache::ColourKey colour_key;
  colour_key.attribute_colours = text || !ac.eight_bit_colour();
  colour_key.ac = ac.reg;
  colour_key.pel_mask = dac.pel_mask;
  colour_key.dac = dac.entries;
  const bool colours_changed = !cache.colours_valid || !(cache.colour_key == colour_key);
  if (colours_changed) {
    std::array<uint8_t, 256> index;
    for (int v = 0; v < 256; ++v) {
      uint8_t i;
      if (colour_key.attribute_colours) {
        i = attribute_index(ac, static_cast<uint8_t>(v & ac.reg[0x12] & 0x0F));
      } else {
        i = static_cast<uint8_t>(((ac.reg[v >> 4] & 0x0F) << 4) | (ac.reg[v & 0x0F] & 0x0F));
      }
      index[static_cast<size_t>(v)] = static_cast<uint8_t>(i & dac.pel_mask);
    }
    cache.set_colours(colour_key, index);
  }

  const Addressing address = addressing_of(crtc);
  const uint32_t pitch = 2u * crtc.reg[0x13];
  const int line_compare = crtc.line_compare();
  const bool reset_panning_after_split = (ac.mode_control() & 0x20) != 0;

  if (!text) {
    ComposeCache::Key key;
    key.seq = {seq.reg[0], seq.reg[1]};
    key.crtc = crtc.reg;
    key.crtc[0x0C] = key.crtc[0x0D] = 0;
    key.ac = ac.reg;
    key.pas = ac.pas;
    key.pel_mask = dac.pel_mask;
    key.dac = dac.entries;
    key.timing = timing_;
    key.latched_start = latched_start_;
    key.plane_writes = plane_writes_;
    const auto remember = [&] {
      cache.picture_valid = true;
      // A new stamp every time: a copy of the previous picture keeps the old one.
      out.composition = cache.composition = next_composition();
      cache.key = key;
    };
    if (holds_last && key == cache.key) {
      remember();
      return;
    }
    // Rows whose values match what they show need no work, as long as the colours
    // are the same too.
    const bool rows_known = holds_last && !colours_changed;
    cache.shown.resize(static_cast<size_t>(width) * static_cast<size_t>(height));

    const bool eight_bit = ac.eight_bit_colour();
    const int pan_raw = ac.pel_panning();
    // In 256-colour mode a pixel is two dots, so the panning count halves.
    const int pan_pixels = eight_bit ? (pan_raw >> 1) & 3 : (pan_raw & 7);
    cache.row.resize(static_cast<size_t>(width) + 8);
    uint8_t* row = cache.row.data();
    int split_row = -1;
    for (int y = 0; y < height; ++y) {
      const int first_line = y * line_repeat;
      // Addressing restarts at 0 on the line after the one that matches line compare.
      bool after_split = first_line > line_compare;
      if (after_split && split_row < 0) split_row = y;
      const uint32_t row_ma = after_split ? static_cast<uint32_t>(y - split_row) * pitch
                                          : latched_start_ + static_cast<uint32_t>(y) * pitch;
      const int pan = (after_split && reset_panning_after_split) ? 0 : pan_pixels;
      const uint8_t* values;
      if (eight_bit) {
        const int columns = (width + pan + 3) / 4;
        const uint32_t base = row_ma & 0xFFFF;
        if (address.mode == 0 && base + static_cast<uint32_t>(columns) <= kPlaneSize) {
          interleave(planes_, base, columns, row);
        } else {
          for (int c = 0; c < columns; ++c) {
            const uint16_t a = address(row_ma + static_cast<uint32_t>(c));
            for (size_t p = 0; p < 4; ++p) row[4 * c + static_cast<int>(p)] = planes_[p][a];
          }
        }
        values = row + pan;
      } else {
        for (int x = 0; x < width; ++x) {
          const int q = x + pan;
          const uint16_t a = address(row_ma + static_cast<uint32_t>(q >> 3));
          const int bit = 7 - (q & 7);
          row[x] = static_cast<uint8_t>(
              ((planes_[0][a] >> bit) & 1) | (((planes_[1][a] >> bit) & 1) << 1) |
              (((planes_[2][a] >> bit) & 1) << 2) | (((planes_[3][a] >> bit) & 1) << 3));
        }
        values = row;
      }
      uint8_t* shown = cache.shown.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
      if (rows_known && std::memcmp(shown, values, static_cast<size_t>(width)) == 0) continue;
      copy_row(shown, values, static_cast<size_t>(width));
      cache.convert(values, width,
                    out.rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
    }
    remember();
    return;
  }

  // Text: character and attribute words in text memory, glyphs from the 8x8 font with
  // each row stretched over the cell's scan lines. Text memory is not watched, so a
  // text picture is always composed whole.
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

  for (int line = 0; line < height; ++line) {
    const int logical = line / scan_repeat;
    const int row = logical / cell_lines;
    const int in_cell = logical % cell_lines;
    const int glyph_row = std::min(7, in_cell * 8 / cell_lines);
    const uint32_t row_ma = latched_start_ + static_cast<uint32_t>(row) * pitch;
    uint8_t* dst = out.rgb.data() + static_cast<size_t>(line) * static_cast<size_t>(width) * 3;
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
      const uint32_t colour[2] = {cache.rgb[bg], cache.rgb[fg]};
      for (int px = 0; px < char_width; ++px) {
        const bool on = px < 8 ? ((bits >> (7 - px)) & 1) != 0 : (ninth || bits == 0xFF);
        const uint32_t c = colour[on];
        dst[0] = static_cast<uint8_t>(c);
        dst[1] = static_cast<uint8_t>(c >> 8);
        dst[2] = static_cast<uint8_t>(c >> 16);
        dst += 3;
      }
    }
  }
}

}  // namespace platform::pc
