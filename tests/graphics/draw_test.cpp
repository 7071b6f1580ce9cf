// Block fill, lines and bitmap blits, seen as the masks and offsets the planes got and
// as the pixels they hold afterwards.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "tests/graphics/modex_fixture.hpp"

namespace modex_test {
namespace {

using Pixel = std::pair<int, int>;
using Offsets = std::vector<MaskedOffset>;

// Adds the reverse of the fixture's addressing rule. A row of 512 pixels spread over four planes
// takes 128 bytes, so x is four times the byte column plus the plane.
class DrawTest : public ModexTest {
 protected:
  // The pixels a sloped or vertical line drew, in drawing order: each write enables
  // a single plane, which gives the x within its byte column.
  std::vector<Pixel> drawn_pixels() const {
    std::vector<Pixel> out;
    // A write with mask 0x04 at offset 129 gives plane 2, column 1 and row 1, so pixel (6, 1).
    for (const Write& w : video_writes()) {
      int plane = 0;
      while (plane < 4 && w.mask != (1 << plane)) ++plane;
      // A mask with no plane or several leaves the search at 4, as does the -1 that stands for a
      // mask not yet seen. This is an EXPECT because a fatal assertion cannot be used in a
      // function that returns a value; the odd pixel still goes into the list.
      EXPECT_LT(plane, 4) << "mask 0x" << std::hex << w.mask << " is not one plane";
      out.push_back({(w.offset % 128) * 4 + plane, w.offset / 128});
    }
    return out;
  }
};

// ----------------------------------------------------------------------- FILL_BLOCK

struct FillCase {
  // Two opposite corners in either order; both belong to the block.
  uint16_t x1, y1, x2, y2;
  Offsets expected;
};

TEST_F(DrawTest, FillBlockBandsThenMiddle) {
  // The left edge goes first from top to bottom, then the right edge, then the bytes between them
  // row by row. For x from 1 to 10 the left byte holds planes 1 to 3 (0x0E), the right byte planes
  // 0 to 2 (0x07), and column 1 is the middle. Edges that share a byte combine their masks: x from
  // 1 to 2 gives 0x0E & 0x07 = 0x06. Full edges join the middle, so x from 0 to 7 runs 0, 1, 128,
  // 129.
  const FillCase cases[] = {
      {1, 0, 10, 1, {{0x0E, 0}, {0x0E, 128}, {0x07, 2}, {0x07, 130}, {0x0F, 1}, {0x0F, 129}}},
      {10, 1, 1, 0, {{0x0E, 0}, {0x0E, 128}, {0x07, 2}, {0x07, 130}, {0x0F, 1}, {0x0F, 129}}},
      {3, 0, 4, 0, {{0x08, 0}, {0x01, 1}}},
      {0, 0, 7, 1, {{0x0F, 0}, {0x0F, 1}, {0x0F, 128}, {0x0F, 129}}},
      {0, 0, 3, 0, {{0x0F, 0}}},
      {1, 0, 2, 1, {{0x06, 0}, {0x06, 128}}},
      {5, 3, 5, 3, {{0x02, 3 * 128 + 1}}},
      {2, 0, 7, 0, {{0x0C, 0}, {0x0F, 1}}},  // full right column joins the middle
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "FILL_BLOCK(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2 << ")");
    // An empty trace also means no known mask, so each call must program the Map Mask itself for
    // its writes to match.
    m.clear_trace();
    // The colour is passed as a word, and only its low byte, 0x07, may reach the planes.
    modex::FILL_BLOCK(c.x1, c.y1, c.x2, c.y2, 0x1207);
    EXPECT_EQ(masked_offsets(), c.expected);
    for (const Write& w : video_writes()) EXPECT_EQ(w.value, 0x07);
  }
}

TEST_F(DrawTest, FillBlockCoversExactlyTheRectangle) {
  // The same block, named by each of its four corners as the starting one.
  const uint16_t corners[][4] = {{5, 2, 17, 6}, {17, 6, 5, 2}, {5, 6, 17, 2}, {17, 2, 5, 6}};
  for (const auto& k : corners) {
    // The cleared area is larger than the block on all sides, so a pixel drawn just outside it
    // shows.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 24; ++x) px(x, y) = 0;
    modex::FILL_BLOCK(k[0], k[1], k[2], k[3], 9);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 24; ++x) {
        // Both ends count, which makes the block 13 pixels wide and 5 high.
        const bool inside = x >= 5 && x <= 17 && y >= 2 && y <= 6;
        ASSERT_EQ(px(x, y), inside ? 9 : 0) << "pixel " << x << "," << y;
      }
  }
}

