// The text-screen helpers: cells in text memory, the write position and the cursor.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "bios/graph.hpp"
#include "platform/seam/dos.hpp"
#include "tests/bios/bios_fixture.hpp"

namespace graph::testing {
namespace {

// Trace events carry physical addresses, while text_memory() is indexed from 0; subtracting this
// base converts one to the other.
constexpr uint32_t kText = 0xB8000;
constexpr uint32_t kTextSize = 0x8000;

// The period 251 divides neither the row pitch of 160 nor a power of two, so a byte copied from a
// row or a page away differs from the one expected: offset 0 holds 0, offset 160 holds 160, offset
// 4000 holds 235.
uint8_t pattern(uint32_t offset) {
  return static_cast<uint8_t>(offset % 251);
}

class TextScreenTest : public BiosTest {
 protected:
  // The write position, ADDRESS, is not part of the machine, so it is reset here along with the
  // text memory.
  void SetUp() override {
    uint8_t* t = m.text_memory();
    for (uint32_t o = 0; o < kTextSize; ++o) t[o] = pattern(o);
    SetCursPos(0, 0);
  }
  void trace_on() {
    m.clear_trace();
    m.set_trace(true);
  }
  // Each write as (offset in text memory, byte); a write outside text memory fails,
  // unless it went into the ROM above it and `into_rom` allows that.
  std::vector<std::pair<uint32_t, uint8_t>> text_writes(bool into_rom = false) {
    std::vector<std::pair<uint32_t, uint8_t>> out;
    for (const BusEvent& e : events(BusEvent::Kind::memory_write)) {
      // The ROM window is as large as text memory and starts right above it, at 0xC0000.
      if (into_rom && e.address >= kText + kTextSize && e.address < kText + 2 * kTextSize) continue;
      EXPECT_GE(e.address, kText);
      EXPECT_LT(e.address, kText + kTextSize);
      out.emplace_back(e.address - kText, static_cast<uint8_t>(e.value));
    }
    return out;
  }
  // The BIOS data area keeps the column in the low byte and the row in the high byte, whereas the
  // CRTC below holds a cell number.
  uint16_t cursor_bda() const { return m.bda_word(platform::pc::bda::kCursorPositions); }
  uint16_t cursor_crtc() const { return m.vga().crtc.cursor_location(); }
};

TEST_F(TextScreenTest, ClearScreenFillsThePageInAscendingOrderAndNothingElse) {
  // A position other than 0,0 is set so that a ClearScreen that moved ADDRESS would be noticed.
  SetCursPos(5, 3);
  const uint16_t cursor = cursor_bda();
  trace_on();

  ClearScreen(32, 7);

  const auto writes = text_writes();
  ASSERT_EQ(writes.size(), 4000u);
  // Even offsets take the character, odd ones the attribute, and the index equals the offset only
  // if the writes ascend without gaps or repeats.
  for (uint32_t i = 0; i < 4000; ++i) {
    ASSERT_EQ(writes[i].first, i);
    ASSERT_EQ(writes[i].second, i % 2 == 0 ? 0x20 : 0x07);
  }
  for (uint32_t o = 0; o < 4000; o += 2) ASSERT_EQ(text_word(o), 0x0720);
  // The first byte past the 80 x 25 page must keep its fill.
  EXPECT_EQ(m.text_memory()[4000], pattern(4000));
  EXPECT_EQ(ADDRESS, 3 * 160 + 5 * 2);
  EXPECT_EQ(cursor_bda(), cursor);
}

// The result is y * 160 + x * 2 with no clamping: 255,255 gives 40800 + 510 = 41310, far outside
// the page but still within 16 bits.
TEST_F(TextScreenTest, SetCursPosGivesTheCellOffsetAndLeavesTheCursor) {
  struct {
    Byte x, y;
    Word address;
  } const cases[] = {{0, 0, 0}, {0, 1, 160}, {79, 0, 158}, {79, 24, 3998}, {255, 255, 41310}};
  const uint16_t bda = cursor_bda(), crtc = cursor_crtc();
  for (const auto& c : cases) {
    SetCursPos(c.x, c.y);
    EXPECT_EQ(ADDRESS, c.address) << int{c.x} << "," << int{c.y};
  }
  EXPECT_EQ(cursor_bda(), bda);
  EXPECT_EQ(cursor_crtc(), crtc);
}

// Cells follow one another in memory, so the row end needs no special step: column 79 of row 0 is
// at 158, and the next cell, 160, is column 0 of row 1.
TEST_F(TextScreenTest, PutChRunsFromTheRowEndOnToTheNextRow) {
  SetCursPos(79, 0);
  PutCh('a', 0x07);
  PutCh('b', 0x1F);
  // The cells on either side, at 156 and 162, must still hold the fill pattern.
  EXPECT_EQ(text_word(156), pattern(156) | pattern(157) << 8);
  EXPECT_EQ(text_word(158), 0x0761);
  EXPECT_EQ(text_word(160), 0x1F62);
  EXPECT_EQ(text_word(162), pattern(162) | pattern(163) << 8);
  EXPECT_EQ(ADDRESS, 162);
}

TEST_F(TextScreenTest, PutChAtTheLastCellLeavesTheWritePositionPastThePage) {
  const uint16_t bda = cursor_bda(), crtc = cursor_crtc();
  SetCursPos(79, 24);
  PutCh('Z', 0x4E);
  EXPECT_EQ(text_word(3998), 0x4E5A);
  // The position moves on to 4000 without wrapping or scrolling, so a caller must set it again
  // before writing more.
  EXPECT_EQ(ADDRESS, 4000);
  EXPECT_EQ(m.text_memory()[4000], pattern(4000));
  EXPECT_EQ(cursor_bda(), bda);
  EXPECT_EQ(cursor_crtc(), crtc);
}

// One position, three units: the BIOS word packs row 5 and column 12, the CRTC counts cells (412),
// and ADDRESS counts bytes and stays at 326 for cell 3,2.
TEST_F(TextScreenTest, BIOSPosMovesTheVisibleCursorOnly) {
  SetCursPos(3, 2);
  BIOSPos(12, 5);
  EXPECT_EQ(cursor_bda(), 0x050C);
  EXPECT_EQ(cursor_crtc(), 5 * 80 + 12);
  EXPECT_EQ(ADDRESS, 2 * 160 + 3 * 2);
}

// Copy takes source, length in bytes and destination. Moving 4 bytes from 0 to 2, the first word
// puts A over B before the second word is read, so A is copied on again; moving down, each word is
// read before it is overwritten.
TEST_F(TextScreenTest, CopyMovesWordsLowestOffsetFirst) {
  constexpr uint16_t A = 0x0741, B = 0x0742, C = 0x0743, D = 0x0744;
  struct {
    const char* name;
    Word ad1, len, ad2;
    uint16_t after[4];
  } const cases[] = {
      {"overlap upwards repeats the head", 0, 4, 2, {A, A, A, D}},
      {"overlap downwards is exact", 2, 4, 0, {B, C, C, D}},
      {"apart", 0, 4, 4, {A, B, A, B}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t before[4] = {A, B, C, D};
    for (uint32_t i = 0; i < 4; ++i) set_text_word(i * 2, before[i]);
    Copy(c.ad1, c.len, c.ad2);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(text_word(i * 2), c.after[i]) << "cell " << i;
  }
}

TEST_F(TextScreenTest, CopyScrollsRowsOneToTwentyFourUp) {
  // Gives every cell a value of its own, with the row plus one in the high byte: row 2, column 5
  // is 0x0305.
  auto cell = [](uint32_t row, uint32_t col) {
    return static_cast<uint16_t>((row + 1) << 8 | col);
  };
  for (uint32_t r = 0; r < 25; ++r) {
    for (uint32_t c = 0; c < 80; ++c) set_text_word(r * 160 + c * 2, cell(r, c));
  }

  // 3840 bytes are 24 rows of 160; the source starts at row 1 and the destination at row 0.
  Copy(160, 3840, 0);

  for (uint32_t r = 0; r < 25; ++r) {
    for (uint32_t c = 0; c < 80; ++c) {
      // Row 24 has nothing below it to copy, so it keeps its own content and appears twice.
      ASSERT_EQ(text_word(r * 160 + c * 2), cell(r < 24 ? r + 1 : 24, c)) << r << "," << c;
    }
  }
}

// The cases the callers are told to avoid. As on the PC, what goes past the end of text
// memory falls into the video BIOS ROM above it and changes nothing, and what is read
// there is the ROM's; a copy writes no more bytes than it was given.
TEST_F(TextScreenTest, PastTheEndOfTextMemoryIsTheRom) {
  using Writes = std::vector<std::pair<uint32_t, uint8_t>>;
  // Segment 0xC000 begins where text memory ends, so this is the byte that a read at text offset
  // 0x8000 gets.
  const uint8_t rom0 = platform::peekb(0xC000, 0);
  std::vector<uint8_t> rom(kTextSize);
  for (uint32_t o = 0; o < kTextSize; ++o)
    rom[o] = platform::peekb(0xC000, static_cast<uint16_t>(o));
  struct {
    const char* name;
    std::function<void()> call;
    Writes writes;  // into text memory
    Word address_after;
  } const cases[] = {
      {"Copy of length 0", [] { Copy(0, 0, 10); }, {}, 0},
      {"Copy of odd length",
       [] { Copy(0, 3, 10); },
       {{10, pattern(0)}, {11, pattern(1)}, {12, pattern(2)}},
       0},
      {"Copy running off the end",
       [] { Copy(0, 4, 0x7FFE); },
       {{0x7FFE, pattern(0)}, {0x7FFF, pattern(1)}},
       0},
      {"Copy from the last byte",
       [] { Copy(0x7FFF, 2, 0x100); },
       {{0x100, pattern(0x7FFF)}, {0x101, rom0}},
       0},
      {"Copy within the ROM", [] { Copy(0x8000, 2, 0xC000); }, {}, 0},
      {"Copy from the ROM", [] { Copy(0x8000, 1, 0x20); }, {{0x20, rom0}}, 0},
      {"PutCh beyond row 24",
       [] {
         // The position becomes 41310, beyond the 32768 bytes of text memory; the character is
         // lost, but the position still advances by 2.
         SetCursPos(255, 255);
         PutCh('x', 0x07);
       },
       {},
       41312},
      {"PutCh just past the end",
       [] {
         ADDRESS = 0x8020;
         PutCh('w', 0x07);
       },
       {},
       0x8022},
      {"PutCh at an odd last offset",
       [] {
         // The word straddles the end: the character lands in the last byte of text memory and the
         // attribute falls into the ROM.
         ADDRESS = 0x7FFF;
         PutCh('y', 0x70);
       },
       {{0x7FFF, 'y'}},
       0x8001},
      {"PutCh at the top of the 16-bit range",
       [] {
         // Advancing by 2 from 0xFFFE wraps the 16-bit position to 0.
         ADDRESS = 0xFFFE;
         PutCh('z', 0x02);
       },
       {},
       0},
      // The 8086 wraps a word's second byte within the segment.
      {"PutCh at the last offset of the segment",
       [] {
         // The character goes to the ROM at the top of the segment, the attribute wraps to offset
         // 0, and the position becomes 1.
         ADDRESS = 0xFFFF;
         PutCh('v', 0x1E);
       },
       {{0, 0x1E}},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases have changed both the text memory and ADDRESS, so the fill is repeated before
    // each one and ahead of the trace.
    SetUp();
    trace_on();
    c.call();
    m.set_trace(false);
    const Writes writes = text_writes(true);
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(ADDRESS, c.address_after);
    // Checks all 32 KiB, not just the traced writes: an offset listed in the case must hold its
    // new value, and every other one the fill. The ROM is compared byte by byte in the same pass.
    for (uint32_t o = 0; o < kTextSize; ++o) {
      uint8_t want = pattern(o);
      for (const auto& [at, value] : c.writes)
        if (at == o) want = value;
      ASSERT_EQ(m.text_memory()[o], want) << o;
      ASSERT_EQ(platform::peekb(0xC000, static_cast<uint16_t>(o)), rom[o]) << "ROM " << o;
    }
  }
}

// Only the low five bits of the start line are kept, because bit 5 of that CRTC register turns the
// cursor off: 0x20 becomes 0x00 and 0xE6 becomes 0x06.
TEST_F(TextScreenTest, SetCursorKeepsTheCursorOn) {
  struct {
    Byte start, stop;
    uint8_t crtc_0a, crtc_0b;
  } const cases[] = {{0x20, 0x07, 0x00, 0x07}, {0x0D, 0x0E, 0x0D, 0x0E}, {0xE6, 0x07, 0x06, 0x07}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.start});
    SetCursor(c.start, c.stop);
    EXPECT_EQ(m.vga().crtc.reg[platform::pc::Crtc::kCursorStart], c.crtc_0a);
    EXPECT_EQ(m.vga().crtc.reg[platform::pc::Crtc::kCursorEnd], c.crtc_0b);
    // The BIOS word holds the masked start line in its high byte and the end line in its low byte,
    // for example 0x0D0E.
    EXPECT_EQ(m.bda_word(platform::pc::bda::kCursorShape), c.crtc_0a << 8 | c.crtc_0b);
  }
}

}  // namespace
}  // namespace graph::testing
