/*
 * Runs a replay script to its end in a DOSBox process on a private X server and collects
 * screenshots and read values. A Run lays out a folder with the drive, the captures and the
 * configuration, then starts the server and DOSBox. For each snapshot in turn it waits for the
 * replayer's flag file, sends DOSBox a key through xdotool, waits for the picture or video and
 * writes the answering flag. Last, it gathers the values from files on the drive. Failures that
 * these steps detect go through one function that ends both processes and throws with DOSBox's
 * output.
 */
#include "tests/crosscheck/dosbox.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/host/record/child_process.hpp"
#include "tests/crosscheck/paths.hpp"

namespace crosscheck {

using host_test::exists;
using host_test::Image;
using host_test::list_dir;
using host_test::Process;
using host_test::ProcessLaunch;
using host_test::read_file;
using host_test::write_file;

namespace {

// The number is four hexadecimal digits, so n = 26 with kind 'S' gives S001A.FLG. The mask keeps
// it to four digits, and the name then fits DOS's eight-plus-three limit.
std::string flag_name(char kind, int n) {
  char name[16];
  std::snprintf(name, sizeof name, "%c%04X.FLG", kind, n & 0xFFFF);
  return name;
}

// A PNG is complete once its end chunk is in.
bool complete_png(const std::string& path) {
  // The length of 12 has to be given: the end chunk starts with zero bytes, and a plain C string
  // would stop at the first.
  const std::string data = read_file(path);
  static const std::string kEnd("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
  return data.size() > kEnd.size() &&
         data.compare(data.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
}

// Names only, without the folder. The size test comes first so that the subtraction cannot wrap on
// a short name.
std::vector<std::string> pngs(const std::string& dir) {
  std::vector<std::string> out;
  for (const std::string& n : list_dir(dir))
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".png") == 0) out.push_back(n);
  return out;
}

// One replay from set-up to shutdown. After construction the order is start(), then snapshot() or
// toggle_video() for n = 0, 1, 2 and so on, then finish(): the replayer halts at each snapshot
// until its G flag appears, so a skipped number would leave it waiting.
class Run {
 public:
  Run(const std::vector<uint8_t>& script, const ReplayOptions& options) : options_(options) {
    if (options.keep_in.empty()) {
      temp_ = std::make_unique<host_test::TempDir>();
      root_ = temp_->path();
    } else {
      root_ = options.keep_in + "/dosbox-run";
      // Flags left by an earlier run would satisfy wait_for() at once, and copy_file refuses a
      // target that already exists, so the folder has to start out empty.
      std::filesystem::remove_all(root_);
      std::filesystem::create_directories(root_);
    }
    drive_ = root_ + "/drive";
    captures_ = root_ + "/captures";
    for (const std::string& d : {drive_, captures_, root_ + "/home"})
      std::filesystem::create_directories(d);
    std::filesystem::copy_file(kReplayProgram, drive_ + "/REPLAY.COM");
    write_file(drive_ + "/SCRIPT.BIN", std::string(script.begin(), script.end()));
    write_file(root_ + "/dosbox.conf",
               dosbox_config(drive_, captures_, options.cycles, {"REPLAY.COM"}));
  }

  // DOSBox now and then fails to open the display at start-up; it is started again then.
  void start() {
    // One server serves all the attempts below; only DOSBox is launched again.
    server_ = std::make_unique<host_test::XServer>(1024, 768);
    for (int attempt = 0; attempt < 5; ++attempt) {
      ProcessLaunch launch;
      launch.argv = {"dosbox", "-conf", root_ + "/dosbox.conf"};
      launch.env = {
          {"HOME", root_ + "/home"}, {"DISPLAY", server_->display()}, {"SDL_AUDIODRIVER", "dummy"}};
      dosbox_ = std::make_unique<Process>(launch);
      if (wait_for(drive_ + "/RUN.FLG")) return;
      // wait_for() gives false in two cases. With DOSBox still alive the time ran out, which
      // another try would not mend; with DOSBox gone it is the start-up failure worth repeating,
      // and its output is kept for the final message.
      if (dosbox_->running()) fail("the replayer did not start");
      const host_test::Result said = dosbox_->wait(1);
      log_ += said.out + said.err;
    }
    fail("DOSBox did not start");
  }