// ------------------------------------------------------------------------ DRAW_LINE

struct LineCase {
  uint16_t x1, y1, x2, y2;
  Offsets expected;
};

TEST_F(DrawTest, StraightLinesUseColumnMasks) {
  // Horizontal lines are written strictly from left to right, unlike the edges-first order of
  // FILL_BLOCK. From x 1 to 13 in row 2 the bytes start at 2 * 128 = 256, with 0x0E for pixels 1
  // to 3 and 0x03 for pixels 12 and 13. Vertical lines keep one mask and step 128 bytes downwards,
  // whichever end is given first.
  const LineCase cases[] = {
      {1, 2, 13, 2, {{0x0E, 256}, {0x0F, 257}, {0x0F, 258}, {0x03, 259}}},
      {13, 2, 1, 2, {{0x0E, 256}, {0x0F, 257}, {0x0F, 258}, {0x03, 259}}},
      {1, 2, 2, 2, {{0x06, 256}}},
      {3, 2, 4, 2, {{0x08, 256}, {0x01, 257}}},
      {4, 2, 11, 2, {{0x0F, 257}, {0x0F, 258}}},
      {6, 1, 6, 3, {{0x04, 129}, {0x04, 257}, {0x04, 385}}},
      {6, 3, 6, 1, {{0x04, 129}, {0x04, 257}, {0x04, 385}}},
      {5, 5, 5, 5, {{0x02, 641}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "DRAW_LINE(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2 << ")");
    m.clear_trace();
    modex::DRAW_LINE(c.x1, c.y1, c.x2, c.y2, 0x0155);
    EXPECT_EQ(masked_offsets(), c.expected);
    for (const Write& w : video_writes()) EXPECT_EQ(w.value, 0x55);
  }
}

struct SlopeCase {
  uint16_t x1, y1, x2, y2;
  // Listed from the upper end down, whichever end the arguments name first.
  std::vector<Pixel> expected;
};

TEST_F(DrawTest, SlopedLinesDrawTheseExactPixels) {
  // Eleven pixels over four rows, in runs of 2, 4, 3 and 2. At x = 5 the ideal y is exactly 1.5
  // and the line stays on row 1; the other cases settle halves the same way. Starting from the
  // lower end would round that tie to row 2, so the starting end decides the shape as well as the
  // order.
  const std::vector<Pixel> shallow = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1},
                                      {6, 2}, {7, 2}, {8, 2}, {9, 3}, {10, 3}};
  std::vector<Pixel> diagonal;
  for (int i = 0; i <= 10; ++i) diagonal.push_back({i, i});
  const SlopeCase cases[] = {
      {0, 0, 10, 3, shallow},
      {10, 3, 0, 0, shallow},  // drawn from the upper end all the same
      {3,
       0,
       0,
       10,
       {{3, 0}, {3, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {1, 6}, {1, 7}, {1, 8}, {0, 9}, {0, 10}}},
      {6, 3, 2, 1, {{2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}}},
      {0, 0, 10, 10, diagonal},
  };
  for (const SlopeCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "DRAW_LINE(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2 << ")");
    m.clear_trace();
    modex::DRAW_LINE(c.x1, c.y1, c.x2, c.y2, 3);
    EXPECT_EQ(drawn_pixels(), c.expected);
  }
}

TEST_F(DrawTest, SlopedLineKeepsItsPlaneBitInBothNibbles) {
  modex::DRAW_LINE(6, 3, 2, 1, 3);
  // The raw port values are compared here because the mask in video_writes has lost its high
  // nibble. Pixels 2 to 6 need planes 2, 3, 0, 1, 2. With the bit in both nibbles, a rotation of
  // the whole byte wraps by itself: 0x88 rotated left by one is 0x11. The index is set once and
  // stays on the Map Mask.
  EXPECT_EQ(writes_to({0x3C4, 0x3C5}), (std::vector<Io>{{'w', 0x3C4, 0x02},
                                                        {'w', 0x3C5, 0x44},
                                                        {'w', 0x3C5, 0x88},
                                                        {'w', 0x3C5, 0x11},
                                                        {'w', 0x3C5, 0x22},
                                                        {'w', 0x3C5, 0x44}}));
}

