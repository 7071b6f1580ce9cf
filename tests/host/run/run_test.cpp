// The run around a stand-in program: scripted keys, the refresh limit, a window's
// events, recordings that fail or are interrupted.
#include "platform/host/run/run.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "platform/host/record/frame_directory.hpp"
#include "platform/host/run/progress.hpp"
#include "platform/host/run/signals.hpp"
#include "platform/seam/dos.hpp"
#include "platform/pc/machine.hpp"
#include "tests/host/support.hpp"

namespace platform::host {
namespace {

// A program in the intro's manner: mode 13h, then a loop that waits for each retrace
// and reads the keyboard, as the frame loop does.
struct StandIn {
  struct Key {
    uint64_t retrace;  // the retrace that had begun when the program saw it
    uint16_t word;
  };
  std::map<uint64_t, int64_t> retrace_ps;  // when the program saw each retrace begin
  std::vector<Key> keys;
  uint64_t retraces_at_stop = 0;
  std::function<void(uint64_t)> at_retrace;

  void run() {
    Regs r;
    r.ax = 0x0013;
    int86(0x10, r);
    try {
      for (;;) {
        while (inp(0x3DA) & 8) {
        }
        while (!(inp(0x3DA) & 8)) {
        }
        pc::Machine& m = pc::current_machine();
        const uint64_t n = m.retraces_begun() - 1;
        retrace_ps[n] = m.now_ps();
        pokeb(0xA000, static_cast<uint16_t>(n), 15);  // something to see in each refresh
        Regs k;
        k.ax = 0x0100;
        int86(0x16, k);
        if (!k.zf) {
          Regs g;
          g.ax = 0x0000;
          int86(0x16, g);
          keys.push_back({n, g.ax});
        }
        if (at_retrace) at_retrace(n);
      }
    } catch (...) {
      retraces_at_stop = pc::current_machine().retraces_begun();
      throw;
    }
  }
};

struct Outcome {
  int status;
  std::vector<std::string> messages;
};

Outcome run_stand_in(const Options& o, StandIn& program, Display* display = nullptr) {
  Outcome out;
  RunSetup setup;
  setup.program = [&] { program.run(); };
  setup.display = display;
  setup.report = [&](const std::string& m) { out.messages.push_back(m); };
  out.status = run(o, setup);
  return out;
}

Options headless(uint64_t refreshes) {
  Options o;
  o.headless = true;
  o.refreshes = refreshes;
  return o;
}

TEST(Run, AKeyAtARefreshEntersRightAfterIt) {
  Options o = headless(20);
  o.key_at = KeyAt{10, std::nullopt, "10"};
  o.key = 0x1E61;
  StandIn p;
  const Outcome out = run_stand_in(o, p);
  EXPECT_EQ(out.status, 0);
  EXPECT_TRUE(out.messages.empty());
  ASSERT_EQ(p.keys.size(), 1u);
  EXPECT_EQ(p.keys[0].retrace, 10u);
  EXPECT_EQ(p.keys[0].word, 0x1E61);
  // --refreshes 20 stops after refresh 19 has been composed.
  EXPECT_EQ(p.retraces_at_stop, 20u);
}

TEST(Run, AKeyAtATimeEntersAtTheFirstRetraceFromThen) {
  Options o = headless(40);
  const int64_t t = 250'000'000'000;  // 0.25 s
  o.key_at = KeyAt{std::nullopt, t, "0.25s"};
  StandIn p;
  EXPECT_EQ(run_stand_in(o, p).status, 0);
  ASSERT_EQ(p.keys.size(), 1u);
  EXPECT_EQ(p.keys[0].word, 0x011B);
  const uint64_t n = p.keys[0].retrace;
  ASSERT_TRUE(p.retrace_ps.count(n) && p.retrace_ps.count(n - 1));
  EXPECT_GE(p.retrace_ps[n], t);
  EXPECT_LT(p.retrace_ps[n - 1], t);
}

TEST(Run, AKeyTimeBeyondTheRefreshLimitIsAUsageError) {
  Options o = headless(5);
  o.key_at = KeyAt{std::nullopt, 10'000'000'000'000, "10s"};
  StandIn p;
  const Outcome out = run_stand_in(o, p);
  EXPECT_EQ(out.status, 2);
  ASSERT_EQ(out.messages.size(), 1u);
  EXPECT_NE(out.messages[0].find("--key-at 10s was never reached"), std::string::npos);
  EXPECT_TRUE(p.keys.empty());
}

TEST(Run, AFailingRecordingStopsWithStatusOne) {
  host_test::TempDir dir;
  Options o = headless(50);
  o.record = dir / "frames";
  StandIn p;
  // The directory goes away under the recording after refresh 3 (renamed, in one
  // step, so that no frame in flight can keep it alive).
  p.at_retrace = [&](uint64_t n) {
    if (n == 3) std::filesystem::rename(dir / "frames", dir / "gone");
  };
  const Outcome out = run_stand_in(o, p);
  EXPECT_EQ(out.status, 1);
  ASSERT_EQ(out.messages.size(), 1u);
  // Frames are encoded on worker threads: the first that fails may be one still in
  // flight when the directory went, and the run stops a few refreshes later, not at 50.
  const std::string& m = out.messages[0];
  EXPECT_NE(m.find("cannot write " + dir / "frames/00000"), std::string::npos) << m;
  EXPECT_LT(p.retraces_at_stop, 50u);
}

class RunSignal : public testing::Test {
 protected:
  void SetUp() override { install_stop_signals(); }
  void TearDown() override {
    clear_stop_signal();
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
  }
};

TEST_F(RunSignal, AnInterruptedRecordingKeepsEveryFrameWritten) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    clear_stop_signal();
    host_test::TempDir dir;
    Options o;
    o.headless = true;
    o.record = dir / "frames";
    StandIn p;
    p.at_retrace = [&](uint64_t n) {
      if (n == 5) raise(sig);
    };
    const Outcome out = run_stand_in(o, p);
    EXPECT_EQ(out.status, 128 + sig);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], std::string("interrupted by ") +
                                   (sig == SIGINT ? "SIGINT" : "SIGTERM") + " after 6 refreshes");
    // The signal came while the program ran after refresh 5; refresh 6 was not taken.
    const auto names = host_test::list_dir(dir / "frames");
    ASSERT_EQ(names.size(), 6u);
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(names[i], frame_name(i));
      host_test::Image image;
      std::string error;
      EXPECT_TRUE(host_test::read_png(dir / "frames/" + names[i], image, error)) << error;
      EXPECT_EQ(image.width, 320);
      EXPECT_EQ(image.height, 200);
    }
  }
}

