// Which look a picture is shown or recorded with: the pixels as they are, or the VGA
// monitor's (look.hpp). Alone here, so that what only chooses a look (the command line,
// the recorders' requests) needs nothing of how it is drawn.
#pragma once

#include <optional>
#include <string_view>

namespace platform::host {

enum class Look { sharp, vga };

// --look's names for them.
inline std::optional<Look> look_named(std::string_view name) {
  if (name == "sharp") return Look::sharp;
  if (name == "vga") return Look::vga;
  return std::nullopt;
}

}  // namespace platform::host
