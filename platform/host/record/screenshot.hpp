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
// created if it is missing; an
// existing file is never replaced) and returns the file's path. Throws RecordError.
std::string write_screenshot(const std::string& dir, const pc::Refresh& refresh, std::time_t when);

}  // namespace platform::host
