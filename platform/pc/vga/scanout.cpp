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
// shift-4/load-2 variants of the shift register, underline, split-screen interaction
// with double-scan in text mode. The picture has a row per character row or pixel row,
// not per scan line: a split whose first scan line (the one after line compare) falls
// inside a row that the mode shows on several scan lines begins with the next row
// instead. Text is simpler than on the card: its characters and attributes live in a
// memory of their own at B8000, not interleaved in planes 0 and 1, and the glyphs come
// from the 8 x 8 ROM font, each of its rows stretched over the cell's scan lines,
// instead of a font loaded into plane 2.
//
// A picture is made in stages. The registers are decoded once into a ScanoutSetup
// (scanout.hpp), and the setup decides how a graphics row's pixel values are gathered
// (row_composer). The colour table maps all 256 pixel values to RGB; when the DAC,
// pel mask or attribute registers differ from the last picture's, the values that show
// a changed entry are worked out again and marked as recoloured. Then the rows:
// graphics rows gathered from the planes (the kernels of row_kernels.hpp take the rows
// whose addresses run straight, several at once), text rows from character cells
// through the font; either way pixel values that the table turns into RGB.
//
// Cost. Composing again into the Refresh that holds the last graphics picture skips
// what cannot have changed: everything, when the setup and the colours are equal and
// no plane byte was written since; the planes, when only colours changed (the values
// kept from the last picture are converted again where their colours changed: all of
// them in a fade); otherwise each stretch of 64 pixel values (a row, away from the
// kernels) whose values and colours are those it already shows.
#include "platform/pc/vga/scanout.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/pc/vga/row_kernels.hpp"
#include "platform/pc/vga/vga.hpp"

namespace platform::pc {

namespace {

using Planes = std::array<const uint8_t*, 4>;

// A row's worth of bytes; in 16-byte steps, which beats the string move a compiler
// would otherwise pick for a length it does not know.
void copy_row(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) std::memcpy(dst + i, src + i, 16);
  for (; i < n; ++i) dst[i] = src[i];
}

// The row composers: each gathers the pixel values of one graphics row, from character
// address `ma` on, into `row` (room for the width and 8 more) and returns where the
// shown pixels begin. One is chosen per setup.
using RowComposer = const uint8_t* (*)(const ScanoutSetup&, const Planes&, uint32_t ma, int pan,
                                       uint8_t* row);

const uint8_t* packed_row(const ScanoutSetup& s, const Planes& planes, uint32_t ma, int pan,
                          uint8_t* row) {
  const int columns = (s.width + pan + 3) / 4;
  for (int c = 0; c < columns; ++c) {
    const uint16_t a = s.addressing(ma + static_cast<uint32_t>(c));
    for (size_t p = 0; p < 4; ++p) row[4 * c + static_cast<int>(p)] = planes[p][a];
  }
  return row + pan;
}

// Byte addressing: a row's addresses run straight unless it wraps round the plane.
const uint8_t* packed_byte_row(const ScanoutSetup& s, const Planes& planes, uint32_t ma, int pan,
                               uint8_t* row) {
  const int columns = (s.width + pan + 3) / 4;
  const uint32_t base = ma & 0xFFFF;
  if (base + static_cast<uint32_t>(columns) > Vga::kPlaneSize)
    return packed_row(s, planes, ma, pan, row);
  row_kernels().interleave(planes, base, columns, row);
  return row + pan;
}

const uint8_t* planar_row(const ScanoutSetup& s, const Planes& planes, uint32_t ma, int pan,
                          uint8_t* row) {
  for (int x = 0; x < s.width; ++x) {
    const int q = x + pan;
    const uint16_t a = s.addressing(ma + static_cast<uint32_t>(q >> 3));
    const int bit = 7 - (q & 7);
    row[x] = static_cast<uint8_t>(((planes[0][a] >> bit) & 1) | (((planes[1][a] >> bit) & 1) << 1) |
                                  (((planes[2][a] >> bit) & 1) << 2) |
                                  (((planes[3][a] >> bit) & 1) << 3));
  }
  return row;
}

RowComposer row_composer(const ScanoutSetup& s) {
  if (s.format == ScanoutSetup::Format::planar16) return planar_row;
  return s.addressing.mode == Addressing::Mode::byte ? packed_byte_row : packed_row;
}

// A glyph row's dots as bytes, leftmost dot in the first byte in memory: 0xFF for a dot
// that is set.
constexpr uint64_t kEveryByte = 0x0101010101010101u;
constexpr std::array<uint64_t, 256> dot_masks() {
  std::array<uint64_t, 256> masks{};
  for (unsigned bits = 0; bits < 256; ++bits)
    for (unsigned px = 0; px < 8; ++px) {
      const unsigned byte = std::endian::native == std::endian::little ? px : 7 - px;
      if ((bits >> (7 - px)) & 1) masks[bits] |= uint64_t{0xFF} << (8 * byte);
    }
  return masks;
}
constexpr std::array<uint64_t, 256> kDotMasks = dot_masks();

// The DAC entry a pixel value selects, before the pel mask. Through the attribute
// palette a 4-bit colour (after colour plane enable) takes its 6-bit entry and the
// colour select bits above it; in 8-bit colour the two halves of the value each go
// through the palette's low four bits.
uint8_t dac_index(const AttributeController& ac, bool attribute_colours, int v) {
  if (!attribute_colours)
    return static_cast<uint8_t>(((ac.palette(v >> 4) & 0x0F) << 4) | (ac.palette(v) & 0x0F));
  const uint8_t select = ac.colour_select();
  uint8_t index =
      static_cast<uint8_t>(ac.palette(v & ac.colour_plane_enable()) | ((select & 0x0C) << 4));
  if (ac.mode().select_bits_5_4)
    index = static_cast<uint8_t>((index & 0xCF) | ((select & 0x03) << 4));
  return index;
}

}  // namespace

