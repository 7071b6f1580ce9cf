/*
 * Plays the same intro twice, once in the emulated machine and once in DOSBox, and compares the
 * two picture by picture. The emulated run comes first: a probe without a keystroke finds the
 * retrace at which Escape is due, and a second run with that key gives the reference hashes.
 * Dosbox then sets up a drive and a configuration in a temporary directory, starts the program on
 * its own X server and steers it through xdotool. The hashes of its captured video are aligned
 * with the reference by one offset, and each frame that has a partner is counted as exact, out of
 * step or torn.
 */
#include "tests/dos/intro_in_dosbox.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "tests/crosscheck/dosbox.hpp"
#include "tests/crosscheck/video.hpp"
#include "tests/dos/key_poll.hpp"
#include "tests/dos/paths.hpp"
#include "tests/support/intro_harness.hpp"

namespace dos_test {

namespace {

// The two vectors run in parallel: rows[i] holds the row hashes of the picture whose hash is
// frames[i], so both must grow together.
struct Pictures {
  std::vector<uint64_t> frames;
  std::vector<std::vector<uint64_t>> rows;
};

// The retrace at which the emulated intro gets the keystroke that TAVKEY.EXE stores
// right before its kEscapeAtPoll-th poll: the last one before that poll. The poll
// before must come earlier still, or that one would see it.
uint64_t key_retrace() {
  std::vector<int64_t> retrace_ps;
  test_support::HeadlessRun probe;
  probe.key_polls = true;
  probe.max_refreshes = 2000;
  probe.on_refresh = [&](const platform::pc::Refresh&, platform::pc::Machine& m) {
    retrace_ps.push_back(m.now_ps());
  };
  const std::vector<int64_t> polls = test_support::run_intro_headless(probe).key_polls_ps;
  if (polls.size() < static_cast<size_t>(kEscapeAtPoll))
    throw std::runtime_error("the emulated intro polled the keyboard too few times");
  // Polls are counted from 1 and the vector from 0, so poll 150 is polls[149] and the one before
  // it polls[148].
  const int64_t poll_ps = polls[kEscapeAtPoll - 1];
  const auto after = std::upper_bound(retrace_ps.begin(), retrace_ps.end(), poll_ps);
  if (after == retrace_ps.begin() || *(after - 1) <= polls[kEscapeAtPoll - 2])
    throw std::runtime_error("no retrace between the two polls before the keystroke");
  // The index, from 0, of the last retrace not later than the poll. With retraces at 10, 20 and 30
  // and the poll at 25, `after` points at 30 and the result is 1.
  return static_cast<uint64_t>(after - retrace_ps.begin()) - 1;
}

// The emulated run's refreshes in the unchained mode, the only one DOSBox's capture
// holds (it ends a capture when the mode changes).
Pictures ours() {
  Pictures p;
  test_support::HeadlessRun run;
  // The same key word that TAVKEY.EXE puts in the BIOS's buffer.
  run.keys = {{key_retrace(), 0x011B}};
  run.on_refresh = [&](const platform::pc::Refresh& r, platform::pc::Machine&) {
    if (r.width != 320 || r.height != 240) return;
    // The entry must exist before the next line, where video_hash gets its address to fill in.
    p.rows.emplace_back();
    p.frames.push_back(crosscheck::video_hash(r, &p.rows.back()));
  };
  if (!test_support::run_intro_headless(run).finished)
    throw std::runtime_error("the emulated intro did not end");
  return p;
}

}  // namespace

Dosbox::Dosbox(const std::vector<std::string>& programs, std::vector<std::string> autoexec,
               const std::string& cycles) {
  for (const std::string& d : {drive(), captures(), dir_ / "home"})
    std::filesystem::create_directories(d);
  for (const std::string& p : programs)
    std::filesystem::copy_file(p, drive() + "/" + std::filesystem::path(p).filename().string());
  // Ends DOSBox after the caller's commands; finish() waits for this.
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
    // A window, or a process still running after 30 seconds, counts as started. One that ended is
    // tried again only if it complained about the display; otherwise it stays in process_, for
    // finish() to report.
    if (!window_.empty() || process_->running()) return;
    const host_test::Result said = process_->wait(1);
    if ((said.out + said.err).find("Couldn't open X11 display") == std::string::npos) return;
  }
}

