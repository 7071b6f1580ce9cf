// The tav program as scripts run it: its command line, its recordings, its ends.
#include "programs/tav.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "intro/tav.hpp"
#include "platform/host/cli/options.hpp"
#include "platform/host/look/look.hpp"
#include "platform/host/record/frame_directory.hpp"
#include "platform/host/run/run.hpp"
#include "platform/pc/machine.hpp"
#include "tests/host/paths.hpp"
#include "tests/host/support.hpp"

namespace host_test {
namespace {

using platform::host::frame_name;

// stderr holds exactly one message line, "tav: ...", containing `fragment`.
void expect_one_message(const Result& r, const std::string& fragment) {
  // The count must be checked first, since ls[0] is read below. A failed assertion returns from
  // this helper only, so the calling test goes on with its next statement.
  const auto ls = lines(r.err);
  ASSERT_EQ(ls.size(), 1u) << r.err;
  // rfind with position 0 can match only at the start of the line, so this is a prefix test, not a
  // search.
  EXPECT_EQ(ls[0].rfind("tav: ", 0), 0u) << ls[0];
  EXPECT_NE(ls[0].find(fragment), std::string::npos) << ls[0];
}

// A command line that cannot be accepted ends with status 2. Failures met later, such as a missing
// display or an unwritable recording, end with status 1, so a script can tell the two apart.
TEST(Program, CommandLineErrorsAreUsageErrors) {
  // Some rows hold options that are valid alone and wrong together: a key at refresh 80 can't come
  // in a run of 50, and --lossless means nothing without a recording.
  const struct {
    std::vector<std::string> args;
    std::string fragment;
  } cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--headless", "--record"}, "--record needs a value"},
      {{"--headless", "--refreshes", "ten"}, "invalid value 'ten' for --refreshes"},
      {{"--headless", "--key-at", "soon"}, "invalid value 'soon' for --key-at"},
      {{"--headless", "--refreshes", "50", "--key-at", "80"}, "past the end of the run"},
      {{"--headless", "--key", "Hyper"}, "unknown key name 'Hyper'"},
      {{"--headless", "--scale", "3"}, "--scale needs a window"},
      {{"--headless", "--", "frames/"}, "unexpected argument 'frames/'"},
      {{"--headless", "--key-at", "never"}, "--key-at never needs --refreshes"},
      {{"--headless", "--lossless"}, "--lossless needs --record"},
      {{"--headless", "--look", "vga", "--record", "x.apng"}, "--look vga is drawn"},
      {{"--headless", "--look", "vga", "--lossless", "--record", "x.mkv"}, "--look vga is drawn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fragment);
    const Result r = run_tav(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    expect_one_message(r, c.fragment);
  }
}

TEST(Program, HelpAndVersion) {
  const Result help = run_tav({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: tav [OPTION]...", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  const Result version = run_tav({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("tav ") + kProjectVersion + "\n");
  // --hel checks that a long option may be shortened. Only the status is compared for these forms.
  for (const char* form : {"-h", "-V", "--hel"}) EXPECT_EQ(run_tav({form}).status, 0) << form;
  // Help that cannot be written is a failure, and says so.
  ProcessLaunch to_full;
  // The argument after the script text becomes $0, so the shell does not parse the program's path,
  // whatever characters it holds. exec puts tav in the shell's place, so the status is tav's own.
  // Every write to /dev/full fails with "No space left on device".
  to_full.argv = {"sh", "-c", "exec \"$0\" --help >/dev/full", tav()};
  const Result full = run(to_full);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("tav: cannot write the help: No space left on device"), std::string::npos)
      << full.err;
}

TEST(Program, WithoutADisplayItSaysSoAndPointsToHeadless) {
  TempDir runtime;  // no compositor's socket in it
  for (const char* display : {"", ":4093"}) {
    SCOPED_TRACE(display);
    std::vector<std::pair<std::string, std::optional<std::string>>> env = {
        {"WAYLAND_DISPLAY", std::nullopt},
        {"SDL_VIDEODRIVER", std::nullopt},
        {"XDG_RUNTIME_DIR", runtime.path()}};
    // The empty string in the loop stands for having no display name: it is passed on as nullopt,
    // not as an empty DISPLAY. Only the other round has a name that the message can repeat.
    env.push_back({"DISPLAY", *display ? std::optional<std::string>(display) : std::nullopt});
    const Result r = run_tav({}, env);
    EXPECT_EQ(r.status, 1);
    expect_one_message(r, "no display to open a window on");
    EXPECT_NE(r.err.find("use --headless"), std::string::npos) << r.err;
    // The display that could not be opened is named.
    if (*display) {
      EXPECT_NE(r.err.find("X display :4093 could not be opened"), std::string::npos) << r.err;
    }
  }
}

// SDL and the libraries behind it come with the window module, only when a window
// opens; without the module everything else still runs, and a window is refused in
// one line.
TEST(Program, TheWindowsLibrariesLoadOnlyForAWindow) {
  // With this variable set, the dynamic loader lists the libraries the program needs and exits
  // before main runs, so no window is tried although --headless is absent.
  const Result needed = run_tav({}, {{"LD_TRACE_LOADED_OBJECTS", "1"}});
  ASSERT_EQ(needed.status, 0) << needed.err;
  // Finding libc proves that the loader really printed its list. Without this check, empty output
  // would pass the libSDL2 check below.
  EXPECT_NE(needed.out.find("libc.so"), std::string::npos) << needed.out;
  EXPECT_EQ(needed.out.find("libSDL2"), std::string::npos) << needed.out;

  // The program is copied by itself into an empty directory, so no window module lies beside it.
  // The version and a headless run must work from there all the same.
  TempDir alone;
  const std::string copy = alone / "tav";
  std::filesystem::copy_file(tav(), copy);
  ProcessLaunch launch;
  launch.argv = {copy, "--version"};
  EXPECT_EQ(run(launch).status, 0);
  launch.argv = {copy, "--headless", "--refreshes", "3"};
  const Result headless = run(launch);
  EXPECT_EQ(headless.status, 0) << headless.err;
  // Without --headless this run wants a window. The display named here can't be opened either, yet
  // the single message must be about the module, so the module is looked for first.
  launch.argv = {copy};
  launch.env = {{"DISPLAY", ":4093"}};
  const Result window = run(launch);
  EXPECT_EQ(window.status, 1);
  expect_one_message(window, "the window module tav-window.so is not installed");
  EXPECT_NE(window.err.find("use --headless"), std::string::npos) << window.err;
}

// libpng and zlib are opened when a PNG is first written, not at start-up: a run that
// writes none never loads them, and a recording of PNG frames loads both.
TEST(Program, ThePngLibrariesLoadOnlyWhenAPngIsWritten) {
  const Result needed = run_tav({}, {{"LD_TRACE_LOADED_OBJECTS", "1"}});
  ASSERT_EQ(needed.status, 0) << needed.err;
  EXPECT_NE(needed.out.find("libc.so"), std::string::npos) << needed.out;
  EXPECT_EQ(needed.out.find("libpng"), std::string::npos) << needed.out;
  EXPECT_EQ(needed.out.find("libz."), std::string::npos) << needed.out;

  TempDir dir;
  // LD_DEBUG=files makes the loader report on stderr each library it opens, including those opened
  // during the run. stderr is therefore not empty here and is searched instead of compared.
  const Result plain = run_tav({"--headless", "--refreshes", "2"}, {{"LD_DEBUG", "files"}});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err.find("libpng"), std::string::npos);
  const Result recorded = run_tav({"--headless", "--refreshes", "2", "--record", dir / "frames/"},
                                  {{"LD_DEBUG", "files"}});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_NE(recorded.err.find("file=libpng"), std::string::npos);
  EXPECT_NE(recorded.err.find("file=libz."), std::string::npos);
  // Frames are numbered from 0, so the second of two refreshes is frame 1. Its presence shows that
  // the run which loaded the libraries also recorded to the end.
  EXPECT_TRUE(std::filesystem::exists(dir / ("frames/" + frame_name(1))));
}

// A --shots directory that F12 could not write to is said at start, before any window.
TEST(Program, ScreenshotDirectoriesThatCannotBeMade) {
  TempDir dir;
  write_file(dir / "file", "not a directory");
  // The / binds tighter than the +, so the words after "file" are simply joined to the path: with
  // a directory /tmp/x the text is ": /tmp/x/file is not a directory". For file/a/b the message
  // must name the file that stands in the way, not the missing directory a.
  const struct {
    std::string shots, words;
  } cases[] = {
      {dir / "file", ": it is not a directory"},
      {dir / "file/shots", ": " + dir / "file is not a directory"},
      {dir / "file/a/b", ": " + dir / "file is not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shots);
    // There is neither --headless nor a DISPLAY, so a later check would complain about the
    // display. The one line allowed on stderr must be about the directory, which fixes the order
    // of the two checks.
    const Result r = run_tav({"--shots", c.shots}, {{"DISPLAY", std::nullopt}});
    EXPECT_EQ(r.status, 1);
    expect_one_message(r, "cannot write screenshots to " + c.shots + c.words);
  }
  EXPECT_EQ(read_file(dir / "file"), "not a directory");
}

TEST(Program, RecordingsThatCannotBeMade) {
  TempDir dir;
  write_file(dir / "file", "not a directory");
  // The directory and the old video stand for a user's own data. Their contents are plain text, so
  // any overwriting shows when they are read back at the end.
  ASSERT_EQ(mkdir((dir / "frames").c_str(), 0777), 0);
  write_file(dir / "frames/000000.png", "the user's frame");
  write_file(dir / "old.mp4", "the user's video");
  // In the webm row, PATH holds only the temporary directory, where there is no ffmpeg to find.
  // out.GIF is answered with .gif, so the extension is recognised whatever its case.
  const struct {
    std::vector<std::string> args;
    std::string fragment;
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
  } cases[] = {
      {{"--record", dir / "file/frames"}, "Not a directory", {}},
      {{"--record", dir / "file/intro.mp4"}, "cannot write " + dir / "file/intro.mp4", {}},
      {{"--record", dir / "file"}, "is not a directory", {}},
      {{"--record", dir / "frames"}, "already holds frames (000000.png); use --force", {}},
      {{"--record", dir / "old.mp4"}, "old.mp4 exists; use --force", {}},
      {{"--record", dir / "new.webm"}, "ffmpeg is not on PATH", {{"PATH", dir.path()}}},
      {{"--record", dir / "out.GIF"}, "tav does not write .gif; tav records to a .mp4", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fragment);
    // These arguments are valid alone, so the recording's target is the only thing that can fail
    // in each case.
    std::vector<std::string> args = {"--headless", "--refreshes", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run_tav(args, c.env);
    EXPECT_EQ(r.status, 1);
    expect_one_message(r, c.fragment);
  }
  // A refusal must come before anything is opened for writing: old files keep their contents, and
  // the refused names below are not created.
  EXPECT_EQ(read_file(dir / "frames/000000.png"), "the user's frame");
  EXPECT_EQ(read_file(dir / "old.mp4"), "the user's video");
  EXPECT_FALSE(exists(dir / "new.webm"));
  EXPECT_FALSE(exists(dir / "out.GIF"));
  EXPECT_FALSE(exists(dir / "new.mp4"));
}

// The frame delays of an animated PNG (numerator, denominator) and its play count.
struct ApngTiming {
  // One pair for each fcTL chunk, in file order. The two counts stay at -1 when the file has no
  // acTL chunk, which sets a plain PNG apart from an animation that states 0.
  std::vector<std::pair<int, int>> delays;
  int frames = -1, plays = -1;
};
ApngTiming apng_timing(const std::string& path) {
  const std::string data = read_file(path);
  // PNG numbers are big-endian: the bytes 03 E8 give 3 * 256 + 232 = 1000. The cast to uint8_t
  // keeps a byte of 0x80 or more from being sign-extended and spoiling the higher bits.
  const auto be = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<uint8_t>(data[at + i]);
    return static_cast<int>(v);
  };
  ApngTiming t;
  // The chunks begin after the 8-byte signature. A chunk has at least 12 bytes around its data:
  // length, type and checksum. The loop condition therefore keeps the reads of length and type
  // inside the file.
  for (size_t at = 8; at + 12 <= data.size();) {
    const size_t length = static_cast<size_t>(be(at, 4));
    const std::string type = data.substr(at + 4, 4);
    if (type == "acTL") {
      t.frames = be(at + 8, 4);
      t.plays = be(at + 12, 4);
    }
    // In an fcTL chunk the sequence number, width, height and two offsets take 4 bytes each, 20 in
    // all. The delay's numerator and denominator follow, 2 bytes each.
    if (type == "fcTL") t.delays.push_back({be(at + 8 + 20, 2), be(at + 8 + 22, 2)});
    // The length field counts the data alone. An acTL chunk with 8 bytes of data moves the
    // position on by 20.
    at += 12 + length;
  }
  return t;
}

TEST(Program, LosslessRecordingsDecodeToExactlyThePngFrames) {
  TempDir dir;
  constexpr int kCount = 160;
  // The three recordings share these arguments, so they must hold the same pictures. The key at 80
  // of 160 puts refreshes from both before and after it into the comparison. Inside this test the
  // name hides the function run.
  const std::vector<std::string> run = {"--headless", "--refreshes", std::to_string(kCount),
                                        "--key-at", "80"};
  const auto record = [&](std::vector<std::string> args) {
    args.insert(args.begin(), run.begin(), run.end());
    const Result r = run_tav(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  };
  record({"--record", dir / "frames"});
  // The upper-case extensions here and below check that the format is chosen without regard to
  // case.
  record({"--record", dir / "intro.APNG"});
  record({"--lossless", "--record", dir / "intro.MKV"});

  for (const char* name : {"intro.APNG", "intro.MKV"}) {
    SCOPED_TRACE(name);
    const auto frames = decode_frames(dir / name, 320, 240, dir / "raw");
    ASSERT_EQ(frames.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
      Image png;
      std::string error;
      ASSERT_TRUE(read_png(dir / ("frames/" + frame_name(i)), png, error)) << error;
      // The buffers are compared as a whole inside ASSERT_TRUE, so a mismatch reports the refresh
      // number and not 230,400 bytes of each picture.
      ASSERT_TRUE(frames[i] == png.rgb) << "refresh " << i;
    }
  }

  auto info = probe_video(dir / "intro.MKV");
  EXPECT_EQ(info["width"], "320");
  EXPECT_EQ(info["height"], "240");
  // Matroska keeps times in milliseconds: the rate it reports is the exact one, rounded.
  EXPECT_NEAR(parse_rate(info["r_frame_rate"]), 125875.0 / 2108, 0.002) << info["r_frame_rate"];

  // Each delay whole milliseconds, and the sum after k frames within half of one of
  // the exact time of frame k.
  const ApngTiming t = apng_timing(dir / "intro.APNG");
  EXPECT_EQ(t.frames, kCount);
  EXPECT_EQ(t.plays, 1);
  ASSERT_EQ(t.delays.size(), static_cast<size_t>(kCount));
  double sum = 0;
  for (int k = 0; k < kCount; ++k) {
    EXPECT_EQ(t.delays[k].second, 1000);
    sum += t.delays[k].first / 1000.0;
    // A refresh lasts 2108/125875 s, about 16.747 ms. The exact times 16.747, 33.494 and 50.240
    // round to 17, 33 and 50, so the delays run 17, 16, 17. Rounding each delay by itself would
    // give 34 after two frames, already more than half a millisecond off.
    EXPECT_LE(std::abs(sum - (k + 1) * 2108.0 / 125875), 0.0005) << "after frame " << k;
  }
}

// Every file in `dir` is a frame, named 000000.png on without a gap, and decodes.
void expect_complete_frames(const std::string& dir, size_t count) {
  const auto names = list_dir(dir);
  // A leftover temporary file or any other stray entry makes this count wrong. With the count
  // right, a gap shows in the loop: 000002.png in second place does not equal frame 1. The
  // comparison needs the names in ascending order.
  ASSERT_EQ(names.size(), count);
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(names[i], frame_name(i));
    Image image;
    std::string error;
    ASSERT_TRUE(read_png(dir + "/" + names[i], image, error)) << names[i] << ": " << error;
  }
}

TEST(Program, AHeadlessRecordingHoldsEveryRefreshAsComposed) {
  constexpr size_t kCount = 40;  // the logo falls into view in these
  TempDir dir;
  const Result r =
      run_tav({"--headless", "--refreshes", std::to_string(kCount), "--record", dir / "frames"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "") << "no progress line when stderr is not a terminal";
  expect_complete_frames(dir / "frames", kCount);

  // The reference pictures are composed in the test's own process, so the files are compared with
  // the machine's output and not with another recording.
  const auto refreshes = intro_refreshes(kCount);
  ASSERT_EQ(refreshes.size(), kCount);
  size_t lit = 0;
  for (size_t i = 0; i < kCount; ++i) {
    Image image;
    std::string error;
    ASSERT_TRUE(read_png(dir / "frames/" + frame_name(i), image, error));
    EXPECT_EQ(image.width, refreshes[i].width);
    EXPECT_EQ(image.height, refreshes[i].height);
    EXPECT_TRUE(image.rgb == refreshes[i].rgb) << "refresh " << i;
    // The break leaves the loop over bytes at the first one that is not zero, so a picture is
    // counted once at most. More than 10 of the 40 must be lit.
    for (uint8_t b : image.rgb)
      if (b != 0) {
        ++lit;
        break;
      }
  }
  EXPECT_GT(lit, kCount / 4) << "the comparison must not be of black pictures only";
}

TEST(Program, ForceReplacesOldFramesAndKeepsOtherFiles) {
  TempDir dir;
  const std::string frames = dir / "frames";
  ASSERT_EQ(mkdir(frames.c_str(), 0777), 0);
  // Ten old frames against three new ones: 000003.png to 000009.png must go too, or the directory
  // would mix two recordings. The old files hold no PNG data, so their names alone mark them as
  // frames.
  for (int i = 0; i < 10; ++i) write_file(frames + "/" + frame_name(i), "old");
  write_file(frames + "/notes.txt", "mine");
  const Result r = run_tav({"--headless", "--refreshes", "3", "--force", "--record", frames});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(list_dir(frames),
            (std::vector<std::string>{"000000.png", "000001.png", "000002.png", "notes.txt"}));
  EXPECT_EQ(read_file(frames + "/notes.txt"), "mine");
}

TEST(Program, VideosHoldEveryRefreshAtTheEmulatedRate) {
  for (const char* ext : {"mp4", "mkv", "webm"}) {
    SCOPED_TRACE(ext);
    TempDir dir;
    const std::string video = dir / (std::string("intro.") + ext);
    const Result r = run_tav({"--headless", "--refreshes", "30", "--record", video});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto info = probe_video(video);
    EXPECT_EQ(info["nb_read_frames"], "30");
    EXPECT_EQ(info["width"], "1280");
    EXPECT_EQ(info["height"], "960");
    // The pixel clock divided by 800 * 527 clocks a refresh is about 59.713 a second, the same
    // rate as 125875/2108 with both numbers divided by 200.
    EXPECT_NEAR(parse_rate(info["r_frame_rate"]), 25'175'000.0 / (800 * 527), 0.001)
        << info["r_frame_rate"];
    EXPECT_EQ(info["pix_fmt"], "yuv420p");
  }
}

// The last picture of a video of 30 refreshes, decoded to 8-bit RGB.
std::string last_of_thirty(const TempDir& dir, const std::string& video) {
  ProcessLaunch decode;
  // The filter counts frames from 0, so the thirtieth is 29. The backslash keeps ffmpeg from
  // reading the comma as the end of the filter. If decoding fails the result is empty, and the
  // callers' size checks catch it.
  decode.argv = {"ffmpeg",   "-v", "error",    "-i",    video, "-vf",      "select=eq(n\\,29)",
                 "-vframes", "1",  "-pix_fmt", "rgb24", "-f",  "rawvideo", dir / "last.rgb"};
  return run(decode).status == 0 ? read_file(dir / "last.rgb") : "";
}

TEST(Program, AVideoShowsTheRefreshesSharply) {
  // The last of 30 refreshes, decoded, against the refresh made four times larger.
  TempDir dir;
  const std::string video = dir / "intro.mp4";
  ASSERT_EQ(run_tav({"--headless", "--refreshes", "30", "--record", video}).status, 0);
  const std::string got = last_of_thirty(dir, video);
  ASSERT_EQ(got.size(), 1280u * 960 * 3);
  const platform::pc::Refresh want = intro_refreshes(30).back();
  double error = 0;
  int lit = 0;
  for (int y = 0; y < 960; ++y)
    for (int x = 0; x < 1280; ++x)
      for (int c = 0; c < 3; ++c) {
        // The video is four times the refresh in each direction, so the columns 4 to 7 all map to
        // source column 1.
        const int w = want.pixel(x / 4, y / 4)[c];
        error +=
            std::abs(static_cast<uint8_t>(got[(static_cast<size_t>(y) * 1280 + x) * 3 + c]) - w);
        // This counts colour channels, not pixels: one white pixel of the refresh covers 16 pixels
        // of the video and adds 48. The count keeps two black pictures from passing as a match.
        lit += w > 64;
      }
  EXPECT_GT(lit, 10000);
  // The mean difference over all channels must stay below 2 of 255, which leaves room for lossy
  // compression but not for a different or blurred picture.
  EXPECT_LT(error / (1280.0 * 960 * 3), 2.0);
}

TEST(Program, AVgaLookVideoShowsTheScanLines) {
  // The last of 30 refreshes, decoded, against the look of that refresh at the video's
  // size; and its rows, two scan lines to four of them, lit and dark in turn.
  TempDir dir;
  const std::string video = dir / "intro.mkv";
  const Result r = run_tav({"--headless", "--refreshes", "30", "--look", "vga", "--record", video});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string got = last_of_thirty(dir, video);
  ASSERT_EQ(got.size(), 1280u * 960 * 3);
  std::vector<uint32_t> want(1280 * 960);
  // The expected picture is drawn at the video's full size, since the scan lines exist only after
  // scaling. Each pixel is one uint32_t, so a row takes 1280 * 4 bytes.
  platform::host::VgaLook().draw(intro_refreshes(30).back(), nullptr, platform::host::kRgbaBytes,
                                 want.data(), 1280 * 4, 1280, 960);
  double error = 0;
  long rows[2] = {0, 0};
  for (int y = 0; y < 960; ++y)
    for (int x = 0; x < 1280; ++x)
      for (int c = 0; c < 3; ++c) {
        const int g = static_cast<uint8_t>(got[(static_cast<size_t>(y) * 1280 + x) * 3 + c]);
        // Channel c lies in bits 8 * c and up, red lowest: green, c = 1, is the pixel shifted
        // right by 8 and masked with 0xFF.
        error += std::abs(
            g - static_cast<int>((want[static_cast<size_t>(y) * 1280 + x] >> (8 * c)) & 0xFF));
        // Even and odd rows are summed apart. Their difference shows the scan lines in the decoded
        // video itself, without relying on the look's own drawing.
        rows[y % 2] += g;
      }
  EXPECT_LT(error / (1280.0 * 960 * 3), 3.0);
  EXPECT_GT(rows[0], 1280L * 480 * 3 * 8) << "a picture, not black";
  // The odd rows must be at least 15 percent darker: with a mean of 40 on the even rows, theirs
  // must be below 34.
  EXPECT_LT(rows[1], rows[0] * 85 / 100)
      << rows[1] << " between the lines, " << rows[0] << " on them";
}

TEST(Program, AProgressLineOnlyOnATerminal) {
  TempDir dir;
  ProcessLaunch launch;
  launch.argv = {tav(), "--headless", "--refreshes", "30", "--record", dir / "frames"};
  // This is the counterpart of the recordings above, which require an empty stderr when it is not
  // a terminal.
  launch.terminal_stderr = true;
  const Result r = run(launch);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("recording: 30 of 30 refreshes (100%)"), std::string::npos) << r.err;
}

TEST(Program, AKeyStartsTheFadeAndTheIntroEndsByItself) {
  TempDir dir;
  // There is no --refreshes, so nothing but the intro's own end after the key can stop this run.
  const Result r = run_tav({"--headless", "--key-at", "600", "--record", dir / "frames"});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto names = list_dir(dir / "frames");
  // The fade darkens every entry by one step a frame: 63 steps at most, two refreshes
  // a frame, after the frame that saw the key.
  ASSERT_GT(names.size(), 600u);
  // 63 steps of two refreshes make 126, so 140 leaves 14 for the frame that sees the key and for
  // the ending.
  EXPECT_LT(names.size(), 600u + 140u);
  Image last;
  std::string error;
  ASSERT_TRUE(read_png(dir / "frames/" + names.back(), last, error)) << error;
  for (uint8_t b : last.rgb) ASSERT_EQ(b, 0) << "the last refresh is black";
}

TEST(Program, HeadlessWithoutAKeyTimeEndsAfterOneColourCycle) {
  // This run takes place inside the test process, not through the tav program, because the retrace
  // count has to be read from the machine itself.
  platform::host::Options o;
  o.headless = true;
  o.program_key_at = tav::kProgram.key_at;
  uint64_t retraces = 0;
  platform::host::RunSetup setup;
  setup.program = [&] {
    tav::main();
    // The count is taken inside the callback, as soon as main returns, while the machine it ran on
    // is still the current one.
    retraces = platform::pc::current_machine().retraces_begun();
  };
  EXPECT_EQ(platform::host::run(o, setup), 0);
  // The fade takes 63 frames of two refreshes at least. Pressed as a cycle begins, it
  // takes 64 more: the cycle's first 64 frames lift the effects' colours as fast as
  // the fade lowers them.
  const uint64_t key = tav::kProgram.key_at;
  EXPECT_GT(retraces, key + 2 * 63);
  // The longest case is 64 + 63 frames, 254 refreshes after the key; 4 more are allowed for the
  // edges. The lower bound above is 126.
  EXPECT_LE(retraces, key + 2 * (64 + 63) + 4);
}

TEST(Program, AFullDiskStopsWithoutAPartialFrame) {
  // Black refreshes make small files, the logo's far larger ones: with a limit of a
  // few kilobytes a file, the recording fails once the logo is in view.
  TempDir dir;
  ProcessLaunch launch;
  launch.argv = {tav(), "--headless", "--refreshes", "100", "--record", dir / "frames"};
  launch.file_size_limit = 4096;
  const Result r = run(launch);
  EXPECT_EQ(r.status, 1);
  // "File too large" is the system's text for a write past the file size limit. tav must report
  // that error itself and end with status 1.
  expect_one_message(r, "File too large");
  const auto names = list_dir(dir / "frames");
  ASSERT_FALSE(names.empty());
  // Between 1 and 99 files show that the recording failed on its way, neither at the first frame
  // nor after the last.
  ASSERT_LT(names.size(), 100u);
  expect_complete_frames(dir / "frames", names.size());
  // Numbering starts at 0, so the count of whole frames is also the number of the one that failed:
  // with 12 files, 000000.png to 000011.png, the message must name 000012.png.
  EXPECT_NE(r.err.find(frame_name(names.size())), std::string::npos) << "the frame that failed";
}

TEST(Program, AFullDiskUnderAVideoRemovesTheBrokenFile) {
  TempDir dir;
  ProcessLaunch launch;
  launch.argv = {tav(), "--headless", "--refreshes", "100", "--record", dir / "intro.mkv"};
  // For a video the limit strikes the file that ffmpeg writes, so the message has to name ffmpeg.
  // What it left behind must not remain under the name the user asked for.
  launch.file_size_limit = 20000;
  const Result r = run(launch);
  EXPECT_EQ(r.status, 1);
  expect_one_message(r, "ffmpeg");
  EXPECT_FALSE(exists(dir / "intro.mkv"));
}

}  // namespace
}  // namespace host_test
