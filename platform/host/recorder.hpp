// Recordings of every composed refresh: a directory of PNG files, or a video that
// ffmpeg encodes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/record_error.hpp"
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

// True for a path that names a video: it ends in .mp4, .mkv or .webm (any case).
bool is_video_path(const std::string& path);

// Checks and prepares `path` before the run: creates the directory, or reserves the
// video file. Without `force` it refuses a directory that already holds frames and a
// video file that exists; with it, the old frames are removed first (so that the
// directory holds exactly this run's), or the file is replaced. Throws RecordError.
std::unique_ptr<Recorder> open_recorder(const std::string& path, bool force);

// Frame names: six digits or more, then .png.
std::string frame_name(uint64_t index);
bool is_frame_name(const std::string& name);

// The size of the pictures a video holds: 4:3, each pixel of the intro's 320x240 mode
// four by four. Four is an even factor, so every 2x2 block of the 4:2:0 colour planes
// lies inside one emulated pixel and the colours stay as sharp as the brightness.
inline constexpr int kVideoScale = 4;
inline constexpr int kVideoWidth = 320 * kVideoScale;
inline constexpr int kVideoHeight = 240 * kVideoScale;

// `refresh` scaled to kVideoWidth x kVideoHeight, nearest neighbour, as planar 4:2:0
// Y'CbCr with BT.709 coefficients in the limited (16-235) range.
void to_video_frame(const pc::Refresh& refresh, std::vector<uint8_t>& yuv);

// Looks `program` up in the directories of $PATH; empty when it is not there.
std::string find_on_path(const std::string& program);

}  // namespace platform::host
