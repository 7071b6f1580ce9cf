/*
 * Feeds argument lists to the command-line parser and checks the action and options it returns, or
 * the message of the UsageError it throws. Two constant programs supply the defaults: one waits
 * for a key at a set refresh, the other ends without one. Most cases sit in two tables, one of
 * accepted lists with a check on the result and one of refused lists with a piece of the message.
 * The remaining tests cover help and version requests, the rules that depend on the program, and
 * whether the help, the README and the option table agree. The README is found through the
 * environment variable TAV_SOURCE_DIR; otherwise the tests share only constants and can run in any
 * order.
 */
#include "platform/host/cli/options.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace platform::host {
namespace {

using Args = std::vector<std::string>;

// A program that waits for its key, as the intro does, and one that ends on its own.
void no_entry() {}
// It sets key_at but no key, so the tests on it also show which key is used when a program names
// none.
constexpr Program kWaits{.name = "waits",
                         .about = "a program that waits",
                         .title = "A Program That Waits",
                         .entry = no_entry,
                         .key_at = 3255};
// The opposite case: a key of its own, but no key_at and no title, so both fallbacks can be seen.
constexpr Program kEnds{
    .name = "ends", .about = "a program that ends", .entry = no_entry, .key = 0x1E61};

// The short form for cases where the program makes no difference. Tests that need kEnds call the
// two-argument function by its full name.
CommandLine parse_command_line(const Args& args) {
  return platform::host::parse_command_line(args, kWaits);
}

struct Accepted {
  Args args;
  // Gets the options alone; the loop checks the action.
  std::function<void(const Options&)> check;
};

TEST(CommandLine, AcceptedForms) {
  const std::vector<Accepted> cases = {
      {{},
       [](const Options& o) {
         EXPECT_FALSE(o.headless);
         EXPECT_FALSE(o.record);
         // Stays empty although kWaits has a key_at of 3255: this field holds what the user typed,
         // and effective_key_at brings in the program's value.
         EXPECT_FALSE(o.key_at);
         EXPECT_EQ(o.key, 0x011B);
         EXPECT_FALSE(o.refreshes);
         EXPECT_EQ(o.vsync, Vsync::automatic);
         EXPECT_EQ(o.look, Look::sharp);
       }},
      {{"--look", "vga"}, [](const Options& o) { EXPECT_EQ(o.look, Look::vga); }},
      {{"--headless", "--record", "out.MKV", "--look=vga"},
       [](const Options& o) { EXPECT_EQ(o.look, Look::vga); }},
      {{"--headless", "--look", "sharp"}, [](const Options& o) { EXPECT_EQ(o.look, Look::sharp); }},
      {{"--headless", "--record", "out.mp4"},
       [](const Options& o) {
         EXPECT_TRUE(o.headless);
         EXPECT_EQ(o.record, "out.mp4");
       }},
      {{"--record=frames/"}, [](const Options& o) { EXPECT_EQ(o.record, "frames/"); }},
      {{"--key-at", "700"},
       [](const Options& o) {
         ASSERT_TRUE(o.key_at);
         // A key time is either a refresh number or a time in picoseconds, and the form not used
         // stays empty. A plain number is a refresh; a trailing s makes it seconds.
         EXPECT_EQ(o.key_at->refresh, 700u);
         EXPECT_FALSE(o.key_at->time_ps);
       }},
      {{"--key-at=30s"},
       [](const Options& o) {
         ASSERT_TRUE(o.key_at);
         // Thirty seconds are 30 * 10^12 picoseconds. The smallest step that can be typed is the
         // twelfth decimal, which gives 1.
         EXPECT_EQ(o.key_at->time_ps, 30'000'000'000'000);
         EXPECT_FALSE(o.key_at->refresh);
       }},
      {{"--key-at", "1.25s"},
       [](const Options& o) { EXPECT_EQ(o.key_at->time_ps, 1'250'000'000'000); }},
      {{"--key-at", "0.000000000001s"}, [](const Options& o) { EXPECT_EQ(o.key_at->time_ps, 1); }},
      {{"--key", "Space"}, [](const Options& o) { EXPECT_EQ(o.key, 0x3920); }},
      {{"--key", "shift+a"}, [](const Options& o) { EXPECT_EQ(o.key, 0x1E41); }},
      {{"--key=0x1C0D"}, [](const Options& o) { EXPECT_EQ(o.key, 0x1C0D); }},
      {{"--refreshes", "1"}, [](const Options& o) { EXPECT_EQ(o.refreshes, 1u); }},
      // The key enters right after the last refresh: allowed, if of no use.
      {{"--key-at", "99", "--refreshes", "100"},
       [](const Options& o) { EXPECT_EQ(o.key_at->refresh, 99u); }},
      {{"--scale", "3", "--fullscreen", "--vsync", "off"},
       [](const Options& o) {
         EXPECT_EQ(o.scale, 3);
         EXPECT_TRUE(o.fullscreen);
         EXPECT_EQ(o.vsync, Vsync::off);
       }},
      {{"--record", "a", "--record", "b"}, [](const Options& o) { EXPECT_EQ(o.record, "b"); }},
      {{"--force"}, [](const Options& o) { EXPECT_TRUE(o.force); }},
      {{"--shots", "shots/"}, [](const Options& o) { EXPECT_EQ(o.shots, "shots/"); }},
      // Any unambiguous prefix, with its value in either form.
      {{"--head", "--rec", "x.mkv", "--ref=5", "--key-", "2"},
       [](const Options& o) {
         // --key- is enough for --key-at because --key itself does not begin with it. --k fits
         // both and is refused in the other table.
         EXPECT_TRUE(o.headless);
         EXPECT_EQ(o.record, "x.mkv");
         EXPECT_EQ(o.refreshes, 5u);
         EXPECT_EQ(o.key_at->refresh, 2u);
       }},
      // An exact name wins over the longer names it begins.
      {{"--key", "Enter"}, [](const Options& o) { EXPECT_EQ(o.key, 0x1C0D); }},
      // `--` ends the options; nothing may follow, but it may come last.
      {{"--headless", "--"}, [](const Options& o) { EXPECT_TRUE(o.headless); }},
      // A value beginning with one dash is a value.
      {{"--record", "-frames"}, [](const Options& o) { EXPECT_EQ(o.record, "-frames"); }},
      {{"--record=--odd"}, [](const Options& o) { EXPECT_EQ(o.record, "--odd"); }},
      {{"--headless", "--key-at", "never", "--refreshes", "10"},
       [](const Options& o) {
         ASSERT_TRUE(o.key_at);
         // never leaves key_at present with both of its fields empty. That differs from an absent
         // key_at, which would let a headless run fall back on the program's own refresh.
         EXPECT_FALSE(o.key_at->refresh);
         EXPECT_FALSE(o.key_at->time_ps);
         EXPECT_FALSE(o.effective_key_at());
       }},
      // In a window, never is what happens anyway: the user presses the key.
      {{"--key-at", "never"}, [](const Options& o) { EXPECT_FALSE(o.effective_key_at()); }},
      {{"--headless", "--trace", "t.txt", "--trace-memory", "--from", "100", "--refreshes", "200"},
       [](const Options& o) {
         EXPECT_EQ(o.trace, "t.txt");
         EXPECT_TRUE(o.trace_memory);
         // The start lies before the 200 refreshes are over; a start equal to the count is
         // refused.
         EXPECT_EQ(o.from, 100u);
       }},
      {{"--record", "f/", "--from=3"}, [](const Options& o) { EXPECT_EQ(o.from, 3u); }},
      {{"--inspect", "--from", "1337"},
       [](const Options& o) {
         EXPECT_TRUE(o.inspect);
         EXPECT_EQ(o.from, 1337u);
       }},
      {{"--inspect", "--scale", "2"},
       [](const Options& o) {
         EXPECT_TRUE(o.inspect);
         EXPECT_EQ(o.scale, 2);
       }},
      {{"--refreshes", "1000000000000"},
       [](const Options& o) { EXPECT_EQ(o.refreshes, 1'000'000'000'000u); }},
  };
  for (const Accepted& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    // Nothing here catches a UsageError, so a form that is wrongly refused ends the test at that
    // row, with the joined arguments in the report.
    const CommandLine cl = parse_command_line(c.args);
    EXPECT_EQ(cl.action, CommandLine::Action::run);
    c.check(cl.options);
  }
}

struct Refused {
  Args args;
  // Only a part has to match, so a row can leave out the hint that follows the message.
  std::string fragment;  // of the message
};

TEST(CommandLine, RefusedForms) {
  // Refreshes count from 0, so a run of 10 stops after refresh 9, and --key-at 100 with
  // --refreshes 100 is one too late where 99 is accepted. Messages give the full option name even
  // when a prefix was typed: --vs is reported as --vsync. In -hx the unknown x is refused although
  // h came first. An ambiguous prefix lists its candidates.
  const std::vector<Refused> cases = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"frames"}, "unexpected argument 'frames'"},
      {{"--record"}, "--record needs a value"},
      {{"--record", "--headless"}, "--record needs a value"},
      {{"--record="}, "--record needs a path"},
      {{"--refreshes", "abc"}, "invalid value 'abc' for --refreshes"},
      {{"--refreshes", "0"}, "invalid value '0' for --refreshes"},
      {{"--refreshes", "-5"}, "invalid value '-5' for --refreshes"},
      {{"--refreshes", "99999999999999999999"}, "for --refreshes"},
      {{"--key-at", "12x"}, "invalid value '12x' for --key-at"},
      {{"--key-at", "s"}, "invalid value 's' for --key-at"},
      {{"--key-at", "-1s"}, "invalid value '-1s' for --key-at"},
      {{"--key-at", "1.5"}, "invalid value '1.5' for --key-at"},
      {{"--key-at", "100", "--refreshes", "100"}, "--key-at 100 is past the end of the run"},
      {{"--refreshes", "10", "--key-at", "5000"}, "stops after refresh 9"},
      {{"--key", "Bogus"}, "unknown key name 'Bogus'"},
      {{"--key", "Ctrl+1"}, "unknown key name 'Ctrl+1'"},
      {{"--scale", "0"}, "invalid value '0' for --scale"},
      {{"--scale", "17"}, "invalid value '17' for --scale"},
      {{"--vsync", "maybe"}, "invalid value 'maybe' for --vsync"},
      {{"--look", "crt"}, "invalid value 'crt' for --look (sharp or vga)"},
      {{"--headless", "--look", "vga"}, "headless, it needs --record with a video"},
      {{"--headless", "--record", "frames", "--look", "vga"}, "--look vga is drawn in a window"},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--headless", "--scale", "2"}, "--scale needs a window"},
      {{"--headless", "--fullscreen"}, "--fullscreen needs a window"},
      {{"--headless", "--shots", "x"}, "--shots needs a window"},
      {{"--shots="}, "--shots needs a directory"},
      {{"--headless", "--vsync", "off"}, "--vsync needs a window"},
      {{"--headless", "--vs", "off"}, "--vsync needs a window"},
      {{"--", "--headless"}, "unexpected argument '--headless'"},
      {{"--headless", "--", "frames"}, "unexpected argument 'frames'"},
      {{"-"}, "unexpected argument '-'"},
      {{"-hx"}, "unknown option '-x'"},
      {{"--k", "A"}, "option '--k' is ambiguous (--key-at, --key)"},
      {{"--f"}, "option '--f' is ambiguous (--force, --fullscreen, --from)"},
      {{"--headless", "--trace-memory"}, "--trace-memory needs --trace FILE"},
      {{"--headless", "--lossless", "--record", "x.mp4"}, "cannot record x.mp4 losslessly"},
      {{"--headless", "--lossless", "--record", "x.WebM"}, "--lossless writes FFV1 into a .mkv"},
      {{"--headless", "--lossless", "--record", "frames"}, "cannot record frames losslessly"},
      {{"--headless", "--from", "5"}, "--from needs --trace, --record or --inspect"},
      {{"--headless", "--trace", "t", "--from", "x"}, "invalid value 'x' for --from"},
      {{"--headless", "--trace", "t", "--from", "9", "--refreshes", "9"},
       "--from 9 is past the end of the run"},
      {{"--headless", "--trace="}, "--trace needs a path"},
      {{"--inspect", "--headless"}, "--inspect needs a window"},
      {{"--inspect", "--record", "f/"}, "--record cannot go with --inspect"},
      {{"--inspect", "--trace", "t"}, "--trace cannot go with --inspect"},
      {{"--inspect", "--look", "vga"}, "--look vga cannot go with --inspect"},
      {{"--headlessly"}, "unknown option '--headlessly'"},
      {{"--head=1"}, "--headless takes no value"},
      {{"--help=me"}, "--help takes no value"},
      {{"--rec"}, "--record needs a value"},
      {{"--headless", "--key-at", "never"}, "--key-at never needs --refreshes"},
      // The limits are in the messages.
      {{"--refreshes", "1000000000001"}, "1 to 1000000000000)"},
      {{"--key-at", "1000000000001"}, "0 to 1000000000000, seconds up to 1000000s"},
      {{"--key-at", "1000001s"}, "seconds up to 1000000s"},
      {{"--key-at", "Never"}, "or never)"},
  };
  for (const Refused& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    try {
      parse_command_line(c.args);
      // Reached only when the parser did not throw. Another type of exception is not caught below
      // and fails the test by itself.
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
      // The message must fit on one line, whatever arguments it quotes.
      EXPECT_EQ(message.find('\n'), std::string::npos) << "one line: " << message;
    }
  }
}

