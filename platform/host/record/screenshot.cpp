/*
 * Saves a refresh as a PNG file named by local time and refresh index. The start-up check and the
 * later write both climb a path with the same parent helper: the check only looks for the nearest
 * existing ancestor and creates nothing, while the write makes the missing directories before it
 * hands the picture to the PNG writer.
 */
#include "platform/host/record/screenshot.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/record/png_writer.hpp"
#include "platform/host/record/record_error.hpp"

namespace platform::host {

std::string screenshot_name(std::time_t when, uint64_t refresh_index) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  char name[64];
  // Six digits are a minimum width: index 42 gives 000042, while 1234567 keeps all seven.
  std::snprintf(name, sizeof name, "tav-%s-%06llu.png", stamp,
                static_cast<unsigned long long>(refresh_index));
  return name;
}

namespace {

// The directory that holds `path`: "." for a name alone, "/" at the top.
std::string parent_of(const std::string& path) {
  // Trailing and doubled slashes are skipped, so "a//b/" gives "a" and "/a" gives "/".
  const size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  const size_t slash = path.rfind('/', end);
  if (slash == std::string::npos) return ".";
  const size_t keep = path.find_last_not_of('/', slash);
  return keep == std::string::npos ? "/" : path.substr(0, keep + 1);
}

void make_directories(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) return;
  // Parents come first, since mkdir makes one level; the recursion ends at a path that exists, or
  // at "/", its own parent.
  if (parent_of(dir) != dir) make_directories(parent_of(dir));
  // EEXIST passes because another process may have made the directory since the stat.
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
    throw RecordError("cannot create directory " + dir + ": " + std::strerror(errno));
}

}  // namespace

void check_screenshot_dir(const std::string& dir) {
  std::string at = dir.empty() ? "." : dir;
  struct stat st {};
  while (stat(at.c_str(), &st) != 0) {
    // Missing, or under a file: the part above says which.
    if (errno != ENOENT && errno != ENOTDIR)
      throw RecordError("cannot write screenshots to " + dir + ": " + std::strerror(errno));
    at = parent_of(at);
  }
  if (!S_ISDIR(st.st_mode))
    throw RecordError(
        "cannot write screenshots to " + dir + ": " +
        (at == dir ? std::string("it is not a directory") : at + " is not a directory"));
  // Creating an entry in a directory takes both write and search permission.
  if (access(at.c_str(), W_OK | X_OK) != 0)
    throw RecordError("cannot write screenshots to " + dir + ": " + std::strerror(errno));
}

std::string write_screenshot(const std::string& dir, const pc::Refresh& refresh, std::time_t when) {
  if (!dir.empty()) make_directories(dir);
  const std::string path =
      (dir.empty() || dir.back() == '/' ? dir : dir + "/") + screenshot_name(when, refresh.index);
  write_new_png_file(path, refresh);
  return path;
}

}  // namespace platform::host
