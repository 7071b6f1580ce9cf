// F12 in the window: the refresh on screen as a PNG file at its native size.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/pc/refresh.hpp"

namespace platform::host {

// tav-YYYYMMDD-HHMMSS-NNNNNN.png: the local time of the key press, then the refresh
// index, so that names sort by time and two shots of one second stay apart.
std::string screenshot_name(std::time_t when, uint64_t refresh_index);

// Writes `refresh` under its screenshot name into `dir` (empty: the current directory;
// made if it is missing, with the directories above it; an existing file is never
// replaced) and returns the file's path. Throws RecordError.
std::string write_screenshot(const std::string& dir, const pc::Refresh& refresh, std::time_t when);

// Checks at start what write_screenshot will need: that `dir` is a writable directory,
// or that the nearest directory above it that exists is one, for it to be made in.
// Throws RecordError.
void check_screenshot_dir(const std::string& dir);

}  // namespace platform::host
