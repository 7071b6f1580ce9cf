#include "platform/host/recorder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string_view>

#include "platform/host/png_pool.hpp"
#include "platform/host/png_writer.hpp"

extern char** environ;

namespace platform::host {

namespace {

std::string error_text(int error) {
  return std::strerror(error);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// ---------------------------------------------------------------------------------------
// A directory of PNG files.

class FrameDirectory final : public Recorder {
 public:
  explicit FrameDirectory(std::string dir) : dir_(std::move(dir)) {}

  void write(const pc::Refresh& refresh, FrameRate) override {
    pool_.submit(dir_ + "/" + frame_name(refresh.index), refresh);
    ++frames_;
  }
  void finish() override { pool_.drain(); }

 private:
  std::string dir_;
  PngPool pool_;
};

std::vector<std::string> frames_in(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) throw RecordError("cannot read directory " + dir + ": " + error_text(errno));
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (is_frame_name(name)) names.push_back(name);
  }
  closedir(d);
  return names;
}

std::unique_ptr<Recorder> open_directory(const std::string& dir, bool force) {
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode))
      throw RecordError("cannot record to " + dir +
                        ": it exists and is not a directory (a video's name ends in .mp4, "
                        ".mkv or .webm)");
    const auto old = frames_in(dir);
    if (!old.empty() && !force)
      throw RecordError(dir + " already holds frames (" + old.front() +
                        "); use --force to replace them");
    for (const std::string& name : old)
      if (unlink((dir + "/" + name).c_str()) != 0)
        throw RecordError("cannot remove " + dir + "/" + name + ": " + error_text(errno));
    if (access(dir.c_str(), W_OK | X_OK) != 0)
      throw RecordError("cannot write to " + dir + ": " + error_text(errno));
  } else if (errno == ENOENT) {
    if (mkdir(dir.c_str(), 0777) != 0)
      throw RecordError("cannot create directory " + dir + ": " + error_text(errno));
  } else {
    throw RecordError("cannot record to " + dir + ": " + error_text(errno));
  }
  return std::make_unique<FrameDirectory>(dir);
}

// ---------------------------------------------------------------------------------------
// A video through ffmpeg: raw 4:2:0 pictures down a pipe, ffmpeg encodes and muxes.

class VideoFile final : public Recorder {
 public:
  VideoFile(std::string path, std::string ffmpeg) : path_(std::move(path)), ffmpeg_(ffmpeg) {}
  ~VideoFile() override {
    // A run that ends by an exception still leaves a finished file behind.
    if (pid_ > 0) {
      close_pipe();
      wait_ffmpeg();
    }
    if (error_file_ != nullptr) std::fclose(error_file_);
  }

