// Points and ROM-font text.
#include <array>

#include "tests/graphics/modex_fixture.hpp"

namespace modex_test {
namespace {

using Glyph = std::array<uint8_t, 8>;

class PointTextTest : public ModexTest {
 protected:
  // Puts a glyph of our own where the font pointers lead, so that the expectations do
  // not depend on the ROM's art. The ROM ignores bus writes; the test writes the
  // machine's memory directly.
  void set_glyph(int c, const Glyph& rows) {
    const platform::FarPtr base = c >= 128 ? modex::DISPLAY_STATE.CHARSET_HI + ((c - 128) * 8)
                                           : modex::DISPLAY_STATE.CHARSET_LOW + (c * 8);
    for (int r = 0; r < 8; ++r) {
      const uint32_t linear =
          (base.segment * 16u + static_cast<uint16_t>(base.offset + r)) & 0xFFFFF;
      m.ram()[linear] = rows[r];
    }
  }
};

TEST_F(PointTextTest, SetPointEnablesOnePlane) {
  for (int p = 0; p < 4; ++p) m.vga().plane_for_writing(p)[4 * 128 + 3] = 0x99;
  modex::SET_POINT(13, 4, 0x1234);
  EXPECT_EQ(writes_to({0x3C4, 0x3C5}), (std::vector<Io>{{'w', 0x3C4, 0x02}, {'w', 0x3C5, 0x02}}));
  EXPECT_EQ(video_writes(), (std::vector<Write>{{0x02, 4 * 128 + 3, 0x34}}));
  EXPECT_EQ(px(13, 4), 0x34);
  EXPECT_EQ(px(12, 4), 0x99);
  EXPECT_EQ(px(14, 4), 0x99);
  EXPECT_EQ(px(15, 4), 0x99);
}

TEST_F(PointTextTest, IncPointReadsItsOwnPlaneAndWraps) {
  for (int x = 12; x < 16; ++x) {
    SCOPED_TRACE(testing::Message() << "x " << x);
    // Different values in every plane, and Read Map Select left on another plane,
    // so that a read of the wrong plane shows.
    for (int p = 0; p < 4; ++p) m.vga().plane_for_writing(p)[515] = static_cast<uint8_t>(20 + p);
    px(x, 4) = 250;
    platform::outpw(0x3CE, static_cast<uint16_t>(0x04 | (((x + 1) & 3) << 8)));
    m.clear_trace();

    modex::INC_POINT(static_cast<uint16_t>(x), 4, 0x030A);

    EXPECT_EQ(px(x, 4), 4);
    for (int p = 0; p < 4; ++p) {
      if (p != (x & 3)) {
        EXPECT_EQ(m.vga().plane(p)[515], 20 + p) << "plane " << p;
      }
    }
    // Read Map Select is programmed before the read.
    bool selected = false;
    for (const BusEvent& e : m.trace()) {
      if (e.kind == Kind::port_write_word && e.address == 0x3CE &&
          e.value == (0x04 | ((x & 3) << 8)))
        selected = true;
      if (e.kind == Kind::memory_read) {
        EXPECT_TRUE(selected);
      }
    }
    EXPECT_TRUE(selected);
  }
}

// Rows 0, 2, 3, 6 and 7 set; 6 and 7 show the colour wrapping past 255.
const Glyph kSparse = {0x81, 0x00, 0x70, 0x0E, 0x00, 0x00, 0x01, 0x80};

struct CharCase {
  uint16_t x;
  std::vector<Write> expected;
};

TEST_F(PointTextTest, CharacterColumnsAndRowColours) {
  set_glyph(0x41, kSparse);
  const CharCase cases[] = {
      // Two byte columns: glyph bits 7-4, then 3-0.
      {8,
       {{0x01, 2, 250},
        {0x08, 3, 250},
        {0x0E, 258, 252},
        {0x07, 387, 253},
        {0x08, 771, 0},
        {0x01, 898, 1}}},
      // Three: bit 7 alone on plane 3, then bits 6-3, then bits 2-0 on planes 0-2.
      {11,
       {{0x08, 2, 250},
        {0x04, 4, 250},
        {0x07, 259, 252},
        {0x08, 387, 253},
        {0x03, 388, 253},
        {0x04, 772, 0},
        {0x08, 898, 1}}},
  };
  for (const CharCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x);
    m.clear_trace();
    modex::TGPRINTC(0x41, c.x, 0, 250);
    EXPECT_EQ(video_writes(), c.expected);
  }
}

TEST_F(PointTextTest, CharacterSetsOnlyItsPixelsAtEveryAlignment) {
  const Glyph g = {0xFF, 0x81, 0xA5, 0x5A, 0x3C, 0xC3, 0x0F, 0xF0};
  set_glyph(0xC8, g);  // 200: glyph 72 of the high table
  set_glyph(72, Glyph{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  for (int s = 0; s < 4; ++s) {
    SCOPED_TRACE(testing::Message() << "x mod 4 = " << s);
    const int x0 = 20 + s, y0 = 5;
    for (int y = 0; y < 16; ++y)
      for (int x = 16; x < 36; ++x) px(x, y) = 0x33;
    m.clear_trace();
    modex::TGPRINTC(0xC8, static_cast<uint16_t>(x0), y0, 0x40);
    EXPECT_LE(video_writes().size(), 24u);
    for (int y = 0; y < 16; ++y)
      for (int x = 16; x < 36; ++x) {
        const int k = x - x0, r = y - y0;
        const bool set = k >= 0 && k < 8 && r >= 0 && r < 8 && ((g[r] >> (7 - k)) & 1);
        ASSERT_EQ(px(x, y), set ? 0x40 + r : 0x33) << "pixel " << x << "," << y;
      }
  }
}

TEST_F(PointTextTest, CharacterNumberUsesItsLowByte) {
  set_glyph(0x41, kSparse);
  modex::TGPRINTC(0x41, 9, 3, 7);
  const std::vector<Write> plain = video_writes();
  m.clear_trace();
  modex::TGPRINTC(0x141, 9, 3, 7);
  EXPECT_EQ(video_writes(), plain);
  EXPECT_FALSE(plain.empty());

  set_glyph(0x20, Glyph{});
  m.clear_trace();
  modex::TGPRINTC(0x20, 9, 3, 7);
  EXPECT_TRUE(video_writes().empty());
}

TEST_F(PointTextTest, PrintStringStopsAtMaxLenOrNul) {
  // Character i of A..E marks pixel i of its top row, so each shows where it went.
  for (int i = 0; i < 5; ++i) set_glyph('A' + i, Glyph{static_cast<uint8_t>(0x80 >> i)});
  const auto drawn = [&] {
    std::vector<int> xs;
    for (int x = 0; x < 64; ++x)
      if (px(x, 2) != 0) xs.push_back(x);
    return xs;
  };
  const uint8_t text[] = "ABCDE";

  modex::TPRINT_STR(nullptr, 0, 0, 2, 5);  // MaxLen 0: the text is not even read
  modex::TPRINT_STR(reinterpret_cast<const uint8_t*>("\0AB"), 9, 0, 2, 5);
  EXPECT_TRUE(video_writes().empty());

  modex::TPRINT_STR(text, 3, 0, 2, 5);
  EXPECT_EQ(drawn(), (std::vector<int>{0, 9, 18}));
  EXPECT_EQ(px(0, 2), 5);

  for (int x = 0; x < 64; ++x) px(x, 2) = 0;
  modex::TPRINT_STR(reinterpret_cast<const uint8_t*>("AB\0C"), 9, 4, 2, 5);
  EXPECT_EQ(drawn(), (std::vector<int>{4, 13}));
}

}  // namespace
}  // namespace modex_test
