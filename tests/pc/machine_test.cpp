// The machine's bus, clock and retrace events.
#include "platform/pc/machine.hpp"

#include <gtest/gtest.h>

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

TEST(Machine, EveryPortAccessAndBiosCallCostsOneMicrosecondAndMemoryNothing) {
  Machine m;
  MachineScope scope(m);
  const int64_t t0 = m.now_ps();
  outp(0x3C4, 2);
  (void)inp(0x3C5);
  outpw(0x3C4, 0x0F02);
  EXPECT_EQ(m.now_ps() - t0, 3 * kUs);
  for (int i = 0; i < 1000; ++i) pokeb(0xA000, static_cast<uint16_t>(i), 1);
  (void)peekb(0xB800, 0);
  EXPECT_EQ(m.now_ps() - t0, 3 * kUs);
  Regs r;
  r.ah(0x01);
  int86(0x16, r);
  EXPECT_EQ(m.now_ps() - t0, 4 * kUs);
}

TEST(Machine, MemoryMapWrapsAt1MiBAndRomIgnoresWrites) {
  Machine m;
  MachineScope scope(m);
  pokeb(0xFFFF, 0x0010, 0x5A);  // FFFF:0010 is linear 0x100000, wrapping to 0
  EXPECT_EQ(m.ram()[0], 0x5A);
  const uint8_t rom = peekb(0xC000, 0x1000 + 'A' * 8 + 1);
  pokeb(0xC000, 0x1000 + 'A' * 8 + 1, static_cast<uint8_t>(~rom));
  EXPECT_EQ(peekb(0xC000, 0x1000 + 'A' * 8 + 1), rom);
  pokew(0x7000, 0xFFFF, 0x1234);  // the high byte's offset wraps within the segment
  EXPECT_EQ(peekb(0x7000, 0xFFFF), 0x34);
  EXPECT_EQ(peekb(0x7000, 0x0000), 0x12);
}

TEST(Machine, TraceRecordsPortsMemoryAndInterruptsInOrder) {
  Machine m;
  MachineScope scope(m);
  m.set_trace(true);
  outpw(0x3C4, 0x0F02);
  pokeb(0xA000, 5, 7);
  (void)inp(0x3C5);
  Regs r;
  r.ax = 0x0100;
  int86(0x16, r);
  // Font information answers in CX, DX, ES and BP: the trace keeps what went in.
  Regs font;
  font.ax = 0x1130;
  font.bx = 0x0300;
  font.cx = 0x1111;
  font.dx = 0x2222;
  font.si = 0x3333;
  font.di = 0x4444;
  font.bp = 0x5555;
  font.es = 0x6666;
  const Regs passed = font;
  int86(0x10, font);
  ASSERT_NE(font, passed);
  const auto& t = m.trace();
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].kind, BusEvent::Kind::port_write_word);
  EXPECT_EQ(t[0].address, 0x3C4u);
  EXPECT_EQ(t[0].value, 0x0F02);
  EXPECT_EQ(t[1].kind, BusEvent::Kind::memory_write);
  EXPECT_EQ(t[1].address, 0xA0005u);
  EXPECT_EQ(t[1].value, 7);
  EXPECT_EQ(t[2].kind, BusEvent::Kind::port_read);
  EXPECT_EQ(t[2].value, 0x0F);
  EXPECT_EQ(t[3].kind, BusEvent::Kind::interrupt);
  EXPECT_EQ(t[3].address, 0x16u);
  EXPECT_EQ(t[3].regs.ax, 0x0100);
  EXPECT_EQ(t[4].kind, BusEvent::Kind::interrupt);
  EXPECT_EQ(t[4].address, 0x10u);
  EXPECT_EQ(t[4].value, 0x1130);
  EXPECT_EQ(t[4].regs, passed);
  EXPECT_EQ(t[2].regs, Regs{});
}

TEST(Machine, CountsWhatTheProgramDidOnlyWhileAskedTo) {
  Machine m;
  MachineScope scope(m);
  test_support::set_unchained_320x240();
  pokeb(0xA000, 0, 1);
  EXPECT_EQ(m.activity().memory_writes, 0u) << "counting is off by default";

  m.set_counting(true);
  outpw(0x3C4, 0x0502);  // planes 0 and 2
  for (uint16_t i = 0; i < 10; ++i) pokeb(0xA000, i, 1);
  pokeb(0xB800, 0, 'x');
  (void)peekb(0xA000, 0);
  outp(0x3C8, 16);
  for (int i = 0; i < 7; ++i) outp(0x3C9, 9);  // two entries and a third begun
  outpw(0x3D4, 0x1E0C);
  outp(0x3D4, 0x0D);
  outp(0x3D5, 0x00);
  outp(0x3D4, 0x13);
  outp(0x3D5, 0x40);  // not the start address
  (void)inp(0x3DA);
  m.push_key(0x011B);
  Regs r;
  r.ah(0x01);
  int86(0x16, r);
  r.ah(0x00);
  int86(0x16, r);
  r.ax = 0x0013;
  int86(0x10, r);

  const pc::Activity& a = m.activity();
  EXPECT_EQ(a.port_write_count(0x3C4), 1u);
  EXPECT_EQ(a.port_write_count(0x3C5), 1u);
  EXPECT_EQ(a.port_write_count(0x3C9), 7u);
  EXPECT_EQ(a.port_write_count(0x3D4), 3u);
  EXPECT_EQ(a.port_write_count(0x3D5), 3u);
  EXPECT_EQ(a.port_read_count(0x3DA), 1u);
  EXPECT_EQ(a.plane_bytes, (std::array<uint32_t, 4>{10, 0, 10, 0}));
  EXPECT_EQ(a.memory_writes, 11u);
  EXPECT_EQ(a.memory_reads, 1u);
  EXPECT_EQ(a.palette_loads, 1u);
  EXPECT_EQ(a.palette_entries, 2u);
  EXPECT_EQ(a.start_address_writes, 2u);
  EXPECT_EQ(a.keyboard_bios_calls, 2u);
  EXPECT_EQ(a.keys_taken, 1u);
  EXPECT_EQ(a.video_bios_calls, 1u);

  // Block calls are counted as calls and, byte by byte, as the accesses they make.
  test_support::set_unchained_320x240();
  outpw(0x3C4, 0x0502);
  m.activity() = {};
  fmemset(0xA000, 0, 7, 4);
  movedata(0xA000, 0, 0xA000, 8, 2);
  EXPECT_EQ(a.block_fills, 1u);
  EXPECT_EQ(a.block_moves, 1u);
  EXPECT_EQ(a.block_writes, 0u);
  EXPECT_EQ(a.plane_bytes, (std::array<uint32_t, 4>{6, 0, 6, 0}));
  EXPECT_EQ(a.memory_writes, 6u);
  EXPECT_EQ(a.memory_reads, 2u);
}

