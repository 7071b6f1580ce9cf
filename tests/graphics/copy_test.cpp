// The latch copy: its bands, its refusal, and what overlapping copies leave behind.
#include <array>

#include "tests/graphics/modex_fixture.hpp"

namespace modex_test {
namespace {

// One latch transfer: the byte read (loading the latches) and the byte written
// (storing them) under the Map Mask in force.
struct Move {
  // The mask and both offsets take part in the comparison, so two lists of moves are equal only if
  // they agree in order as well as in content. The offsets count bytes from the start of the
  // window; from is -1 when a write had no read before it.
  int mask;
  int from;
  int to;
  bool operator==(const Move&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Move& v) {
  return os << "{0x" << std::hex << v.mask << std::dec << ", " << v.from << " -> " << v.to << "}";
}
using Moves = std::vector<Move>;

// A band is a single byte column under a partial mask. Rows lie 128 bytes apart, because 512
// pixels at four per byte make 128.
Moves column(int mask, int from, int to, int rows) {
  Moves out;
  for (int r = 0; r < rows; ++r) out.push_back({mask, from + r * 128, to + r * 128});
  return out;
}
// Whole bytes go with all four planes on, row by row and left to right within a row.
Moves middle(int from, int to, int width, int rows) {
  Moves out;
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < width; ++k) out.push_back({0x0F, from + r * 128 + k, to + r * 128 + k});
  return out;
}
Moves operator+(Moves a, const Moves& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class CopyTest : public ModexTest {
 protected:
  void SetUp() override {
    ModexTest::SetUp();
    paint();
  }
  // Painting has to stay off the traced bus: RefusesMisalignedPlanesAndTouchesNothing expects an
  // empty trace although SetUp has already painted.
  void paint() {
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x) px(x, y) = pattern(x, y);
  }
  // Wraps modulo 256. A shift of 240 rows changes the value by 240 * 13 mod 256 = 48, so a row
  // copied that far can be told from one left alone.
  static uint8_t pattern(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13 + 1); }

  // The latch transfers of the trace. Each write must store the byte just read.
  Moves moves() const {
    Moves out;
    // The tracker must see each event before it is examined, so that a write is recorded with the
    // mask in force at that moment.
    MaskTracker t;
    // No bus value equals -1, so a write without an earlier read fails the comparison below.
    int last_read = -1, last_value = -1;
    for (const BusEvent& e : m.trace()) {
      t.see(e);
      if (e.kind == Kind::memory_read) {
        last_read = static_cast<int>(e.address - kWindow);
        last_value = e.value;
      }
      if (e.kind == Kind::memory_write) {
        EXPECT_EQ(e.value, last_value) << "write at " << e.address - kWindow;
        out.push_back({t.mask(), last_read, static_cast<int>(e.address - kWindow)});
      }
    }
    return out;
  }

  // Takes the full 64 KiB of each plane, so a stray store outside the painted picture shows as
  // well.
  std::array<std::vector<uint8_t>, 4> snapshot() {
    std::array<std::vector<uint8_t>, 4> s;
    for (int p = 0; p < 4; ++p) s[p].assign(m.vga().plane(p), m.vga().plane(p) + 0x10000);
    return s;
  }
};

struct BandCase {
  // Both corners are inclusive: 6,0 to 6,1 is one pixel wide and two rows high.
  uint16_t x1, y1, x2, y2;
  Moves expected;
};

TEST_F(CopyTest, BandsThenMiddleUnderTheirMasks) {
  // Destination (x1 + 64, 8): 16 byte columns right, 8 rows down.
  const int d = 8 * 128 + 16;
  // Pixel x lies in byte x / 4, plane x % 4. For x 2 to 13 in row 3 the left band is byte 384 with
  // planes 2 and 3 (0x0C), the right band byte 387 with planes 0 and 1 (0x03), and bytes 385 and
  // 386 are the middle, which comes last. Edges that fall on whole bytes give no band.
  const BandCase cases[] = {
      {6, 0, 6, 1, column(0x04, 1, d + 1, 2)},
      {1, 0, 2, 1, column(0x06, 0, d, 2)},
      {2, 0, 5, 1, column(0x0C, 0, d, 2) + column(0x03, 1, d + 1, 2)},
      {2, 3, 13, 3,
       column(0x0C, 384, d, 1) + column(0x03, 387, d + 3, 1) + middle(385, d + 1, 2, 1)},
      {0, 0, 319, 1, middle(0, d, 80, 2)},
      {4, 0, 11, 2, middle(1, d + 1, 2, 3)},
  };
  for (const BandCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "COPY_BITMAP from " << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
    m.clear_trace();
    EXPECT_NE(modex::COPY_BITMAP(0, c.x1, c.y1, c.x2, c.y2, 0, c.x1 + 64, 8), 0);
    EXPECT_EQ(moves(), c.expected);

    // The bit mask is 0 around the transfers and 0xFF again at the end.
    const std::vector<BusEvent>& t = m.trace();
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[0].kind, Kind::port_write);
    EXPECT_EQ(t[0].address, 0x3C4u);
    EXPECT_EQ(t[0].value, 0x02);
    EXPECT_EQ(t[1].kind, Kind::port_write_word);
    EXPECT_EQ(t[1].address, 0x3CEu);
    // A word written to the index port carries the index in its low byte and the data in its high
    // byte: register 8 gets 0, so the stored bits come from the latches.
    EXPECT_EQ(t[1].value, 0x0008);
    EXPECT_EQ(t.back().kind, Kind::port_write_word);
    EXPECT_EQ(t.back().address, 0x3CEu);
    EXPECT_EQ(t.back().value, 0xFF08);
    EXPECT_EQ(m.vga().gc.bit_mask(), 0xFF);
  }
}