TEST(CommandLine, HelpAndVersionWinOverTheRest) {
  EXPECT_EQ(parse_command_line({"--version"}).action, CommandLine::Action::version);
  EXPECT_EQ(parse_command_line({"--help"}).action, CommandLine::Action::help);
  // Help beats version here although it comes second, and -Vh below shows the same for joined
  // short options.
  EXPECT_EQ(parse_command_line({"--version", "--help"}).action, CommandLine::Action::help);
  EXPECT_EQ(parse_command_line({"-V"}).action, CommandLine::Action::version);
  EXPECT_EQ(parse_command_line({"-h"}).action, CommandLine::Action::help);
  EXPECT_EQ(parse_command_line({"-Vh"}).action, CommandLine::Action::help);
  EXPECT_EQ(parse_command_line({"--vers"}).action, CommandLine::Action::version);
  // A run's combination rules do not apply to a request for help.
  EXPECT_EQ(parse_command_line({"--headless", "--scale", "2", "--help"}).action,
            CommandLine::Action::help);
  // F11 is a key, not an option, so the comparison with the option table further down would not
  // notice its loss.
  for (const char* option : {"--headless", "--record", "--key-at", "--key", "--refreshes",
                             "--force", "--scale", "--fullscreen", "--vsync", "--look", "F11"})
    EXPECT_NE(help_text(kWaits).find(option), std::string::npos) << option;
}

