#include "platform/host/video_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/host/child_process.hpp"
#include "platform/host/video_frame.hpp"

namespace platform::host {

namespace {

class VideoFile final : public Recorder {
 public:
  VideoFile(std::string path, std::string ffmpeg, VideoContainer container)
      : path_(std::move(path)), ffmpeg_(std::move(ffmpeg)), container_(container) {}

  void write(const pc::Refresh& refresh, FrameRate rate) override {
    if (finished_) throw RecordError("the recording of " + path_ + " has already ended");
    if (!ffmpeg_process_) start(rate);
    to_video_frame(refresh, frame_);
    const uint8_t* p = frame_.data();
    size_t left = frame_.size();
    while (left > 0) {
      const ssize_t n = ::write(ffmpeg_process_->input(), p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail("ffmpeg stopped taking pictures");
      p += n;
      left -= static_cast<size_t>(n);
    }
    ++frames_;
  }

  void finish() override {
    if (finished_) return;
    finished_ = true;
    if (!ffmpeg_process_) {
      // Nothing was composed: leave no empty file where a video was expected.
      unlink(path_.c_str());
      return;
    }
    ffmpeg_process_->close_input();
    const int status = ffmpeg_process_->wait();
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
      throw RecordError("ffmpeg could not finish " + path_ + ": " + ffmpeg_message(status) +
                        abandon(status));
  }

 private:
  std::vector<std::string> arguments(FrameRate rate) const {
    const std::string size = std::to_string(kVideoWidth) + "x" + std::to_string(kVideoHeight);
    const std::string fps = std::to_string(rate.num) + "/" + std::to_string(rate.den);
    // -xerror: a failed write (a full disk) must end ffmpeg with an error status; without
    // it ffmpeg only logs it and leaves a truncated file that looks finished.
    std::vector<std::string> a = {"ffmpeg",    "-hide_banner", "-nostdin",
                                  "-loglevel", "error",        "-xerror"};
    a.insert(a.end(), {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-video_size", size, "-framerate",
                       fps, "-i", "pipe:0", "-an"});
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
    a.insert(a.end(), {"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709",
                       "-color_trc", "bt709", "-color_range", "tv"});
    switch (container_) {
      case VideoContainer::mp4:
        a.insert(a.end(), {"-movflags", "+faststart", "-f", "mp4"});
        break;
      case VideoContainer::matroska:
        a.insert(a.end(), {"-f", "matroska"});
        break;
      case VideoContainer::webm:
        a.insert(a.end(), {"-f", "webm"});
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
    } catch (const std::system_error& e) {
      unlink(path_.c_str());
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
  // user. Matroska and WebM are written as they go, so what a killed or crashed ffmpeg
  // had written out plays up to there: it is kept. An MP4 cannot be read without the
  // index that ffmpeg writes at the end, so an unfinished one is removed. An ffmpeg that
  // gave up by itself found its output failing (a full disk, most often): that file ends
  // where a write failed, and removing it gives the space back.
  std::string abandon(int status) {
    struct stat st {};
    const bool written = stat(path_.c_str(), &st) == 0 && st.st_size > 0;
    if (WIFSIGNALED(status) && written && container_ != VideoContainer::mp4)
      return "; the file keeps what it had written";
    unlink(path_.c_str());
    if (!WIFSIGNALED(status)) return "";
    if (!written) return "; it had written nothing";
    return "; the file was removed, as an MP4 cannot be read without the index written at its "
           "end";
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
  // Its destructor closes ffmpeg's input and waits: a run that ends by an exception
  // still leaves a finished file behind.
  std::optional<ChildProcess> ffmpeg_process_;
  bool finished_ = false;
  std::vector<uint8_t> frame_;
};

}  // namespace

std::unique_ptr<Recorder> open_video_file(const std::string& path, const RecordRequest& request,
                                          VideoContainer container) {
  const std::string ffmpeg = find_on_path("ffmpeg");
  if (ffmpeg.empty())
    throw RecordError("cannot record " + path +
                      ": ffmpeg is not on PATH; install it (Debian: apt-get install ffmpeg), "
                      "or record PNG frames to a directory instead");
  // Creating the file ourselves, exclusively unless forced, is what guarantees that a
  // file the user had is never overwritten, whatever ffmpeg would do.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (request.force ? O_TRUNC : O_EXCL);
  const int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == EEXIST) throw RecordError(path + " exists; use --force to overwrite it");
    throw RecordError("cannot write " + path + ": " + std::strerror(errno));
  }
  ::close(fd);
  return std::make_unique<VideoFile>(path, ffmpeg, container);
}

}  // namespace platform::host