TEST_F(CopyTest, CopiesExactlyTheRectangleAtEveryAlignment) {
  m.set_trace(false);
  for (int x1 = 0; x1 < 8; ++x1) {
    for (int width = 1; width <= 10; ++width) {
      SCOPED_TRACE(testing::Message() << "x1 " << x1 << " width " << width);
      paint();
      // 120 is a multiple of 4, so source and destination share their plane alignment for each x1
      // and the copy is not refused.
      const int x2 = x1 + width - 1, dx = x1 + 120, dy = 20;
      modex::COPY_BITMAP(0, static_cast<uint16_t>(x1), 2, static_cast<uint16_t>(x2), 3, 0,
                         static_cast<uint16_t>(dx), dy);
      // The check reaches one row and one byte column (four pixels) beyond the rectangle, to catch
      // a mask that is too wide.
      for (int y = dy - 1; y <= dy + 2; ++y)
        for (int x = dx - 4; x < dx + width + 4; ++x) {
          const bool inside = y >= dy && y <= dy + 1 && x >= dx && x < dx + width;
          const uint8_t want = inside ? pattern(x - dx + x1, y - dy + 2) : pattern(x, y);
          ASSERT_EQ(px(x, y), want) << "pixel " << x << "," << y;
        }
    }
  }
}

TEST_F(CopyTest, RefusesMisalignedPlanesAndTouchesNothing) {
  const auto before = snapshot();
  // Source plane 1 against destination plane 2, then 1 against 3: a latch copy cannot move a pixel
  // to another plane.
  EXPECT_EQ(modex::COPY_BITMAP(0, 1, 0, 8, 3, 0, 2, 10), 0);
  EXPECT_EQ(modex::COPY_BITMAP(0, 5, 0, 8, 3, 0, 3, 10), 0);
  EXPECT_TRUE(m.trace().empty());
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(m.vga().gc.bit_mask(), 0xFF);

  // Planes that match modulo 4 are accepted whatever the byte columns.
  EXPECT_NE(modex::COPY_BITMAP(0, 5, 0, 8, 3, 0, 1, 10), 0);
}

TEST_F(CopyTest, InvertedRectangleCopiesNothing) {
  const auto before = snapshot();
  // The columns are aligned here, so the result is nonzero, unlike a refusal, even though there is
  // nothing to copy.
  EXPECT_NE(modex::COPY_BITMAP(0, 8, 0, 4, 3, 0, 0, 10), 0);
  EXPECT_NE(modex::COPY_BITMAP(0, 4, 3, 8, 0, 0, 0, 10), 0);
  EXPECT_TRUE(m.trace().empty());
  EXPECT_EQ(snapshot(), before);
}

TEST_F(CopyTest, CopyDown240RowsReadsWhatItHasWritten) {
  // Rows 0 to 240 are 241 rows, one more than the distance moved, so the last source row is also
  // the first destination row.
  EXPECT_NE(modex::COPY_BITMAP(0, 0, 0, 319, 240, 0, 0, 240), 0);
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      uint8_t want = pattern(x, y);
      if (x < 320 && y >= 240 && y <= 479) want = pattern(x, y - 240);
      if (x < 320 && y == 480) want = pattern(x, 0);  // source row 240 was row 0 by then
      ASSERT_EQ(px(x, y), want) << "pixel " << x << "," << y;
    }
}

TEST_F(CopyTest, ShiftLeftByFourLetsTheMiddleReadTheRightBand) {
  EXPECT_NE(modex::COPY_BITMAP(0, 4, 10, 360, 11, 0, 0, 10), 0);
  for (int y = 8; y < 14; ++y)
    for (int x = 0; x < 512; ++x) {
      // Pixel 360 is the right band, and it is stored at 356 before the middle moves. The middle
      // then copies byte 89 (pixels 356 to 359) to byte 88, so 352 picks up the value of 360 that
      // 356 already holds, while 353 to 355 get their ordinary source.
      int from = x;
      if (y == 10 || y == 11) {
        if (x <= 351)
          from = x + 4;
        else if (x == 352)
          from = 360;
        else if (x <= 355)
          from = x + 4;
        else if (x == 356)
          from = 360;
      }
      ASSERT_EQ(px(x, y), pattern(from, y)) << "pixel " << x << "," << y;
    }
}

}  // namespace
}  // namespace modex_test
