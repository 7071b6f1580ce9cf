// The seam's block moves, fills and port runs against the loops of single accesses they stand
// for: two machines in the same state, one given the block call, the other the loop,
// must end with the same planes, latches, memory, clock and trace.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/machine.hpp"
#include "platform/seam/dos.hpp"
#include "tests/pc/modex_setup.hpp"

using namespace platform;
using platform::pc::Machine;
using platform::pc::MachineScope;

namespace {

// Graphics-controller and sequencer words (index low, value high) that pick a write
// path, a read mode or an addressing mode.
struct Registers {
  const char* name;
  // Written to port 0x3CE as words, so the low byte selects the register and the high byte is its
  // value: 0x3C08 puts 0x3C into register 8.
  std::vector<uint16_t> gc;
  std::vector<uint16_t> seq;
};

// Each entry is applied on top of the mode X setup of prepare(), so an empty list leaves that
// setup as it is. Every entry is run against every block in kBlocks.
const Registers kRegisters[] = {
    {"write mode 0, CPU byte", {}, {}},
    {"write mode 0, bit mask and rotation", {0x3C08, 0x0303, 0x0501, 0x0A00}, {}},
    {"write mode 0, XOR with the latches", {0x1803}, {}},
    {"bit mask 0: the latches", {0x0008}, {}},
    {"write mode 1", {0x0105}, {}},
    {"write mode 2", {0x0205, 0x5A08}, {}},
    {"write mode 3", {0x0305, 0x0C00, 0x0203}, {}},
    {"read mode 1 under write mode 0", {0x0805, 0x0502, 0x0D07}, {}},
    {"read map select 2, planes 0 and 2", {0x0204}, {0x0502}},
    {"no plane enabled", {}, {0x0002}},
    {"chain-4", {}, {0x0E04}},
    {"chain-4, bit mask 0", {0x0008}, {0x0E04}},
};

struct Block {
  const char* name;
  // The block call, and the loop it stands for.
  std::function<void()> call;
  std::function<void()> loop;
};

// The order is part of the contract: ascending, one read before each write. With the destination 3
// above the source, the bytes written first are read again, so the first three repeat through the
// run. Each read from the window also reloads the latches, which the following write may store.
// The casts wrap offsets at 64 KiB without moving to the next segment.
void move_loop(uint16_t ss, uint16_t so, uint16_t ds, uint16_t d, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    pokeb(ds, static_cast<uint16_t>(d + i), peekb(ss, static_cast<uint16_t>(so + i)));
}

void fill_loop(uint16_t s, uint16_t o, uint8_t v, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) pokeb(s, static_cast<uint16_t>(o + i), v);
}

// The lambdas capture by value because they are kept in kBlocks and run long after these
// parameters are gone.
Block move(const char* name, uint16_t ss, uint16_t so, uint16_t ds, uint16_t d, uint32_t n) {
  return {name, [=] { movedata(ss, so, ds, d, n); }, [=] { move_loop(ss, so, ds, d, n); }};
}

Block fill(const char* name, uint16_t s, uint16_t o, uint8_t v, uint32_t n) {
  return {name, [=] { fmemset(s, o, v, n); }, [=] { fill_loop(s, o, v, n); }};
}

// The fixed seed gives the block call and its loop the same source bytes. The buffer must be at
// least as long as the largest run taken from it, since nothing here checks n.
const std::vector<uint8_t>& host_bytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(70000);
    std::mt19937 random(7);
    for (uint8_t& x : b) x = static_cast<uint8_t>(random());
    return b;
  }();
  return bytes;
}

// The source is host memory, so the loop has no peekb: no bus read takes place and the latches
// keep what prepare() loaded.
Block write(const char* name, uint16_t s, uint16_t o, uint32_t n) {
  return {name, [=] { movedata(host_bytes().data(), s, o, n); },
          [=] {
            for (uint32_t i = 0; i < n; ++i)
              pokeb(s, static_cast<uint16_t>(o + i), host_bytes()[i]);
          }};
}

// The port stays the same for the whole run; 768 bytes to the DAC are 256 entries of three.
Block port_run(const char* name, uint16_t port, uint32_t n) {
  return {name, [=] { outp_block(port, host_bytes().data(), n); },
          [=] {
            for (uint32_t i = 0; i < n; ++i) outp(port, host_bytes()[i]);
          }};
}

// Lengths and offsets are picked to cross boundaries. From offset 0xFFF0, 0x40 bytes are 16 up to
// the segment's end and 48 from offset 0. The fill at 9FFF:0000 starts at 0x9FFF0, so 16 bytes
// land in RAM and 16 in the window.
const Block kBlocks[] = {
    move("latch copy, a row further down", 0xA000, 0x0100, 0xA000, 0x0150, 80),
    move("onto itself", 0xA000, 0x1234, 0xA000, 0x1234, 300),
    move("overlapping, destination below", 0xA000, 0x2001, 0xA000, 0x2000, 500),
    move("overlapping, destination above: the head repeats", 0xA000, 0x2000, 0xA000, 0x2003, 500),
    move("source offset wrapping in the segment", 0xA000, 0xFFF0, 0xA000, 0x4000, 0x40),
    move("destination offset wrapping", 0xA000, 0x4000, 0xA000, 0xFFE0, 0x40),
    move("the whole window", 0xA000, 0x0000, 0xA000, 0x0000, 0x10000),
    move("into the window from RAM", 0x9000, 0xFFC0, 0xA000, 0x0010, 0x80),
    move("out of the window into RAM", 0xA000, 0x0300, 0x2000, 0x0000, 0x100),
    move("text memory, apart", 0xB800, 0x00A0, 0xB800, 0x1000, 3840),
    move("text memory, one cell up and overlapping", 0xB800, 0x0000, 0xB800, 0x0002, 400),
    move("text memory, one row down and overlapping", 0xB800, 0x00A0, 0xB800, 0x0000, 3840),
    move("RAM into ROM", 0x1000, 0x0000, 0xC000, 0x0000, 0x200),
    move("across the top of the 1 MiB", 0xFFFF, 0x0000, 0x1000, 0x0000, 0x40),
    move("nothing", 0xA000, 0x0000, 0xA000, 0x0100, 0),
    fill("a run in the window", 0xA000, 0x0123, 0x5C, 77),
    fill("a whole plane", 0xA000, 0x0000, 0xE1, 0x10000),
    fill("wrapping in the window", 0xA000, 0xFF80, 0x33, 0x100),
    fill("text memory", 0xB800, 0x0000, 0x20, 4000),
    fill("from RAM over the window", 0x9FFF, 0x0000, 0x11, 0x20),
    fill("ROM", 0xC000, 0x0000, 0x99, 0x80),
    write("host bytes into the window", 0xA000, 0x0777, 300),
    write("host bytes wrapping in the window", 0xA000, 0xFFF8, 16),
    write("host bytes into text memory", 0xB800, 0x0000, 4000),
    port_run("a whole palette to the DAC", 0x3C9, 768),
};

