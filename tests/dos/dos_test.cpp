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
#include "tests/crosscheck/video.hpp"
#include "tests/dos/key_poll.hpp"
#include "tests/dos/paths.hpp"
#include "tests/host/support.hpp"
#include "tests/support/intro_harness.hpp"

namespace {

using host_test::exists;
using host_test::read_file;

// DOSBox running `autoexec` on a drive of its own that holds `programs`, until the
// commands end with DOSBox's own `exit`.
class Dosbox {
 public:
  Dosbox(const std::vector<std::string>& programs, std::vector<std::string> autoexec,
         const std::string& cycles) {
    for (const std::string& d : {drive(), captures(), dir_ / "home"})
      std::filesystem::create_directories(d);
    for (const std::string& p : programs)
      std::filesystem::copy_file(p, drive() + "/" + std::filesystem::path(p).filename().string());
    autoexec.push_back("exit");
    host_test::write_file(dir_ / "dosbox.conf",
                          crosscheck::dosbox_config(drive(), captures(), cycles, autoexec));
    host_test::ProcessLaunch launch;
    launch.argv = {"dosbox", "-conf", dir_ / "dosbox.conf"};
    launch.env = {
        {"HOME", dir_ / "home"}, {"DISPLAY", server_.display()}, {"SDL_AUDIODRIVER", "dummy"}};
    // DOSBox now and then fails to open the display at start-up: it is started again.
    for (int attempt = 0; attempt < 5; ++attempt) {
      process_ = std::make_unique<host_test::Process>(launch);
      host_test::wait_until([&] { return find_window() || !process_->running(); }, 30);
      if (!window_.empty() || process_->running()) return;
      const host_test::Result said = process_->wait(1);
      if ((said.out + said.err).find("Couldn't open X11 display") == std::string::npos) return;
    }
  }

  std::string drive() const { return dir_ / "drive"; }
  std::string captures() const { return dir_ / "captures"; }

  // DOSBox's window, once it has one of this size (it takes the size of each new mode).
  bool wait_for_window(const std::string& size, double timeout_s) {
    return host_test::wait_until(
        [&] {
          return find_window() &&
                 xdotool({"getwindowgeometry", window_}).out.find(size) != std::string::npos;
        },
        timeout_s);
  }
  void key(const char* keys) { xdotool({"key", "--window", window_, keys}); }

  // What DOSBox said, once it has ended by itself within `timeout_s`.
  host_test::Result finish(double timeout_s) { return process_->wait(timeout_s); }

 private:
  std::string pid() const { return std::to_string(process_->pid()); }
  bool find_window() {
    if (window_.empty()) {
      const auto ids = host_test::lines(xdotool({"search", "--pid", pid()}).out);
      if (!ids.empty()) window_ = ids.back();
    }
    return !window_.empty();
  }
  host_test::Result xdotool(std::vector<std::string> args) {
    host_test::ProcessLaunch launch;
    launch.argv = {"xdotool"};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.env = {{"DISPLAY", server_.display()}};
    return host_test::run(launch, 30);
  }

