/*
 * Turns the words of a command line into Options, or throws UsageError at the first mistake it
 * meets. parse_command_line builds getopt_long's tables from kOptions, maps each reported value
 * back to its row, and lets the row's apply check the value and store it through the shared Parse.
 * Rules between options wait until all words are read, so the order of options does not matter to
 * them; a request for help or version skips them. getopt_long keeps its position in globals, so
 * two parses must not run at the same time.
 */
#include "platform/host/cli/options.hpp"

#include <getopt.h>

#include <cctype>
#include <iterator>
#include <set>
#include <string_view>

#include "platform/host/cli/version.hpp"
#include "platform/host/keys/keys.hpp"
#include "platform/host/record/recorder.hpp"

namespace platform::host {

namespace {

// Beyond this a count is surely a typo; it also keeps every product below 2^63.
constexpr uint64_t kMaxCount = 1'000'000'000'000ull;
// At 320x240 a scale of 16 is already a window of 5120x3840.
constexpr int kMaxScale = 16;
constexpr int64_t kPsPerSecond = 1'000'000'000'000;
// In picoseconds this is 10^18, which leaves room below the int64_t limit of about 9.22 * 10^18
// for the fraction added on top.
constexpr int64_t kMaxSeconds = 1'000'000;

// Signs, spaces and the empty string all fail here, so the parsers built on this need no checks of
// their own for "-1" or "+5".
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  // The cast matters: isdigit is undefined for a negative char other than EOF, which a byte above
  // 127 can be where char is signed.
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Empty for anything but plain digits up to kMaxCount; the callers turn that into a message naming
// the range they accept.
std::optional<uint64_t> parse_count(std::string_view s) {
  // The limit itself has 13 digits, and 13 nines still fit in 64 bits, so the loop cannot overflow
  // before the range check. Leading zeros count towards the length.
  if (!all_digits(s) || s.size() > 13) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) v = v * 10 + static_cast<uint64_t>(c - '0');
  if (v > kMaxCount) return std::nullopt;
  return v;
}

// "12s", "0.5s", "1.25s": whole picoseconds, rounded down below a picosecond.
std::optional<int64_t> parse_seconds(std::string_view s) {
  // The suffix is what tells a time from a refresh number: "30" is left to parse_count, "30s" is
  // read here.
  if (s.size() < 2 || s.back() != 's') return std::nullopt;
  s.remove_suffix(1);
  const size_t dot = s.find('.');
  const std::string_view whole = s.substr(0, dot);
  // Without a dot the fraction is empty and allowed to be; with one it needs digits, so "5.s" is
  // refused, as is ".5s" for its empty whole part.
  const std::string_view frac = dot == std::string_view::npos ? "" : s.substr(dot + 1);
  // Seven digits are enough for kMaxSeconds, and twelve decimals reach down to one picosecond; a
  // longer fraction is refused.
  if (!all_digits(whole) || (dot != std::string_view::npos && !all_digits(frac)) ||
      whole.size() > 7 || frac.size() > 12)
    return std::nullopt;
  int64_t seconds = 0;
  for (char c : whole) seconds = seconds * 10 + (c - '0');
  if (seconds > kMaxSeconds) return std::nullopt;
  int64_t ps = 0, unit = kPsPerSecond;
  // Each digit is worth a tenth of the one before, in integers throughout. For "1.25s" the 2 adds
  // 200,000,000,000 and the 5 adds 50,000,000,000, giving 1,250,000,000,000 ps with the whole
  // second.
  for (char c : frac) {
    unit /= 10;
    ps += (c - '0') * unit;
  }
  return seconds * kPsPerSecond + ps;
}

std::string quoted(std::string_view s) {
  return "'" + std::string(s) + "'";
}

// The state of one parse, handed to each option's apply.
struct Parse {
  // A reference, so what the rows store lands directly in the CommandLine that parse_command_line
  // returns.
  CommandLine& cl;
  std::string option;           // "--name" in full, however the user shortened it
  std::set<std::string> given;  // the names seen so far, for the rules between options