// The colour table and what the last picture was made of.
struct Vga::ComposeCache {
  // Everything a graphics picture depends on besides its colours and the plane
  // contents, which `plane_writes` stands for.
  struct Key {
    ScanoutSetup setup;
    uint64_t plane_writes = 0;

    bool operator==(const Key&) const = default;
  };
  // What the colour table was built from.
  struct ColourKey {
    bool attribute_colours = false;  // through the 4-bit attribute palette
    std::array<uint8_t, 32> ac{};
    uint8_t pel_mask = 0;
    std::array<uint8_t, 768> dac{};
  };

  bool colours_valid = false;
  ColourKey colour_key;
  std::array<uint8_t, 256> index{};  // the DAC entry each pixel value shows
  ColourTable colours;

  // The picture last composed: its stamp (see Refresh::composition), what it was
  // made from, and per row the pixel values it shows.
  bool picture_valid = false;
  uint64_t composition = 0;
  Key key;
  std::vector<uint8_t> shown;  // width * height pixel values
  std::vector<uint8_t> row;    // one row's values, with room for panning

  // Per pixel value, non-zero when its colour is not the one the last picture showed.
  std::array<uint8_t, 256> recoloured{};
  int recoloured_count = 0;

  bool every_recoloured() const { return recoloured_count == 256; }

  // The graphics rows of `k.setup`, redoing only what changed when `out` holds the
  // last picture.
  void compose_graphics(Refresh& out, const Key& k, const Planes& planes, bool holds_last,
                        bool colours_changed);
  void compose_text(Refresh& out, const ScanoutSetup& s, const uint8_t* text_memory,
                    const uint8_t* font8x8, uint64_t refresh_index);

