// A recording as one video file: pictures down a pipe to ffmpeg, which scales,
// encodes and muxes them.
#pragma once

#include <memory>
#include <string>

#include "platform/host/record/recorder.hpp"

namespace platform::host {

// The kinds of file, each with the encoder that suits it. Each is written in pieces of
// about a second, so that a file cut short plays up to its last whole piece.
enum class VideoContainer {
  mp4,       // H.264, fragmented
  matroska,  // H.264
  webm,      // VP9
};

// Finds ffmpeg and creates the file: exclusively, or replacing a file that is there
// with `request.force`. A lossless video is Matroska (the command line refuses the
// rest). Throws RecordError.
std::unique_ptr<Recorder> open_video_file(const std::string& path, const RecordRequest& request,
                                          VideoContainer container);

}  // namespace platform::host