TEST_F(DrawTest, LongSlopedLinesEndExactlyOnTheirEndPoint) {
  // Nearly flat, nearly upright and nearly diagonal lines over the full width, where a small error
  // in the stepping would add up to a missed end point.
  const uint16_t lines[][4] = {{0, 0, 511, 1},     {511, 0, 0, 1},   {0, 0, 1, 511},
                               {1, 511, 0, 0},     {511, 0, 0, 511}, {100, 7, 3, 400},
                               {3, 400, 300, 401}, {0, 0, 511, 510}, {17, 2, 400, 399}};
  for (const auto& l : lines) {
    SCOPED_TRACE(testing::Message()
                 << "DRAW_LINE(" << l[0] << ", " << l[1] << ", " << l[2] << ", " << l[3] << ")");
    m.clear_trace();
    modex::DRAW_LINE(l[0], l[1], l[2], l[3], 1);
    const std::vector<Pixel> p = drawn_pixels();
    // The two ends differ in y in each of these lines, so there is always one upper end to start
    // from.
    const Pixel top = l[1] < l[3] ? Pixel{l[0], l[1]} : Pixel{l[2], l[3]};
    const Pixel bottom = l[1] < l[3] ? Pixel{l[2], l[3]} : Pixel{l[0], l[1]};
    const int dx = std::abs(l[2] - l[0]), dy = std::abs(l[3] - l[1]);
    // One pixel per step of the longer axis plus the first: (0, 0) to (511, 1) has 512. The
    // assertion is fatal because front and back need a list that is not empty.
    ASSERT_EQ(p.size(), static_cast<size_t>(std::max(dx, dy) + 1));
    EXPECT_EQ(p.front(), top);
    EXPECT_EQ(p.back(), bottom);
    // Neighbouring pixels must touch, y may never go back up, and the longer axis must advance at
    // each step, so there are no gaps and no pixel is drawn twice.
    for (size_t i = 1; i < p.size(); ++i) {
      const int sx = p[i].first - p[i - 1].first, sy = p[i].second - p[i - 1].second;
      ASSERT_TRUE(sy == 0 || sy == 1) << "step " << i;
      ASSERT_LE(std::abs(sx), 1) << "step " << i;
      ASSERT_EQ(dx >= dy ? std::abs(sx) : sy, 1) << "step " << i << " misses the major axis";
    }
  }
}

// --------------------------------------------------------------------- bitmap blits

TEST_F(DrawTest, BlitAtX3Width5WrapsToPlane0OneByteRight) {
  const uint8_t bitmap[] = {11, 12, 13, 14, 15,  //
                            21, 22, 23, 24, 25};
  modex::DRAW_BITMAP(bitmap, 3, 1, 5, 2);
  // The blit goes plane by plane, starting with the plane of the left edge. Pixel 3 is plane 3 of
  // byte 128, and column 4 of the bitmap falls on the same plane one byte on, so 11 and 15 share
  // the first pass. Columns 1 to 3 then need planes 0 to 2 at byte 129.
  EXPECT_EQ(video_writes(), (std::vector<Write>{{0x08, 128, 11},
                                                {0x08, 129, 15},
                                                {0x08, 256, 21},
                                                {0x08, 257, 25},
                                                {0x01, 129, 12},
                                                {0x01, 257, 22},  //
                                                {0x02, 129, 13},
                                                {0x02, 257, 23},  //
                                                {0x04, 129, 14},
                                                {0x04, 257, 24}}));
  // The mask goes out as one word write, then three data writes: no more, whatever
  // the size of the bitmap.
  std::vector<std::pair<Kind, uint16_t>> ports;
  // Everything but memory writes is kept, so a port read or a memory read would break the match
  // too.
  for (const BusEvent& e : m.trace())
    if (e.kind != Kind::memory_write) ports.push_back({e.kind, e.value});
  // The low byte of 0x8802 is the index and the high byte the first mask, plane 3 in both nibbles.
  // The next masks follow by rotation.
  EXPECT_EQ(ports, (std::vector<std::pair<Kind, uint16_t>>{{Kind::port_write_word, 0x8802},
                                                           {Kind::port_write, 0x11},
                                                           {Kind::port_write, 0x22},
                                                           {Kind::port_write, 0x44}}));
  for (const BusEvent& e : m.trace())
    if (e.kind == Kind::port_write) {
      // The list above leaves out the addresses, so the data port is checked apart.
      EXPECT_EQ(e.address, 0x3C5u);
    }
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(px(3 + c, 1), bitmap[c]);
    EXPECT_EQ(px(3 + c, 2), bitmap[5 + c]);
  }
}

