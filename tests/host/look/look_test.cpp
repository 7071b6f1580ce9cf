// The VGA monitor's look over refreshes composed by the emulated machine.
#include "platform/host/look/look.hpp"

#include <gtest/gtest.h>

#include <random>

#include "platform/seam/dos.hpp"
#include "platform/pc/machine.hpp"
#include "tests/pc/modex_setup.hpp"

namespace platform::host {
namespace {

using pc::Machine;
using pc::MachineScope;
using pc::Refresh;

// A grey field with a white column at x = 100 and random colours in the right half,
// in the unchained mode with CRTC register 9 as given (0x41 is the mode's own: two scan
// lines a row; 0x40 one; 0xC1 four).
Refresh composed(uint8_t reg9) {
  Machine m;
  MachineScope scope(m);
  test_support::set_unchained_320x240();
  outpw(0x3D4, static_cast<uint16_t>(0x09 | (reg9 << 8)));
  outp(0x3C8, 1);
  for (uint8_t c : {32, 32, 32, 63, 63, 63}) outp(0x3C9, c);  // 1 grey, 2 white
  std::mt19937 rng(7);
  for (int i = 3 * 3; i < 768; ++i) outp(0x3C9, static_cast<uint8_t>(rng() & 0x3F));
  for (int y = 0; y < 480; ++y)  // as many rows as the tallest variant shows
    for (int x = 0; x < 320; ++x) {
      const uint8_t colour = x == 100 ? 2 : x < 160 ? 1 : static_cast<uint8_t>(3 + rng() % 253);
      outpw(0x3C4, static_cast<uint16_t>(0x0002 | (0x100 << (x & 3))));
      pokeb(0xA000, static_cast<uint16_t>(y * 80 + x / 4), colour);
    }
  return m.compose_now();
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  int component(int x, int y, int shift) const {
    return (pixels[static_cast<size_t>(y) * width + x] >> shift) & 0xFF;
  }
  // Red + green + blue over columns [x0, x1) of row y.
  long light(int y, int x0, int x1) const {
    long sum = 0;
    for (int x = x0; x < x1; ++x)
      for (int s : {0, 8, 16}) sum += component(x, y, s);
    return sum;
  }
};

Picture look_at(const Refresh& r, int scale, VgaLook& look) {
  Picture p;
  p.width = r.width * scale;
  p.height = r.height * scale;
  p.pixels.assign(static_cast<size_t>(p.width) * p.height, 0);
  look.draw(r, nullptr, kXrgb8888, p.pixels.data(), p.width * 4, p.width, p.height);
  return p;
}

TEST(VgaLook, ScanLinesLieWhereTheModesLineDoublingPutsThem) {
  for (uint8_t reg9 : {0x40, 0x41, 0xC1}) {
    const Refresh r = composed(reg9);
    const int lines = r.scan_lines;
    for (int scale = 2; scale <= 4; ++scale) {
      SCOPED_TRACE(testing::Message() << "scan lines " << lines << ", scale " << scale);
      VgaLook look;
      const Picture p = look_at(r, scale, look);
      // The grey field's rows, over whole triads of the dot mask.
      std::vector<long> light(static_cast<size_t>(p.height));
      long brightest = 0;
      for (int y = 0; y < p.height; ++y) {
        light[static_cast<size_t>(y)] = p.light(y, 0, 90 * scale / 3 * 3);
        brightest = std::max(brightest, light[static_cast<size_t>(y)]);
      }
      for (int row = 0; row < r.height; ++row) {
        const auto at = [&](int i) { return light[static_cast<size_t>(row * scale + i)]; };
        int lit = 0;
        for (int i = 0; i < scale; ++i) {
          lit += at(i) == brightest;
          // Every pixel row looks the same: the lines follow the mode, not the picture.
          ASSERT_EQ(at(i), light[static_cast<size_t>(i)]) << "row " << row;
        }
        // Where the output has rows to spare, one fully lit row per scan line; with
        // fewer output rows than lines, every row is lit.
        EXPECT_EQ(lit, std::min(lines, scale)) << "row " << row;
      }
      // With two or more output rows per scan line, each line's band has its lit row
      // and a clearly darker edge.
      if (scale >= 2 * lines) {
        const int band = scale / lines;
        for (int start = 0; start < scale; start += band) {
          long darkest = brightest;
          int lit = 0;
          for (int i = start; i < start + band; ++i) {
            darkest = std::min(darkest, light[static_cast<size_t>(i)]);
            lit += light[static_cast<size_t>(i)] == brightest;
          }
          EXPECT_EQ(lit, 1) << "band at " << start;
          EXPECT_LT(darkest, brightest * 3 / 4) << "band at " << start;
        }
      } else if (scale == lines) {
        for (long l : light) EXPECT_EQ(l, brightest);
      }
    }
  }
}

TEST(VgaLook, MeanBrightnessStaysWithinATenthOfSharp) {
  for (uint8_t reg9 : {0x40, 0x41, 0xC1}) {
    const Refresh r = composed(reg9);
    long sharp[3] = {0, 0, 0};
    for (size_t i = 0; i < r.rgb.size(); ++i) sharp[i % 3] += r.rgb[i];
    for (int scale = 2; scale <= 4; ++scale) {
      VgaLook look;
      const Picture p = look_at(r, scale, look);
      const int shifts[3] = {16, 8, 0};
      for (int c = 0; c < 3; ++c) {
        long sum = 0;
        for (uint32_t px : p.pixels) sum += (px >> shifts[c]) & 0xFF;
        const double ratio = static_cast<double>(sum) / (scale * scale) / sharp[c];
        EXPECT_NEAR(ratio, 1.0, 0.1)
            << "component " << c << ", scale " << scale << ", reg9 " << int(reg9);
      }
    }
  }
  // Full white, the worst case for clipping, and black, which must stay black, at every
  // spacing of the lines.
  for (uint8_t v : {255, 0})
    for (int lines : {1, 2, 4})
      for (int scale = 2; scale <= 4; ++scale) {
        Refresh r;
        r.width = 8;
        r.height = 6;
        r.scan_lines = lines;
        r.rgb.assign(8 * 6 * 3, v);
        VgaLook look;
        const Picture p = look_at(r, scale, look);
        long sum = 0;
        for (uint32_t px : p.pixels) sum += (px & 0xFF) + ((px >> 8) & 0xFF) + ((px >> 16) & 0xFF);
        EXPECT_NEAR(static_cast<double>(sum) / (3.0 * static_cast<double>(p.pixels.size())), v,
                    0.1 * v)
            << int(v) << ", " << lines << " lines, scale " << scale;
      }
}

TEST(VgaLook, BelowTwiceThePictureSizeItIsNotDrawn) {
  const Refresh r = composed(0x41);
  EXPECT_FALSE(VgaLook::fits(r, 320, 240));
  EXPECT_FALSE(VgaLook::fits(r, 640, 479));
  EXPECT_TRUE(VgaLook::fits(r, 640, 480));
  EXPECT_TRUE(VgaLook::fits(r, 1280, 960));
  EXPECT_FALSE(VgaLook::fits(Refresh{}, 1280, 960));
}

TEST(VgaLook, NeighboursBlendSlightlyAndTheDotMaskTintsColumns) {
  const Refresh r = composed(0x41);
  VgaLook look;
  const int scale = 4;
  const Picture p = look_at(r, scale, look);
  const int y = 0;  // a fully lit row
  // The white column at x = 100 reaches a little into its grey neighbours' edge columns
  // and no further. (R + G + B of a grey column is the same on every triad column.)
  const auto column = [&](int x) { return p.light(y, x, x + 1); };
  const long grey = column(40 * scale);
  for (int x : {100 * scale - 2, 101 * scale + 1, 60 * scale + 3}) EXPECT_NEAR(column(x), grey, 3);
  for (int x : {100 * scale - 1, 101 * scale}) {
    EXPECT_GT(column(x), grey + 30) << x;
    EXPECT_LT(column(x), column(100 * scale + 1) - 30) << x;
  }
  // On the grey field each component peaks on one column of three, and the triads of
  // one scan line sit between those of the next (rows 0 and 2 are the lit rows of a
  // pixel row's two lines).
  std::vector<int> peak_at[2];
  for (int line = 0; line < 2; ++line)
    for (int s : {16, 8, 0}) {
      const int row = 2 * line;
      for (int x = 30; x < 33; ++x) {
        const int v = p.component(x, row, s);
        if (v > p.component(x + 1, row, s) && v > p.component(x + 2, row, s))
          peak_at[line].push_back(x % 3);
      }
    }
  ASSERT_EQ(peak_at[0].size(), 3u);
  ASSERT_EQ(peak_at[1].size(), 3u);
  for (int s = 0; s < 3; ++s) EXPECT_NE(peak_at[0][s], peak_at[1][s]) << s;
  EXPECT_NE(peak_at[0][0], peak_at[0][1]);
}

TEST(VgaLook, OnlyChangedRowsAreDrawnAgainAndComeOutAsAFreshDrawing) {
  const Refresh before = composed(0x41);
  Refresh after = before;
  after.rgb[(10 * 320 + 5) * 3] ^= 0xFF;
  VgaLook look;
  Picture p = look_at(before, 3, look);
  const auto spans =
      look.draw(after, &before, kXrgb8888, p.pixels.data(), p.width * 4, p.width, p.height);
  EXPECT_EQ(spans, (std::vector<RowSpan>{{30, 33}}));
  VgaLook fresh;
  EXPECT_EQ(p.pixels, look_at(after, 3, fresh).pixels);
}

}  // namespace
}  // namespace platform::host