// The options --help lists, in its order: each line that begins, after the indent, with
// a dash holds one or two spellings ("-h, --help"), each followed by its value's
// placeholder if it takes one ("--record PATH"). An option on several lines (--key-at)
// counts once.
std::vector<OptionSpelling> help_options() {
  std::vector<OptionSpelling> out;
  std::istringstream in(help_text(kWaits));
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(' ');
    // Skips blank lines, lines without an indent and continuation text.
    if (start == std::string::npos || start == 0 || line[start] != '-') continue;
    // Two spaces end the spellings and begin the description. Where there are none, the length is
    // huge and substr takes the rest of the line. A line such as "  -h, --help  text" leaves "-h,
    // --help", which the comma then splits.
    const std::string head = line.substr(start, line.find("  ", start) - start);
    OptionSpelling o;
    std::istringstream parts(head);
    for (std::string part; std::getline(parts, part, ',');) {
      part.erase(0, part.find_first_not_of(' '));
      const std::string word = part.substr(0, part.find(' '));
      // Two characters are a dash and a letter, so a short spelling; a longer word is the full
      // name.
      if (word.size() == 2) {
        o.short_name = word[1];
      } else {
        o.name = word;
        // A space left after the trimming means that a placeholder follows the name.
        o.takes_value = part.find(' ') != std::string::npos;
      }
    }
    // Compares only with the last entry, so the lines of one option have to stand together to
    // count once.
    if (!out.empty() && out.back().name == o.name) continue;
    out.push_back(o);
  }
  return out;
}