struct NarrowCase {
  uint16_t width;
  std::vector<Write> expected;
};

TEST_F(DrawTest, NarrowBlitsWriteOnlyTheirFirstPasses) {
  const uint8_t bitmap[] = {1, 2, 3, 4, 5, 6};
  // A bitmap narrower than four pixels needs one pass per column. Its rows are packed at the given
  // width, so the second row starts at bitmap[width]: value 2 for width 1, value 4 for width 3.
  // From x = 2 the third pass wraps to plane 0 one byte to the right.
  const NarrowCase cases[] = {
      {0, {}},
      {1, {{0x04, 0, 1}, {0x04, 128, 2}}},
      {2, {{0x04, 0, 1}, {0x04, 128, 3}, {0x08, 0, 2}, {0x08, 128, 4}}},
      {3,
       {{0x04, 0, 1}, {0x04, 128, 4}, {0x08, 0, 2}, {0x08, 128, 5}, {0x01, 1, 3}, {0x01, 129, 6}}},
  };
  for (const NarrowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width);
    m.clear_trace();
    modex::DRAW_BITMAP(bitmap, 2, 0, c.width, 2);
    EXPECT_EQ(video_writes(), c.expected);
  }
}

TEST_F(DrawTest, BlitsPlaceEveryPixelAndNothingElse) {
  // Room for the widest case; narrower ones use the front of it. The values 100 to 126 are all
  // different and none is the background's 0.
  uint8_t bitmap[9 * 3];
  for (int i = 0; i < 27; ++i) bitmap[i] = static_cast<uint8_t>(100 + i);
  // Positions include a bitmap that runs past the right edge of its rows: the
  // overflow lands at the start of the next row, one linear pixel further on.
  const int xs[] = {0, 1, 2, 3, 6, 509};
  for (int x : xs) {
    for (int width = 0; width <= 9; ++width) {
      SCOPED_TRACE(testing::Message() << "x " << x << " width " << width);
      for (int p = 0; p < 4; ++p) std::fill_n(m.vga().plane_for_writing(p), 128 * 8, uint8_t{0});
      modex::DRAW_BITMAP(bitmap, static_cast<uint16_t>(x), 2, static_cast<uint16_t>(width), 3);
      for (int linear = 0; linear < 512 * 8; ++linear) {
        const int dx = linear - (2 * 512 + x);
        // The negative case is set apart because division rounds towards zero: -1 / 512 is 0 and
        // -1 % 512 is -1, which would pass for row 0 and index before the bitmap. For x = 509, the
        // first pixel of row 3 has dx = 3, so it is column 3 of bitmap row 0.
        const int r = dx < 0 ? -1 : dx / 512, c = dx < 0 ? -1 : dx % 512;
        const bool inside = r >= 0 && r < 3 && c < width;
        const int want = inside ? bitmap[r * width + c] : 0;
        ASSERT_EQ(px(linear % 512, linear / 512), want) << "linear pixel " << linear;
      }
    }
  }
}

TEST_F(DrawTest, TransparentBlitSkipsColourZero) {
  const uint8_t holes[] = {0, 7, 0, 8, 9, 0, 0, 10, 11, 0, 12, 0};
  // The background is not zero, so a hole written as colour 0 would be seen.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 12; ++x) px(x, y) = 0x77;
  modex::TDRAW_BITMAP(holes, 1, 1, 6, 2);
  // Six of the twelve bytes are not zero, and a hole must cost no write at all, not even one that
  // restores the background.
  EXPECT_EQ(video_writes().size(), 6u);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 6; ++c) {
      const uint8_t v = holes[r * 6 + c];
      EXPECT_EQ(px(1 + c, 1 + r), v ? v : 0x77) << c << "," << r;
    }

  const uint8_t zeros[12] = {};
  m.clear_trace();
  modex::TDRAW_BITMAP(zeros, 3, 0, 4, 3);
  EXPECT_TRUE(video_writes().empty());

  // Without zeros it is DRAW_BITMAP, write for write.
  const uint8_t solid[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  m.clear_trace();
  modex::DRAW_BITMAP(solid, 5, 3, 7, 2);
  // Taken as a copy before the trace is emptied for the second blit.
  const std::vector<Write> opaque = video_writes();
  m.clear_trace();
  modex::TDRAW_BITMAP(solid, 5, 3, 7, 2);
  EXPECT_EQ(video_writes(), opaque);
}

}  // namespace
}  // namespace modex_test
