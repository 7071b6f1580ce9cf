// The keyboard, video-mode and retrace helpers against the emulated BIOS and VGA.
#include <cstdint>

#include "bios/graph.hpp"
#include "platform/seam/dos.hpp"
#include "tests/bios/bios_fixture.hpp"

namespace graph::testing {
namespace {

// Machine time is counted in picoseconds; the retrace tests allow a difference of ten of these
// units.
constexpr int64_t kMicrosecondPs = 1'000'000;

// Multiplies before dividing, so that only a fraction of a picosecond is lost. The product fits
// int64_t up to about 9.2 million dots; a text frame of 900 x 449 dots gives about 4.04e17.
int64_t frame_ps(const platform::pc::FrameTiming& t) {
  return t.frame_dots() * 1'000'000'000'000 / t.dot_clock_hz;
}
// The cast comes first so that the whole product is computed in 64 bits.
int64_t retrace_ps(const platform::pc::FrameTiming& t) {
  return static_cast<int64_t>(t.retrace_lines) * t.line_dots * 1'000'000'000'000 / t.dot_clock_hz;
}
// Bit 3 of input status 1 is set during vertical retrace.
bool in_retrace() {
  return (platform::inp(0x3DA) & 0x08) != 0;
}

// The scan field is what GetKey and Getch must both return: the high byte of key_word, except that
// 0 there becomes 0xFF. GetKey's 0 is thereby left to mean an empty buffer.
struct KeyCase {
  const char* name;
  uint16_t key_word;
  Byte scan;
};

// Key words as the keyboard BIOS delivers them: scan code high, character low.
constexpr KeyCase kKeys[] = {
    {"Escape", 0x011B, 0x01},
    {"A", 0x1E61, 0x1E},
    {"Shift+A", 0x1E41, 0x1E},
    {"Ctrl+A", 0x1E01, 0x1E},
    {"F1, character code 0", 0x3B00, 0x3B},
    {"Alt+keypad 65, scan code 0", 0x0041, 0xFF},
    {"scan and character code 0", 0x0000, 0xFF},
};

// Each case must leave the buffer empty for the next, which the last two checks of the loop
// confirm.
TEST_F(BiosTest, GetKeyPeeksAndGetchTakesTheScanCodeOfOneKeystroke) {
  for (const KeyCase& k : kKeys) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(m.push_key(k.key_word));
    EXPECT_EQ(GetKey(), k.scan);
    // The second peek would fail if the first had taken the keystroke.
    EXPECT_EQ(GetKey(), k.scan);
    EXPECT_EQ(m.keys_buffered(), 1u);
    // The retrace count serves as a clock: it stays the same only if Getch returns before another
    // retrace begins.
    const uint64_t retraces = m.retraces_begun();
    EXPECT_EQ(Getch(), k.scan);
    EXPECT_EQ(m.retraces_begun(), retraces) << "Getch waited although a key was there";
    EXPECT_EQ(m.keys_buffered(), 0u);
    EXPECT_EQ(GetKey(), 0);
  }
}

TEST_F(BiosTest, GetKeyOnAnEmptyBufferReturnsZeroAtOnce) {
  const uint64_t retraces = m.retraces_begun();
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(m.retraces_begun(), retraces);
}

// Two keys are queued, so that a Getch that flushed the buffer, or took the newest key first,
// would show: after Escape is taken, the A must still be there.
TEST_F(BiosTest, GetchTakesOnlyTheOldestKeystroke) {
  ASSERT_TRUE(m.push_key(0x011B));
  ASSERT_TRUE(m.push_key(0x1E61));
  EXPECT_EQ(GetKey(), 0x01);
  EXPECT_EQ(Getch(), 0x01);
  EXPECT_EQ(GetKey(), 0x1E);
  EXPECT_EQ(m.keys_buffered(), 1u);
}

TEST_F(BiosTest, GetchWaitsForAKeystrokeStillToCome) {
  const uint64_t due = m.retraces_begun() + 3;
  m.schedule_key(due, 0x1C0D);
  EXPECT_EQ(Getch(), 0x1C);
  // The key falls due at one retrace and Getch returns after the next has begun: counting from 0,
  // due is 3 and the count ends at 4.
  EXPECT_EQ(m.retraces_begun(), due + 1);
  EXPECT_EQ(m.keys_buffered(), 0u);
}

TEST_F(BiosTest, WaitVertInsideARetraceReturnsAtTheStartOfTheNext) {
  m.wait_for_retrace();
  const uint64_t n = m.retraces_begun();
  const int64_t start = m.now_ps();
  // A third of the retrace puts the beam well inside it. A wait that only tested the status bit
  // would return here at once.
  m.advance(retrace_ps(m.timing()) / 3);
  ASSERT_TRUE(in_retrace());

  WaitVert();

  EXPECT_EQ(m.retraces_begun(), n + 1);
  // The time runs from the start of the first retrace, not from the call, so the third already
  // spent is included and the sum is one frame.
  EXPECT_NEAR(static_cast<double>(m.now_ps() - start), static_cast<double>(frame_ps(m.timing())),
              10.0 * kMicrosecondPs);
  // Still in retrace: the wait ends at its beginning, which leaves the caller the blanked time to
  // work in.
  EXPECT_TRUE(in_retrace());
}

TEST_F(BiosTest, WaitVertCalledTwiceInARowWaitsOneWholeFrame) {
  m.wait_for_retrace();
  // Half a frame after a retrace began, the beam is in the picture, so the first wait is a partial
  // one.
  m.advance(frame_ps(m.timing()) / 2);
  ASSERT_FALSE(in_retrace());
  const uint64_t n = m.retraces_begun();

  WaitVert();
  // Only the second wait is timed. It starts inside the retrace that ended the first, and must not
  // take that one for its own.
  const int64_t first = m.now_ps();
  EXPECT_EQ(m.retraces_begun(), n + 1);
  WaitVert();

  EXPECT_EQ(m.retraces_begun(), n + 2);
  EXPECT_NEAR(static_cast<double>(m.now_ps() - first), static_cast<double>(frame_ps(m.timing())),
              10.0 * kMicrosecondPs);
}

// The high byte must be dropped because AH selects the BIOS function, and 0 there sets the mode:
// 0x103 has to arrive as AX = 0x0003.
TEST_F(BiosTest, BIOSModePassesTheLowByteOfItsArgumentToTheVideoBios) {
  struct {
    int mode;
    uint16_t ax;
  } const cases[] = {{0x03, 0x0003}, {0x13, 0x0013}, {0x103, 0x0003}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    m.clear_trace();
    m.set_trace(true);
    BIOSMode(c.mode);
    m.set_trace(false);
    const auto calls = events(BusEvent::Kind::interrupt);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].address, 0x10u);
    EXPECT_EQ(calls[0].value, c.ax);
    EXPECT_EQ(m.bda_byte(platform::pc::bda::kVideoMode), c.ax & 0xFF);
  }
}

