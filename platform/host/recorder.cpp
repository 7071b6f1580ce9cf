#include "platform/host/recorder.hpp"

#include <cctype>
#include <numeric>
#include <string_view>

#include "platform/host/frame_directory.hpp"
#include "platform/host/video_file.hpp"

namespace platform::host {

namespace {

using Opener = std::unique_ptr<Recorder> (*)(const std::string& path, const RecordRequest&);

struct RecordFormat {
  const char* extension;  // lower case, after the last dot
  Opener open;
};

// Every kind of file that tav records to, by extension, and what writes it. A path
// without any of these extensions is a directory of PNG frames.
constexpr RecordFormat kFormats[] = {
    {"mp4", [](const std::string& p,
               const RecordRequest& r) { return open_video_file(p, r, VideoContainer::mp4); }},
    {"mkv", [](const std::string& p,
               const RecordRequest& r) { return open_video_file(p, r, VideoContainer::matroska); }},
    {"webm", [](const std::string& p,
                const RecordRequest& r) { return open_video_file(p, r, VideoContainer::webm); }},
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
  return f != nullptr && f->open != nullptr;
}

std::string record_formats_summary() {
  std::string files;
  const size_t n = std::size(kFormats);
  for (size_t i = 0; i < n; ++i)
    files += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + "." + kFormats[i].extension;
  return "tav records to a " + files + " file, or to a directory of PNG frames";
}

std::unique_ptr<Recorder> open_recorder(const std::string& path, const RecordRequest& request) {
  if (path.empty()) throw RecordError("cannot record to an empty path");
  if (const RecordFormat* f = format_of(path)) return f->open(path, request);
  return open_frame_directory(path, request);
}

}  // namespace platform::host
