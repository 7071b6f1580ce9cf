// PNG files of composed refreshes: 8-bit RGB at the refresh's native size.
#pragma once

#include <string>

#include "platform/pc/refresh.hpp"

namespace platform::host {

// Writes `refresh` to `path` by way of a temporary file in the same directory that is
// renamed over `path` once complete, so that `path` never holds a partial picture, not
// even after a full disk, a signal or a crash. Throws RecordError.
void write_png_file(const std::string& path, const pc::Refresh& refresh);

// The temporary name write_png_file uses for `path`: hidden, and not a frame's name.
std::string temporary_name_for(const std::string& path);

}  // namespace platform::host
