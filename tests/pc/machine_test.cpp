// The machine's bus: what each access costs, the memory map, the trace and the counts.
#include "platform/pc/machine.hpp"

#include <gtest/gtest.h>

#include "platform/seam/dos.hpp"
#include "tests/pc/modex_setup.hpp"

using namespace platform;
using platform::pc::BusEvent;
using platform::pc::Machine;
using platform::pc::MachineScope;

namespace {

constexpr int64_t kUs = 1'000'000;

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

}  // namespace
