// The window lives in a module of its own, loaded when a window opens and not before:
// SDL and the fifty-odd libraries behind it (X11, Wayland, D-Bus, GL, sound) cost a
// headless run or `tav --version` several milliseconds to load and nothing else.
//
// The module is built next to the tav program and installed in kWindowModuleDir
// (window_install.hpp, generated) relative to the program's directory; it is looked
// for in the program's own directory first (the build tree), then there, then in the
// absolute directories of the program's run path (a program linked with tav.pc's flags,
// which name the module's directory there). It resolves everything else it uses
// against the program, which exports its symbols for it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/cli/options.hpp"
#include "platform/host/run/display.hpp"

namespace platform::host {

inline constexpr char kWindowModuleFile[] = "tav-window.so";

// The module's one entry point: a window, or null with the reason in `error` (a
// sentence without "tav: ", as WindowError carries it).
using OpenWindowEntry = Display* (*)(const Options& options, std::string& error);
inline constexpr char kOpenWindowEntry[] = "tav_open_window";

// The directories of the run path the program `exe` was linked with (-Wl,-rpath:
// tav.pc's link line puts the module's directory there, wherever the package lies), read
// from its dynamic section, $ORIGIN made `dir`, the program's directory. Entries that
// are not absolute paths are left out, for the dynamic linker would take them from the
// current directory: a module is never loaded from wherever one happens to stand; so
// are those naming $LIB or $PLATFORM, directories of the dynamic linker's choosing.
std::vector<std::string> linked_run_path(const std::string& exe, const std::string& dir);

// Loads the module (once) and opens a window; throws WindowError when the module
// cannot be found or loaded, or when it cannot open the window.
std::unique_ptr<Display> open_window(const Options& options);

}  // namespace platform::host
