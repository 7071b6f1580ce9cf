// TAV.EXE under a virtual-8086 monitor (v86_monitor.asm), as under EMM386 and its kind:
// it must see that it cannot switch to unreal mode there and end with its own message
// and status, having asked the BIOS and DOS for nothing but that message's way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/crosscheck/paths.hpp"
#include "tests/crosscheck/qemu.hpp"
#include "tests/crosscheck/tav_exe.hpp"
#include "tests/host/support.hpp"

namespace crosscheck {
namespace {

DosRun run_under_monitor(const std::string& exe, DosRunOptions options = {}) {
  options.v86 = true;
  options.timeout_s = 60;
  if (const char* keep = std::getenv("TAV_CROSSCHECK_KEEP")) options.keep_in = keep;
  return run_dos_program(exe, options);
}

// Each interrupt as its vector and function (AH), which is what says what was asked.
std::vector<std::pair<int, int>> functions(const DosRun& run) {
  std::vector<std::pair<int, int>> out;
  for (const ProgramInterrupt& i : run.interrupts) out.emplace_back(i.vector, i.ax >> 8);
  return out;
}

std::string stop_of(const DosRun& run) {
  return run.stopped ? "the monitor stopped it: " + run.stopped->describe() : "";
}

class UnderV86Monitor : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    ASSERT_TRUE(qemu_available(missing)) << missing << " is not installed";
  }
};

// The loader's probe checks every answer itself: under the monitor it must get the
// answers it gets on a plain boot, so the monitor is a faithful stand-in for real mode.
TEST_F(UnderV86Monitor, TheLoaderGivesItsProbeWhatItGivesInRealMode) {
  DosRunOptions options;
  options.tail = " tail of 7";
  const DosRun run = run_under_monitor(host_test::read_file(kDosProbe), options);
  ASSERT_FALSE(run.stopped) << stop_of(run);
  EXPECT_EQ(run.output, std::string("probe: hello \xFF\r\n") + " tail of 7");
  EXPECT_EQ(run.refused, std::vector<uint16_t>{0x3000});
  EXPECT_EQ(run.status, 42);
  // The monitor saw the probe's calls: its first write and its last call, the exit.
  const auto calls = functions(run);
  ASSERT_FALSE(calls.empty());
  EXPECT_NE(std::find(calls.begin(), calls.end(), std::pair(0x21, 0x40)), calls.end());
  EXPECT_EQ(calls.back(), std::pair(0x21, 0x4C));
}

TEST_F(UnderV86Monitor, TavExeRefusesWithItsMessageAndStatus) {
  const DosRun run = run_under_monitor(host_test::read_file(kTavExe));
  ASSERT_FALSE(run.stopped) << stop_of(run);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "This program needs real mode: start DOS without EMM386 or the like.\r\n");
  EXPECT_TRUE(run.refused.empty());
  // The video mode asked (to leave a graphics mode first: it is in text mode already),
  // the message, the exit: no memory resized, no vector set, no mode changed.
  const std::vector<std::pair<int, int>> expected{{0x10, 0x0F}, {0x21, 0x40}, {0x21, 0x4C}};
  EXPECT_EQ(functions(run), expected);
  if (run.interrupts.size() == expected.size()) {
    EXPECT_EQ(run.interrupts[1].bx, 2) << "the message goes to standard error";
  }
  EXPECT_EQ(run.last_picture.width, 720);
  EXPECT_EQ(run.last_picture.height, 400);
}

// Without its look at the machine status word, TAV.EXE goes on to the switch to protected
// mode: the monitor must stop it there, or the test above could not fail.
TEST_F(UnderV86Monitor, TavExeWithoutItsCheckIsStoppedAtTheSwitch) {
  std::string exe = host_test::read_file(kTavExe);
  // SMSW AX; TEST AL, 1; JZ real_mode: the jump made unconditional.
  const std::string check{'\x0F', '\x01', '\xE0', '\xA8', '\x01', '\x74'};
  const size_t at = exe.find(check);
  ASSERT_NE(at, std::string::npos) << "the check is not in TAV.EXE as this test knows it";
  ASSERT_EQ(exe.find(check, at + 1), std::string::npos) << "the check is in TAV.EXE twice";
  exe[at + check.size() - 1] = '\xEB';
  const DosRun run = run_under_monitor(exe);
  ASSERT_TRUE(run.stopped) << "status " << run.status << ", output: " << run.output;
  EXPECT_EQ(run.stopped->vector, 13) << run.stopped->describe();
  // LGDT, the first instruction that only real mode allows a program.
  EXPECT_EQ(run.stopped->code[0], 0x0F) << run.stopped->describe();
  EXPECT_EQ(run.stopped->code[1], 0x01) << run.stopped->describe();
  EXPECT_EQ(functions(run).back(), std::pair(0x21, 0x4A)) << "the block resized before it";
  EXPECT_EQ(run.output, "");
}

}  // namespace
}  // namespace crosscheck