// A window without a screen: it notes what it was shown and plays back host events.
class FakeDisplay final : public Display {
 public:
  bool show(const pc::Refresh& r) override {
    shown.push_back(r.index);
    return false;
  }
  void poll(Events& e) override {
    ++polls;
    if (polls == 3) e.keys = {0x1E61, 0x3920};
    if (polls == 10) e.closed = true;
  }
  double refresh_hz() const override { return hz; }
  bool set_vsync(bool on) override {
    vsync_requests.push_back(on);
    return on;
  }

  double hz = 0;
  int polls = 0;
  std::vector<uint64_t> shown;
  std::vector<bool> vsync_requests;
};

TEST(Run, AWindowShowsEveryRefreshPassesKeysOnAndEndsWhenClosed) {
  FakeDisplay display;
  StandIn p;
  const Outcome out = run_stand_in(Options{}, p, &display);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(display.shown, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Typed after refresh 2 was shown: the program finds both keys at that retrace.
  ASSERT_EQ(p.keys.size(), 2u);
  EXPECT_EQ(p.keys[0].retrace, 2u);
  EXPECT_EQ(p.keys[0].word, 0x1E61);
  EXPECT_EQ(p.keys[1].word, 0x3920);
  EXPECT_EQ(p.retraces_at_stop, 10u);
  // The display's rate is unknown: the clock paces, the sync is not asked for.
  EXPECT_EQ(display.vsync_requests, std::vector<bool>{false});
}

TEST(Run, ADisplayAtTheEmulatedRateIsAskedForItsSync) {
  const struct {
    double hz;
    Vsync mode;
    bool lock;
  } cases[] = {
      {70, Vsync::automatic, true},  // mode 13h runs at 70.09 Hz
      {60, Vsync::automatic, false},
      {70, Vsync::off, false},
  };
  for (const auto& c : cases) {
    FakeDisplay display;
    display.hz = c.hz;
    Options o;
    o.vsync = c.mode;
    StandIn p;
    run_stand_in(o, p, &display);
    // The text mode before the program's mode set is 70 Hz as well: one request.
    EXPECT_EQ(display.vsync_requests, std::vector<bool>{c.lock}) << c.hz;
  }
}

TEST(Progress, TheLineTellsCountRateAndTime) {
  EXPECT_EQ(Progress::line(1234, 3400, 2'500'000'000),
            "recording: 1234 of 3400 refreshes (36%), 494/s, 0:02");
  EXPECT_EQ(Progress::line(90, std::nullopt, 61'000'000'000), "recording: 90 refreshes, 1/s, 1:01");

  // Redrawn in place, and ended with a newline so that a message after it stands alone.
  host_test::TempDir dir;
  std::FILE* f = std::fopen((dir / "err").c_str(), "w+");
  {
    Progress p(f, true, 10);
    p.update(1, 0);
    p.update(2, Progress::kRedrawNs / 2);  // too soon to draw again
    p.update(3, Progress::kRedrawNs);
  }
  std::fclose(f);
  const std::string text = host_test::read_file(dir / "err");
  EXPECT_EQ(text.find("2 of 10"), std::string::npos) << text;
  EXPECT_NE(text.find("\rrecording: 1 of 10"), std::string::npos) << text;
  EXPECT_NE(text.find("\rrecording: 3 of 10"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');

  std::FILE* quiet = std::fopen((dir / "quiet").c_str(), "w+");
  {
    Progress p(quiet, false, 10);
    p.update(1, 0);
  }
  std::fclose(quiet);
  EXPECT_EQ(host_test::read_file(dir / "quiet"), "");
}

}  // namespace
}  // namespace platform::host
