#include "platform/host/record/recorder.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <string_view>
#include <vector>

#include "platform/host/record/apng_file.hpp"
#include "platform/host/record/frame_directory.hpp"
#include "platform/host/record/video_file.hpp"

namespace platform::host {

namespace {

using Opener = std::unique_ptr<Recorder> (*)(const std::string& path, const RecordRequest&);

struct RecordFormat {
  const char* extension;  // lower case, after the last dot
  Opener open;            // nullptr: a picture or video type that tav does not write
  bool native = false;    // the pictures at their own size, never scaled
  bool lossless = false;  // can hold a lossless video (--lossless)
};

template <VideoContainer kContainer>
std::unique_ptr<Recorder> open_video(const std::string& path, const RecordRequest& request) {
  return open_video_file(path, request, kContainer);
}

// Every kind of file that tav records to, by extension, and what writes it; then the
// picture and video types it does not write, so that `out.gif` is refused rather than
// made a directory of PNG frames. Any other path is such a directory.
constexpr RecordFormat kFormats[] = {
    {"mp4", open_video<VideoContainer::mp4>},
    {"mkv", open_video<VideoContainer::matroska>, false, true},
    {"webm", open_video<VideoContainer::webm>},
    {"apng", open_apng_file, true},
    // clang-format off
    {"png", nullptr}, {"gif", nullptr}, {"jpg", nullptr}, {"jpeg", nullptr},
    {"jfif", nullptr}, {"bmp", nullptr}, {"tif", nullptr}, {"tiff", nullptr}, {"webp", nullptr},
    {"avif", nullptr}, {"heic", nullptr}, {"heif", nullptr}, {"jxl", nullptr}, {"qoi", nullptr},
    {"ppm", nullptr}, {"pgm", nullptr}, {"pnm", nullptr}, {"tga", nullptr}, {"pcx", nullptr},
    {"ico", nullptr}, {"svg", nullptr}, {"exr", nullptr},
    {"avi", nullptr}, {"mov", nullptr}, {"qt", nullptr}, {"m4v", nullptr}, {"mpg", nullptr},
    {"mpeg", nullptr}, {"m2v", nullptr}, {"ts", nullptr}, {"mts", nullptr}, {"m2ts", nullptr},
    {"vob", nullptr}, {"flv", nullptr}, {"f4v", nullptr}, {"wmv", nullptr}, {"asf", nullptr},
    {"ogv", nullptr}, {"ogg", nullptr}, {"3gp", nullptr}, {"3g2", nullptr}, {"y4m", nullptr},
    {"yuv", nullptr}, {"nut", nullptr}, {"mxf", nullptr}, {"dv", nullptr}, {"rm", nullptr},
    {"rmvb", nullptr}, {"ivf", nullptr}, {"h264", nullptr}, {"264", nullptr}, {"hevc", nullptr},
    {"h265", nullptr}, {"mjpeg", nullptr},
    // clang-format on
};

// The extension of the last part of `path`, lower case; empty for none.
std::string extension_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

const RecordFormat* format_of(const std::string& path) {
  const std::string ext = extension_of(path);
  for (const RecordFormat& f : kFormats)
    if (ext == f.extension) return &f;
  return nullptr;
}

}  // namespace

FrameRate FrameRate::reduced(int64_t num, int64_t den) {
  const int64_t g = std::gcd(num, den);
  return g == 0 ? FrameRate{num, den} : FrameRate{num / g, den / g};
}

bool is_video_path(const std::string& path) {
  const RecordFormat* f = format_of(path);
  return f != nullptr && f->open != nullptr && f->open != open_apng_file;
}

bool is_scaled_video(const std::string& path, bool lossless) {
  const RecordFormat* f = format_of(path);
  return f != nullptr && f->open != nullptr && !f->native && !lossless;
}

bool takes_lossless_video(const std::string& path) {
  const RecordFormat* f = format_of(path);
  return f != nullptr && f->lossless;
}

int create_record_file(const std::string& path, bool force) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (force ? O_TRUNC : O_EXCL);
  const int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) {
    if (errno == EEXIST) throw RecordError(path + " exists; use --force to overwrite it");
    throw RecordError("cannot write " + path + ": " + std::strerror(errno));
  }
  return fd;
}

std::string record_formats_summary() {
  std::vector<std::string> written;
  for (const RecordFormat& f : kFormats)
    if (f.open) written.push_back(std::string(".") + f.extension);
  std::string files;
  for (size_t i = 0; i < written.size(); ++i)
    files += (i == 0 ? "" : i + 1 == written.size() ? " or " : ", ") + written[i];
  return "tav records to a " + files + " file, or to a directory of PNG frames";
}

std::unique_ptr<Recorder> open_recorder(const std::string& path, const RecordRequest& request) {
  if (path.empty()) throw RecordError("cannot record to an empty path");
  if (const RecordFormat* f = format_of(path)) {
    if (f->open) return f->open(path, request);
    // A directory the user made with such a name is still a directory.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      throw RecordError("cannot record to " + path + ": tav does not write ." + extension_of(path) +
                        "; " + record_formats_summary() +
                        " (a path without such an extension, or ending in /)");
  }
  return open_frame_directory(path, request);
}

}  // namespace platform::host
