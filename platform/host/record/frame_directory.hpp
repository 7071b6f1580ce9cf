// A recording as a directory of PNG files, one per refresh, named by refresh index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/record/recorder.hpp"

namespace platform::host {

// Creates the directory or checks the one there. Without `request.force` it refuses a
// directory that already holds frames; with it, the old frames are removed first, so
// that the directory holds exactly this run's. Throws RecordError.
std::unique_ptr<Recorder> open_frame_directory(const std::string& dir,
                                               const RecordRequest& request);

// Frame names: six digits or more, then .png.
std::string frame_name(uint64_t index);
bool is_frame_name(const std::string& name);

}  // namespace platform::host