  // The colour table for `setup`; true when a pixel value shows another colour than
  // in the last picture (`recoloured` says which).
  bool update_colours(const ScanoutSetup& setup, const AttributeController& ac, const Dac& dac) {
    const bool attribute_colours = setup.format != ScanoutSetup::Format::packed256;
    const bool same_mapping = colours_valid && colour_key.attribute_colours == attribute_colours &&
                              colour_key.ac == ac.reg && colour_key.pel_mask == dac.pel_mask;
    if (same_mapping && colour_key.dac == dac.entries) return false;
    if (!same_mapping)
      for (int v = 0; v < 256; ++v)
        index[static_cast<size_t>(v)] =
            static_cast<uint8_t>(dac_index(ac, attribute_colours, v) & dac.pel_mask);
    // A program changing colours mostly rewrites a few DAC entries a refresh, so only
    // the values that show a rewritten entry are worked out again, the entries compared
    // eight bytes at a time. A fade rewrites most: then all are, without the search.
    std::array<bool, 256> rewritten;
    rewritten.fill(!same_mapping);
    bool every = !same_mapping;
    if (same_mapping) {
      constexpr size_t kWords = sizeof(Dac::entries) / 8;
      std::array<bool, kWords> word_differs;
      size_t differing = 0;
      for (size_t w = 0; w < kWords; ++w) {
        uint64_t was, is;
        std::memcpy(&was, &colour_key.dac[8 * w], 8);
        std::memcpy(&is, &dac.entries[8 * w], 8);
        word_differs[w] = was != is;
        differing += word_differs[w];
      }
      every = differing > kWords / 4;
      for (size_t w = 0; w < kWords && !every; ++w)
        if (word_differs[w])
          for (size_t i = 8 * w; i < 8 * w + 8; ++i)
            if (colour_key.dac[i] != dac.entries[i]) rewritten[i / 3] = true;
    }
    if (every) {
      recoloured_count = row_kernels().build(colours, dac.entries, index, recoloured);
    } else {
      recoloured_count = 0;
      for (size_t v = 0; v < 256; ++v) {
        const bool now =
            rewritten[index[v]] && colours.show(static_cast<int>(v), &dac.entries[index[v] * 3u]);
        recoloured[v] = now ? 0xFF : 0;
        recoloured_count += now;
      }
    }
    colour_key.attribute_colours = attribute_colours;
    colour_key.ac = ac.reg;
    colour_key.pel_mask = dac.pel_mask;
    colour_key.dac = dac.entries;
    colours_valid = true;
    return recoloured_count != 0;
  }

