// record/: what tav writes of the pictures. The recorders (here, and a file a kind:
// frame_directory for PNG files, apng_file for an animated PNG, video_file and
// video_frame for videos through ffmpeg, which child_process runs), the PNG writer and
// the pool that writes frames on other cores (png_writer, png_pool), F12's screenshots
// (screenshot), and the one error they all throw (record_error).
//
// Recordings of every composed refresh: what a recorder is, and which one a path gets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/look/look_kind.hpp"
#include "platform/host/record/record_error.hpp"
#include "platform/pc/refresh.hpp"

namespace platform::host {

// An exact refresh rate, as the emulated timing gives it: dot clock over dots per frame.
struct FrameRate {
  int64_t num = 0;
  int64_t den = 1;

  static FrameRate reduced(int64_t num, int64_t den);
  double hz() const { return static_cast<double>(num) / static_cast<double>(den); }
};

class Recorder {
 public:
  virtual ~Recorder() = default;
  // Throws RecordError; after one, the recording is closed and holds what was complete.
  virtual void write(const pc::Refresh& refresh, FrameRate rate) = 0;
  // Completes the recording (a video is finalised). Throws RecordError.
  virtual void finish() = 0;
  uint64_t frames() const { return frames_; }

 protected:
  uint64_t frames_ = 0;
};

// What the command line asks of a recording besides its path.
struct RecordRequest {
  bool force = false;       // replace what is there (never anything but old frames or the file)
  bool lossless = false;    // a video of the native pictures, losslessly (FFV1 in Matroska)
  Look look = Look::sharp;  // of a scaled video's pictures
};

// True for a path recorded as a video, which ffmpeg writes: its extension (any case) is
// .mp4, .mkv or .webm. An animated PNG is written by tav itself and is no video.
bool is_video_path(const std::string& path);

// True for a recording whose pictures are scaled up, and can so take the VGA look: a
// video, unless lossless. PNG frames and animated PNGs hold the native pictures.
bool is_scaled_video(const std::string& path, bool lossless);

// True for a path that a lossless video (--lossless, FFV1) can be recorded into: .mkv.
bool takes_lossless_video(const std::string& path);

// Creates a recording's file, exclusively unless `force` (then an existing one is
// emptied), and returns its descriptor (close-on-exec). Creating the file here is what
// guarantees that nothing the user had is overwritten. Throws RecordError.
int create_record_file(const std::string& path, bool force);

// Checks and prepares `path` before the run (creates the directory, or reserves the
// file) and returns the recorder that its extension calls for; a path without one is a
// directory of PNG files. Nothing that exists is replaced without `request.force`.
// Throws RecordError.
std::unique_ptr<Recorder> open_recorder(const std::string& path, const RecordRequest& request);

// What tav records to, in words for messages: "a .mp4, .mkv or .webm file, or ...".
std::string record_formats_summary();

}  // namespace platform::host