  Options& o() { return cl.options; }
  [[noreturn]] void invalid(std::string_view value, const std::string& expected) const {
    throw UsageError("invalid value " + quoted(value) + " for " + option + " (" + expected + ")");
  }
};

// One line of the option table. apply is a plain function pointer, so a row's lambda can capture
// nothing and reaches the parse through its first argument; an option without a value gets an
// empty string.
struct OptionRow {
  const char* name;
  bool takes_value;
  char short_name;  // 0 for none
  void (*apply)(Parse&, const std::string& value);
};

const std::string kCountLimit = std::to_string(kMaxCount);

// Every option, in the order of --help. An option is a field in Options, a row here (its
// apply checks the value and says what was expected through Parse::invalid), a line in
// help_text(), and, if it rules out or needs another option, a line in
// check_combination(); the manual page and the README name it too. The tests hold the
// help, the manual and the README to this table. getopt_long then gives it prefixes,
// `=` and `--` for free.
constexpr OptionRow kOptions[] = {
    {"headless", false, 0, [](Parse& p, const std::string&) { p.o().headless = true; }},
    {"record", true, 0,
     [](Parse& p, const std::string& v) {
       // An empty value can still arrive, as in `--record=`, because getopt_long counts it as
       // given.
       if (v.empty()) throw UsageError(p.option + " needs a path");
       p.o().record = v;
     }},
    {"lossless", false, 0, [](Parse& p, const std::string&) { p.o().lossless = true; }},
    {"force", false, 0, [](Parse& p, const std::string&) { p.o().force = true; }},
    {"key-at", true, 0,
     [](Parse& p, const std::string& v) {
       // Starts with neither refresh nor time set, which is how "never" is stored. The option then
       // still counts as given, so effective_key_at does not fall back to the program's own key
       // press.
       KeyAt k;
       k.text = v;
       // The two forms cannot both match: a count is digits alone and a time must end in 's'.
       if (auto n = parse_count(v)) {
         k.refresh = *n;
       } else if (auto ps = parse_seconds(v)) {
         k.time_ps = *ps;
       } else if (v != "never") {
         p.invalid(v, "a refresh number 0 to " + kCountLimit + ", seconds up to " +
                          std::to_string(kMaxSeconds) + "s such as 30s or 1.5s, or never");
       }
       p.o().key_at = k;
     }},
    {"key", true, 0,
     [](Parse& p, const std::string& v) {
       const auto word = key_word_from_name(v);
       if (!word)
         throw UsageError("unknown key name " + quoted(v) + " for " + p.option + " (try " +
                          key_name_summary() + ")");
       p.o().key = *word;
     }},
    {"refreshes", true, 0,
     [](Parse& p, const std::string& v) {
       const auto n = parse_count(v);
       // Zero is refused here because check_combination takes refreshes - 1 as the last refresh,
       // which would wrap around in an unsigned number.
       if (!n || *n == 0) p.invalid(v, "a number of refreshes, 1 to " + kCountLimit);
       p.o().refreshes = *n;
     }},
    {"scale", true, 0,
     [](Parse& p, const std::string& v) {
       const auto n = parse_count(v);
       if (!n || *n < 1 || *n > kMaxScale)
         p.invalid(v, "a whole number 1 to " + std::to_string(kMaxScale));
       // The cast to int loses nothing once the value is known to be at most kMaxScale.
       p.o().scale = static_cast<int>(*n);
     }},
    {"fullscreen", false, 0, [](Parse& p, const std::string&) { p.o().fullscreen = true; }},
    {"vsync", true, 0,
     [](Parse& p, const std::string& v) {
       if (v == "auto") {
         p.o().vsync = Vsync::automatic;
       } else if (v == "off") {
         p.o().vsync = Vsync::off;
       } else {
         p.invalid(v, "auto or off");
       }
     }},
    {"from", true, 0,
     [](Parse& p, const std::string& v) {
       const auto n = parse_count(v);
       if (!n) p.invalid(v, "a refresh number, 0 to " + kCountLimit);
       p.o().from = *n;
     }},
    {"inspect", false, 0, [](Parse& p, const std::string&) { p.o().inspect = true; }},
    {"trace", true, 0,
     [](Parse& p, const std::string& v) {
       if (v.empty()) throw UsageError(p.option + " needs a path");
       p.o().trace = v;
     }},
    {"trace-memory", false, 0, [](Parse& p, const std::string&) { p.o().trace_memory = true; }},
    {"trace-calls", false, 0, [](Parse& p, const std::string&) { p.o().trace_calls = true; }},
    {"look", true, 0,
     [](Parse& p, const std::string& v) {
       const auto look = look_named(v);
       if (!look) p.invalid(v, "sharp or vga");
       p.o().look = *look;
     }},
    {"shots", true, 0,
     [](Parse& p, const std::string& v) {
       if (v.empty()) throw UsageError(p.option + " needs a directory");
       p.o().shots = v;
     }},
    {"help", false, 'h',
     [](Parse& p, const std::string&) { p.cl.action = CommandLine::Action::help; }},
    {"version", false, 'V',
     [](Parse& p, const std::string&) {
       // Help wins over version in either order: it overwrites a version seen earlier, and a later
       // --version leaves it alone.
       if (p.cl.action != CommandLine::Action::help) p.cl.action = CommandLine::Action::version;
     }},
};

// Throws for the first rule broken, in the order below. `given` is asked where Options cannot show
// that the user wrote the option, since `--vsync auto` and `--from 0` store just what the defaults
// hold.
void check_combination(const Options& o, const std::set<std::string>& given) {
  if (o.headless) {
    for (const char* windowed : {"scale", "fullscreen", "vsync", "shots"})
      if (given.count(windowed))
        throw UsageError(std::string("--") + windowed +
                         " needs a window; it cannot go with --headless");
    // A program that waits for its key never ends without it; one that ends on its own
    // asks for no key.
    if (o.key_at && !o.key_at->refresh && !o.key_at->time_ps && !o.refreshes &&
        o.program_key_at != kNeverPress)
      throw UsageError(
          "--key-at never needs --refreshes: without a key a headless run does "
          "not end");
  }
  // With the view open, --record and --trace are ruled out, so of the three uses of --from it is
  // the paused start that remains.
  if (o.inspect) {
    if (o.headless) throw UsageError("--inspect needs a window; it cannot go with --headless");
    // Going back re-runs the machine: a recording or trace of it would repeat itself.
    for (const char* written : {"record", "trace"})
      if (given.count(written))
        throw UsageError(std::string("--") + written + " cannot go with --inspect");
    // The view's panels show the emulated pixels themselves, to be read one by one.
    if (o.look == Look::vga)
      throw UsageError(
          "--look vga cannot go with --inspect: the inside view shows the pixels "
          "as they are");
  }
  // These two add lines to the trace file, so without one they would have no effect.
  if (o.trace_memory && !o.trace) throw UsageError("--trace-memory needs --trace FILE");
  if (o.trace_calls && !o.trace) throw UsageError("--trace-calls needs --trace FILE");
  if (given.count("from") && !o.trace && !o.record && !o.inspect)
    throw UsageError("--from needs --trace, --record or --inspect: it says where they begin");
  // Refreshes count from 0, so --refreshes 10 composes 0 to 9: --from 9 still gets one refresh,
  // --from 10 would get none.
  if (o.refreshes && o.from >= *o.refreshes)
    throw UsageError("--from " + std::to_string(o.from) +
                     " is past the end of the run (--refreshes " + std::to_string(*o.refreshes) +
                     " stops after refresh " + std::to_string(*o.refreshes - 1) + ")");
  // Must come before the next rule, which dereferences o.record.
  if (o.lossless && !o.record) throw UsageError("--lossless needs --record x.mkv");
  if (o.lossless && !takes_lossless_video(*o.record))
    throw UsageError("cannot record " + *o.record +
                     " losslessly: --lossless writes FFV1 into a .mkv file (PNG frames and "
                     ".apng files are lossless as they are)");
  // PNG frames, animated PNGs and lossless videos are the refresh as composed, at its
  // own size; only a scaled video can show the look.
  if (o.headless && o.look == Look::vga && !(o.record && is_scaled_video(*o.record, o.lossless)))
    throw UsageError(
        "--look vga is drawn in a window or a video; headless, it needs --record with a "
        "video (.mp4, .mkv or .webm) that is not --lossless");
  // Compares refresh numbers with each other; a key time given in seconds is not checked against
  // --refreshes. With --refreshes 100, a key at 99 passes and one at 100 is refused.
  if (o.key_at && o.key_at->refresh && o.refreshes && *o.key_at->refresh >= *o.refreshes)
    throw UsageError("--key-at " + o.key_at->text + " is past the end of the run (--refreshes " +
                     std::to_string(*o.refreshes) + " stops after refresh " +
                     std::to_string(*o.refreshes - 1) + ")");
}

// getopt_long reports a long option by this value plus its row, a short one by its letter.
constexpr int kLongOptionBase = 256;

// Finds the row for a value from getopt_long: 258 is row 2, --lossless, and 'h' is --help. The
// test for a short name of 0 is needed because an unknown long option arrives as 0, which would
// otherwise match the first row without a letter. Null means no such option.
const OptionRow* row_for(int value) {
  for (size_t i = 0; i < std::size(kOptions); ++i)
    if (value == kLongOptionBase + static_cast<int>(i) ||
        (kOptions[i].short_name != 0 && value == kOptions[i].short_name))
      return &kOptions[i];
  return nullptr;
}

// getopt_long says only "unknown" for a name that is unknown or a prefix of several.
[[noreturn]] void refuse_long_option(std::string_view word, const std::string& see_help) {
  // Cuts the dashes and any "=value" off, so "--s=3" gives "s". Without an '=' the length comes
  // out huge, and substr stops at the end of the word.
  const std::string_view name = word.substr(2, word.find('=') - 2);
  std::string matches;
  for (const OptionRow& s : kOptions)
    if (std::string_view(s.name).substr(0, name.size()) == name)
      matches += std::string(matches.empty() ? "" : ", ") + "--" + s.name;
  // A comma means at least two names were joined: "--re" matches --record and --refreshes and is
  // reported with both.
  if (matches.find(',') != std::string::npos)
    throw UsageError("option " + quoted(std::string("--") + std::string(name)) + " is ambiguous (" +
                     matches + ")");
  throw UsageError("unknown option " + quoted(std::string("--") + std::string(name)) + see_help);
}

}  // namespace

