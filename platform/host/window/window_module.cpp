// The module's side of the boundary: the one function the program looks up in it.
#include "platform/host/window/window_module.hpp"

#include "platform/host/window/window.hpp"

extern "C" [[gnu::visibility("default")]] platform::host::Display* tav_open_window(
    const platform::host::Options& options, std::string& error) {
  try {
    return new platform::host::Window(options);
  } catch (const platform::host::WindowError& e) {
    // Exceptions stay on their side of the boundary.
    error = e.what();
    return nullptr;
  }
}
