#include "platform/host/record/video_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/host/record/child_process.hpp"
#include "platform/host/record/video_frame.hpp"
#include "platform/host/run/pacer.hpp"
#include "platform/host/run/signals.hpp"

namespace platform::host {

namespace {

class VideoFile final : public Recorder {
 public:
  // `own_file`: the path is a regular file made for this recording, to be removed when
  // it cannot hold a video; anything else there (a FIFO, a device) is left alone.
  // `lossless`: FFV1 of the native pictures instead of the scaled 4:2:0 ones; else
  // `look`: sharp pixels, which ffmpeg scales from the native pictures, or the VGA
  // monitor's, drawn here at the video's size.
  VideoFile(std::string path, std::string ffmpeg, VideoContainer container, bool own_file,
            bool lossless, Look look)
      : path_(std::move(path)),
        ffmpeg_(std::move(ffmpeg)),
        container_(container),
        own_file_(own_file),
        lossless_(lossless) {
    if (!lossless && look == Look::vga) vga_.emplace();
  }

  void write(const pc::Refresh& refresh, FrameRate rate) override {
    if (finished_) throw RecordError("the recording of " + path_ + " has already ended");
    if (!ffmpeg_process_) {
      width_ = refresh.width;
      height_ = refresh.height;
      start(rate);
    }
    if (vga_) {
      (*vga_)(refresh, frame_);
      if (send(frame_.data(), frame_.size())) ++frames_;
      return;
    }
    if (!lossless_) {
      if (send_native(refresh)) ++frames_;
      return;
    }
    if (refresh.width != width_ || refresh.height != height_) {
      // What came before is a whole video of one size: it is finished and kept.
      finish();
      throw RecordError("cannot go on recording " + path_ + ": the picture changed from " +
                        std::to_string(width_) + "x" + std::to_string(height_) + " to " +
                        std::to_string(refresh.width) + "x" + std::to_string(refresh.height) +
                        ", and a lossless video keeps one native size; it holds the " +
                        std::to_string(frames_) + " refreshes before");
    }
    if (send(refresh.rgb.data(), refresh.rgb.size())) ++frames_;
  }

  void finish() override {
    if (finished_) return;
    finished_ = true;
    if (!ffmpeg_process_) {
      // Nothing was composed: leave no empty file where a video was expected.
      remove_file();
      return;
    }
    ffmpeg_process_->close_input();
    std::optional<int> status;
    // Encoding what it holds may take ffmpeg a while, but after a stop only so long.
    while (!status) {
      const auto deadline = stop_deadline();
      status = ffmpeg_process_->wait_until(deadline.value_or(monotonic_ns() + kLookNs));
      if (!status && deadline && monotonic_ns() >= *deadline) return end_late();
    }
    if (!(WIFEXITED(*status) && WEXITSTATUS(*status) == 0))
      throw RecordError("ffmpeg could not finish " + path_ + ": " + ffmpeg_message(*status) +
                        abandon(*status));
  }

 private:
  // How long ffmpeg has after a stop signal to take the picture it was being given and to
  // finish the file: several times what it needs at the end of a recording (well under
  // a second here). One that does not read or does not end (a FIFO as the output, a
  // stuck network disk) is then told to end, and then made to.
  static constexpr int64_t kStopGraceNs = 5'000'000'000;
  static constexpr int64_t kTermGraceNs = 2'000'000'000;
  // A stop signal may interrupt another thread than this one: waits look at least this
  // often.
  static constexpr int64_t kLookNs = 100'000'000;

  // When ffmpeg must be done, counted from the first time a stop was seen; none before.
  std::optional<int64_t> stop_deadline() {
    if (!stop_deadline_ && pending_stop_signal() != 0)
      stop_deadline_ = monotonic_ns() + kStopGraceNs;
    return stop_deadline_;
  }

  // Writes to ffmpeg as fast as it reads: true when all was taken, false when a stop
  // came and ffmpeg did not take the rest in time (it gets no more).
  bool send(const uint8_t* p, size_t left) {
    const int fd = ffmpeg_process_->input();
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      if (n > 0) {
        p += n;
        left -= static_cast<size_t>(n);
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) fail("ffmpeg stopped taking pictures");
      const auto deadline = stop_deadline();
      const int64_t now = monotonic_ns();
      if (deadline && now >= *deadline) return false;
      const int64_t wait_ns = std::min(kLookNs, deadline.value_or(now + kLookNs) - now);
      pollfd ready{fd, POLLOUT, 0};
      poll(&ready, 1, static_cast<int>(wait_ns / 1'000'000) + 1);
    }
    return true;
  }

