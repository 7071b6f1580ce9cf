// TAV.EXE and its run-time on a real (if emulated) DOS: DOSBox, run as in the
// cross-check, on an X server of its own. The programs come from the DOS build nested
// in this one; RUNNER.COM starts each and writes down how it ended (runner.asm).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/crosscheck/dosbox.hpp"
#include "tests/dos/intro_in_dosbox.hpp"
#include "tests/dos/paths.hpp"
#include "tests/host/support.hpp"

namespace {

using host_test::exists;
using host_test::read_file;

host_test::Result run(std::vector<std::string> argv) {
  host_test::ProcessLaunch launch;
  launch.argv = std::move(argv);
  return host_test::run(launch);
}

std::string program(const char* name) {
  return std::string(dos_test::kProgramDir) + "/" + name;
}

bool harness_missing() {
  std::string missing;
  if (crosscheck::dosbox_available(missing)) return false;
  std::printf("not run: %s is not installed\n", missing.c_str());
  return true;
}

TEST(DosRuntime, MessagesStatusesVectorsAndTextMode) {
  if (harness_missing()) GTEST_SKIP();
  struct Case {
    const char* name;
    const char* command;
    std::vector<std::string> result;
    std::string error;
  };
  // 200 paragraphs hold VECTORS.EXE's PSP and file but not its stack: DOS loads it, and
  // the start-up finds its block short.
  const Case cases[] = {
      {"DIVIDE",
       "RUNNER.COM DIVIDE.EXE",
       {"status 3", "vectors same", "mode 3"},
       "Divide error\r\n"},
      {"VECTORS", "RUNNER.COM VECTORS.EXE", {"status 7", "vectors same", "mode 3"}, ""},
      {"LOWMEM",
       "RUNNER.COM 200 VECTORS.EXE",
       {"status 3", "vectors same", "mode 3"},
       "Abnormal program termination\r\n"},
      // Ctrl+C where DOS finds one: during the run, the run-time ends the program; as
      // the exit puts the vectors back, it lets the exit go on, status and all.
      {"BREAK", "RUNNER.COM ^0B BREAK.EXE", {"status 3", "vectors same", "mode 3"}, ""},
      {"LATEBRK", "RUNNER.COM ^2504 VECTORS.EXE", {"status 7", "vectors same", "mode 3"}, ""},
      // A stack overflow found at a retrace wait, and one found only at the exit.
      {"STACK",
       "RUNNER.COM STACK.EXE",
       {"status 3", "vectors same", "mode 3"},
       "Stack overflow\r\n"},
      {"STACKEND",
       "RUNNER.COM STACKEND.EXE",
       {"status 3", "vectors same", "mode 3"},
       "Stack overflow\r\n"},
      // The library's tour, start to end on its own: every routine on a real DOS stack.
      {"TOUR", "RUNNER.COM TOUR.EXE", {"status 0", "vectors same", "mode 3"}, ""},
  };
  std::vector<std::string> autoexec;
  for (const Case& c : cases) {
    autoexec.push_back(c.command);
    autoexec.push_back(std::string("REN RESULT.TXT ") + c.name + ".RES");
    autoexec.push_back(std::string("REN ERR.TXT ") + c.name + ".ERR");
  }
  dos_test::Dosbox dosbox(
      {dos_test::kRunner, program("DIVIDE.EXE"), program("VECTORS.EXE"), program("BREAK.EXE"),
       program("STACK.EXE"), program("STACKEND.EXE"), dos_test::kTourExe},
      autoexec, "max");
  const host_test::Result said = dosbox.finish(120);
  ASSERT_EQ(said.status, 0) << said.out << said.err;
  for (const Case& c : cases) {
    const std::string stem = dosbox.drive() + "/" + c.name;
    ASSERT_TRUE(exists(stem + ".RES"))
        << c.name << ": RUNNER.COM wrote no result; DOSBox said " << said.out << said.err;
    EXPECT_EQ(dos_test::result_lines(read_file(stem + ".RES")), c.result) << c.name;
    EXPECT_EQ(read_file(stem + ".ERR"), c.error) << c.name;
  }
}

// The build refuses an image that would go wrong at run time: string instructions
// that address with SI and DI, and anything that passes 64 KiB where 16 bits must
// reach it.
TEST(DosImage, RefusedWhereSixteenBitsWouldNotReach) {
  const host_test::Result bare = run({dos_test::kCheckImage, dos_test::kBareString});
  EXPECT_EQ(bare.status, 1) << bare.out << bare.err;
  EXPECT_NE(bare.err.find("string instructions with 16-bit addressing"), std::string::npos)
      << bare.err;
  EXPECT_NE(bare.err.find("rep movsb %ds:(%si),%es:(%di)"), std::string::npos) << bare.err;
  const host_test::Result tav = run({dos_test::kCheckImage, dos_test::kTavElf});
  EXPECT_EQ(tav.status, 0) << tav.err;

  const struct {
    const char* target;
    std::vector<std::string> said;  // any of these
  } links[] = {
      {"BIGBSS.elf", {"code, .data, .bss and the stack pass 64 KiB"}},
      {"FARDATA.elf", {"relocation truncated to fit: R_386_16", "too large for field of 2 bytes"}},
  };
  for (const auto& l : links) {
    const host_test::Result built =
        run({"cmake", "--build", dos_test::kDosBuild, "--target", l.target});
    EXPECT_NE(built.status, 0) << l.target << " linked";
    const std::string text = built.out + built.err;
    EXPECT_TRUE(
        std::any_of(l.said.begin(), l.said.end(),
                    [&](const std::string& s) { return text.find(s) != std::string::npos; }))
        << l.target << ":\n"
        << text;
  }
}

// TAVKEY.EXE is TAV.EXE with Escape pressed at a known keyboard poll. In DOSBox at a
// fixed speed its video, captured from the unchained mode's first picture on, must be
// the emulated run's refreshes with the same keystroke at the same poll, each in its
// place, fade-out included; then it leaves text mode 3, the vectors and status 0.
TEST(DosIntro, InDosboxRefreshForRefreshAsOnTheEmulatedPc) {
  if (harness_missing()) GTEST_SKIP();
  const dos_test::IntroInDosbox c = dos_test::run_intro_in_dosbox("fixed 50000");
  std::printf(
      "%zu refreshes of ours (%zu different pictures), %zu of DOSBox's: offset %ld, "
      "%ld of %ld in step\n",
      c.ours, c.distinct, c.theirs, c.offset, c.exact, c.overlap);
  EXPECT_EQ(c.result, (std::vector<std::string>{"status 0", "vectors same", "mode 3"}))
      << c.dosbox_said;
  EXPECT_GT(c.theirs, 300u);
  EXPECT_GT(c.distinct, 100u);
  EXPECT_EQ(c.overlap, static_cast<long>(c.theirs)) << "frames past our refreshes";
  EXPECT_EQ(c.exact, c.overlap) << c.torn << " torn, " << c.out_of_step
                                << " out of step from our refresh " << c.first_out_of_step;
}

}  // namespace
