// What one refresh of the intro did, as the machine gathers it for the inside view:
// the bytes of each plane written and read, and the library's routines called. The
// bytes are held against the bus trace of the same refresh, the routines against the
// intro's own steps.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "intro/facts.hpp"
#include "platform/pc/routines.hpp"
#include "tests/support/intro_harness.hpp"

using platform::pc::BusEvent;
using platform::pc::Machine;
using platform::pc::Refresh;
using platform::pc::TouchedBytes;

namespace {

struct RefreshWork {
  TouchedBytes touched;
  std::map<std::string, uint32_t> calls;  // routine name -> calls begun in the refresh
  std::vector<BusEvent> trace;
  uint8_t map_mask_before = 0;
};

// The intro's work between retrace `index - 1` and retrace `index`: what the view shows
// with refresh `index`.
RefreshWork work_of(uint64_t index) {
  RefreshWork work;
  test_support::HeadlessRun run;
  run.on_refresh = [&](const Refresh& r, Machine& m) {
    if (r.index + 1 == index) {
      m.set_counting(true);
      m.set_touch_tracking(true);
      m.set_trace(true);
      work.map_mask_before = m.vga().seq.map_mask();
      EXPECT_FALSE(m.vga().seq.chain4());
    }
    if (r.index != index) return;
    work.touched = *m.touched();
    work.trace = m.trace();
    for (size_t i = 0; i < platform::pc::kRoutineTableSize; ++i)
      if (const uint32_t n = m.activity().routines[i].calls)
        work.calls[platform::pc::routine_name(i)] = n;
    throw platform::pc::StopRun{};
  };
  test_support::run_intro_headless(run);
  return work;
}

// The same bytes worked out from the trace alone: the map mask follows the sequencer
// writes, each write stores into the planes it enables, each read latches all four.
TouchedBytes touched_by_trace(const RefreshWork& work) {
  TouchedBytes t;
  uint8_t seq_index = 0, map_mask = work.map_mask_before;
  const auto sequencer = [&](uint32_t port, uint8_t value) {
    if (port == 0x3C4) seq_index = value;
    if (port == 0x3C5 && seq_index == 2) map_mask = value & 0x0F;
  };
  for (const BusEvent& e : work.trace) {
    const bool vga = e.address >= 0xA0000 && e.address < 0xB0000;
    const auto offset = static_cast<uint16_t>(e.address - 0xA0000);
    switch (e.kind) {
      case BusEvent::Kind::port_write:
        sequencer(e.address, static_cast<uint8_t>(e.value));
        break;
      case BusEvent::Kind::port_write_word:
        sequencer(e.address, static_cast<uint8_t>(e.value));
        sequencer(e.address + 1, static_cast<uint8_t>(e.value >> 8));
        break;
      case BusEvent::Kind::memory_write:
        if (!vga) break;
        for (size_t p = 0; p < 4; ++p)
          if (map_mask & (1u << p)) t.written[p].set(offset);
        break;
      case BusEvent::Kind::memory_read:
        if (!vga) break;
        for (auto& plane : t.read) plane.set(offset);
        break;
      default:
        break;
    }
  }
  return t;
}

bool pixel_written(const TouchedBytes& t, int x, int y) {
  return t.was_written(x & 3, static_cast<uint16_t>(y * 128 + x / 4));
}
bool pixel_read(const TouchedBytes& t, int x, int y) {
  return t.was_read(x & 3, static_cast<uint16_t>(y * 128 + x / 4));
}
// Every pixel of rows [y0, y1] and columns [x0, x1] passes `test`.
template <typename Test>
bool all_of(int x0, int y0, int x1, int y1, Test test) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (!test(x, y)) return false;
  return true;
}

TEST(RefreshWork, ADropInRefreshWritesNothingAndMovesTheWindowOnce) {
  const RefreshWork work = work_of(20);
  for (int p = 0; p < 4; ++p) {
    EXPECT_TRUE(work.touched.written[static_cast<size_t>(p)].none()) << "plane " << p;
    EXPECT_TRUE(work.touched.read[static_cast<size_t>(p)].none()) << "plane " << p;
  }
  EXPECT_EQ(work.calls, (std::map<std::string, uint32_t>{{"SET_WINDOW", 1}}));
}

// Frame 108 draws a new glyph into the upper half (its 54th drawing of that half, and
// every sixth draws one), outside the fade-in and every colour window.
constexpr int kGlyphFrame = 108;
constexpr uint64_t kDrawing = tav::kFirstFrameRefresh + 2 * kGlyphFrame + 1;

TEST(RefreshWork, AFrameWithANewGlyphWritesAndReadsWhatTheBusTraceShows) {
  const RefreshWork work = work_of(kDrawing);
  const TouchedBytes traced = touched_by_trace(work);
  for (size_t p = 0; p < 4; ++p) {
    EXPECT_EQ(work.touched.written[p], traced.written[p]) << "plane " << p;
    EXPECT_EQ(work.touched.read[p], traced.read[p]) << "plane " << p;
  }
  const TouchedBytes& t = work.touched;
  const auto written = [&](int x, int y) { return pixel_written(t, x, y); };
  const auto read = [&](int x, int y) { return pixel_read(t, x, y); };
  const auto untouched = [&](int x, int y) { return !written(x, y); };
  EXPECT_TRUE(all_of(322, 62, 346, 85, written)) << "the glyph's cells";
  EXPECT_TRUE(all_of(0, 62, 356, 88, written)) << "the scroller strip";
  EXPECT_TRUE(all_of(4, 62, 360, 88, read)) << "the strip's source, 4 pixels right";
  EXPECT_TRUE(all_of(0, 481, 319, 489, read)) << "the bar template";
  // The bar band: whole rows, at least one template's nine, nothing below the bars.
  int band_rows = 0;
  for (int y = 0; y <= 50; ++y) {
    const bool any = !all_of(0, y, 319, y, untouched);
    if (any) {
      EXPECT_TRUE(all_of(0, y, 319, y, written)) << "row " << y;
    }
    band_rows += any;
  }
  EXPECT_GE(band_rows, 9);
  EXPECT_TRUE(all_of(0, 51, 511, 61, untouched));
  EXPECT_TRUE(all_of(0, 89, 511, 511, untouched)) << "the logo, the shown half, the template";
}

TEST(RefreshWork, AFramesRoutinesAreTheCallsOfItsSteps) {
  // The drawing refresh: the old band erased, the template copied four times, the
  // glyph, the strip shifted, then the wait of SYNC_DISPLAY.
  EXPECT_EQ(work_of(kDrawing).calls,
            (std::map<std::string, uint32_t>{
                {"FILL_BLOCK", 1}, {"COPY_BITMAP", 5}, {"TDRAW_BITMAP", 1}, {"SYNC_DISPLAY", 1}}));
  // The other: the key poll and the window move of the next frame.
  EXPECT_EQ(work_of(kDrawing + 1).calls,
            (std::map<std::string, uint32_t>{{"GetKey", 1}, {"SET_WINDOW", 1}}));
  // Both halves draw a glyph in turn; the next frame of this half draws none.
  EXPECT_EQ(work_of(kDrawing + 2).calls.count("TDRAW_BITMAP"), 1u);
  EXPECT_EQ(work_of(kDrawing + 4).calls.count("TDRAW_BITMAP"), 0u);
}

}  // namespace