TEST(Machine, MarksTheBytesOfEachPlaneWrittenAndReadWhileAskedTo) {
  Machine m;
  MachineScope scope(m);
  test_support::set_unchained_320x240();
  EXPECT_EQ(m.touched(), nullptr) << "off by default";
  m.set_touch_tracking(true);
  outpw(0x3C4, 0x0502);  // planes 0 and 2
  pokeb(0xA000, 7, 1);
  fmemset(0xA000, 100, 3, 2);  // the block forms mark byte by byte, as they count
  (void)peekb(0xA000, 9);      // the latches load from all four planes
  pokeb(0xB800, 0, 'x');       // text memory is no plane's
  // Chain-4 takes the plane from the address's low bits, as the VGA stores it.
  outpw(0x3C4, 0x0F02);
  outpw(0x3C4, 0x0E04);
  pokeb(0xA000, 0x4006, 1);

  const pc::TouchedBytes& t = *m.touched();
  struct Case {
    int plane;
    uint16_t offset;
    bool written, read;
  } cases[] = {
      {0, 7, true, false},      {2, 7, true, false},       {1, 7, false, false},
      {3, 7, false, false},     {0, 100, true, false},     {2, 101, true, false},
      {1, 101, false, false},   {0, 9, false, true},       {3, 9, false, true},
      {2, 0x4004, true, false}, {0, 0x4004, false, false}, {2, 0x4006, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.was_written(c.plane, c.offset), c.written) << c.plane << ":" << c.offset;
    EXPECT_EQ(t.was_read(c.plane, c.offset), c.read) << c.plane << ":" << c.offset;
  }
  size_t marked = 0;
  for (size_t p = 0; p < 4; ++p) marked += t.written[p].count() + t.read[p].count();
  EXPECT_EQ(marked, 2u + 4u + 1u + 4u) << "nothing else";
  m.set_touch_tracking(false);
  EXPECT_EQ(m.touched(), nullptr);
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

TEST(KeyboardBios, LookLeavesTheKeyAndTakeRemovesIt) {
  Machine m;
  MachineScope scope(m);
  Regs r;
  r.ah(0x01);
  int86(0x16, r);
  EXPECT_TRUE(r.zf);
  ASSERT_TRUE(m.push_key(0x1E61));
  ASSERT_TRUE(m.push_key(0x3B00));
  for (int i = 0; i < 2; ++i) {
    r = {};
    r.ah(0x01);
    int86(0x16, r);
    EXPECT_FALSE(r.zf);
    EXPECT_EQ(r.ax, 0x1E61);
  }
  r = {};
  int86(0x16, r);
  EXPECT_EQ(r.ax, 0x1E61);
  r = {};
  int86(0x16, r);
  EXPECT_EQ(r.ax, 0x3B00);
  r = {};
  r.ah(0x01);
  int86(0x16, r);
  EXPECT_TRUE(r.zf);
}

TEST(KeyboardBios, BufferHoldsFifteenKeystrokesAndDropsTheSixteenth) {
  Machine m;
  MachineScope scope(m);
  for (uint16_t i = 0; i < 15; ++i) EXPECT_TRUE(m.push_key(static_cast<uint16_t>(0x1000 + i)));
  EXPECT_FALSE(m.push_key(0x2000));
  EXPECT_EQ(m.keys_buffered(), 15u);
  for (uint16_t i = 0; i < 15; ++i) {
    Regs r;
    int86(0x16, r);
    EXPECT_EQ(r.ax, 0x1000 + i);
  }
  // The ring wraps: after emptying, fifteen more fit again.
  for (uint16_t i = 0; i < 15; ++i) EXPECT_TRUE(m.push_key(i));
  EXPECT_FALSE(m.push_key(0x2000));
}

TEST(KeyboardBios, ReadWaitsRetraceByRetraceForAScheduledKey) {
  Machine m;
  MachineScope scope(m);
  m.schedule_key(5, 0x011B);
  Regs r;
  int86(0x16, r);
  EXPECT_EQ(r.ax, 0x011B);
  EXPECT_EQ(m.retraces_begun(), 6u);
}

}  // namespace
