#include "platform/host/record/screenshot.hpp"

#include <sys/stat.h>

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
  std::snprintf(name, sizeof name, "tav-%s-%06llu.png", stamp,
                static_cast<unsigned long long>(refresh_index));
  return name;
}

std::string write_screenshot(const std::string& dir, const pc::Refresh& refresh, std::time_t when) {
  if (!dir.empty() && mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
    throw RecordError("cannot create directory " + dir + ": " + std::strerror(errno));
  const std::string path =
      (dir.empty() || dir.back() == '/' ? dir : dir + "/") + screenshot_name(when, refresh.index);
  write_new_png_file(path, refresh);
  return path;
}

}  // namespace platform::host