  void write(const pc::Refresh& refresh, FrameRate rate) override {
    if (finished_) throw RecordError("the recording of " + path_ + " has already ended");
    if (pid_ <= 0) start(rate);
    to_video_frame(refresh, frame_);
    const uint8_t* p = frame_.data();
    size_t left = frame_.size();
    while (left > 0) {
      const ssize_t n = ::write(pipe_, p, left);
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
    if (pid_ <= 0) {
      // Nothing was composed: leave no empty file where a video was expected.
      unlink(path_.c_str());
      return;
    }
    close_pipe();
    const int status = wait_ffmpeg();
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
    const std::string ext = lower(path_.substr(path_.rfind('.') + 1));
    if (ext == "webm") {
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
    if (ext == "mp4") a.insert(a.end(), {"-movflags", "+faststart", "-f", "mp4"});
    if (ext == "mkv") a.insert(a.end(), {"-f", "matroska"});
    if (ext == "webm") a.insert(a.end(), {"-f", "webm"});
    // The file was created (or truncated, with --force) by open_video; "file:" keeps
    // ffmpeg from reading a protocol or an option into a name such as "-x.mp4".
    a.insert(a.end(), {"-y", "file:" + path_});
    return a;
  }

  void start(FrameRate rate) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw RecordError("cannot start ffmpeg: " + error_text(errno));
    error_file_ = std::tmpfile();
    if (error_file_ == nullptr) {
      const int e = errno;
      ::close(fds[0]);
      ::close(fds[1]);
      throw RecordError("cannot start ffmpeg: " + error_text(e));
    }
    fcntl(fileno(error_file_), F_SETFD, FD_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(error_file_), 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group: Ctrl+C at the terminal reaches tav only, which then ends
    // the input so that ffmpeg finalises the file; default signal handling, none blocked.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const auto args = arguments(rate);
    std::vector<char*> argv;
    for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, ffmpeg_.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    if (rc != 0) {
      ::close(fds[1]);
      unlink(path_.c_str());
      finished_ = true;
      throw RecordError("cannot start " + ffmpeg_ + ": " + error_text(rc));
    }
    pid_ = pid;
    pipe_ = fds[1];
  }

  [[noreturn]] void fail(const std::string& what) {
    finished_ = true;
    close_pipe();
    const int status = wait_ffmpeg();
    throw RecordError(what + " for " + path_ + ": " + ffmpeg_message(status) + abandon(status));
  }

  // What becomes of a file that ffmpeg did not finish; returns the words that tell the
  // user. Matroska and WebM are written as they go, so what a killed or crashed ffmpeg
  // had written out plays up to there: it is kept. An MP4 cannot be read without the
  // index that ffmpeg writes at the end, so an unfinished one is removed. An ffmpeg that
  // gave up by itself found its output failing (a full disk, most often): that file ends
  // where a write failed, and removing it gives the space back.
  std::string abandon(int status) {
    const std::string ext = lower(path_.substr(path_.rfind('.') + 1));
    struct stat st {};
    const bool written = stat(path_.c_str(), &st) == 0 && st.st_size > 0;
    if (WIFSIGNALED(status) && written && ext != "mp4")
      return "; the file keeps what it had written";
    unlink(path_.c_str());
    if (!WIFSIGNALED(status)) return "";
    if (!written) return "; it had written nothing";
    return "; the file was removed, as an MP4 cannot be read without the index written at its "
           "end";
  }

  void close_pipe() {
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
  }

  int wait_ffmpeg() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

  // ffmpeg's own last line of complaint, or how it ended.
  std::string ffmpeg_message(int status) const {
    // Whatever it logged before a signal ended it is not what went wrong.
    if (WIFSIGNALED(status))
      return "ffmpeg was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
             strsignal(WTERMSIG(status)) + ")";
    std::string text;
    if (error_file_ != nullptr) {
      std::fflush(error_file_);
      std::rewind(error_file_);
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, error_file_)) > 0) text.append(buf, n);
      if (text.size() > 4096) text.erase(0, text.size() - 4096);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    const size_t nl = text.rfind('\n');
    std::string last = nl == std::string::npos ? text : text.substr(nl + 1);
    if (!last.empty()) return last;
    return "ffmpeg ended with status " + std::to_string(WEXITSTATUS(status));
  }

  std::string path_;
  std::string ffmpeg_;
  pid_t pid_ = -1;
  int pipe_ = -1;
  std::FILE* error_file_ = nullptr;
  bool finished_ = false;
  std::vector<uint8_t> frame_;
};

std::unique_ptr<Recorder> open_video(const std::string& path, bool force) {
  const std::string ffmpeg = find_on_path("ffmpeg");
  if (ffmpeg.empty())
    throw RecordError("cannot record " + path +
                      ": ffmpeg is not on PATH; install it (Debian: apt-get install ffmpeg), "
                      "or record PNG frames to a directory instead");
  // Creating the file ourselves, exclusively unless forced, is what guarantees that a
  // file the user had is never overwritten, whatever ffmpeg would do.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (force ? O_TRUNC : O_EXCL);
  const int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == EEXIST) throw RecordError(path + " exists; use --force to overwrite it");
    throw RecordError("cannot write " + path + ": " + error_text(errno));
  }
  ::close(fd);
  return std::make_unique<VideoFile>(path, ffmpeg);
}

}  // namespace

FrameRate FrameRate::reduced(int64_t num, int64_t den) {
  const int64_t g = std::gcd(num, den);
  return g == 0 ? FrameRate{num, den} : FrameRate{num / g, den / g};
}

bool is_video_path(const std::string& path) {
  const std::string p = lower(path);
  return ends_with(p, ".mp4") || ends_with(p, ".mkv") || ends_with(p, ".webm");
}