TEST(CommandLine, TheHelpTheReadmeAndTheOptionTableNameTheSameOptions) {
  const std::vector<OptionSpelling> table = option_spellings(), help = help_options();
  // A change in the help's layout would leave the list short; this reports it as such before the
  // names are compared.
  ASSERT_GE(help.size(), 10u) << "the help's option lines were not found";
  // Runs to the end of the longer list, so an extra option at the end of either one is found.
  // There the shorter list yields "nothing" and the fatal comparison returns before help[i] or
  // table[i] is read out of range.
  for (size_t i = 0; i < std::max(table.size(), help.size()); ++i) {
    const std::string in_table = i < table.size() ? table[i].name : "nothing";
    const std::string in_help = i < help.size() ? help[i].name : "nothing";
    ASSERT_EQ(in_help, in_table) << "option " << i << " of the help and of the table";
    EXPECT_EQ(help[i].short_name, table[i].short_name) << in_table;
    EXPECT_EQ(help[i].takes_value, table[i].takes_value) << in_table << " and its value";
  }
  const char* source = std::getenv("TAV_SOURCE_DIR");
  // Fatal, because building a string from a null pointer is undefined.
  ASSERT_NE(source, nullptr);
  std::ifstream file(std::string(source) + "/README.md");
  ASSERT_TRUE(file) << "README.md";
  // The empty braces make a default iterator, which marks the end of the stream.
  const std::string readme((std::istreambuf_iterator<char>(file)), {});
  for (const OptionSpelling& o : table) {
    // The name as a whole, not as the start of a longer one (--key in --key-at).
    bool found = false;
    for (size_t at = readme.find(o.name); at != std::string::npos && !found;
         at = readme.find(o.name, at + 1)) {
      // A name at the very end of the text counts as followed by a space.
      const char next = at + o.name.size() < readme.size() ? readme[at + o.name.size()] : ' ';
      // For --key, a hit inside --key-at is followed by a dash and the search goes on from the
      // next character. The cast is needed because isalnum is undefined for negative values, which
      // a plain char can hold.
      found = !(std::isalnum(static_cast<unsigned char>(next)) || next == '-');
    }
    EXPECT_TRUE(found) << o.name << " is not in the README";
  }
}

