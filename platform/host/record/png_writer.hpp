// PNG files of composed refreshes: 8-bit RGB at the refresh's native size.
#pragma once

#include <string>

#include "platform/pc/refresh.hpp"

namespace platform::host {

// Writes `refresh` to `path` by way of a temporary file in the same directory that is
// renamed over `path` once complete, so that `path` never holds a partial picture, not
// even after a full disk, a signal or a crash. Throws RecordError.
void write_png_file(const std::string& path, const pc::Refresh& refresh);

// The two halves of write_png_file, for writers that encode in parallel but must put
// frames under their names in order: the complete picture under its temporary name
// (returned), then the rename. Both throw RecordError and leave no temporary behind.
std::string write_png_temporary(const std::string& path, const pc::Refresh& refresh);
void commit_png(const std::string& temporary, const std::string& path);

// write_png_file for a name that must be new: a file already at `path` stays as it was
// and the call throws RecordError.
void write_new_png_file(const std::string& path, const pc::Refresh& refresh);

// The temporary name write_png_file uses for `path`: hidden, and not a frame's name.
std::string temporary_name_for(const std::string& path);

}  // namespace platform::host
