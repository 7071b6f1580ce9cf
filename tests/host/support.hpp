// What the host tests share: scratch directories, PNG reading, and running programs
// (tav itself, ffprobe, Xvfb, xdotool) as child processes with their output captured.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/refresh.hpp"
#include "tests/support/intro_harness.hpp"

namespace host_test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// Reads an 8-bit RGB PNG; false (with `error`) for anything else or a damaged file.
bool read_png(const std::string& path, Image& image, std::string& error);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
bool exists(const std::string& path);
// Names in `dir`, sorted.
std::vector<std::string> list_dir(const std::string& dir);

struct ProcessLaunch {
  std::vector<std::string> argv;  // argv[0] looked up on PATH unless it has a slash
  // Variables to set (a value) or remove (nullopt) in the child's environment.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE, with SIGXFSZ ignored
  bool terminal_stderr = false;           // stderr (and stdout) on a pseudo-terminal
};

struct Result {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

class Process {
 public:
  explicit Process(const ProcessLaunch& launch);
  ~Process();  // kills and reaps a child still running
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Waits at most `timeout_s`; a child still running then is killed (status 137).
  Result wait(double timeout_s = 300);
  // What it wrote to stderr so far.
  std::string err_so_far() const;

 private:
  pid_t pid_ = -1;
  int pty_ = -1;
  std::string pty_text_;
  bool reaped_ = false;
  int status_ = -1;
  std::string out_path_, err_path_;
  TempDir dir_;
};

Result run(const ProcessLaunch& launch, double timeout_s = 300);

// Xvfb with one screen of this size at 24 bits, on a display number it picks itself.
class XServer {
 public:
  XServer(int width, int height);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<Process> process_;
  std::string display_;
};

// The tav program built with these tests.
std::string tav();
// Runs tav with `args` and the environment otherwise inherited.
Result run_tav(const std::vector<std::string>& args,
               std::vector<std::pair<std::string, std::optional<std::string>>> env = {});

// Polls `condition` every 20 ms for at most `timeout_s`; returns its last value.
bool wait_until(const std::function<bool()>& condition, double timeout_s);

// The lines of `text` without their newlines.
std::vector<std::string> lines(const std::string& text);

// ffprobe's description of the first video stream: width, height, r_frame_rate,
// nb_read_frames, ...
std::map<std::string, std::string> probe_video(const std::string& path);
double parse_rate(const std::string& fraction);

// Every frame of a video or animation as ffmpeg's decoder gives it, in 8-bit RGB and in
// stored order (no frame dropped or repeated for timing), each `width` x `height`; the
// raw bytes pass through `scratch`. Empty when ffmpeg fails.
std::vector<std::vector<uint8_t>> decode_frames(const std::string& path, int width, int height,
                                                const std::string& scratch);

// The first refreshes of the intro, run here in this process: what a recording of tav
// must hold.
using test_support::intro_refreshes;

}  // namespace host_test
