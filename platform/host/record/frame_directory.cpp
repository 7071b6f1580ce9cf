#include "platform/host/record/frame_directory.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/host/record/png_pool.hpp"

namespace platform::host {

namespace {

class FrameDirectory final : public Recorder {
 public:
  // `made`: the directory was created for this recording.
  FrameDirectory(std::string dir, bool made) : dir_(std::move(dir)), made_(made) {}

  void write(const pc::Refresh& refresh, FrameRate) override {
    pool_.submit(dir_ + "/" + frame_name(refresh.index), refresh);
    ++frames_;
  }
  void finish() override {
    pool_.drain();
    // Nothing was composed: leave no empty directory where frames were expected.
    if (frames_ == 0 && made_) rmdir(dir_.c_str());
  }

 private:
  std::string dir_;
  bool made_;
  PngPool pool_;
};

// What a run that was killed (SIGKILL, a crash, a power cut) leaves of the frames it was
// writing: ".000042.png.part".
bool is_frame_temporary(const std::string& name) {
  constexpr std::string_view kTail = ".part";
  return name.size() > kTail.size() + 1 && name[0] == '.' &&
         name.compare(name.size() - kTail.size(), kTail.size(), kTail) == 0 &&
         is_frame_name(name.substr(1, name.size() - kTail.size() - 1));
}

// The frames in `dir`, and the temporaries of frames that were never finished.
std::vector<std::string> frames_in(const std::string& dir, std::vector<std::string>& temporaries) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) throw RecordError("cannot read directory " + dir + ": " + std::strerror(errno));
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (is_frame_name(name)) names.push_back(name);
    if (is_frame_temporary(name)) temporaries.push_back(name);
  }
  closedir(d);
  return names;
}

}  // namespace

std::unique_ptr<Recorder> open_frame_directory(const std::string& dir,
                                               const RecordRequest& request) {
  struct stat st {};
  bool made = false;
  if (stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode))
      throw RecordError("cannot record to " + dir + ": it exists and is not a directory (" +
                        record_formats_summary() + ")");
    std::vector<std::string> old_temporaries;
    auto old = frames_in(dir, old_temporaries);
    if (!old.empty() && !request.force)
      throw RecordError(dir + " already holds frames (" + old.front() +
                        "); use --force to replace them");
    // Without --force the temporaries stay: a new frame's replaces the old one of its
    // name, and the rest are no frames.
    if (request.force) old.insert(old.end(), old_temporaries.begin(), old_temporaries.end());
    for (const std::string& name : old)
      if (unlink((dir + "/" + name).c_str()) != 0)
        throw RecordError("cannot remove " + dir + "/" + name + ": " + std::strerror(errno));
    if (access(dir.c_str(), W_OK | X_OK) != 0)
      throw RecordError("cannot write to " + dir + ": " + std::strerror(errno));
  } else if (errno == ENOENT) {
    char target[4096];
    const ssize_t n = readlink(dir.c_str(), target, sizeof target - 1);
    if (n >= 0)
      throw RecordError("cannot record to " + dir + ": it is a symbolic link to " +
                        std::string(target, static_cast<size_t>(n)) + ", which does not exist");
    if (mkdir(dir.c_str(), 0777) != 0)
      throw RecordError("cannot create directory " + dir + ": " + std::strerror(errno));
    made = true;
  } else {
    throw RecordError("cannot record to " + dir + ": " + std::strerror(errno));
  }
  return std::make_unique<FrameDirectory>(dir, made);
}

std::string frame_name(uint64_t index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%06llu.png", static_cast<unsigned long long>(index));
  return buf;
}

bool is_frame_name(const std::string& name) {
  constexpr std::string_view kTail = ".png";
  if (name.size() < 10 || name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0)
    return false;
  for (size_t i = 0; i + kTail.size() < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace platform::host