  Image snapshot(int n, PictureSize size) {
    const std::string flag = drive_ + "/" + flag_name('S', n);
    if (!wait_for(flag)) fail("snapshot " + std::to_string(n) + " did not come");
    // DOSBox writes a capture at the end of a frame, between two instructions of the
    // replayer: one written after the flag shows the snapshot, whatever key it answers.
    const auto flagged = std::filesystem::last_write_time(flag);
    Image image;
    const auto arrived = [&] {
      for (const std::string& name : pngs(captures_)) {
        const std::string path = captures_ + "/" + name;
        // A file still being written is passed over and looked at again on the next poll. An equal
        // time counts as new, since file times can be too coarse to tell the two apart.
        if (std::filesystem::last_write_time(path) < flagged || !complete_png(path)) continue;
        std::string error;
        if (!host_test::read_png(path, image, error)) fail("screenshot " + path + ": " + error);
        const std::string kept = root_ + "/snapshot-" + std::to_string(n) + ".png";
        // Moved out of the captures folder whether its size fits or not, so that no later poll
        // takes it again. A later capture of the same snapshot replaces it under this name.
        std::filesystem::rename(path, kept);
        // For a 320x200 picture a 640x400 capture passes, with both remainders 0; a 720x400 one
        // leaves 80 in the width and is turned down, so the loop below presses the key again.
        if (image.width % size.width == 0 && image.height % size.height == 0) return true;
      }
      return false;
    };
    // The key is now and then lost while DOSBox changes its window for a new mode, and a
    // capture made then can still show the mode before: send it again every so often.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(options_.step_timeout_s);
    bool captured = false;
    while (!captured && std::chrono::steady_clock::now() < deadline) {
      send_capture_key();
      captured = host_test::wait_until(arrived, 1);
    }
    if (!captured) fail("DOSBox made no screenshot of snapshot " + std::to_string(n));
    // Written only once the picture is in hand: from here on the replayer may change the screen.
    write_file(drive_ + "/" + flag_name('G', n), "");
    return image;
  }

  // Call after the last snapshot has been answered. It shuts DOSBox down itself, so the destructor
  // then finds nothing left to stop.
  std::vector<uint8_t> finish() {
    if (!wait_for(drive_ + "/END.FLG")) fail("the replay did not end");
    std::vector<uint8_t> reads;
    for (const std::string& n : list_dir(drive_)) {
      // Takes names such as R0000.BIN and passes over SCRIPT.BIN, which has ten characters. The
      // files are joined in the order list_dir gives them.
      if (n.size() != 9 || n[0] != 'R' || n.compare(5, 4, ".BIN") != 0) continue;
      const std::string data = read_file(drive_ + "/" + n);
      reads.insert(reads.end(), data.begin(), data.end());
    }
    stop();
    return reads;
  }

  // Starts or stops DOSBox's video capture at snapshot n (no screenshot).
  void toggle_video(int n, bool stop) {
    const std::string flag = drive_ + "/" + flag_name('S', n);
    if (!wait_for(flag)) fail("snapshot " + std::to_string(n) + " did not come");
    // Sent once, unlike the screenshot key: the same keys start and stop the recording, so a
    // repeat would undo the first press.
    send_key("ctrl+alt+F5");
    if (stop) {
      // The recording is whole once its index is in, behind the frames.
      std::string avi;
      const auto whole = [&] {
        for (const std::string& name : list_dir(captures_)) {
          if (name.size() < 4 || name.compare(name.size() - 4, 4, ".avi") != 0) continue;
          const std::string data = read_file(captures_ + "/" + name);
          // The last match is taken because frame data further up may hold the same four letters
          // by chance.
          const size_t at = data.rfind("idx1");
          if (at == std::string::npos || at + 8 > data.size()) continue;
          // The chunk's length is little-endian: bytes 10 02 00 00 (hex) make 528, and the file is
          // whole once it reaches 528 bytes past the eight-byte chunk header. The top byte is
          // widened to unsigned before its shift, as a value of 0x80 or more would not fit a
          // signed int.
          const uint32_t length = static_cast<uint8_t>(data[at + 4]) |
                                  static_cast<uint8_t>(data[at + 5]) << 8 |
                                  static_cast<uint8_t>(data[at + 6]) << 16 |
                                  static_cast<uint32_t>(static_cast<uint8_t>(data[at + 7])) << 24;
          if (at + 8 + length <= data.size()) {
            avi = captures_ + "/" + name;
            return true;
          }
        }
        return false;
      };
      if (!host_test::wait_until(whole, options_.step_timeout_s)) fail("no whole video came");
      std::filesystem::rename(avi, options_.video_to);
    } else {
      // The capture starts with the next frame: the first one written says it runs.
      const auto running = [&] {
        for (const std::string& name : list_dir(captures_))
          if (name.size() > 4 && name.compare(name.size() - 4, 4, ".avi") == 0 &&
              std::filesystem::file_size(captures_ + "/" + name) > 0)
            return true;
        return false;
      };
      if (!host_test::wait_until(running, options_.step_timeout_s)) fail("the video did not start");
    }
    write_file(drive_ + "/" + flag_name('G', n), "");
  }

  ~Run() { stop(); }

 private:
  // Waits for `path` while DOSBox runs and the replayer has not failed.
  bool wait_for(const std::string& path) {
    // The wait also ends on the replayer's failure flag or DOSBox's exit, so that neither costs
    // the full timeout.
    const bool seen = host_test::wait_until(
        [&] { return exists(path) || exists(drive_ + "/FAIL.FLG") || !dosbox_->running(); },
        options_.step_timeout_s);
    // Looked at before the result, so a reported failure wins even when `path` exists too.
    if (exists(drive_ + "/FAIL.FLG")) fail("the replayer failed");
    return seen && exists(path);
  }

