// The program's side of the window boundary: finds the module beside the program or
// where it is installed, loads it and asks it for a window.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/host/window/window.hpp"
#include "platform/host/window/window_install.hpp"
#include "platform/host/window/window_module.hpp"

namespace platform::host {

namespace {

// The directory of the running program, whatever name or link it was started by.
std::string program_directory() {
  std::vector<char> path(4096);
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
  const std::string exe(path.data(), static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

OpenWindowEntry load_entry() {
  static OpenWindowEntry entry = nullptr;
  if (entry != nullptr) return entry;
  const std::string dir = program_directory();
  if (dir.empty()) throw WindowError("cannot find the window module: /proc/self/exe is unreadable");
  const std::string beside = dir + "/" + kWindowModuleFile;
  const std::string installed = dir + "/" + kWindowModuleDir + "/" + kWindowModuleFile;
  for (const std::string& path : {beside, installed}) {
    if (access(path.c_str(), F_OK) != 0) continue;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = dlerror();
      throw WindowError("cannot load the window module (" +
                        std::string(why != nullptr ? why : path) +
                        "); use --headless to run without a window");
    }
    // The module stays loaded to the end: the window's code runs until exit.
    entry = reinterpret_cast<OpenWindowEntry>(dlsym(module, kOpenWindowEntry));
    if (entry == nullptr)
      throw WindowError("the window module " + path + " has no " + kOpenWindowEntry +
                        "; use --headless to run without a window");
    return entry;
  }
  throw WindowError("the window module " + std::string(kWindowModuleFile) +
                    " is not installed (looked in " + dir + " and " + dir + "/" + kWindowModuleDir +
                    "); use --headless to run without a window");
}

}  // namespace

std::unique_ptr<Display> open_window(const Options& options) {
  std::string error;
  std::unique_ptr<Display> window(load_entry()(options, error));
  if (!window) throw WindowError(error);
  return window;
}

}  // namespace platform::host