bool Dosbox::wait_for_window(const std::string& size, double timeout_s) {
  return host_test::wait_until(
      [&] {
        return find_window() &&
               xdotool({"getwindowgeometry", window_}).out.find(size) != std::string::npos;
      },
      timeout_s);
}

// Looks the window up by process id, so process_ must be set first. Once found, the id is kept and
// not searched for again.
bool Dosbox::find_window() {
  if (window_.empty()) {
    const auto ids = host_test::lines(xdotool({"search", "--pid", pid()}).out);
    if (!ids.empty()) window_ = ids.back();
  }
  return !window_.empty();
}

host_test::Result Dosbox::xdotool(std::vector<std::string> args) {
  host_test::ProcessLaunch launch;
  launch.argv = {"xdotool"};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.env = {{"DISPLAY", server_.display()}};
  return host_test::run(launch, 30);
}

std::vector<std::string> result_lines(const std::string& text) {
  std::vector<std::string> lines = host_test::lines(text);
  // DOS ends lines with CR LF: "status 0\r" becomes "status 0", which the tests compare.
  for (std::string& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  return lines;
}

IntroInDosbox run_intro_in_dosbox(const std::string& cycles) {
  const Pictures mine = ours();
  IntroInDosbox c;
  c.ours = mine.frames.size();

  Dosbox dosbox({kRunner, std::string(kProgramDir) + "/TAVKEY.EXE"}, {"RUNNER.COM TAVKEY.EXE"},
                cycles);
  if (!dosbox.wait_for_window("640x480", 60))
    throw std::runtime_error("DOSBox did not show the unchained mode");
  // DOSBox's own key for starting a video capture. Sent any earlier, the capture would end at the
  // change to the unchained mode.
  dosbox.key("ctrl+alt+F5");
  const host_test::Result said = dosbox.finish(300);
  c.dosbox_said = said.out + said.err;
  if (host_test::exists(dosbox.drive() + "/RESULT.TXT"))
    c.result = result_lines(host_test::read_file(dosbox.drive() + "/RESULT.TXT"));

  Pictures theirs;
  for (const std::string& name : host_test::list_dir(dosbox.captures())) {
    // The length is tested first, since size() - 4 would wrap around for a shorter name.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".avi") != 0) continue;
    std::string error;
    crosscheck::video_hashes(dosbox.captures() + "/" + name, 320, 240, theirs.frames, error,
                             &theirs.rows);
  }
  c.theirs = theirs.frames.size();

  const crosscheck::InStep step = crosscheck::in_step(mine.frames, theirs.frames);
  c.offset = step.offset;
  c.distinct = step.distinct;
  // A picture that appears once in our run and elsewhere in DOSBox's says that a frame
  // lasted more or fewer refreshes than ours; any other difference is a tear.
  std::map<uint64_t, long> once;
  for (size_t k = 0; k < mine.frames.size(); ++k) {
    const auto [at, fresh] = once.emplace(mine.frames[k], static_cast<long>(k));
    // -1 marks a picture shown more than once, whose place is ambiguous: for pictures A, B, A the
    // map holds A: -1 and B: 1.
    if (!fresh) at->second = -1;
  }
  for (size_t j = 0; j < theirs.frames.size(); ++j) {
    // With offset -5, DOSBox's frame 0 is held against our refresh 5. Frames without a partner are
    // left out of overlap, so overlap then falls short of theirs.
    const long k = static_cast<long>(j) - step.offset;
    if (k < 0 || k >= static_cast<long>(mine.frames.size())) continue;
    ++c.overlap;
    if (theirs.frames[j] == mine.frames[static_cast<size_t>(k)]) {
      ++c.exact;
    } else if (const auto found = once.find(theirs.frames[j]);
               found != once.end() && found->second >= 0) {
      ++c.out_of_step;
      if (c.first_out_of_step < 0) c.first_out_of_step = k;
    } else {
      ++c.torn;
      const auto& a = mine.rows[static_cast<size_t>(k)];
      const auto& b = theirs.rows[j];
      // Walks up from the bottom past equal rows: if only the rows at indexes 0 to 11 differ, it
      // stops at 12. Both pictures need the same number of rows.
      int last = static_cast<int>(a.size());
      while (last > 0 && a[static_cast<size_t>(last) - 1] == b[static_cast<size_t>(last) - 1])
        --last;
      c.most_torn_rows = std::max(c.most_torn_rows, last);
    }
  }
  return c;
}

}  // namespace dos_test
