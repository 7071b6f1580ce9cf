// cli/: the command line, its option table and help (options.cpp), the version
// (version.hpp, generated).
//
// The command line of `tav`, GNU style (glibc's getopt_long): long options as
// `--name value` or `--name=value`, any unambiguous prefix of a name, -h and -V, and
// `--` to end the options.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/look/look_kind.hpp"
#include "platform/seam/program.hpp"

namespace platform::host {

inline constexpr uint16_t kEscapeKey = 0x011B;

// How the window paces itself against the host display.
enum class Vsync {
  // Presentation follows the display's vertical sync whenever the display refreshes
  // within 1 % of the emulated rate; otherwise the wall clock paces.
  automatic,
  // Always the wall clock, at exactly the emulated rate.
  off,
};

struct KeyAt {
  // At most one of the two: a retrace number, or a virtual time in picoseconds (the key
  // enters at the first retrace that begins at or after it). Neither is `never`.
  std::optional<uint64_t> refresh;
  std::optional<int64_t> time_ps;
  std::string text;  // as given, for messages
};

struct Options {
  bool headless = false;
  std::optional<std::string> record;
  std::optional<KeyAt> key_at;
  uint16_t key = kEscapeKey;
  std::optional<uint64_t> refreshes;
  bool force = false;
  bool lossless = false;  // --record x.mkv as FFV1 at the native size
  std::optional<int> scale;
  bool fullscreen = false;
  // Where F12 in the window writes its PNG files; the current directory by default.
  std::optional<std::string> shots;
  Vsync vsync = Vsync::automatic;
  // The inside view around the picture: virtual screen, palette, registers, activity.
  bool inspect = false;
  std::optional<std::string> trace;  // the bus activity as text, into this file
  bool trace_memory = false;         // ... with a line for every memory write
  bool trace_calls = false;          // ... and one for every routine call
  // The first refresh that --trace and --record write.
  uint64_t from = 0;
  Look look = Look::sharp;  // in the window and in videos
  // Where a headless run without --key-at presses the key: the program's say.
  uint64_t program_key_at = kNeverPress;
  std::string title = "TAV";  // the window's: the program's title

  // The key press the run schedules itself: --key-at, or the default of a headless run;
  // none for `--key-at never` or a window.
  std::optional<KeyAt> effective_key_at() const;
};

struct CommandLine {
  enum class Action { run, help, version };
  Action action = Action::run;
  Options options;
};

// A command line that cannot be run as given; what() is the message without "tav: ".
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `args` without the program name; `program` gives the name that messages use and the
// key a run presses unless told another.
CommandLine parse_command_line(const std::vector<std::string>& args, const Program& program);

std::string help_text(const Program& program);
std::string version_text(const Program& program);

// Every option as the command line spells it, in the order of the help, for the help,
// the manual and the README to be checked against.
struct OptionSpelling {
  std::string name;     // "--record"
  char short_name = 0;  // 'h' for -h, 0 for none
  bool takes_value = false;
};
std::vector<OptionSpelling> option_spellings();

}  // namespace platform::host
