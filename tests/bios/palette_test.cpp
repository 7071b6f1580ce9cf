// The palette utilities against the DAC: what reaches the ports, what the DAC holds
// at every retrace of a fade.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "bios/graph.hpp"
#include "platform/seam/dos.hpp"
#include "tests/bios/bios_fixture.hpp"

namespace graph::testing {
namespace {

using Entries = std::array<uint8_t, 768>;

// A PalType is a plain array, which == would compare by address; the std::array copy compares by
// content and keeps a snapshot.
Entries entries_of(const PalType& p) {
  Entries e;
  std::copy(p, p + 768, e.begin());
  return e;
}

// Every component 0..63, each value on many entries, 63 and 0 among them.
void fill_valid(PalType& p) {
  // For example, the red of entry 1 is at i = 3 and gets (111 + 1) % 64 = 48.
  for (int i = 0; i < 768; ++i) p[i] = static_cast<Byte>((i * 37 + i / 3) % 64);
}

class PaletteTest : public BiosTest {
 protected:
  // Gives direct access to the emulated DAC, so presetting or checking it adds no port traffic to
  // the trace.
  Entries& dac() { return m.vga().dac.entries; }
  void trace_on() {
    m.clear_trace();
    m.set_trace(true);
  }
  // The DAC as each refresh during the call saw it.
  std::vector<Entries> dac_at_each_refresh;
  // The sink stays installed and the vector keeps growing, so a test with several runs must clear
  // the vector before each one.
  void watch_refreshes() {
    m.set_refresh_sink([this](const platform::pc::Refresh&) {
      dac_at_each_refresh.push_back(m.vga().dac.entries);
    });
  }
};

// Numbers outside 0..255 wrap: 256 selects entry 0 and -1 selects 255.
TEST_F(PaletteTest, SetColAddressesTheEntryByTheLowByteOfItsNumber) {
  struct {
    int color;
    int entry;
  } const cases[] = {{0, 0}, {5, 5}, {255, 255}, {256, 0}, {-1, 255}, {0x1FF, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color);
    // Starting from all zeros lets the final comparison also show that no other entry was touched.
    dac().fill(0);
    trace_on();
    SetCol(c.color, 10, 20, 63);
    m.set_trace(false);
    const auto w = events(BusEvent::Kind::port_write);
    // One entry number, then red, green and blue; the DAC moves from one component to the next by
    // itself.
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0].address, 0x3C8u);
    EXPECT_EQ(w[0].value, c.entry);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(w[i].address, 0x3C9u);
    Entries expected{};
    expected[c.entry * 3] = 10;
    expected[c.entry * 3 + 1] = 20;
    expected[c.entry * 3 + 2] = 63;
    EXPECT_EQ(dac(), expected);
  }
}

TEST_F(PaletteTest, GetColReadsOneEntryThroughTheReadIndex) {
  // Entry n occupies bytes 3n to 3n + 2, so entry 7 is at 21 to 23.
  dac()[7 * 3] = 1;
  dac()[7 * 3 + 1] = 2;
  dac()[7 * 3 + 2] = 3;
  Byte r = 0, g = 0, b = 0;
  trace_on();
  // 0x107 is entry 7 once cut to its low byte.
  GetCol(0x107, &r, &g, &b);
  m.set_trace(false);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 2);
  EXPECT_EQ(b, 3);
  const auto w = events(BusEvent::Kind::port_write);
  ASSERT_EQ(w.size(), 1u);
  // Reading takes its index through 0x3C7; 0x3C8 would set up the DAC for writing.
  EXPECT_EQ(w[0].address, 0x3C7u);
  EXPECT_EQ(w[0].value, 7);
  EXPECT_EQ(events(BusEvent::Kind::port_read).size(), 3u);
}

TEST_F(PaletteTest, SetPalThenGetPalRoundTrips) {
  PalType p, q = {};
  fill_valid(p);
  trace_on();
  SetPal(p);
  m.set_trace(false);
  EXPECT_EQ(dac(), entries_of(p));
  // One entry-number write per entry, ascending.
  std::vector<uint16_t> indices;
  for (const BusEvent& e : events(BusEvent::Kind::port_write)) {
    if (e.address == 0x3C8) indices.push_back(e.value);
  }
  ASSERT_EQ(indices.size(), 256u);
  for (uint16_t i = 0; i < 256; ++i) ASSERT_EQ(indices[i], i);
  EXPECT_EQ(port_writes(0x3C9), 768);

  // q was zeroed at its declaration, so equality can only come from what GetPal read.
  GetPal(q);
  EXPECT_EQ(entries_of(q), entries_of(p));
}

