/*
 * Turns the argument list into a CommandLine, or throws UsageError at the first thing it cannot
 * accept. Each argument is matched against a table of rules that says whether it has a value;
 * apply() then parses that value and stores it, so a repeated option keeps its last value.
 * Conflicts between options are looked for only after all have been read, so their order does not
 * matter, and not at all when help or version was asked for.
 */
#include "platform/host/options.hpp"

#include <cctype>
#include <string_view>

#include "platform/host/keys.hpp"
#include "platform/host/version.hpp"

namespace platform::host {

namespace {

// Beyond this a count is surely a typo; it also keeps every product below 2^63.
constexpr uint64_t kMaxCount = 1'000'000'000'000ull;
constexpr int kMaxScale = 16;
constexpr int64_t kPsPerSecond = 1'000'000'000'000;
// The largest time, 1,000,000 s, is 10^18 ps, and a fraction adds less than 10^12, so the sum fits
// in int64_t, whose limit is about 9.22 * 10^18.
constexpr int64_t kMaxSeconds = 1'000'000;

// Empty text is refused, so that a missing number is an error and not 0. The cast matters because
// std::isdigit is undefined for negative char values.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// At most 13 digits are summed, as many as kMaxCount has, so `v` cannot overflow before it is
// compared. Leading zeros use up digits too, and a sign or a space is refused.
std::optional<uint64_t> parse_count(std::string_view s) {
  if (!all_digits(s) || s.size() > 13) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) v = v * 10 + static_cast<uint64_t>(c - '0');
  if (v > kMaxCount) return std::nullopt;
  return v;
}

// "12s", "0.5s", "1.25s": whole picoseconds, rounded down below a picosecond.
std::optional<int64_t> parse_seconds(std::string_view s) {
  if (s.size() < 2 || s.back() != 's') return std::nullopt;
  s.remove_suffix(1);
  const size_t dot = s.find('.');
  const std::string_view whole = s.substr(0, dot);
  const std::string_view frac = dot == std::string_view::npos ? "" : s.substr(dot + 1);
  if (!all_digits(whole) || (dot != std::string_view::npos && !all_digits(frac)) ||
      whole.size() > 7 || frac.size() > 12)
    return std::nullopt;
  int64_t seconds = 0;
  for (char c : whole) seconds = seconds * 10 + (c - '0');
  if (seconds > kMaxSeconds) return std::nullopt;
  // Each digit is worth a tenth of the one before: in "1.25s" the 2 adds 200,000,000,000 ps and
  // the 5 adds 50,000,000,000. With 12 digits at most, `unit` never falls below 1.
  int64_t ps = 0, unit = kPsPerSecond;
  for (char c : frac) {
    unit /= 10;
    ps += (c - '0') * unit;
  }
  return seconds * kPsPerSecond + ps;
}

struct OptionRule {
  const char* name;
  bool takes_value;
};

// `takes_value` decides whether parse_command_line may consume the next argument. A name added
// here also needs a branch in apply(), which silently ignores names it has no branch for.
constexpr OptionRule kOptionRules[] = {
    {"headless", false}, {"record", true}, {"key-at", true},   {"key", true},
    {"refreshes", true}, {"force", false}, {"scale", true},    {"fullscreen", false},
    {"vsync", true},     {"help", false},  {"version", false},
};

std::string quoted(std::string_view s) {
  return "'" + std::string(s) + "'";
}

void apply(Options& o, CommandLine& cl, const std::string& name, const std::string& value) {
  const std::string opt = "--" + name;
  if (name == "headless") {
    o.headless = true;
  } else if (name == "force") {
    o.force = true;
  } else if (name == "fullscreen") {
    o.fullscreen = true;
  } else if (name == "help") {
    cl.action = CommandLine::Action::help;
  } else if (name == "version") {
    // Help wins in either order: a later --version leaves it alone, and a later --help replaces
    // version.
    if (cl.action != CommandLine::Action::help) cl.action = CommandLine::Action::version;
  } else if (name == "record") {
    if (value.empty()) throw UsageError(opt + " needs a path");
    o.record = value;
  } else if (name == "key-at") {
    KeyAt k;
    k.text = value;
    // The two forms cannot clash, since a count is digits only and a time must end in s: "30" is
    // refresh 30, "30s" is 30 seconds.
    if (auto n = parse_count(value)) {
      k.refresh = *n;
    } else if (auto ps = parse_seconds(value)) {
      k.time_ps = *ps;
    } else {
      throw UsageError("invalid value " + quoted(value) + " for " + opt +
                       " (a refresh number, or seconds such as 30s)");
    }
    o.key_at = k;
  } else if (name == "key") {
    const auto word = key_word_from_name(value);
    if (!word)
      throw UsageError("unknown key name " + quoted(value) + " for " + opt + " (try " +
                       key_name_summary() + ")");
    o.key = *word;
  } else if (name == "refreshes") {
    const auto n = parse_count(value);
    // Refusing 0 also keeps the `*o.refreshes - 1` in check_combination's message from wrapping
    // round.
    if (!n || *n == 0)
      throw UsageError("invalid value " + quoted(value) + " for " + opt +
                       " (a number of refreshes, at least 1)");
    o.refreshes = *n;
  } else if (name == "scale") {
    const auto n = parse_count(value);
    if (!n || *n < 1 || *n > kMaxScale)
      throw UsageError("invalid value " + quoted(value) + " for " + opt + " (a whole number 1 to " +
                       std::to_string(kMaxScale) + ")");
    o.scale = static_cast<int>(*n);
  } else if (name == "vsync") {
    if (value == "auto") {
      o.vsync = Vsync::automatic;
    } else if (value == "off") {
      o.vsync = Vsync::off;
    } else {
      throw UsageError("invalid value " + quoted(value) + " for " + opt + " (auto or off)");
    }
  }
}

void check_combination(const Options& o) {
  if (o.headless) {
    if (o.scale) throw UsageError("--scale needs a window; it cannot go with --headless");
    if (o.fullscreen) throw UsageError("--fullscreen needs a window; it cannot go with --headless");
  }
  // Refreshes count from 0: with --refreshes 100 the last is 99, so --key-at 99 passes and 100 is
  // refused. A key time given in seconds is not compared.
  if (o.key_at && o.key_at->refresh && o.refreshes && *o.key_at->refresh >= *o.refreshes)
    throw UsageError("--key-at " + o.key_at->text + " is past the end of the run (--refreshes " +
                     std::to_string(*o.refreshes) + " stops after refresh " +
                     std::to_string(*o.refreshes - 1) + ")");
}

}  // namespace

