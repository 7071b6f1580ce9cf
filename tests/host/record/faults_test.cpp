// Recordings under faults: SIGINT, SIGTERM and SIGHUP at random moments, an ffmpeg that
// stalls, ffmpeg killed in the middle of a video, a real full disk. Whatever happens, a final name
// holds only something complete, and the run says what went wrong.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "platform/host/record/frame_directory.hpp"
#include "platform/host/record/recorder.hpp"
#include "platform/host/record/video_frame.hpp"
#include "tests/host/support.hpp"

namespace host_test {
namespace {

using platform::host::frame_name;
using platform::host::is_video_path;
using Clock = std::chrono::steady_clock;

// TAV_FAULT_SEED repeats the moments of an earlier run; without it each run draws new
// ones. Either way the seed is printed.
uint64_t fault_seed() {
  static const uint64_t seed = []() -> uint64_t {
    const char* given = std::getenv("TAV_FAULT_SEED");
    if (given != nullptr && *given != '\0') return std::strtoull(given, nullptr, 0);
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) | device();
  }();
  return seed;
}

off_t size_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The processes whose parent is `parent`: what its threads list in /proc, or where the
// kernel keeps no such list, every process whose status names it.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
  if (exists(tasks + "/" + std::to_string(parent) + "/children")) {
    for (const std::string& task : list_dir(tasks)) {
      std::istringstream in(read_file(tasks + "/" + task + "/children"));
      for (pid_t child = 0; in >> child;) out.push_back(child);
    }
    return out;
  }
  for (const std::string& name : list_dir("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file("/proc/" + name + "/stat");
    // The command name in parentheses may hold anything, spaces and ')' included.
    const size_t paren = stat.rfind(')');
    char state = 0;
    long ppid = 0;
    if (paren != std::string::npos &&
        std::sscanf(stat.c_str() + paren + 1, " %c %ld", &state, &ppid) == 2 && ppid == parent)
      out.push_back(static_cast<pid_t>(std::atol(name.c_str())));
  }
  return out;
}

// tav's ffmpeg once it runs ffmpeg's own code (not the copy of tav that starts it); 0
// before then.
pid_t ffmpeg_of(pid_t tav_pid) {
  for (pid_t child : children_of(tav_pid))
    if (read_file("/proc/" + std::to_string(child) + "/comm") == "ffmpeg\n") return child;
  return 0;
}

// Every file in `dir` is a frame, 000000.png on without a gap, and it decodes to the
// refresh the machine composed under that number.
void expect_frames_as_composed(const std::string& dir, size_t count,
                               const std::vector<platform::pc::Refresh>& reference) {
  const auto names = list_dir(dir);
  ASSERT_EQ(names.size(), count) << "only frames, no temporary file";
  ASSERT_LE(count, reference.size());
  for (size_t i = 0; i < count; ++i) {
    ASSERT_EQ(names[i], frame_name(i));
    Image image;
    std::string error;
    ASSERT_TRUE(read_png(dir + "/" + names[i], image, error)) << names[i] << ": " << error;
    ASSERT_EQ(image.width, reference[i].width) << names[i];
    ASSERT_EQ(image.height, reference[i].height) << names[i];
    ASSERT_TRUE(image.rgb == reference[i].rgb) << names[i];
  }
}

// stderr holds one line, "tav: interrupted by NAME after N refreshes"; returns N.
size_t interrupted_after(const Result& r, const std::string& signal_name) {
  const auto ls = lines(r.err);
  EXPECT_EQ(ls.size(), 1u) << r.err;
  if (ls.empty()) return 0;
  const std::string prefix = "tav: interrupted by " + signal_name + " after ";
  const std::string suffix = " refreshes";
  EXPECT_EQ(ls[0].rfind(prefix, 0), 0u) << ls[0];
  EXPECT_TRUE(ls[0].size() > suffix.size() &&
              ls[0].compare(ls[0].size() - suffix.size(), suffix.size(), suffix) == 0)
      << ls[0];
  return static_cast<size_t>(std::atoll(ls[0].c_str() + prefix.size()));
}

// Frame `index` of `video` decoded, against the refresh it was made from: the video's
// pictures are the refresh scaled up by nearest neighbour, then lossily compressed.
void expect_video_frame_shows(const std::string& video, size_t index,
                              const platform::pc::Refresh& want, const std::string& scratch) {
  ProcessLaunch decode;
  decode.argv = {"ffmpeg",
                 "-v",
                 "error",
                 "-i",
                 video,
                 "-vf",
                 "select=eq(n\\," + std::to_string(index) + ")",
                 "-vframes",
                 "1",
                 "-pix_fmt",
                 "rgb24",
                 "-f",
                 "rawvideo",
                 "-y",
                 scratch};
  run(decode);
  const std::string got = read_file(scratch);
  constexpr int W = platform::host::kVideoWidth, H = platform::host::kVideoHeight;
  ASSERT_EQ(got.size(), static_cast<size_t>(W) * H * 3) << "frame " << index;
  double error = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint8_t* w = want.pixel(x * want.width / W, y * want.height / H);
      for (int c = 0; c < 3; ++c)
        error +=
            std::abs(static_cast<uint8_t>(got[(static_cast<size_t>(y) * W + x) * 3 + c]) - w[c]);
    }
  EXPECT_LT(error / (static_cast<double>(W) * H * 3), 2.0) << "frame " << index;
}