// Random planes and memory, the same every time.
struct Contents {
  std::vector<uint8_t> planes = std::vector<uint8_t>(4 * 65536);
  std::vector<uint8_t> ram = std::vector<uint8_t>(Machine::kRomStart);
  Contents() {
    std::mt19937 random(2024);
    for (uint8_t& b : planes) b = static_cast<uint8_t>(random());
    for (uint8_t& b : ram) b = static_cast<uint8_t>(random());
  }
};

// A machine in mode X with those contents, latches that differ from plane to plane
// and the registers of `r`.
void prepare(Machine& m, const Registers& r) {
  // Built once and copied into each machine; 12 register sets, 25 blocks and 3 watches make 1800
  // machines.
  static const Contents contents;
  // The setup and port calls name no machine, so the caller must hold a MachineScope for `m`.
  test_support::set_unchained_320x240();
  for (int p = 0; p < 4; ++p)
    std::memcpy(m.vga().plane_for_writing(p), contents.planes.data() + p * 65536, 65536);
  // Below 0x500 lie the vectors and the BIOS's own data.
  std::memcpy(m.ram() + 0x500, contents.ram.data() + 0x500, Machine::kRomStart - 0x500);
  (void)peekb(0xA000, 0x8765);
  // These come last, so that the read above fills the latches under the same plain setup for every
  // entry.
  for (uint16_t w : r.gc) outpw(0x3CE, w);
  for (uint16_t w : r.seq) outpw(0x3C4, w);
}

enum class Watch { nothing, trace, counts };

void expect_same(Machine& a, Machine& b) {
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(std::memcmp(std::as_const(a).vga().plane(p), std::as_const(b).vga().plane(p), 65536),
              0)
        << "plane " << p;
    EXPECT_EQ(a.vga().latch(p), b.vga().latch(p)) << "latch " << p;
  }
  EXPECT_EQ(std::memcmp(a.ram(), b.ram(), Machine::kMemorySize), 0) << "memory";
  // Exact equality in picoseconds: a block must charge the clock just what its single accesses
  // would.
  EXPECT_EQ(a.now_ps(), b.now_ps());
  EXPECT_TRUE(a.trace() == b.trace()) << a.trace().size() << " events against " << b.trace().size();
  EXPECT_EQ(a.activity().memory_reads, b.activity().memory_reads);
  EXPECT_EQ(a.activity().memory_writes, b.activity().memory_writes);
  EXPECT_EQ(a.activity().plane_bytes, b.activity().plane_bytes);
}

TEST(Block, MovesAndFillsAreTheLoopsOfSingleAccessesTheyStandFor) {
  for (const Registers& r : kRegisters) {
    for (const Block& block : kBlocks) {
      for (const Watch watch : {Watch::nothing, Watch::trace, Watch::counts}) {
        SCOPED_TRACE(std::string(r.name) + "; " + block.name +
                     (watch == Watch::trace    ? "; traced"
                      : watch == Watch::counts ? "; counted"
                                               : ""));
        Machine by_block, by_loop;
        // The scope ends with the lambda, so only one of the two machines is current at a time.
        // Tracing and counting start after prepare(), which keeps the setup out of both records.
        const auto run = [&](Machine& m, const std::function<void()>& what) {
          MachineScope scope(m);
          prepare(m, r);
          m.set_trace(watch == Watch::trace);
          m.set_counting(watch == Watch::counts);
          what();
        };
        run(by_block, block.call);
        run(by_loop, block.loop);
        expect_same(by_block, by_loop);
        // Stops at the first failing combination, whose names SCOPED_TRACE has added to the
        // message.
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

// A status read after a block does not jump: the block was a memory access between.
TEST(Block, ABlockBetweenTwoStatusReadsStopsTheJump) {
  Machine m;
  MachineScope scope(m);
  test_support::set_unchained_320x240();
  for (const auto& block : {std::function<void()>([] { fmemset(0xA000, 0, 1, 10); }),
                            std::function<void()>([] { movedata(0xA000, 0, 0xA000, 10, 10); })}) {
    (void)inp(0x3DA);
    block();
    // Taken after the block, so only the second status read is measured: 1'000'000 ps, one
    // microsecond, where a jump would run on to the next edge.
    const int64_t before = m.now_ps();
    (void)inp(0x3DA);
    EXPECT_EQ(m.now_ps() - before, 1'000'000);
  }
}

}  // namespace