  host_test::TempDir dir_;
  host_test::XServer server_{1024, 768};
  std::unique_ptr<host_test::Process> process_;
  std::string window_;
};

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

// RUNNER.COM's lines, as in RESULT.TXT.
std::vector<std::string> result_lines(const std::string& text) {
  std::vector<std::string> lines = host_test::lines(text);
  for (std::string& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  return lines;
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
  };
  std::vector<std::string> autoexec;
  for (const Case& c : cases) {
    autoexec.push_back(c.command);
    autoexec.push_back(std::string("REN RESULT.TXT ") + c.name + ".RES");
    autoexec.push_back(std::string("REN ERR.TXT ") + c.name + ".ERR");
  }
  Dosbox dosbox({dos_test::kRunner, program("DIVIDE.EXE"), program("VECTORS.EXE")}, autoexec,
                "max");
  const host_test::Result said = dosbox.finish(120);
  ASSERT_EQ(said.status, 0) << said.out << said.err;
  for (const Case& c : cases) {
    const std::string stem = dosbox.drive() + "/" + c.name;
    ASSERT_TRUE(exists(stem + ".RES"))
        << c.name << ": RUNNER.COM wrote no result; DOSBox said " << said.out << said.err;
    EXPECT_EQ(result_lines(read_file(stem + ".RES")), c.result) << c.name;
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
  // Where the emulated intro looks at the keyboard for the kEscapeAtPoll-th time: the
  // keystroke enters at the retrace before, as if typed during the frame before.
  std::vector<int64_t> retrace_ps;
  test_support::HeadlessRun probe;
  probe.key_polls = true;
  probe.max_refreshes = 2000;
  probe.on_refresh = [&](const platform::pc::Refresh&, platform::pc::Machine& m) {
    retrace_ps.push_back(m.now_ps());
  };
  const test_support::HeadlessResult polls = test_support::run_intro_headless(probe);
  ASSERT_GE(polls.key_polls_ps.size(), static_cast<size_t>(dos_test::kEscapeAtPoll));
  const int64_t poll_ps = polls.key_polls_ps[dos_test::kEscapeAtPoll - 1];
  const int64_t previous_poll_ps = polls.key_polls_ps[dos_test::kEscapeAtPoll - 2];
  const auto after = std::upper_bound(retrace_ps.begin(), retrace_ps.end(), poll_ps);
  ASSERT_NE(after, retrace_ps.begin());
  const uint64_t key_retrace = static_cast<uint64_t>(after - retrace_ps.begin()) - 1;
  ASSERT_LT(previous_poll_ps, retrace_ps[key_retrace]) << "two polls after one retrace";

  std::vector<uint64_t> ours;
  int width = 0, height = 0;
  test_support::HeadlessRun run;
  run.keys = {{key_retrace, 0x011B}};
  run.on_refresh = [&](const platform::pc::Refresh& r, platform::pc::Machine&) {
    if (r.width != 320 || r.height != 240) return;  // DOSBox's capture is of this mode only
    ours.push_back(crosscheck::video_hash(r));
    width = r.width;
    height = r.height;
  };
  ASSERT_TRUE(test_support::run_intro_headless(run).finished);

  Dosbox dosbox({dos_test::kRunner, program("TAVKEY.EXE")}, {"RUNNER.COM TAVKEY.EXE"},
                "fixed 50000");
  ASSERT_TRUE(dosbox.wait_for_window("640x480", 60)) << "the unchained mode did not show";
  dosbox.key("ctrl+alt+F5");
  const host_test::Result said = dosbox.finish(120);
  ASSERT_EQ(said.status, 0) << said.out << said.err;
  EXPECT_EQ(result_lines(read_file(dosbox.drive() + "/RESULT.TXT")),
            (std::vector<std::string>{"status 0", "vectors same", "mode 3"}));

  std::vector<uint64_t> theirs;
  for (const std::string& name : host_test::list_dir(dosbox.captures())) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".avi") != 0) continue;
    std::vector<uint64_t> frames;
    std::string error;
    if (crosscheck::video_hashes(dosbox.captures() + "/" + name, width, height, frames, error))
      theirs.insert(theirs.end(), frames.begin(), frames.end());
  }
  const crosscheck::InStep step = crosscheck::in_step(ours, theirs);
  std::printf(
      "%zu refreshes of ours (%zu different pictures), %zu of DOSBox's: offset %ld, "
      "%ld of %ld in step\n",
      ours.size(), step.distinct, theirs.size(), step.offset, step.in_step, step.overlap);
  EXPECT_GT(theirs.size(), 300u);
  EXPECT_GT(step.distinct, 100u);
  EXPECT_EQ(step.overlap, static_cast<long>(theirs.size())) << "frames past our refreshes";
  EXPECT_EQ(step.in_step, step.overlap)
      << "first differing refresh of ours: " << (step.differing.empty() ? -1 : step.differing[0]);
}

}  // namespace