std::unique_ptr<Recorder> open_recorder(const std::string& path, bool force) {
  if (path.empty()) throw RecordError("cannot record to an empty path");
  return is_video_path(path) ? open_video(path, force) : open_directory(path, force);
}

std::string frame_name(uint64_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%06llu.png", static_cast<unsigned long long>(index));
  return buf;
}

bool is_frame_name(const std::string& name) {
  if (name.size() < 10 || !ends_with(name, ".png")) return false;
  for (size_t i = 0; i + 4 < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

void to_video_frame(const pc::Refresh& r, std::vector<uint8_t>& yuv) {
  constexpr int W = kVideoWidth, H = kVideoHeight;
  yuv.assign(static_cast<size_t>(W) * H * 3 / 2, 0);
  if (r.width <= 0 || r.height <= 0) return;
  // Per emulated pixel: Y' as stored, and the colour differences in 1/64 steps so that
  // four of them average without drifting.
  const size_t n = static_cast<size_t>(r.width) * r.height;
  std::vector<uint8_t> luma(n);
  std::vector<int32_t> cb(n), cr(n);
  for (size_t i = 0; i < n; ++i) {
    const float R = r.rgb[3 * i] / 255.0f, G = r.rgb[3 * i + 1] / 255.0f,
                B = r.rgb[3 * i + 2] / 255.0f;
    const float y = 0.2126f * R + 0.7152f * G + 0.0722f * B;
    luma[i] = static_cast<uint8_t>(std::lround(16.0f + 219.0f * y));
    cb[i] = static_cast<int32_t>(std::lround(64.0f * (128.0f + 224.0f * (B - y) / 1.8556f)));
    cr[i] = static_cast<int32_t>(std::lround(64.0f * (128.0f + 224.0f * (R - y) / 1.5748f)));
  }
  std::vector<size_t> col(W), row(H);
  for (int x = 0; x < W; ++x) col[x] = static_cast<size_t>(x) * r.width / W;
  for (int y = 0; y < H; ++y) row[y] = static_cast<size_t>(y) * r.height / H * r.width;

  // Output rows that come from the same emulated row are copies of the one before.
  uint8_t* Y = yuv.data();
  for (int y = 0; y < H; ++y) {
    uint8_t* out = Y + static_cast<size_t>(y) * W;
    if (y > 0 && row[y] == row[y - 1]) {
      std::memcpy(out, out - W, W);
      continue;
    }
    const uint8_t* in = luma.data() + row[y];
    for (int x = 0; x < W; ++x) out[x] = in[col[x]];
  }
  constexpr int CW = W / 2, CH = H / 2;
  uint8_t* U = Y + static_cast<size_t>(W) * H;
  uint8_t* V = U + static_cast<size_t>(CW) * CH;
  for (int y = 0; y < CH; ++y) {
    const size_t o = static_cast<size_t>(y) * CW;
    if (y > 0 && row[2 * y] == row[2 * y - 2] && row[2 * y + 1] == row[2 * y - 1]) {
      std::memcpy(U + o, U + o - CW, CW);
      std::memcpy(V + o, V + o - CW, CW);
      continue;
    }
    const size_t top = row[2 * y], bottom = row[2 * y + 1];
    for (int x = 0; x < CW; ++x) {
      const size_t left = col[2 * x], right = col[2 * x + 1];
      const int32_t u = cb[top + left] + cb[top + right] + cb[bottom + left] + cb[bottom + right];
      const int32_t v = cr[top + left] + cr[top + right] + cr[bottom + left] + cr[bottom + right];
      U[o + x] = static_cast<uint8_t>((u + 128) / 256);
      V[o + x] = static_cast<uint8_t>((v + 128) / 256);
    }
  }
}

std::string find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  const std::string_view dirs = path;
  size_t start = 0;
  for (;;) {
    const size_t colon = dirs.find(':', start);
    const std::string_view dir = dirs.substr(
        start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    // An empty entry is the current directory, as the shell reads it.
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate += '/';
    candidate += program;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return {};
    start = colon + 1;
  }
}

}  // namespace platform::host