// Mode 13h, then chain-4 off and byte addressing, as the intro leaves the adapter
// (less its timing), with a picture in the planes, text memory full of letters and
// DAC entry 0 white, so that a mode change that forgets anything shows.
void enter_unchained_mode_with_leftovers(uint8_t* text) {
  platform::Regs r;
  r.ax = 0x0013;
  platform::int86(0x10, r);
  // A word written to an index port carries the register number in its low byte and the value in
  // its high byte: here 0x06 goes to sequencer register 4.
  platform::outpw(0x3C4, 0x0604);
  platform::outpw(0x3D4, 0x0014);
  platform::outpw(0x3D4, 0xE317);
  // Map mask 0x0F sends each byte to all four planes, so the 16,000 writes below cover all 64,000
  // pixels of 320 x 200.
  platform::outpw(0x3C4, 0x0F02);
  for (uint16_t o = 0; o < 16000; ++o) platform::pokeb(0xA000, o, 0x0F);
  platform::outp(0x3C8, 0);
  for (int i = 0; i < 3; ++i) platform::outp(0x3C9, 63);
  for (int i = 0; i < 4000; i += 2) {
    text[i] = 'A';
    text[i + 1] = 0x4F;
  }
}

bool black(const uint8_t* p) {
  return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

TEST_F(BiosTest, BIOSMode3AfterTheUnchainedModeLeavesAClearedTextScreen) {
  enter_unchained_mode_with_leftovers(m.text_memory());
  const platform::pc::Refresh before = m.compose_now();
  int lit = 0;
  for (int y = 0; y < before.height; ++y) {
    for (int x = 0; x < before.width; ++x) lit += black(before.pixel(x, y)) ? 0 : 1;
  }
  // Without this check the test could pass on a screen that was black from the start.
  ASSERT_GT(lit, 0) << "the set-up left nothing on screen to clear";

  BIOSMode(3);

  // 80 x 25 cells of two bytes make 4000 bytes; 0x0720 is a space in attribute 7.
  for (uint32_t o = 0; o < 4000; o += 2) ASSERT_EQ(text_word(o), 0x0720) << "offset " << o;
  const platform::pc::Refresh after = m.compose_now();
  ASSERT_EQ(after.width, 720);
  ASSERT_EQ(after.height, 400);
  // The cursor stands in the top-left cell (9 x 16 pixels); it may be in its
  // blink-off phase, so only "nothing lit elsewhere" is asserted.
  for (int y = 0; y < after.height; ++y) {
    for (int x = 0; x < after.width; ++x) {
      if (x < 9 && y < 16) continue;
      ASSERT_TRUE(black(after.pixel(x, y))) << "pixel " << x << "," << y;
    }
  }

  // Default text colours: a full block in attribute 7 is light grey (DAC 42, 42, 42).
  set_text_word(2, 0x07DB);
  const platform::pc::Refresh block = m.compose_now();
  // The block is in column 1 of row 0, pixels 9 to 17 across, so (12, 8) lies inside it and clear
  // of the cursor's cell.
  const uint8_t* p = block.pixel(12, 8);
  // The 6-bit DAC value 42 widens to 8 bits by repeating its top bits: 42 * 4 + 42 / 16 = 170, or
  // 0xAA.
  EXPECT_EQ(p[0], 0xAA);
  EXPECT_EQ(p[1], 0xAA);
  EXPECT_EQ(p[2], 0xAA);
}

}  // namespace
}  // namespace graph::testing