  // A sharp video's picture as ffmpeg takes it: the refresh at its native size, as a PPM
  // image with its own header, so that a mode set that changes the size mid-recording
  // needs nothing more; ffmpeg makes it 4x4 and converts it. A blank refresh is one black
  // pixel, made the video's size like any other.
  bool send_native(const pc::Refresh& r) {
    static constexpr uint8_t kBlack[3] = {0, 0, 0};
    const bool blank = r.width <= 0 || r.height <= 0;
    const std::string header = "P6\n" + std::to_string(blank ? 1 : r.width) + " " +
                               std::to_string(blank ? 1 : r.height) + "\n255\n";
    return send(reinterpret_cast<const uint8_t*>(header.data()), header.size()) &&
           (blank ? send(kBlack, sizeof kBlack) : send(r.rgb.data(), r.rgb.size()));
  }

  // ffmpeg did not finish in the time a stop leaves: SIGTERM, on which a real one closes
  // the file with what it has encoded, then SIGKILL.
  [[noreturn]] void end_late() {
    ffmpeg_process_->signal(SIGTERM);
    const int64_t deadline = monotonic_ns() + kTermGraceNs;
    std::optional<int> status;
    while (!status && monotonic_ns() < deadline) status = ffmpeg_process_->wait_until(deadline);
    if (!status) {
      ffmpeg_process_->signal(SIGKILL);
      status = ffmpeg_process_->wait();
    }
    const int stop = pending_stop_signal();
    const std::string late = "ffmpeg did not finish " + path_ + " within " +
                             std::to_string(kStopGraceNs / 1'000'000'000) + " s of " +
                             (stop != 0 ? std::string("SIG") + sigabbrev_np(stop) : "the stop");
    if (WIFEXITED(*status))
      throw RecordError(late + "; told to end, it closed the file with what it had encoded");
    throw RecordError(late + ", so tav ended it" + abandon(*status));
  }

  std::vector<std::string> arguments(FrameRate rate) const {
    const std::string size = lossless_
                                 ? std::to_string(width_) + "x" + std::to_string(height_)
                                 : std::to_string(kVideoWidth) + "x" + std::to_string(kVideoHeight);
    const std::string fps = std::to_string(rate.num) + "/" + std::to_string(rate.den);
    // -xerror: a failed write (a full disk) must end ffmpeg with an error status; without
    // it ffmpeg only logs it and leaves a truncated file that looks finished.
    std::vector<std::string> a = {"ffmpeg",    "-hide_banner", "-nostdin",
                                  "-loglevel", "error",        "-xerror"};
    if (lossless_ || vga_) {
      a.insert(a.end(), {"-f", "rawvideo", "-pix_fmt", lossless_ ? "rgb24" : "yuv420p",
                         "-video_size", size, "-framerate", fps, "-i", "pipe:0", "-an"});
    } else {
      // The scaler takes a new size in its stride. Rebuilding the filters for it instead
      // (ffmpeg's default) loses the scaler's options in ffmpeg 5.1: the pictures after a
      // change came out blurred and in other colours.
      a.insert(a.end(),
               {"-f", "image2pipe", "-c:v", "ppm", "-framerate", fps, "-reinit_filter", "0", "-i",
                "pipe:0", "-an", "-vf",
                "scale=" + std::to_string(kVideoWidth) + ":" + std::to_string(kVideoHeight) +
                    ":flags=neighbor+accurate_rnd:out_color_matrix=bt709:out_range=tv"});
    }
    if (lossless_) {
      // FFV1 for archives: the refreshes' own RGB, every frame a key frame with
      // checksummed slices, so that any damage stays local and is found.
      a.insert(a.end(), {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "4", "-slicecrc", "1",
                         "-pix_fmt", "bgr0"});
    } else {
      if (container_ == VideoContainer::webm) {
        // VP9 at constant quality; "good" with cpu-used 4 keeps a whole intro to a
        // minute or so while flat colours and hard edges stay clean.
        a.insert(a.end(), {"-c:v", "libvpx-vp9", "-crf", "20", "-b:v", "0", "-deadline", "good",
                           "-cpu-used", "4", "-row-mt", "1"});
      } else {
        // H.264 at high constant quality, tuned for flat areas and hard edges.
        a.insert(a.end(),
                 {"-c:v", "libx264", "-preset", "medium", "-tune", "animation", "-crf", "16"});
      }
      // A key frame every second begins each piece of the file (below): a piece then
      // decodes without the one before or after it.
      a.insert(a.end(), {"-g", std::to_string(std::max<int64_t>(1, std::llround(rate.hz()))),
                         "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709",
                         "-color_trc", "bt709", "-color_range", "tv"});
    }
    // A recording that is killed, or loses its power, keeps what reached the disk: so
    // each format goes out in pieces of about a second, one from each key frame, and each
    // piece is written as soon as it is whole. An MP4 is fragmented for that (its index
    // would otherwise come only at the end); Matroska and WebM begin a cluster at a key
    // frame, and the time limit bounds one where the encoder made none (every frame of a
    // lossless video is one).
    a.insert(a.end(), {"-flush_packets", "1"});
    switch (container_) {
      case VideoContainer::mp4:
        a.insert(a.end(),
                 {"-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-f", "mp4"});
        break;
      case VideoContainer::matroska:
        a.insert(a.end(), {"-cluster_time_limit", "1500", "-f", "matroska"});
        break;
      case VideoContainer::webm:
        a.insert(a.end(), {"-cluster_time_limit", "1500", "-f", "webm"});
        break;
    }
    // The file was created (or truncated, with --force) by open_video_file; "file:"
    // keeps ffmpeg from reading a protocol or an option into a name such as "-x.mp4".
    a.insert(a.end(), {"-y", "file:" + path_});
    return a;
  }

  void start(FrameRate rate) {
    try {
      ffmpeg_process_.emplace(ffmpeg_, arguments(rate));
      // Writes that never block let a stop be seen while ffmpeg is not reading.
      fcntl(ffmpeg_process_->input(), F_SETFL, O_NONBLOCK);
    } catch (const std::system_error& e) {
      remove_file();
      finished_ = true;
      throw RecordError("cannot start " + ffmpeg_ + ": " + std::strerror(e.code().value()));
    }
  }

  [[noreturn]] void fail(const std::string& what) {
    finished_ = true;
    ffmpeg_process_->close_input();
    const int status = ffmpeg_process_->wait();
    throw RecordError(what + " for " + path_ + ": " + ffmpeg_message(status) + abandon(status));
  }

  // What becomes of a file that ffmpeg did not finish; returns the words that tell the
  // user. Every format goes to the disk in pieces that play without what follows, so
  // what a killed or crashed ffmpeg had written out plays up to there: it is kept, if it
  // holds a piece at all. An ffmpeg that gave up by itself found its output failing (a
  // full disk, most often): that file ends where a write failed, and removing it gives
  // the space back.
  std::string abandon(int status) {
    if (!own_file_) return "";
    if (WIFSIGNALED(status) && holds_a_piece()) return "; the file keeps what it had written";
    remove_file();
    return WIFSIGNALED(status) ? "; it had written no picture" : "";
  }

  // Whether the file holds a piece of video (an MP4 fragment, a Matroska cluster), each
  // written whole; the first comes within the first few kilobytes, after the headers.
  bool holds_a_piece() const {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string head(64 * 1024, '\0');
    const ssize_t n = read(fd, head.data(), head.size());
    ::close(fd);
    head.resize(n > 0 ? static_cast<size_t>(n) : 0);
    const std::string_view mark =
        container_ == VideoContainer::mp4 ? std::string_view("moof") : "\x1F\x43\xB6\x75";
    return head.find(mark) != std::string::npos;
  }

  void remove_file() {
    if (own_file_) unlink(path_.c_str());
  }

  // ffmpeg's own last line of complaint, or how it ended.
  std::string ffmpeg_message(int status) const {
    // Whatever it logged before a signal ended it is not what went wrong.
    if (WIFSIGNALED(status))
      return "ffmpeg was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
             strsignal(WTERMSIG(status)) + ")";
    std::string last = ffmpeg_process_->last_error_line();
    if (!last.empty()) return last;
    return "ffmpeg ended with status " + std::to_string(WEXITSTATUS(status));
  }

  std::string path_;
  std::string ffmpeg_;
  VideoContainer container_;
  bool own_file_;
  bool lossless_;
  int width_ = 0, height_ = 0;  // of the first picture, which a lossless video keeps
  // Its destructor closes ffmpeg's input and waits: a run that ends by an exception
  // still leaves a finished file behind.
  std::optional<ChildProcess> ffmpeg_process_;
  bool finished_ = false;
  std::optional<int64_t> stop_deadline_;
  std::vector<uint8_t> frame_;
  std::optional<VgaVideoFrames> vga_;
};

}  // namespace

std::unique_ptr<Recorder> open_video_file(const std::string& path, const RecordRequest& request,
                                          VideoContainer container) {
  const std::string ffmpeg = find_on_path("ffmpeg");
  if (ffmpeg.empty())
    throw RecordError("cannot record " + path +
                      ": ffmpeg is not on PATH; install it (Debian: apt-get install ffmpeg), "
                      "or record PNG frames to a directory instead");
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) throw RecordError("cannot write " + path + ": it is a directory");
    if (!request.force) throw RecordError(path + " exists; use --force to write to it");
    // A FIFO or a device is not ours to truncate or remove: ffmpeg writes into it.
    return std::make_unique<VideoFile>(path, ffmpeg, container, false, request.lossless,
                                       request.look);
  }
  // Whatever ffmpeg would do with a file that is there, it finds this one.
  ::close(create_record_file(path, request.force));
  return std::make_unique<VideoFile>(path, ffmpeg, container, true, request.lossless, request.look);
}

}  // namespace platform::host