// An explicit --key-at decides on its own, in a window as well. The program's default is
// considered when the option is absent, and then for headless runs alone.
std::optional<KeyAt> Options::effective_key_at() const {
  if (key_at) {
    if (!key_at->refresh && !key_at->time_ps) return std::nullopt;
    return key_at;
  }
  if (!headless || program_key_at == kNeverPress) return std::nullopt;
  KeyAt k;
  k.refresh = program_key_at;
  // The text is filled in here too, so that a default press can be named in messages like one from
  // the command line.
  k.text = std::to_string(program_key_at);
  return k;
}

CommandLine parse_command_line(const std::vector<std::string>& args, const Program& program) {
  const std::string see_help = std::string(" (see ") + program.name + " --help)";
  // getopt_long permutes its argv, so it gets copies of the words.
  std::vector<std::string> words{program.name};
  // All words must be in place before their addresses are taken below: growing the vector later
  // could move the strings and leave argv dangling.
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // A null after the last word, as main's argv has; argc does not count it.
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  std::vector<option> longs;
  std::string shorts = ":";  // a missing value comes back as ':', apart from unknown options
  for (size_t i = 0; i < std::size(kOptions); ++i) {
    const OptionRow& s = kOptions[i];
    // The null flag pointer makes getopt_long return the last member instead of storing it. An
    // option with a letter returns that letter, so --help and -h arrive as the same value.
    longs.push_back({s.name, s.takes_value ? required_argument : no_argument, nullptr,
                     s.short_name != 0 ? s.short_name : kLongOptionBase + static_cast<int>(i)});
    if (s.short_name != 0) shorts += s.short_name;
  }
  // getopt_long finds the end of the table by an entry of zeros.
  longs.push_back({});

  CommandLine cl;
  // The program's own key and key time go in before parsing, so --key can replace the one and
  // --key-at can override the other.
  cl.options.key = program.key;
  cl.options.program_key_at = program.key_at;
  cl.options.title = program.shown_title();
  Parse p{cl, {}, {}};
  opterr = 0;  // the messages below are tav's own, one line each
  optind = 0;  // 0 makes glibc start afresh rather than continue an earlier parse
  for (;;) {
    const int c = getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), nullptr);
    if (c == -1) break;
    // The last word consumed: for a refused long option the option itself, for a value given as a
    // separate word that value.
    const std::string_view word = argv[optind - 1];
    // On an error c is just '?' or ':', and optopt tells which option it was about: its table
    // value when the option is known, 0 for an unknown or ambiguous long name.
    const OptionRow* row = row_for(c == '?' || c == ':' ? optopt : c);
    if (c == ':')
      throw UsageError("option --" + std::string(row->name) + " needs a value" + see_help);
    if (c == '?') {
      // A known option reported with '?' can only have been given an unwanted value, as in
      // `--headless=1`.
      if (row) throw UsageError("option --" + std::string(row->name) + " takes no value");
      if (optopt == 0) refuse_long_option(word, see_help);
      throw UsageError("unknown option " + quoted(std::string("-") + static_cast<char>(optopt)) +
                       see_help);
    }
    // A value that is the next word and looks like an option is surely a forgotten one
    // (`--record --headless`); `--record=--x` or `./--x` still name such a path.
    if (row->takes_value && optarg == argv[optind - 1] && word.substr(0, 2) == "--")
      throw UsageError("option --" + std::string(row->name) + " needs a value" + see_help);
    // Set before apply runs, because the messages thrown from a row name the option through it.
    p.option = std::string("--") + row->name;
    // The full name from the table goes in, so `--rec` is found under "record" by
    // check_combination.
    p.given.insert(row->name);
    // optarg is null for an option without a value, and a std::string must not be built from null.
    // A repeated option runs apply again, and the later value replaces the earlier one.
    row->apply(p, row->takes_value ? optarg : "");
  }
  // getopt_long has moved words that are not options to the end of argv, and those after `--` stay
  // there too; the first of them is reported.
  if (optind < argc)
    throw UsageError("unexpected argument " + quoted(argv[optind]) + "; " + program.name +
                     " takes options only");
  // Help and version skip the rules between options, so `--lossless --help` still shows the help.
  // A malformed or unknown option has already thrown by now.
  if (cl.action != CommandLine::Action::run) return cl;
  check_combination(cl.options, p.given);
  return cl;
}