  // Writes exactly count * 3 bytes.
  void convert(const uint8_t* values, int count, uint8_t* dst) const {
    row_kernels().convert(colours, values, count, dst);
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

ScanoutSetup decode_scanout(const Crtc& crtc, const Sequencer& seq, const AttributeController& ac,
                            const FrameTiming& timing, uint16_t start_address) {
  using Format = ScanoutSetup::Format;
  ScanoutSetup s;
  const AttributeController::ModeControl mode = ac.mode();
  s.format = !mode.graphics ? Format::text
                            : (mode.eight_bit_colour ? Format::packed256 : Format::planar16);
  s.blank = !seq.running() || seq.screen_off() || !ac.pas;

  s.columns = crtc.horizontal_display_end() + 1;
  const int double_scan = crtc.double_scan() ? 2 : 1;
  const int lines = timing.display_lines;
  if (s.format == Format::text) {
    s.width = s.columns * seq.char_width();
    s.height = lines;
  } else {
    s.scan_lines = (crtc.max_scan_line() + 1) * double_scan;
    s.width = s.columns * (s.format == Format::packed256 ? 4 : 8);
    s.height = (lines + s.scan_lines - 1) / s.scan_lines;
  }

  s.start_address = start_address;
  s.pitch = crtc.row_pitch();
  s.addressing = crtc.addressing();
  s.line_compare = crtc.line_compare();

  if (s.format == Format::text) {
    s.char_width = seq.char_width();
    s.cell_lines = crtc.max_scan_line() + 1;
    s.scan_repeat = double_scan;
    s.line_graphics = mode.line_graphics;
    s.blink = mode.blink;
    s.cursor_start = crtc.cursor_start();
    s.cursor_end = crtc.cursor_end();
    s.cursor_enabled = !crtc.cursor_off() && s.cursor_start <= s.cursor_end;
    s.cursor_location = crtc.cursor_location();
  } else {
    // In 256-colour mode a pixel is two dots, so the panning count halves.
    const int pan = ac.pel_panning();
    s.pan = s.format == Format::packed256 ? (pan >> 1) & 3 : pan & 7;
    s.reset_panning_at_split = mode.reset_panning_at_split;
  }
  return s;
}

void Vga::compose(Refresh& out, const uint8_t* text_memory, const uint8_t* font8x8,
                  uint64_t refresh_index) const {
  if (!cache_) cache_.reset(new ComposeCache);
  ComposeCache& cache = *cache_;
  const ScanoutSetup setup = scanout_setup();

  const size_t bytes = static_cast<size_t>(setup.width) * static_cast<size_t>(setup.height) * 3;
  // Does `out` still hold, untouched, the picture composed last?
  const bool holds_last = cache.picture_valid && out.composition == cache.composition &&
                          out.rgb.size() == bytes && out.width == setup.width &&
                          out.height == setup.height;
  cache.picture_valid = false;
  out.rate_hz = timing_.rate_hz();
  out.width = setup.width;
  out.height = setup.height;
  out.scan_lines = setup.scan_lines;
  out.start_address = setup.start_address;
  // Every pixel below is written, so the buffer is cleared only when blank.
  if (out.rgb.size() != bytes) out.rgb.resize(bytes);
  if (setup.blank) {
    std::fill(out.rgb.begin(), out.rgb.end(), uint8_t{0});
    return;
  }

  const bool colours_changed = cache.update_colours(setup, ac, dac);
  if (setup.format == ScanoutSetup::Format::text) {
    cache.compose_text(out, setup, text_memory, font8x8, refresh_index);
    return;
  }
  const Planes planes = {planes_[0].data(), planes_[1].data(), planes_[2].data(),
                         planes_[3].data()};
  cache.compose_graphics(out, {setup, plane_writes_}, planes, holds_last, colours_changed);
}

void Vga::ComposeCache::compose_graphics(Refresh& out, const Key& k, const Planes& planes,
                                         bool holds_last, bool colours_changed) {
  const auto remember = [&] {
    picture_valid = true;
    // A new stamp every time: a copy of the previous picture keeps the old one.
    out.composition = composition = next_composition();
    key = k;
  };
  if (holds_last && k == key) {
    // The values are those shown: at most their colours changed, and a fade changes
    // them all, so the planes are not gathered again.
    if (colours_changed) {
      const RowKernels& kernels = row_kernels();
      const int count = k.setup.width * k.setup.height;
      if (every_recoloured())
        kernels.convert(colours, shown.data(), count, out.rgb.data());
      else
        kernels.recolour(colours, shown.data(), count, out.rgb.data(), recoloured);
    }
    remember();
    return;
  }
  const ScanoutSetup& s = k.setup;
  const size_t width = static_cast<size_t>(s.width);
  // What `out` and `shown` hold spares the values and colours they already show.
  Redo redo = Redo::all;
  if (holds_last) redo = colours_changed ? Redo::changed_values_or_colours : Redo::changed_values;
  // A fade changes every colour: then comparing first would only add to the work.
  if (redo == Redo::changed_values_or_colours && every_recoloured()) redo = Redo::all;
  // A row gathered in place may spill 8 bytes into the next, which comes after it.
  shown.resize(width * static_cast<size_t>(s.height) + 8);
  row.resize(width + 8);
  const RowComposer gather = row_composer(s);
  const RowKernels& kernels = row_kernels();
  const bool straight = gather == packed_byte_row && s.width % 4 == 0;
  const uint32_t columns = static_cast<uint32_t>(s.width) / 4;

  // Addressing restarts at 0 on the line after the one that matches line compare.
  const int split_row = s.split_row();
  for (int y = 0; y < s.height;) {
    const bool after_split = y >= split_row;
    const uint32_t row_ma = after_split ? static_cast<uint32_t>(y - split_row) * s.pitch
                                        : s.start_address + static_cast<uint32_t>(y) * s.pitch;
    const int pan = (after_split && s.reset_panning_at_split) ? 0 : s.pan;
    uint8_t* shown_row = shown.data() + static_cast<size_t>(y) * width;
    uint8_t* rgb_row = out.rgb.data() + static_cast<size_t>(y) * width * 3;
    const uint32_t base = row_ma & 0xFFFF;
    if (straight && pan == 0 && base + columns <= Vga::kPlaneSize) {
      // Unpanned rows of straight byte addresses go to the kernels at once: all that
      // follow at the pitch on this side of the split without running past the planes.
      const int side_end = after_split ? s.height : split_row;
      int rows = side_end - y;
      if (s.pitch != 0)
        rows = std::min(rows, static_cast<int>((Vga::kPlaneSize - columns - base) / s.pitch) + 1);
      kernels.compose(colours, planes,
                      {base, s.pitch, rows, static_cast<int>(columns), shown_row, rgb_row}, redo,
                      recoloured);
      y += rows;
      continue;
    }
    ++y;
    // Looking up whether a value changed colour costs as much as converting it.
    if (redo != Redo::changed_values) {
      // Gathered where it is kept, a panned row moved back in place.
      const uint8_t* values = gather(s, planes, row_ma, pan, shown_row);
      if (values != shown_row) std::memmove(shown_row, values, width);
      convert(shown_row, s.width, rgb_row);
      continue;
    }
    const uint8_t* values = gather(s, planes, row_ma, pan, row.data());
    if (std::memcmp(shown_row, values, width) == 0) continue;
    copy_row(shown_row, values, width);
    convert(values, s.width, rgb_row);
  }
  remember();
}

// Character and attribute words in text memory, glyphs from the 8x8 font with each
// row stretched over the cell's scan lines. Text memory is not watched, so a text
// picture is always composed whole.
void Vga::ComposeCache::compose_text(Refresh& out, const ScanoutSetup& s,
                                     const uint8_t* text_memory, const uint8_t* font8x8,
                                     uint64_t refresh_index) {
  // Locals, not the setup's fields: the byte stores below may alias any of those.
  const int width = s.width, columns = s.columns, char_width = s.char_width;
  const int cell_lines = s.cell_lines, scan_repeat = s.scan_repeat;
  const uint32_t start = s.start_address, pitch = s.pitch;
  const bool line_graphics = s.line_graphics, blink_enabled = s.blink;
  const bool cursor_enabled = s.cursor_enabled;
  const int cursor_start = s.cursor_start, cursor_end = s.cursor_end;
  const uint16_t cursor_at = s.cursor_location;
  const bool blink_on = ((refresh_index >> 4) & 1) == 0;
  const bool cursor_on = ((refresh_index >> 3) & 1) == 0;
  row.resize(static_cast<size_t>(width));
  for (int line = 0; line < s.height; ++line) {
    const int logical = line / scan_repeat;
    const int text_row = logical / cell_lines;
    const int in_cell = logical % cell_lines;
    const int glyph_row = std::min(7, in_cell * 8 / cell_lines);
    const uint32_t row_ma = start + static_cast<uint32_t>(text_row) * pitch;
    uint8_t* values = row.data();
    for (int col = 0; col < columns; ++col) {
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
      const bool under_cursor = cursor_enabled && cursor_on &&
                                static_cast<uint16_t>(ma) == cursor_at && in_cell >= cursor_start &&
                                in_cell <= cursor_end;
      const uint8_t bits =
          under_cursor ? 0xFF : font8x8[ch * 8u + static_cast<unsigned>(glyph_row)];
      // Eight dots at once: the glyph row's bits spread to a byte each pick ink or paper.
      const uint64_t ink = kDotMasks[bits];
      const uint64_t eight = (ink & (fg * kEveryByte)) | (~ink & (bg * kEveryByte));
      std::memcpy(values, &eight, 8);
      if (char_width == 9) {
        // The 9th dot repeats the 8th for the line-drawing codes, so that their lines
        // join, and lies under the cursor; anywhere else it is background.
        const bool ninth =
            under_cursor || (line_graphics && ch >= 0xC0 && ch <= 0xDF && (bits & 1));
        values[8] = ninth ? fg : bg;
      }
      values += char_width;
    }
    convert(row.data(), width,
            out.rgb.data() + static_cast<size_t>(line) * static_cast<size_t>(width) * 3);
  }
}

}  // namespace platform::pc