  host_test::Result xdotool(std::vector<std::string> args) {
    ProcessLaunch launch;
    launch.argv = {"xdotool"};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.env = {{"DISPLAY", server_->display()}};
    return host_test::run(launch, 60);
  }

  void send_capture_key() { send_key("ctrl+F5"); }

  void send_key(const char* keys) {
    const auto find_window = [&] {
      const host_test::Result found = xdotool({"search", "--pid", std::to_string(dosbox_->pid())});
      const std::vector<std::string> ids = host_test::lines(found.out);
      // The id is kept for the rest of the run, and the search is repeated only while none is
      // known. When several windows match, the last one listed is used.
      if (!ids.empty()) window_ = ids.back();
      return !window_.empty();
    };
    if (window_.empty() && !host_test::wait_until(find_window, 60))
      fail("DOSBox's window was not found");
    xdotool({"key", "--window", window_, keys});
  }

  // Can be called repeatedly, since both pointers are empty afterwards. DOSBox goes before the
  // server, because it is a client of that display.
  void stop() {
    if (dosbox_) {
      if (dosbox_->running()) kill(dosbox_->pid(), SIGTERM);
      const host_test::Result said = dosbox_->wait(20);
      log_ += said.out + said.err;
    }
    dosbox_.reset();
    server_.reset();
  }

  [[noreturn]] void fail(const std::string& what) {
    // Stopping first adds DOSBox's last output to log_ before the message is put together.
    stop();
    throw std::runtime_error("crosscheck: " + what + " (run folder " + root_ + ")\n" + log_);
  }

  ReplayOptions options_;
  // Declared ahead of the processes and so destroyed after them: the folder outlives the DOSBox
  // that writes into it.
  std::unique_ptr<host_test::TempDir> temp_;
  std::string root_, drive_, captures_;
  std::unique_ptr<host_test::XServer> server_;
  std::unique_ptr<Process> dosbox_;
  std::string window_;
  std::string log_;
};

}  // namespace

Replay replay_in_dosbox(const std::vector<uint8_t>& script, const std::vector<PictureSize>& sizes,
                        const ReplayOptions& options) {
  Run run(script, options);
  run.start();
  Replay replay;
  for (size_t n = 0; n < sizes.size(); ++n) {
    // With video_to set and five sizes, n = 0 starts the recording, n = 4 stops it and 1 to 3 give
    // screenshots, so replay.snapshots[0] is then snapshot 1.
    const bool bracket = !options.video_to.empty() && (n == 0 || n + 1 == sizes.size());
    if (bracket) {
      run.toggle_video(static_cast<int>(n), n != 0);
    } else {
      replay.snapshots.push_back(run.snapshot(static_cast<int>(n), sizes[n]));
    }
  }
  replay.reads = run.finish();
  return replay;
}

std::string dosbox_config(const std::string& drive, const std::string& captures,
                          const std::string& cycles, const std::vector<std::string>& autoexec) {
  std::string config =
      "[sdl]\n"
      "fullscreen=false\n"
      "output=surface\n"
      "autolock=false\n"
      "waitonerror=false\n"
      "priority=normal,normal\n"
      "[dosbox]\n"
      "machine=vgaonly\n"
      "captures=" +
      captures +
      "\n"
      "memsize=16\n"
      "[render]\n"
      "frameskip=0\n"
      "aspect=false\n"
      "scaler=none\n"
      "[cpu]\n"
      "core=normal\n"
      "cputype=auto\n"
      "cycles=" +
      cycles +
      "\n"
      "[mixer]\n"
      "nosound=true\n"
      "[midi]\n"
      "mpu401=none\n"
      "mididevice=none\n"
      "[sblaster]\n"
      "sbtype=none\n"
      "oplmode=none\n"
      "[gus]\n"
      "gus=false\n"
      "[speaker]\n"
      "pcspeaker=false\n"
      "tandy=off\n"
      "disney=false\n"
      "[joystick]\n"
      "joysticktype=none\n"
      "[serial]\n"
      "serial1=disabled\n"
      "serial2=disabled\n"
      "serial3=disabled\n"
      "serial4=disabled\n"
      "[dos]\n"
      "xms=false\n"
      "ems=false\n"
      "umb=false\n"
      "[autoexec]\n"
      "mount c \"" +
      drive +
      "\"\n"
      "c:\n";
  // These come after the mount and the change to C:, so a bare name such as REPLAY.COM is found in
  // the drive's root.
  for (const std::string& line : autoexec) config += line + "\n";
  return config;
}

// Stops at the first program not found, so `missing` names just that one; it is left untouched
// when all three are there.
bool dosbox_available(std::string& missing) {
  for (const char* program : {"dosbox", "Xvfb", "xdotool"}) {
    if (platform::host::find_on_path(program).empty()) {
      missing = program;
      return false;
    }
  }
  return true;
}

}  // namespace crosscheck
