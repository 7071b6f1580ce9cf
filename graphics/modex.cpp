// MODEX: mode set, display window, DAC, retrace, fills, lines, blits, latch copy,
// points and ROM-font text on the unchained 256-colour VGA.
//
// All arithmetic on offsets is done in 16 bits on purpose: a real-mode offset wraps
// at 65,536, and so does every plane, so a figure that runs off the end of the
// virtual screen lands somewhere inside the planes and never beyond them.
#include "graphics/modex.hpp"

#include <cstdint>

namespace modex {

using platform::fmemset;
using platform::inp;
using platform::int86;
using platform::movedata;
using platform::outp;
using platform::outp_block;
using platform::outpw;
using platform::peekb;
using platform::pokeb;

namespace {

DisplayState record{};

// ---- Ports and register indices ----

constexpr uint16_t kSeqIndex = 0x3C4;
constexpr uint16_t kSeqData = 0x3C5;
constexpr uint16_t kMiscOutput = 0x3C2;
constexpr uint16_t kCrtcIndex = 0x3D4;
constexpr uint16_t kCrtcData = 0x3D5;
constexpr uint16_t kGcIndex = 0x3CE;
constexpr uint16_t kAttrIndex = 0x3C0;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;

constexpr Byte kMapMask = 0x02;        // sequencer
constexpr Byte kMemoryMode = 0x04;     // sequencer
constexpr Byte kSeqReset = 0x00;       // sequencer
constexpr Byte kReadMapSelect = 0x04;  // graphics controller
constexpr Byte kBitMask = 0x08;        // graphics controller
// CRT controller
constexpr Byte kHorizontalTotal = 0x00;
constexpr Byte kHorizontalDisplayEnd = 0x01;
constexpr Byte kStartHorizontalBlanking = 0x02;
constexpr Byte kEndHorizontalBlanking = 0x03;
constexpr Byte kStartHorizontalRetrace = 0x04;
constexpr Byte kEndHorizontalRetrace = 0x05;
constexpr Byte kVerticalTotal = 0x06;
constexpr Byte kOverflow = 0x07;
constexpr Byte kMaximumScanLine = 0x09;
constexpr Byte kStartAddressHigh = 0x0C;
constexpr Byte kStartAddressLow = 0x0D;
constexpr Byte kVerticalRetraceStart = 0x10;
constexpr Byte kVerticalRetraceEnd = 0x11;
constexpr Byte kVerticalDisplayEnd = 0x12;
constexpr Byte kOffset = 0x13;
constexpr Byte kUnderlineLocation = 0x14;
constexpr Byte kStartVerticalBlanking = 0x15;
constexpr Byte kEndVerticalBlanking = 0x16;
constexpr Byte kCrtcModeControl = 0x17;
constexpr Byte kProtect0To7 = 0x80;  // in vertical retrace end
// Attribute controller: horizontal pel panning, with the palette address source bit
// (0x20) that keeps the display running.
constexpr Byte kPelPanningAndDisplayOn = 0x13 | 0x20;

constexpr Byte kVerticalRetrace = 0x08;  // input status bit 3
constexpr Word kVideoSegment = 0xA000;
constexpr Byte kAllPlanes = 0x0F;

constexpr Word w(uint32_t v) {
  return static_cast<Word>(v);
}
constexpr Byte lo(Word v) {
  return static_cast<Byte>(v);
}

// An indexed register in one word OUT: index in the low byte, value in the high one.
void out_indexed(uint16_t port, Byte index, Byte value) {
  outpw(port, static_cast<uint16_t>(index | (value << 8)));
}

// The page table has four entries. A page number beyond them is outside the contract;
// taking it modulo 4 keeps the look-up inside the record whatever the caller passes.
Word page_addr(Word page) {
  return record.PAGE_ADDR[page & 3];
}

// Offset of pixel (x, y) of the page that starts at `page`.
Word pixel_offset(Word page, Word x, Word y) {
  return w(page + static_cast<uint32_t>(y) * record.SCREEN_WIDTH + (x >> 2));
}

void wait_retrace_end() {
  while (inp(kInputStatus) & kVerticalRetrace) {
  }
}

void wait_retrace_start() {
  while (!(inp(kInputStatus) & kVerticalRetrace)) {
  }
}

// ---- The 320 x 240 timing set ----

struct CrtcValue {
  Byte index;
  Byte value;
};

// 25 MHz dot clock, 800 dots a line, 527 lines a frame of which 480 are shown. The
// vertical retrace end is written after the horizontal registers because its bit 7
// locks 0x00-0x07 again.
// clang-format off
constexpr CrtcValue kCrtc320x240[] = {
    {kHorizontalTotal, 0x5F},          // 100 characters a line
    {kHorizontalDisplayEnd, 0x4F},     // 80 shown
    {kStartHorizontalBlanking, 0x50},
    {kEndHorizontalBlanking, 0x82},
    {kStartHorizontalRetrace, 0x54},
    {kEndHorizontalRetrace, 0x80},
    {kVerticalTotal, 0x0D},            // 527 lines with the overflow bits
    {kOverflow, 0x3E},
    {kVerticalRetraceStart, 0xEA},
    {kVerticalRetraceEnd, 0x8C},       // the protect bit set again
    {kVerticalDisplayEnd, 0xDF},       // 480 lines shown
    {kStartVerticalBlanking, 0xE7},
    {kEndVerticalBlanking, 0x06},
    {kMaximumScanLine, 0x41},          // every row on two scan lines
    {kUnderlineLocation, 0x00},        // doubleword addressing off
    {kCrtcModeControl, 0xE3},          // byte addressing
};
// clang-format on

platform::FarPtr rom_font(Byte which) {
  platform::Regs r;
  r.ax = 0x1130;
  r.bh(which);
  int86(0x10, r);
  return {r.bp, r.es};
}

// ---- Helpers of the drawing code ----

// One byte column of `rows` bytes, SCREEN_WIDTH apart, from `at` down. Counts are
// 32-bit so that a full 65,536-row column is representable; offsets stay 16-bit.
void fill_column(Word at, uint32_t rows, Byte colour) {
  for (uint32_t i = 0; i < rows; ++i) {
    pokeb(record.CURRENT_SEGMENT, at, colour);
    at = w(at + record.SCREEN_WIDTH);
  }
}

void fill_run(Word at, uint32_t bytes, Byte colour) {
  fmemset(record.CURRENT_SEGMENT, at, colour, bytes);
}

// The sloped line's plane mask keeps its plane bit in both nibbles, so an 8-bit
// rotation steps to the neighbouring plane and wraps from plane 3 to plane 0 (and
// back) by itself. The Map Mask ignores the upper nibble.
constexpr Byte rotl8(Byte m) {
  return static_cast<Byte>((m << 1) | (m >> 7));
}
constexpr Byte rotr8(Byte m) {
  return static_cast<Byte>((m >> 1) | (m << 7));
}

constexpr Word rotl16(Word v, unsigned n) {
  n &= 15;
  return n == 0 ? v : static_cast<Word>((v << n) | (v >> (16 - n)));
}

// Both blits are one routine; only the test for colour 0 differs.
template <bool kTransparent>
void blit(const Byte* image, Word x, Word y, Word width, Word height) {
  Word start = pixel_offset(record.CURRENT_PAGE, x, y);
  const Word pixcount = width >> 2;
  const Word pixskew = width & 3;
  Word skewflag = pixskew;
  const Word lineo = w(record.SCREEN_WIDTH - pixcount);

  // One plane per pass, starting with the plane of the left edge. Pass p takes the
  // bitmap columns p, p + 4, p + 8, ...; the first width mod 4 passes have one column
  // more than the others.
  Byte mask = static_cast<Byte>(0x11 << (x & 3));
  out_indexed(kSeqIndex, kMapMask, mask);
  // Source positions are counted from the bitmap's first byte rather than by moving
  // the pointer, so that no pointer is ever formed past the caller's array.
  uint32_t first = 0;  // column of this pass in row 0
  for (int pass = 0;; ++pass) {
    uint32_t s = first;
    Word d = start;
    // Height 0 is outside the contract; the row loop then simply does not run, so the
    // masks are programmed but neither the bitmap nor video memory is touched.
    for (Word row = 0; row < height; ++row) {
      if constexpr (kTransparent) {
        for (Word k = 0; k < pixcount; ++k) {
          const Byte v = image[s + 4u * k];
          if (v != 0) pokeb(record.CURRENT_SEGMENT, w(d + k), v);
        }
      } else {
        // This plane's pixels of the row lie every fourth byte of the bitmap and side
        // by side in video memory: gathered, they go out as one block.
        Byte run[256];
        for (Word k = 0; k < pixcount;) {
          const Word n = pixcount - k < 256 ? static_cast<Word>(pixcount - k) : Word{256};
          for (Word j = 0; j < n; ++j) run[j] = image[s + 4u * (k + j)];
          movedata(run, record.CURRENT_SEGMENT, w(d + k), n);
          k = static_cast<Word>(k + n);
        }
      }
      if (skewflag != 0) {
        const Byte v = image[s + 4u * pixcount];
        if (!kTransparent || v != 0) pokeb(record.CURRENT_SEGMENT, w(d + pixcount), v);
      }
      s += 4u * pixcount + pixskew;
      d = w(d + pixcount + lineo);
    }
    if (pass == 3) return;
    mask = rotl8(mask);
    outp(kSeqData, mask);
    // Back to plane 0 means the next plane's pixels sit one byte further right.
    if (mask == 0x11) start = w(start + 1);
    ++first;
    if (skewflag > 0) --skewflag;
  }
}

// Reading a video byte loads all four latches; with the bit mask at 0 the write that
// follows stores those latches, not the processor's byte, in every enabled plane. The
// byte read is written back only because the write needs some data.
void latch_move(Word from, Word to) {
  const Byte v = peekb(record.CURRENT_SEGMENT, from);
  pokeb(record.CURRENT_SEGMENT, to, v);
}

void latch_column(Word s, Word d, uint32_t rows) {
  for (uint32_t i = 0; i < rows; ++i) {
    latch_move(s, d);
    s = w(s + record.SCREEN_WIDTH);
    d = w(d + record.SCREEN_WIDTH);
  }
}

}  // namespace

const DisplayState& DISPLAY_STATE = record;

// ---------------------------------------------------------------- display control

Word SET_VGA_MODEX(Word SVM_MODE, Word SVM_XSIZE, Word SVM_YSIZE, Word SVM_PAGES) {
  (void)SVM_MODE;  // one timing set serves every call

  // Mode 13h does most of the work (256-colour attribute and graphics controller
  // set-up, default palette); what follows turns its chained 320 x 200 into an
  // unchained 320 x 240.
  platform::Regs r;
  r.ax = 0x0013;
  int86(0x10, r);

  // Chain-4 and odd/even off: each address now holds one byte in each plane.
  out_indexed(kSeqIndex, kMemoryMode, 0x06);
  // The dot clock may only change while the sequencer is held in reset.
  out_indexed(kSeqIndex, kSeqReset, 0x01);
  outp(kMiscOutput, 0xE3);  // 25 MHz clock, CRTC at 0x3D4, 480-line sync polarity
  out_indexed(kSeqIndex, kSeqReset, 0x03);

  // CRTC 0x00-0x07 are write-protected by bit 7 of 0x11.
  outp(kCrtcIndex, kVerticalRetraceEnd);
  outp(kCrtcData, static_cast<Byte>(inp(kCrtcData) & ~kProtect0To7));
  for (const CrtcValue& c : kCrtc320x240) out_indexed(kCrtcIndex, c.index, c.value);

  record.DISPLAY_PAGE = 0;
  record.ACTIVE_PAGE = 0;
  record.CURRENT_PAGE = 0;
  record.CURRENT_XOFFSET = 0;
  record.CURRENT_YOFFSET = 0;
  record.CURRENT_MOFFSET = 0;
  record.CURRENT_SEGMENT = kVideoSegment;

  record.MAX_XOFFSET = w(SVM_XSIZE - 320u);
  record.SCREEN_WIDTH = SVM_XSIZE / 4;
  // The offset register counts in units of two bytes per plane.
  out_indexed(kCrtcIndex, kOffset, lo(SVM_XSIZE / 8));

  record.MAX_YOFFSET = w(SVM_YSIZE - 240u);
  record.SCREEN_HEIGHT = SVM_YSIZE;
  record.PAGE_SIZE = w(static_cast<uint32_t>(SVM_YSIZE) * record.SCREEN_WIDTH);

  record.LAST_PAGE = SVM_PAGES;
  // The table has room for four pages, the most a caller may ask for; a larger count
  // fills the four entries and no more.
  for (Word i = 0; i < SVM_PAGES && i < 4; ++i)
    record.PAGE_ADDR[i] = w(static_cast<uint32_t>(i) * record.PAGE_SIZE);

  // Clear every plane whole, not just the pages: the BIOS mode set cleared only the
  // 64 KiB that chained addressing reaches, a quarter of the four planes, and the rest
  // would show through wherever the window or a latch copy goes.
  out_indexed(kSeqIndex, kMapMask, kAllPlanes);
  fmemset(kVideoSegment, 0, 0, 0x10000);

  record.CHARSET_LOW = rom_font(3);
  record.CHARSET_HI = rom_font(4);
  return 0xFFFF;
}

void CLEAR_VGA_SCREEN(Word CVS_COLOR) {
  out_indexed(kSeqIndex, kMapMask, kAllPlanes);
  // Word by word, as the page is cleared with REP STOSW: an odd last byte stays.
  fill_run(record.CURRENT_PAGE, (record.PAGE_SIZE / 2) * 2u, lo(CVS_COLOR));
}

void SET_DAC_REGISTER(Word SDR_REGISTER, Word SDR_RED, Word SDR_GREEN, Word SDR_BLUE) {
  outp(kDacWriteIndex, lo(SDR_REGISTER));
  outp(kDacData, lo(SDR_RED));
  outp(kDacData, lo(SDR_GREEN));
  outp(kDacData, lo(SDR_BLUE));
}

void LOAD_DAC_REGISTERS(const Byte* LDR_PALDATA, Word LDR_STARTREG, Word LDR_ENDREG,
                        Word LDR_SYNC) {
  if (LDR_SYNC != 0) SYNC_DISPLAY();
  // An end register below the start is outside the contract. It loads nothing: the
  // caller's data is only known to cover start..end, so nothing past it is read.
  const int count = lo(LDR_ENDREG) - lo(LDR_STARTREG) + 1;
  outp(kDacWriteIndex, lo(LDR_STARTREG));
  // One uninterrupted run: the DAC advances its own index after every third value.
  if (count > 0) outp_block(kDacData, LDR_PALDATA, static_cast<uint32_t>(3 * count));
}

void SET_WINDOW(Word SW_PAGE, Word SW_XPOS, Word SW_YPOS) {
  const Word m = w(static_cast<uint32_t>(SW_YPOS) * record.SCREEN_WIDTH + (SW_XPOS >> 2));
  record.CURRENT_MOFFSET = m;
  record.DISPLAY_PAGE = SW_PAGE;
  const Word start = w(m + page_addr(SW_PAGE));

  // The CRTC latches the start address when a retrace begins. Writing both halves
  // outside a retrace means the next one picks up the pair, never half of it.
  wait_retrace_end();
  out_indexed(kCrtcIndex, kStartAddressLow, lo(start));
  out_indexed(kCrtcIndex, kStartAddressHigh, lo(start >> 8));
  // Pel panning, by contrast, acts at once; changing it inside the retrace keeps it in
  // step with the start address the display is about to use.
  wait_retrace_start();
  // The status reads of the wait have set the attribute controller's flip-flop back to
  // "index", so 0x3C0 takes the index first.
  outp(kAttrIndex, kPelPanningAndDisplayOn);
  // In 256-colour mode the panning register moves the picture by half a pixel a step.
  outp(kAttrIndex, static_cast<Byte>((SW_XPOS & 3) * 2));
}

void SYNC_DISPLAY() {
  wait_retrace_end();
  wait_retrace_start();
}

// ---------------------------------------------------------- block fill and lines

void FILL_BLOCK(Word FB_XPOS1, Word FB_YPOS1, Word FB_XPOS2, Word FB_YPOS2, Word FB_COLOR) {
  const Word top = FB_YPOS1 < FB_YPOS2 ? FB_YPOS1 : FB_YPOS2;
  const Word bottom = FB_YPOS1 < FB_YPOS2 ? FB_YPOS2 : FB_YPOS1;
  const Word left = FB_XPOS1 < FB_XPOS2 ? FB_XPOS1 : FB_XPOS2;
  const Word right = FB_XPOS1 < FB_XPOS2 ? FB_XPOS2 : FB_XPOS1;
  const uint32_t height = static_cast<uint32_t>(bottom - top) + 1;
  const Byte colour = lo(FB_COLOR);

  Word a = pixel_offset(record.CURRENT_PAGE, left, top);
  const Word first_col = left >> 2;
  const Word last_col = right >> 2;

  outp(kSeqIndex, kMapMask);

  if (first_col == last_col) {
    outp(kSeqData, LEFT_CLIP_MASK[left & 3] & RIGHT_CLIP_MASK[right & 3]);
    fill_column(a, height, colour);
    return;
  }

  // n counts the byte columns from a to the last one.
  uint32_t n = static_cast<uint32_t>(last_col - first_col);
  if ((left & 3) != 0) {
    outp(kSeqData, LEFT_CLIP_MASK[left & 3]);
    fill_column(a, height, colour);
    a = w(a + 1);
  } else {
    ++n;  // the first column is full and belongs to the middle
  }
  if ((right & 3) != 3) {
    outp(kSeqData, RIGHT_CLIP_MASK[right & 3]);
    fill_column(w(a + n - 1), height, colour);
    if (--n == 0) return;
  }

  // The middle: four pixels per byte, one run per row.
  outp(kSeqData, kAllPlanes);
  for (uint32_t row = 0; row < height; ++row) {
    fill_run(a, n, colour);
    a = w(a + record.SCREEN_WIDTH);
  }
}

void DRAW_LINE(Word DL_XPOS1, Word DL_YPOS1, Word DL_XPOS2, Word DL_YPOS2, Word DL_COLORF) {
  const Byte colour = lo(DL_COLORF);
  outp(kSeqIndex, kMapMask);

  if (DL_XPOS1 == DL_XPOS2) {
    const Word top = DL_YPOS1 < DL_YPOS2 ? DL_YPOS1 : DL_YPOS2;
    const Word bottom = DL_YPOS1 < DL_YPOS2 ? DL_YPOS2 : DL_YPOS1;
    outp(kSeqData, static_cast<Byte>(1 << (DL_XPOS1 & 3)));
    fill_column(pixel_offset(record.CURRENT_PAGE, DL_XPOS1, top),
                static_cast<uint32_t>(bottom - top) + 1, colour);
    return;
  }

  if (DL_YPOS1 == DL_YPOS2) {
    const Word left = DL_XPOS1 < DL_XPOS2 ? DL_XPOS1 : DL_XPOS2;
    const Word right = DL_XPOS1 < DL_XPOS2 ? DL_XPOS2 : DL_XPOS1;
    const Word first_col = left >> 2;
    const Word last_col = right >> 2;
    const Word a = pixel_offset(record.CURRENT_PAGE, left, DL_YPOS1);
    Byte lm = LEFT_CLIP_MASK[left & 3];
    const Byte rm = RIGHT_CLIP_MASK[right & 3];
    if (first_col == last_col) lm &= rm;
    outp(kSeqData, lm);
    pokeb(record.CURRENT_SEGMENT, a, colour);
    if (first_col == last_col) return;
    const uint32_t between = static_cast<uint32_t>(last_col - first_col) - 1;
    if (between > 0) {
      outp(kSeqData, kAllPlanes);
      fill_run(w(a + 1), between, colour);
    }
    outp(kSeqData, rm);
    pokeb(record.CURRENT_SEGMENT, w(a + between + 1), colour);
    return;
  }

  // Sloped: start from the end with the smaller Y, so that the line only ever steps
  // down, and sideways in one fixed direction.
  const bool first_on_top = DL_YPOS1 < DL_YPOS2;
  const Word xs = first_on_top ? DL_XPOS1 : DL_XPOS2;
  const Word ys = first_on_top ? DL_YPOS1 : DL_YPOS2;
  const Word xe = first_on_top ? DL_XPOS2 : DL_XPOS1;
  const Word ye = first_on_top ? DL_YPOS2 : DL_YPOS1;
  const uint32_t dy = static_cast<uint32_t>(ye - ys);
  const bool rightwards = xe > xs;
  const uint32_t dx = rightwards ? static_cast<uint32_t>(xe - xs) : static_cast<uint32_t>(xs - xe);

  Word a = pixel_offset(record.CURRENT_PAGE, xs, ys);
  Byte mask = static_cast<Byte>(0x11 << (xs & 3));
  outp(kSeqData, mask);

  // A 16-bit fraction that starts at one half; each carry out of it is a step along
  // the minor axis. Only the step needs a division, once per line.
  Word acc = 0x8000;
  auto step_x = [&] {
    if (rightwards) {
      mask = rotl8(mask);
      if (mask == 0x11) a = w(a + 1);
    } else {
      mask = rotr8(mask);
      if (mask == 0x88) a = w(a - 1);
    }
    outp(kSeqData, mask);
  };
  // Adds the step and tells whether the fraction carried past a whole pixel.
  auto carries = [&acc](Word step) {
    const uint32_t sum = static_cast<uint32_t>(acc) + step;
    acc = w(sum);
    return sum > 0xFFFF;
  };

  if (dx >= dy) {
    // 65,535 rather than 65,536: a 45-degree line's step must still fit in 16 bits.
    const Word step = w(dy * 65535u / dx);
    for (uint32_t i = 0;; ++i) {
      pokeb(record.CURRENT_SEGMENT, a, colour);
      if (i == dx) break;
      if (carries(step)) a = w(a + record.SCREEN_WIDTH);
      step_x();
    }
  } else {
    const Word step = w(dx * 65536u / dy);
    for (uint32_t i = 0;; ++i) {
      pokeb(record.CURRENT_SEGMENT, a, colour);
      if (i == dy) break;
      if (carries(step)) step_x();
      a = w(a + record.SCREEN_WIDTH);
    }
  }
}

// -------------------------------------------------------------------- bitmap blits

void DRAW_BITMAP(const Byte* DB_IMAGE, Word DB_XPOS, Word DB_YPOS, Word DB_WIDTH, Word DB_HEIGHT) {
  blit<false>(DB_IMAGE, DB_XPOS, DB_YPOS, DB_WIDTH, DB_HEIGHT);
}

void TDRAW_BITMAP(const Byte* TB_IMAGE, Word TB_XPOS, Word TB_YPOS, Word TB_WIDTH, Word TB_HEIGHT) {
  blit<true>(TB_IMAGE, TB_XPOS, TB_YPOS, TB_WIDTH, TB_HEIGHT);
}

// --------------------------------------------------------- video-memory block copy

Word COPY_BITMAP(Word CB_SOURCEP, Word CB_X1, Word CB_Y1, Word CB_X2, Word CB_Y2, Word CB_DESTP,
                 Word CB_DESTX1, Word CB_DESTY1) {
  // The latches carry a pixel only into the plane it came from.
  if (((CB_X1 ^ CB_DESTX1) & 3) != 0) return 0;
  // An inverted rectangle is outside the contract; it is taken as empty: nothing is
  // copied and no register is touched, rather than wrapping into a huge copy.
  if (CB_X2 < CB_X1 || CB_Y2 < CB_Y1) return 0xFFFF;

  outp(kSeqIndex, kMapMask);
  out_indexed(kGcIndex, kBitMask, 0x00);

  const uint32_t CB_HEIGHT = static_cast<uint32_t>(CB_Y2 - CB_Y1) + 1;
  uint32_t CB_WIDTH = static_cast<uint32_t>((CB_X2 >> 2) - (CB_X1 >> 2)) + 1;
  Word s = pixel_offset(page_addr(CB_SOURCEP), CB_X1, CB_Y1);
  Word d = pixel_offset(page_addr(CB_DESTP), CB_DESTX1, CB_DESTY1);

  if (CB_WIDTH == 1) {
    outp(kSeqData, LEFT_CLIP_MASK[CB_X1 & 3] & RIGHT_CLIP_MASK[CB_X2 & 3]);
    latch_column(s, d, CB_HEIGHT);
  } else {
    // The bands first, then the middle: this order is part of the result when source
    // and destination overlap, and the intro's scroller shift depends on it.
    if ((CB_X1 & 3) != 0) {
      outp(kSeqData, LEFT_CLIP_MASK[CB_X1 & 3]);
      latch_column(s, d, CB_HEIGHT);
      s = w(s + 1);
      d = w(d + 1);
      --CB_WIDTH;
    }
    if ((CB_X2 & 3) != 3) {
      outp(kSeqData, RIGHT_CLIP_MASK[CB_X2 & 3]);
      --CB_WIDTH;
      latch_column(w(s + CB_WIDTH), w(d + CB_WIDTH), CB_HEIGHT);
    }
    if (CB_WIDTH > 0) {
      // Whole byte columns: one read and one write move four pixels.
      outp(kSeqData, kAllPlanes);
      for (uint32_t row = 0; row < CB_HEIGHT; ++row) {
        movedata(record.CURRENT_SEGMENT, s, record.CURRENT_SEGMENT, d, CB_WIDTH);
        s = w(s + record.SCREEN_WIDTH);
        d = w(d + record.SCREEN_WIDTH);
      }
    }
  }

  // Every other routine relies on the bit mask letting the processor's byte through.
  out_indexed(kGcIndex, kBitMask, 0xFF);
  return 0xFFFF;
}

// ------------------------------------------------------------ points and ROM text

void SET_POINT(Word SETP_XPOS, Word SETP_YPOS, Word SETP_COLOR) {
  const Word o = pixel_offset(record.CURRENT_PAGE, SETP_XPOS, SETP_YPOS);
  out_indexed(kSeqIndex, kMapMask, static_cast<Byte>(1 << (SETP_XPOS & 3)));
  pokeb(record.CURRENT_SEGMENT, o, lo(SETP_COLOR));
}

void INC_POINT(Word INCP_XPOS, Word INCP_YPOS, Word INCP_INC) {
  const Word o = pixel_offset(record.CURRENT_PAGE, INCP_XPOS, INCP_YPOS);
  const Byte plane = INCP_XPOS & 3;
  out_indexed(kSeqIndex, kMapMask, static_cast<Byte>(1 << plane));
  // A read returns one plane only, the one Read Map Select names; the Map Mask has no
  // say in reads.
  out_indexed(kGcIndex, kReadMapSelect, plane);
  const Byte v = peekb(record.CURRENT_SEGMENT, o);
  pokeb(record.CURRENT_SEGMENT, o, static_cast<Byte>(v + lo(INCP_INC)));
}

void TGPRINTC(Word TGP_CHAR, Word TGP_XPOS, Word TGP_YPOS, Word TGP_COLORF) {
  const Byte c = lo(TGP_CHAR);
  const platform::FarPtr glyph = c >= 128 ? record.CHARSET_HI + static_cast<uint16_t>((c - 128) * 8)
                                          : record.CHARSET_LOW + static_cast<uint16_t>(c * 8);
  Word o = pixel_offset(record.CURRENT_PAGE, TGP_XPOS, TGP_YPOS);
  const unsigned s = TGP_XPOS & 3;
  // Eight pixels starting s planes into a byte column reach into a third column
  // unless they start on plane 0.
  const int columns = s == 0 ? 2 : 3;

  outp(kSeqIndex, kMapMask);
  Byte colour = lo(TGP_COLORF);
  for (uint16_t row = 0; row < 8; ++row) {
    // With the glyph row in the high byte, a left rotation by 4 - s brings the pixels
    // of the first byte column into the low nibble, leftmost pixel in its top bit and
    // zeros for the s pixels left of X; every further 4 bits bring the next column.
    Word bits = rotl16(static_cast<Word>(peekb(glyph + row) << 8), 4 - s);
    for (int j = 0; j < columns; ++j) {
      if (j > 0) bits = rotl16(bits, 4);
      const unsigned n = bits & 0x0F;
      if (n == 0) continue;  // nothing of the glyph in this column: leave it alone
      outp(kSeqData, CHAR_PLANE_DATA[n]);
      pokeb(record.CURRENT_SEGMENT, w(o + j), colour);
    }
    o = w(o + record.SCREEN_WIDTH);
    colour = static_cast<Byte>(colour + 1);
  }
}

void TPRINT_STR(const Byte* TPS_TEXT, Word TPS_LEN, Word TPS_XPOS, Word TPS_YPOS, Word TPS_COLORF) {
  // The length is tested before the byte is read: with TPS_LEN 0 the text is not
  // touched at all, so a caller may pass an exact-length buffer without a NUL.
  while (TPS_LEN != 0) {
    const Byte c = *TPS_TEXT;
    if (c == 0) return;
    --TPS_LEN;
    ++TPS_TEXT;
    TGPRINTC(c, TPS_XPOS, TPS_YPOS, TPS_COLORF);
    TPS_XPOS = w(TPS_XPOS + 8);
  }
}

}  // namespace modex