// When the signal goes out. Counted from the start of the process, or from the moment a
// recording's first output shows: ffmpeg started for a video, the first PNG (or its
// temporary file) for a directory, which puts the signal in the middle of ffmpeg's
// start-up or of the first frame's writing.
struct Moment {
  const char* what;
  bool from_first_output;
  std::chrono::microseconds delay;
};

struct SignalRun {
  int sig;
  const char* signal_name;
  Moment moment;
  TempDir dir;
  std::string target;
  std::unique_ptr<Process> process;
  Clock::time_point start;
  std::optional<Clock::time_point> output_seen;
  std::optional<Clock::time_point> sent;
};

class SignalsAtRandomMoments : public testing::TestWithParam<const char*> {};

TEST_P(SignalsAtRandomMoments, LeaveOnlyCompleteRecordings) {
  const uint64_t seed = fault_seed();
  std::printf("seed %llu (TAV_FAULT_SEED=%llu repeats these moments)\n",
              static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
  SCOPED_TRACE("seed " + std::to_string(seed));
  const std::string name = GetParam();
  const bool video = is_video_path(name);
  // Each recording kind draws its own moments from the one seed.
  std::seed_seq seq{seed, static_cast<uint64_t>(std::hash<std::string>{}(name))};
  std::mt19937_64 rng(seq);
  const auto between = [&](int from_us, int to_us) {
    return std::chrono::microseconds(std::uniform_int_distribution<int>(from_us, to_us)(rng));
  };

  std::vector<std::unique_ptr<SignalRun>> runs;
  for (const auto& [sig, signal_name] :
       {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
    // Start-up takes some tens of milliseconds: the earliest moments come before tav
    // has its handlers, or before its first refresh.
    for (const Moment& m : {Moment{"early", false, between(0, 80'000)},
                            Moment{"at the first output", true, between(0, 60'000)},
                            Moment{"well into it", false, between(150'000, 1'500'000)}}) {
      auto r = std::make_unique<SignalRun>();
      r->sig = sig;
      r->signal_name = signal_name;
      r->moment = m;
      r->target = r->dir / name;
      runs.push_back(std::move(r));
    }
  }
  // Sends each signal that is due; false once all are out.
  const auto signal_due = [&] {
    bool pending = false;
    for (auto& r : runs) {
      if (r->sent) continue;
      if (!r->process) {
        pending = true;
        continue;
      }
      const auto now = Clock::now();
      if (r->moment.from_first_output && !r->output_seen) {
        const bool seen =
            video ? !children_of(r->process->pid()).empty() : !list_dir(r->target).empty();
        if (seen) r->output_seen = now;
      }
      const std::optional<Clock::time_point> base =
          r->moment.from_first_output ? r->output_seen : r->start;
      if (base && now >= *base + r->moment.delay) {
        kill(r->process->pid(), r->sig);
        r->sent = Clock::now();
      } else {
        pending = true;
      }
    }
    return pending;
  };
  // All at once, so that the whole costs about as much as its longest run. Starting a
  // process takes a few milliseconds here: the early moments start last, the earliest
  // of them at the very end, and the signals already due go out in between.
  std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
    const auto key = [](const SignalRun& r) {
      return r.moment.from_first_output ? std::chrono::microseconds::max() : r.moment.delay;
    };
    return key(*a) > key(*b);
  });
  for (auto& r : runs) {
    ProcessLaunch launch;
    // No key and no end in sight: the run goes on until its signal comes, however fast
    // the machine is, and its refreshes are those of intro_refreshes.
    launch.argv = {tav(),         "--headless", "--key-at", "never",
                   "--refreshes", "1000000",    "--record", r->target};
    r->process = std::make_unique<Process>(launch);
    r->start = Clock::now();
    signal_due();
  }
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (signal_due()) {
    ASSERT_LT(Clock::now(), deadline) << "a recording showed no output";
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }

  std::vector<std::pair<SignalRun*, Result>> results;
  size_t most = 0;
  for (auto& r : runs) {
    const Result result = r->process->wait(120);
    size_t n = 0;
    if (std::sscanf(result.err.c_str(), "tav: interrupted by %*s after %zu", &n) == 1)
      most = std::max(most, n);
    results.emplace_back(r.get(), result);
  }
  const auto reference = intro_refreshes(most);

  for (const auto& [r, result] : results) {
    SCOPED_TRACE(std::string(r->signal_name) + " " + r->moment.what + ", " +
                 std::to_string(r->moment.delay.count()) + " us");
    const auto sent_after = std::chrono::duration<double, std::milli>(*r->sent - r->start);
    std::printf("  %s %s (%.1f ms, sent %.1f ms after the start): %s\n", r->signal_name,
                r->moment.what, r->moment.delay.count() / 1000.0, sent_after.count(),
                result.err.empty() ? "ended before its handlers were set up"
                                   : lines(result.err).front().c_str());
    if (video && result.err.find("ffmpeg did not finish") != std::string::npos) {
      // A machine so loaded that ffmpeg could not finish in the time a stop leaves: tav
      // says so, ends ffmpeg and fails; what ffmpeg had encoded must still play, and be
      // the intro from its start.
      EXPECT_EQ(result.status, 1) << result.err;
      ASSERT_NE(result.err.find("told to end, it closed the file with what it had encoded"),
                std::string::npos)
          << result.err;
      auto info = probe_video(r->target);
      const size_t frames = std::stoul(info["nb_read_frames"]);
      ASSERT_GT(frames, 0u);
      const auto& shown = frames <= reference.size() ? reference : intro_refreshes(frames);
      expect_video_frame_shows(r->target, frames - 1, shown.at(frames - 1), r->dir / "last.rgb");
      continue;
    }
    EXPECT_EQ(result.status, 128 + r->sig) << result.err;
    if (result.err.empty()) {
      // The signal's own action ended tav before it set up its handlers, and so before
      // it opened the recording.
      EXPECT_FALSE(exists(r->target));
      continue;
    }
    const size_t n = interrupted_after(result, r->signal_name);
    if (!video) {
      expect_frames_as_composed(r->target, n, reference);
      continue;
    }
    if (n == 0) {
      EXPECT_EQ(list_dir(r->dir.path()), std::vector<std::string>{}) << "no empty video";
      continue;
    }
    EXPECT_EQ(list_dir(r->dir.path()), std::vector<std::string>{name});
    auto info = probe_video(r->target);
    EXPECT_EQ(info["nb_read_frames"], std::to_string(n));
    EXPECT_EQ(info["width"], "1280");
    EXPECT_EQ(info["height"], "960");
    expect_video_frame_shows(r->target, n - 1, reference.at(n - 1), r->dir / "last.rgb");
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, SignalsAtRandomMoments,
                         testing::Values("frames", "intro.mkv", "intro.mp4", "intro.webm"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string s = info.param;
                           std::replace(s.begin(), s.end(), '.', '_');
                           return s;
                         });

// An ffmpeg that takes no input and does not end (as one writing to a FIFO nobody reads,
// or to a stuck network disk) does not hold up a stop: tav gives it a few seconds, then
// ends it and says so.
TEST(Faults, AStalledFfmpegDoesNotHoldUpAStop) {
  const struct {
    int sig;
    const char* signal_name;
    const char* name;
    bool ignores_sigterm;  // then only SIGKILL ends it
  } cases[] = {
      {SIGINT, "SIGINT", "intro.mp4", false},
      {SIGTERM, "SIGTERM", "intro.mkv", true},
      {SIGHUP, "SIGHUP", "intro.webm", false},
  };
  struct Stalled {
    TempDir dir;
    std::unique_ptr<Process> process;
    Clock::time_point sent;
  };
  std::vector<std::unique_ptr<Stalled>> runs;
  for (const auto& c : cases) {
    auto r = std::make_unique<Stalled>();
    mkdir((r->dir / "bin").c_str(), 0755);
    write_file(r->dir / "bin/ffmpeg", "#!/bin/sh\necho $$ >" + r->dir / "ffmpeg.pid" + "\n" +
                                          (c.ignores_sigterm ? "trap '' TERM\n" : "") +
                                          "exec sleep 300\n");
    chmod((r->dir / "bin/ffmpeg").c_str(), 0755);
    ProcessLaunch launch;
    launch.argv = {tav(), "--headless", "--record", r->dir / c.name};
    launch.env = {{"PATH", r->dir / "bin:" + std::getenv("PATH")}};
    r->process = std::make_unique<Process>(launch);
    runs.push_back(std::move(r));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    // Once the fake runs, tav's first picture fills the pipe and waits.
    ASSERT_TRUE(wait_until([&] { return exists(runs[i]->dir / "ffmpeg.pid"); }, 60));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(runs[i]->process->pid(), cases[i].sig);
    runs[i]->sent = Clock::now();
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.signal_name);
    const Result r = runs[i]->process->wait(60);
    const double took = std::chrono::duration<double>(Clock::now() - runs[i]->sent).count();
    // Five seconds of grace, two more after SIGTERM: far from the fake's 300.
    EXPECT_LT(took, 20) << "seconds from the signal to the end";
    EXPECT_EQ(r.status, 1);
    const auto ls = lines(r.err);
    ASSERT_EQ(ls.size(), 1u) << r.err;
    EXPECT_EQ(ls[0], "tav: ffmpeg did not finish " + runs[i]->dir / c.name + " within 5 s of " +
                         c.signal_name + ", so tav ended it; it had written no picture");
    EXPECT_FALSE(exists(runs[i]->dir / c.name)) << "no empty video";
    const pid_t fake = std::atoi(read_file(runs[i]->dir / "ffmpeg.pid").c_str());
    EXPECT_NE(kill(fake, 0), 0) << "the fake ffmpeg is gone";
  }
}

// Killed with SIGKILL, the way the out-of-memory killer or a crash ends a program: no
// chance to finish the file.
TEST(Faults, FfmpegKilledInTheMiddle) {
  const struct {
    const char* name;
    bool wait_for_data;  // kill once ffmpeg has written some of the file
    bool kept;
    const char* words;
  } cases[] = {
      // Each is readable up to its last piece written.
      {"intro.mkv", true, true, "the file keeps what it had written"},
      {"intro.mp4", true, true, "the file keeps what it had written"},
      // VP9 takes a while for its first second: killed at once, it leaves headers at
      // most, which are no video.
      {"intro.webm", false, false, "it had written no picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string video = dir / c.name;
    ProcessLaunch launch;
    launch.argv = {tav(), "--headless", "--record", video};
    Process p(launch);
    pid_t ffmpeg = 0;
    ASSERT_TRUE(wait_until(
        [&] {
          ffmpeg = ffmpeg_of(p.pid());
          return ffmpeg != 0 && (!c.wait_for_data || size_of(video) > 1024);
        },
        60));
    const off_t written = size_of(video);
    ASSERT_EQ(kill(ffmpeg, SIGKILL), 0);
    const Result r = p.wait(60);
    EXPECT_EQ(r.status, 1);
    const auto ls = lines(r.err);
    ASSERT_EQ(ls.size(), 1u) << r.err;
    EXPECT_EQ(ls[0].rfind("tav: ffmpeg ", 0), 0u) << ls[0];
    EXPECT_NE(ls[0].find(video), std::string::npos) << ls[0];
    EXPECT_NE(ls[0].find("killed by signal 9"), std::string::npos) << ls[0];
    EXPECT_NE(ls[0].find(c.words), std::string::npos) << ls[0];
    if (!c.kept) {
      EXPECT_FALSE(exists(video)) << written << " bytes were written";
      continue;
    }
    ASSERT_TRUE(exists(video));
    auto info = probe_video(video);
    const size_t frames = std::strtoull(info["nb_read_frames"].c_str(), nullptr, 10);
    ASSERT_GT(frames, 0u) << "what ffmpeg wrote plays";
    EXPECT_EQ(info["width"], "1280");
    // The last whole frame in the file is the refresh it was made from.
    expect_video_frame_shows(video, frames - 1, intro_refreshes(frames).at(frames - 1),
                             dir / "last.rgb");
  }
}

// Whether process `pid` has ended (gone, or a zombie that its new parent has yet to reap).
bool ended(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z' ||
         stat[paren + 2] == 'X';
}

// A power cut, or kill -9 of tav and its ffmpeg together: nothing gets to finish the
// file. Whatever the format, what is left plays, from the first refresh on to the last
// piece that reached the disk (a video's pieces are about a second each).
TEST(Faults, KilledWithItsFfmpegTheFileLeftPlays) {
  const struct {
    const char* name;
    bool lossless;  // the native pictures, decoded exactly; else scaled and lossy
  } cases[] = {{"intro.mp4", false},
               {"intro.webm", false},
               {"intro.mkv", false},
               {"lossless.mkv", true},
               {"intro.apng", true}};
  struct Recording {
    TempDir dir;
    std::unique_ptr<Process> process;
  };
  std::vector<std::unique_ptr<Recording>> runs;
  for (const auto& c : cases) {
    auto r = std::make_unique<Recording>();
    ProcessLaunch launch;
    launch.argv = {tav(), "--headless", "--record", r->dir / c.name};
    if (std::string(c.name) == "lossless.mkv") launch.argv.push_back("--lossless");
    r->process = std::make_unique<Process>(launch);
    runs.push_back(std::move(r));
  }
  // Killed once each file has grown twice: its headers and a piece, written whole,
  // however slow the encoder is on a busy machine.
  std::vector<off_t> sizes(runs.size(), -1);
  std::vector<int> growths(runs.size(), 0);
  ASSERT_TRUE(wait_until(
      [&] {
        bool all = true;
        for (size_t i = 0; i < runs.size(); ++i) {
          const off_t now = size_of(runs[i]->dir / cases[i].name);
          if (now > sizes[i]) ++growths[i], sizes[i] = now;
          all = all && growths[i] > 2;  // the first is the file's creation
        }
        return all;
      },
      120));
  for (auto& r : runs) {
    // Both stand still before either dies: ffmpeg must not see its input end and
    // finish the file.
    const pid_t tav_pid = r->process->pid();
    ASSERT_EQ(kill(tav_pid, SIGSTOP), 0);
    const pid_t ffmpeg = ffmpeg_of(tav_pid);
    if (ffmpeg != 0) {
      kill(ffmpeg, SIGSTOP);
      kill(ffmpeg, SIGKILL);
    }
    kill(tav_pid, SIGKILL);
    EXPECT_EQ(r->process->wait(60).status, 128 + SIGKILL);
    if (ffmpeg != 0) {
      EXPECT_TRUE(wait_until([&] { return ended(ffmpeg); }, 30));
    }
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string file = runs[i]->dir / c.name;
    ASSERT_TRUE(exists(file));
    if (c.lossless) {
      const auto frames = decode_frames(file, 320, 240, runs[i]->dir / "frames.rgb");
      ASSERT_GE(frames.size(), 2u);
      const auto reference = intro_refreshes(frames.size());
      for (size_t k = 0; k < frames.size(); k += frames.size() - 1)
        EXPECT_TRUE(frames[k] == reference[k].rgb) << "frame " << k;
      continue;
    }
    auto info = probe_video(file);
    const size_t frames = std::strtoull(info["nb_read_frames"].c_str(), nullptr, 10);
    ASSERT_GE(frames, 2u);
    EXPECT_EQ(info["width"], "1280");
    const auto reference = intro_refreshes(frames);
    expect_video_frame_shows(file, 0, reference.front(), runs[i]->dir / "first.rgb");
    expect_video_frame_shows(file, frames - 1, reference.back(), runs[i]->dir / "last.rgb");
  }
}

// A small tmpfs of its own, unmounted again whatever the test does.
class SmallDisk {
 public:
  SmallDisk(const std::string& dir, const std::string& size) : dir_(dir) {
    if (mkdir(dir.c_str(), 0755) != 0 ||
        mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) != 0)
      error_ = std::strerror(errno);
    else
      mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_ && umount2(dir_.c_str(), 0) != 0) umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string error_;
};

TEST(Faults, ARealFullDisk) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const struct {
    const char* name;
    const char* size;
  } cases[] = {
      // The logo's frames take some 15 KB each: a hundred and more fit.
      {"frames", "2m"},
      // Less than ffmpeg's first write of the file.
      {"intro.mkv", "128k"},
      {"intro.mp4", "128k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;  // outlives the mount inside it
    const SmallDisk disk(dir / "disk", c.size);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
    const std::string target = dir / "disk" + "/" + c.name;
    // A limit, so that a disk that never fills ends the run all the same.
    const Result r = run_tav({"--headless", "--refreshes", "1500", "--record", target});
    EXPECT_EQ(r.status, 1);
    const auto ls = lines(r.err);
    ASSERT_EQ(ls.size(), 1u) << r.err;
    EXPECT_EQ(ls[0].rfind("tav: ", 0), 0u) << ls[0];
    EXPECT_NE(ls[0].find("No space left on device"), std::string::npos) << ls[0];
    if (is_video_path(target)) {
      EXPECT_NE(ls[0].find("ffmpeg"), std::string::npos) << ls[0];
      EXPECT_EQ(list_dir(dir / "disk"), std::vector<std::string>{}) << "the broken video is gone";
      continue;
    }
    const size_t frames = list_dir(target).size();
    ASSERT_GT(frames, 0u);
    EXPECT_NE(ls[0].find(frame_name(frames)), std::string::npos) << "names the frame that failed";
    expect_frames_as_composed(target, frames, intro_refreshes(frames));
  }
}

}  // namespace
}  // namespace host_test