TEST_F(PaletteTest, FadeInClimbsOneLevelPerRetraceForSixtyFourRetraces) {
  PalType zero = {}, valid;
  fill_valid(valid);
  const PalType* targets[] = {&zero, &valid};
  for (const PalType* target : targets) {
    SCOPED_TRACE(target == &zero ? "all black" : "valid palette");
    // The DAC starts at full brightness, so any entry the fade failed to write in its first step
    // would stand out.
    dac().fill(63);
    dac_at_each_refresh.clear();
    watch_refreshes();
    const Entries argument = entries_of(*target);
    const uint64_t retraces = m.retraces_begun();
    trace_on();

    FadeIn(*target);

    m.set_trace(false);
    EXPECT_EQ(m.retraces_begun(), retraces + 64);
    // Each of the 64 steps writes all 256 entries, including those that have already reached their
    // level.
    EXPECT_EQ(port_writes(0x3C8), 64 * 256);
    ASSERT_EQ(dac_at_each_refresh.size(), 64u);
    for (int k = 1; k <= 64; ++k) {
      Entries expected;
      // Each component rises with the step until it meets its target: a 20 shows 1, 2, up to 20 at
      // step 20, then holds. The highest value, 63, is reached at step 63, so step 64 shows the
      // same palette again.
      for (int i = 0; i < 768; ++i) expected[i] = std::min<uint8_t>(argument[i], k);
      ASSERT_EQ(dac_at_each_refresh[k - 1], expected) << "step " << k;
    }
    // The argument must come back unchanged, whereas FadeOut uses its palette up.
    EXPECT_EQ(entries_of(*target), argument);
    PalType read_back;
    GetPal(read_back);
    EXPECT_EQ(entries_of(read_back), argument);
  }
}

TEST_F(PaletteTest, FadeOutDarkensThePaletteInPlaceForSixtyFourRetraces) {
  PalType zero = {}, valid;
  fill_valid(valid);
  PalType* palettes[] = {&zero, &valid};
  for (PalType* pal : palettes) {
    SCOPED_TRACE(pal == &zero ? "all black" : "valid palette");
    dac_at_each_refresh.clear();
    watch_refreshes();
    // The starting values must be saved before the call, because the fade overwrites the palette.
    const Entries start = entries_of(*pal);
    const uint64_t retraces = m.retraces_begun();
    trace_on();

    FadeOut(*pal);

    m.set_trace(false);
    EXPECT_EQ(m.retraces_begun(), retraces + 64);
    EXPECT_EQ(port_writes(0x3C8), 64 * 256);
    ASSERT_EQ(dac_at_each_refresh.size(), 64u);
    for (int k = 1; k <= 64; ++k) {
      Entries expected;
      // The subtraction is done in int, so it can go below zero and be clamped there: a 20 is 19
      // at step 1 and 0 from step 20 on.
      for (int i = 0; i < 768; ++i) expected[i] = static_cast<uint8_t>(std::max(start[i] - k, 0));
      ASSERT_EQ(dac_at_each_refresh[k - 1], expected) << "step " << k;
    }
    // Both the caller's array and the DAC end black; a caller that needs the colours again must
    // keep a copy.
    EXPECT_EQ(entries_of(*pal), Entries{});
    EXPECT_EQ(dac(), Entries{});
  }
}

TEST_F(PaletteTest, CopyPalCopiesTheSecondIntoTheFirst) {
  PalType source, destination = {};
  fill_valid(source);
  const Entries original = entries_of(source);
  CopyPal(destination, source);
  EXPECT_EQ(entries_of(destination), original);
  EXPECT_EQ(entries_of(source), original);

  // Copying a palette onto itself must leave it intact.
  CopyPal(source, source);
  EXPECT_EQ(entries_of(source), original);
}

}  // namespace
}  // namespace graph::testing
