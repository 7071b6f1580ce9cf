// The machine's clock: the refresh rate the registers give, the status polls that let
// time jump, and the order of a retrace's events.
#include <gtest/gtest.h>

#include "platform/pc/machine.hpp"
#include "platform/seam/dos.hpp"
#include "tests/pc/modex_setup.hpp"

using namespace platform;
using platform::pc::BusEvent;
using platform::pc::Machine;
using platform::pc::MachineScope;
using platform::pc::Refresh;

namespace {

constexpr int64_t kUs = 1'000'000;

void wait_retrace_start() {
  while (inp(0x3DA) & 8) {
  }
  while (!(inp(0x3DA) & 8)) {
  }
}

TEST(Machine, RefreshRatesFollowTheRegisters) {
  struct Case {
    const char* name;
    void (*setup)();
    double hz;
    int width, height;
    int retrace_lines;
  };
  const Case cases[] = {
      {"text mode 3", [] {}, 70.087, 720, 400, 2},
      {"mode 13h",
       [] {
         Regs r;
         r.ax = 0x13;
         int86(0x10, r);
       },
       70.086, 320, 200, 2},
      {"unchained 320x240", test_support::set_unchained_320x240, 59.713, 320, 240, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    MachineScope scope(m);
    c.setup();
    EXPECT_NEAR(m.timing().rate_hz(), c.hz, 0.001);
    EXPECT_EQ(m.timing().retrace_lines, c.retrace_lines);
    const Refresh r = m.compose_now();
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);

    // Bit 3 stays set for exactly the retrace: measure from edge to edge.
    wait_retrace_start();
    const int64_t start = m.now_ps();
    while (inp(0x3DA) & 8) {
    }
    const int64_t end = m.now_ps();
    wait_retrace_start();
    const int64_t next = m.now_ps();
    const double line_ps = 1e12 / m.timing().dot_clock_hz * m.timing().line_dots;
    EXPECT_NEAR(static_cast<double>(end - start), c.retrace_lines * line_ps, 1.5 * kUs);
    EXPECT_NEAR(1e12 / static_cast<double>(next - start), c.hz, 0.01);
  }
}

TEST(Machine, RepeatedIdenticalStatusReadsJumpToTheNextEdge) {
  Machine m;
  MachineScope scope(m);
  test_support::set_unchained_320x240();
  wait_retrace_start();
  m.set_trace(true);
  for (int frame = 0; frame < 10; ++frame) wait_retrace_start();
  size_t reads = 0;
  for (const BusEvent& e : m.trace()) reads += e.kind == BusEvent::Kind::port_read;
  // Two edges per frame, at most three reads for each.
  EXPECT_LE(reads, 10u * 2 * 3);
  EXPECT_GE(reads, 10u * 2 * 2);
}

TEST(Machine, AnyOtherAccessBetweenStatusReadsStopsTheJump) {
  Machine m;
  MachineScope scope(m);
  test_support::set_unchained_320x240();
  wait_retrace_start();
  while (inp(0x3DA) & 8) {
  }
  pokeb(0xA000, 0, 0);
  const int64_t t0 = m.now_ps();
  for (int i = 0; i < 5; ++i) {
    (void)inp(0x3DA);
    pokeb(0xA000, 0, 0);
  }
  EXPECT_EQ(m.now_ps() - t0, 5 * kUs);
}

TEST(Machine, RetraceComposesThenLatchesThenDeliversKeys) {
  Machine m;
  MachineScope scope(m);
  test_support::set_unchained_320x240();
  // Plane 0 byte 0 is pixel (0,0); row 1 of a 320-pixel screen starts at byte 80.
  outpw(0x3C4, 0x0102);
  pokeb(0xA000, 0, 1);
  pokeb(0xA000, 80, 2);
  outp(0x3C8, 1);
  for (uint8_t v : {63, 0, 0, 0, 63, 0}) outp(0x3C9, v);

  std::vector<int> seen_colours;
  std::vector<size_t> keys_at_sink;
  std::vector<uint64_t> indices;
  m.set_refresh_sink([&](const Refresh& r) {
    indices.push_back(r.index);
    seen_colours.push_back(r.pixel(0, 0)[0] == 255 ? 1 : r.pixel(0, 0)[1] == 255 ? 2 : 0);
    keys_at_sink.push_back(m.keys_buffered());
  });
  m.schedule_key(1, 0x011B);
  wait_retrace_start();  // retrace 0: start address 0 was latched at power-on
  outpw(0x3D4, 0x000C);  // start address 80: high byte 0
  outpw(0x3D4, 0x500D);  // low byte 0x50 = 80
  wait_retrace_start();  // retrace 1 still shows start 0, then latches 80
  wait_retrace_start();  // retrace 2 shows start 80
  ASSERT_EQ(indices, (std::vector<uint64_t>{0, 1, 2}));
  EXPECT_EQ(seen_colours, (std::vector<int>{1, 1, 2}));
  // The key scheduled for retrace 1 arrives after that refresh was handed over.
  EXPECT_EQ(keys_at_sink, (std::vector<size_t>{0, 0, 1}));
}

}  // namespace