TEST(CommandLine, HeadlessRunsPressTheProgramsKeyWhenItSaysAndMessagesUseItsName) {
  const Options headless = parse_command_line({"--headless"}).options;
  ASSERT_TRUE(headless.effective_key_at());
  // No --key-at was given, so the refresh comes from kWaits.
  EXPECT_EQ(headless.effective_key_at()->refresh, 3255u);
  EXPECT_EQ(headless.key, 0x011B);

  const Options scripted = parse_command_line({"--headless", "--key-at", "40s"}).options;
  EXPECT_EQ(scripted.effective_key_at()->time_ps, 40'000'000'000'000);
  // A time from the user replaces the program's refresh altogether; the two are not combined.
  EXPECT_FALSE(scripted.effective_key_at()->refresh);

  // In a window the user presses the key.
  EXPECT_FALSE(parse_command_line({}).options.effective_key_at());

  // A program that ends on its own gets no key, and needs no --refreshes without one.
  const Options ends = platform::host::parse_command_line({"--headless"}, kEnds).options;
  // Headless, but kEnds names no refresh to press the key at, so none is pressed. Its key is still
  // kept as the default.
  EXPECT_FALSE(ends.effective_key_at());
  EXPECT_EQ(ends.key, 0x1E61);
  // The same arguments pass for one program and fail for the other. Without its key kWaits has no
  // end, so never needs a --refreshes limit there; kEnds stops by itself.
  EXPECT_NO_THROW(platform::host::parse_command_line({"--headless", "--key-at", "never"}, kEnds));
  EXPECT_THROW(parse_command_line({"--headless", "--key-at", "never"}), UsageError);

  try {
    platform::host::parse_command_line({"--bogus"}, kEnds);
    ADD_FAILURE() << "accepted";
  } catch (const UsageError& e) {
    // The whole text is compared here, to pin the hint that names the program the user ran.
    EXPECT_EQ(std::string(e.what()), "unknown option '--bogus' (see ends --help)");
  }
  // The window's title is the program's, or its name where it gives none.
  EXPECT_EQ(parse_command_line({}).options.title, "A Program That Waits");
  EXPECT_EQ(ends.title, "ends");
  // rfind from position 0 can match only at the start, so this means that the help begins with
  // this text.
  EXPECT_EQ(help_text(kEnds).rfind("Usage: ends [OPTION]...\nRun a program that ends on", 0), 0u);
  // The help describes the key by the program's key_at: without one it is pressed only on request,
  // with one the text gives the number.
  EXPECT_NE(help_text(kEnds).find("Headless runs press it only when told"), std::string::npos);
  EXPECT_NE(help_text(kWaits).find("Headless runs press it at retrace 3255 unless told"),
            std::string::npos);
}

}  // namespace
}  // namespace platform::host