// Reads kOptions itself, so a new row shows up here without further work.
std::vector<OptionSpelling> option_spellings() {
  std::vector<OptionSpelling> out;
  for (const OptionRow& row : kOptions)
    out.push_back({std::string("--") + row.name, row.short_name, row.takes_value});
  return out;
}

// A program of one's own says which tav runs it.
std::string version_text(const Program& program) {
  const std::string tav = std::string("tav ") + kVersion;
  // The string_view makes this a comparison of text rather than of pointers. A program named
  // "demo" prints "demo (tav ...)", with the version in place of the dots.
  return (program.name == std::string_view("tav") ? tav : program.name + (" (" + tav + ")")) + "\n";
}

std::string help_text(const Program& program) {
  // This sentence completes the --key-at entry and depends on the program, which is why the help
  // text below is split in two around it.
  const std::string press = program.key_at == kNeverPress
                                ? "Headless runs press it only when told"
                                : "Headless runs press it at retrace " +
                                      std::to_string(program.key_at) + " unless told otherwise";
  return std::string("Usage: ") + program.name + " [OPTION]...\nRun " + program.about +
         R"( on an emulated VGA PC:
in a window in real time, or headless as fast as the machine allows. Closing the
window ends at once.

  --headless         no window; virtual time runs as fast as the machine allows
  --record PATH      write every composed refresh: to a directory of PNG files named
                     by refresh index (000000.png, 000001.png, ...); for a PATH
                     ending in .apng, to an animated PNG at the native size; for
                     .mp4, .mkv or .webm, to a video through ffmpeg (any case)
  --lossless         with --record x.mkv: FFV1 at the native size, every pixel kept
  --force            let --record replace the frames in PATH (they are removed first)
                     or an existing file
  --key-at N         press the key when retrace N begins (right after refresh N);
  --key-at Ts        or at the first retrace after T seconds of virtual time (30s, 1.5s);
  --key-at never     or not at all
                     )" +
         press + R"(
  --key NAME         the key to press: Escape (default), Enter, Space, A-Z, 0-9,
                     F1-F10, ..., with Shift+, Ctrl+ or Alt+, or a BIOS word (0x011B)
  --refreshes N      stop after refresh N-1 has been composed (exit status 0)
  --scale N          window of N times 320x240 (default: the largest that fits)
  --fullscreen       start in full screen; Alt+Enter toggles it at any time
  --vsync auto|off   auto (default): when the display refreshes within 1% of the
                     emulated rate, show each refresh on the display's vertical sync,
                     so that motion is even; off: pace by the clock at the exact
                     emulated rate, whatever the display does
  --from N           begin --trace and --record at refresh N (default 0); the
                     window of --inspect opens paused there
  --inspect          the window with the inside view: the whole virtual screen, the
                     palette, the registers and what the program did each refresh;
                     Pause or Space pauses, Right steps a refresh, Down a frame, Left
                     goes back a refresh, PgUp a second, - and + set the speed,
                     W tints the bytes the refresh wrote and read
  --trace FILE       write the bus activity to FILE as text: a line for every port
                     access and BIOS call with its refresh and virtual time, memory
                     writes summed up per refresh (see the README for the format)
  --trace-memory     ... and a line for every memory write too
  --trace-calls      ... and a line for every call of a graphics routine or BIOS
                     helper the program makes
  --look sharp|vga   sharp (default): square pixels; vga: as a VGA monitor showed
                     them, with its scan lines, a slight blur and a faint dot mask, in
                     the window at twice the picture's size or more and in videos.
                     F11 switches the look in the window at any time
  --shots DIR        where F12 in the window writes a PNG of the refresh on screen
                     (default: the current directory)
  -h, --help         show this help and exit
  -V, --version      show the version and exit

Any unambiguous prefix of an option will do (--head); -- ends the options.

Exit status: 0 on success, 1 on a failure, 2 for a command line error,
129, 130 or 143 when stopped by SIGHUP, SIGINT or SIGTERM (recordings are finished
first).
)";
}

}  // namespace platform::host