// An explicit --key-at wins with or without a window. Otherwise only a headless run gets a key
// press, at the default refresh.
std::optional<KeyAt> Options::effective_key_at() const {
  if (key_at) return key_at;
  if (!headless) return std::nullopt;
  KeyAt k;
  k.refresh = kDefaultKeyRefresh;
  k.text = std::to_string(kDefaultKeyRefresh);
  return k;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine cl;
  bool vsync_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
      if (arg.size() >= 2 && arg[0] == '-' && arg != "--")
        throw UsageError("unknown option " + quoted(arg) + " (see tav --help)");
      throw UsageError("unexpected argument " + quoted(arg) + "; tav takes options only");
    }
    // Only the first '=' splits, so a value such as a path may contain others.
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const OptionRule* rule = nullptr;
    for (const OptionRule& s : kOptionRules)
      if (name == s.name) rule = &s;
    if (!rule) throw UsageError("unknown option " + quoted("--" + name) + " (see tav --help)");
    std::string value;
    if (rule->takes_value) {
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
      } else if (i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0) {
        // Advancing `i` keeps the loop from reading the value as an option. A value that itself
        // starts with "--" has to be given with '=', while one with a single dash is taken here.
        value = args[++i];
      } else {
        throw UsageError("option --" + name + " needs a value (see tav --help)");
      }
    } else if (eq != std::string::npos) {
      throw UsageError("option --" + name + " takes no value");
    }
    // Noted apart from the value, so that even --vsync auto is refused with --headless.
    if (name == "vsync") vsync_given = true;
    apply(cl.options, cl, name, value);
  }
  // Help and version skip the conflict checks only; a bad value has already thrown in the loop, so
  // "--help --scale 0" is still an error.
  if (cl.action != CommandLine::Action::run) return cl;
  if (cl.options.headless && vsync_given)
    throw UsageError("--vsync needs a window; it cannot go with --headless");
  check_combination(cl.options);
  return cl;
}

std::string version_text() {
  return std::string("tav ") + kVersion + "\n";
}

std::string help_text() {
  return R"(Usage: tav [OPTION]...
Run the TAV intro on an emulated VGA PC: in a window in real time, or headless as
fast as the machine allows. Any key starts the fade-out; closing the window ends at once.

  --headless         no window; virtual time runs as fast as the machine allows
  --record PATH      write every composed refresh: to a directory of PNG files named
                     by refresh index (000000.png, 000001.png, ...), or, for a PATH
                     ending in .mp4, .mkv or .webm, to a video through ffmpeg
  --force            let --record replace the frames in PATH (they are removed first)
                     or an existing video file
  --key-at N         press the key when retrace N begins (right after refresh N);
  --key-at Ts        or at the first retrace after T seconds of virtual time (30s, 1.5s).
                     Headless runs press it after one colour cycle unless told otherwise
  --key NAME         the key to press: Escape (default), Enter, Space, A-Z, 0-9,
                     F1-F12, ..., with Shift+, Ctrl+ or Alt+, or a BIOS word (0x011B)
  --refreshes N      stop after refresh N-1 has been composed (exit status 0)
  --scale N          window of N times 320x240 (default: the largest that fits)
  --fullscreen       start in full screen; Alt+Enter toggles it at any time
  --vsync auto|off   auto (default): when the display refreshes within 1% of the
                     emulated rate, show each refresh on the display's vertical sync,
                     so that motion is even; off: pace by the clock at the exact
                     emulated rate, whatever the display does
  --help             show this help and exit
  --version          show the version and exit

Exit status: 0 on success, 1 on a failure, 2 for a command line error,
130 or 143 when stopped by SIGINT or SIGTERM (recordings are finished first).
)";
}

}  // namespace platform::host
