// tav --trace: the bus activity as text, refresh by refresh.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "intro/facts.hpp"
#include "intro/sin.hpp"
#include "tests/host/support.hpp"

namespace host_test {
namespace {

// The lines of a trace that belong to `refresh`, without the refresh and time columns.
std::vector<std::string> events_of(const std::string& trace, uint64_t refresh) {
  std::vector<std::string> out;
  const std::string prefix = std::to_string(refresh) + " ";
  for (const std::string& line : lines(trace)) {
    if (line.rfind(prefix, 0) != 0) continue;
    const size_t time_end = line.find(' ', prefix.size());
    out.push_back(line.substr(time_end + 1));
  }
  return out;
}

// The window position the drop-in writes as its position `k` (0 the first of the fall).
int drop_in_row(int k) {
  int j = tav::kDropFromRow;
  const int fall = tav::kFallLastAngle / tav::kDropAngleStep + 1;
  if (k < fall) return j * tav::Sin[(k * tav::kDropAngleStep + 90) % 360] / 128;
  k -= fall;
  const int bounce = tav::kBounceLastAngle / tav::kDropAngleStep + 1;
  for (j = tav::next_bounce_height(static_cast<int16_t>(j)); k >= bounce;
       j = tav::next_bounce_height(static_cast<int16_t>(j)))
    k -= bounce;
  return j * tav::Sin[k * tav::kDropAngleStep] / 128;
}

TEST(Trace, ARefreshOfTheDropInIsOneWindowMoveAndTheWaitsAroundIt) {
  TempDir dir;
  const Result r =
      run_tav({"--headless", "--trace", dir / "t", "--from", "100", "--refreshes", "102"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string trace = read_file(dir / "t");
  EXPECT_EQ(trace.rfind("# tav bus trace", 0), 0u);
  EXPECT_TRUE(events_of(trace, 99).empty()) << "--from 100";
  EXPECT_TRUE(events_of(trace, 102).empty()) << "--refreshes 102";

  // Refresh 100: the panning write that ends the last SET_WINDOW inside its retrace, then
  // the next one: its wait for the retrace to end, the start address (low, high) of the
  // drop-in's position, its wait for the next retrace. Nothing else: no memory, no BIOS.
  const auto events = events_of(trace, 100);
  std::vector<std::string> moves, others;
  for (const std::string& e : events) {
    if (e.rfind("in 03DA ", 0) == 0) continue;
    (e.rfind("outw 03D4 ", 0) == 0 ? moves : others).push_back(e);
  }
  const int row = drop_in_row(100 - 2);
  char low[32], high[32], shown_before[48], shown[48];
  std::snprintf(low, sizeof low, "outw 03D4 %02X0D", (row * 128) & 0xFF);
  std::snprintf(high, sizeof high, "outw 03D4 %02X0C", (row * 128) >> 8);
  std::snprintf(shown_before, sizeof shown_before, "refresh 100 shown from 0x%04X",
                drop_in_row(100 - 3) * 128);
  EXPECT_EQ(moves, (std::vector<std::string>{low, high})) << "one window move, row " << row;
  EXPECT_EQ(others,
            (std::vector<std::string>{"out 03C0 33", "out 03C0 00",
                                      "memory writes 0 reads 0, planes 0 0 0 0", shown_before}));
  // What refresh 100 moved to is what refresh 101 shows.
  std::snprintf(shown, sizeof shown, "refresh 101 shown from 0x%04X", row * 128);
  EXPECT_EQ(events_of(trace, 101).back(), shown);
}

TEST(Trace, EachCallOfTheLibraryIsALineBeforeItsFirstAccess) {
  TempDir dir;
  const Result r = run_tav(
      {"--headless", "--trace", dir / "t", "--trace-calls", "--from", "100", "--refreshes", "101"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The drop-in's refresh: the SET_WINDOW before ends inside its retrace, the next
  // begins with its wait for the retrace's end.
  const auto events = events_of(read_file(dir / "t"), 100);
  std::vector<std::string> calls;
  size_t at = 0;
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].rfind("call ", 0) == 0) {
      calls.push_back(events[i]);
      at = i;
    }
  EXPECT_EQ(calls, (std::vector<std::string>{"call SET_WINDOW"}));
  ASSERT_TRUE(at > 0 && at + 1 < events.size());
  EXPECT_EQ(events[at - 1], "out 03C0 00");
  EXPECT_EQ(events[at + 1].rfind("in 03DA ", 0), 0u);

  EXPECT_EQ(run_tav({"--headless", "--trace-calls"}).status, 2) << "needs --trace";
}

TEST(Trace, TwoRunsGiveTheSameFileAndEveryMemoryWriteIsCounted) {
  TempDir dir;
  // The frame loop's first frames: bars, glyphs, palette loads, the keyboard BIOS.
  const std::vector<std::string> args = {"--headless", "--trace-memory", "--from",
                                         "452",        "--refreshes",    "458"};
  for (const char* name : {"a", "b"}) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"--trace", dir / name});
    const Result r = run_tav(a);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const std::string a = read_file(dir / "a");
  EXPECT_EQ(a, read_file(dir / "b"));
  for (uint64_t refresh = 452; refresh < 458; ++refresh) {
    SCOPED_TRACE(refresh);
    unsigned writes = 0, counted = ~0u;
    std::map<std::string, int> kinds;
    for (const std::string& e : events_of(a, refresh)) {
      kinds[e.substr(0, e.find(' '))]++;
      if (e.rfind("write ", 0) == 0) ++writes;
      std::sscanf(e.c_str(), "memory writes %u", &counted);
    }
    EXPECT_EQ(writes, counted);
    EXPECT_GT(kinds["in"], 0);
  }
  EXPECT_NE(a.find(" int 16 ax=0100"), std::string::npos) << "the frame loop polls the keyboard";
  EXPECT_NE(a.find(" out 03C8 "), std::string::npos) << "and loads the palette";
}

TEST(Trace, FromStartsARecordingToo) {
  TempDir dir;
  const Result r =
      run_tav({"--headless", "--record", dir / "frames", "--from", "5", "--refreshes", "8"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(list_dir(dir / "frames"),
            (std::vector<std::string>{"000005.png", "000006.png", "000007.png"}));
}

TEST(Trace, AFileThatExistsIsKeptUnlessForced) {
  TempDir dir;
  write_file(dir / "t", "mine\n");
  const Result r = run_tav({"--headless", "--trace", dir / "t", "--refreshes", "2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("exists; use --force"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir / "t"), "mine\n");
  const Result forced =
      run_tav({"--headless", "--trace", dir / "t", "--refreshes", "2", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(read_file(dir / "t").find("refresh 1 shown from"), std::string::npos);
  const Result nowhere = run_tav({"--headless", "--trace", dir / "no/such/t", "--refreshes", "2"});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_NE(nowhere.err.find("cannot write the trace to"), std::string::npos) << nowhere.err;
}

// A --from that the intro never reaches (it ends after the key's fade-out) is an error
// said once, and the outputs that were prepared for it are gone again.
TEST(Trace, FromPastTheEndOfTheIntroSaysSoAndLeavesNothing) {
  for (const char* name : {"t", "frames", "intro.apng", "intro.mp4"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const bool trace = std::string(name) == "t";
    const Result r = run_tav({"--headless", trace ? "--trace" : "--record", dir / name, "--key-at",
                              "1", "--from", "5000"});
    EXPECT_EQ(r.status, 2);
    ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("tav: --from 5000 was never reached: the program ended after ", 0), 0u)
        << r.err;
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{}) << "nothing half made";
  }
}

// What cannot take a trace is said once, in one line, at once.
TEST(Trace, AnOutputThatCannotTakeItIsOneLine) {
  TempDir dir;
  mkdir((dir / "d").c_str(), 0755);
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--trace", dir / "d"},
       "tav: cannot write the trace to " + dir / "d" + ": it is a directory"},
      {{"--trace", dir / "d", "--force"},
       "tav: cannot write the trace to " + dir / "d" + ": it is a directory"},
      {{"--trace", "/dev/full", "--force"},
       "tav: cannot write the trace to /dev/full: No space left on device"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--headless", "--refreshes", "50"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run_tav(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.line + "\n");
  }
}

// A FIFO holds the run until something reads it; a stop meanwhile is a stop.
TEST(Trace, InterruptedWhileItsFifoWaitsForAReader) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ProcessLaunch launch;
  launch.argv = {tav(), "--headless", "--trace", dir / "fifo", "--force", "--refreshes", "5"};
  Process p(launch);
  usleep(500'000);
  ASSERT_TRUE(p.running());
  kill(p.pid(), SIGINT);
  const Result r = p.wait(30);
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.err, "tav: interrupted by SIGINT after 0 refreshes\n");
}

}  // namespace
}  // namespace host_test
