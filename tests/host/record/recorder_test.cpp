#include "platform/host/record/recorder.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/host/record/apng_file.hpp"
#include "platform/host/record/frame_directory.hpp"
#include "platform/host/record/png_writer.hpp"
#include "platform/host/record/screenshot.hpp"
#include "platform/host/record/video_frame.hpp"
#include "tests/host/support.hpp"

namespace platform::host {
namespace {

using host_test::exists;
using host_test::list_dir;
using host_test::TempDir;

pc::Refresh noise(int w, int h, uint64_t index = 0) {
  pc::Refresh r;
  r.index = index;
  r.width = w;
  r.height = h;
  r.rate_hz = 59.71;
  r.rgb.resize(static_cast<size_t>(w) * h * 3);
  uint32_t s = 12345;
  for (uint8_t& b : r.rgb) {
    s = s * 1103515245u + 12345u;
    b = static_cast<uint8_t>(s >> 16);
  }
  return r;
}

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const RecordError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Screenshot, NamedByLocalTimeThenRefreshIntoADirectoryMadeForIt) {
  const char* old_tz = std::getenv("TZ");
  const std::optional<std::string> saved =
      old_tz ? std::optional<std::string>(old_tz) : std::nullopt;
  setenv("TZ", "UTC", 1);
  tzset();
  // 2026-12-24 04:05:06 UTC.
  constexpr std::time_t kWhen = 1798085106;
  EXPECT_EQ(screenshot_name(kWhen, 612), "tav-20261224-040506-000612.png");
  EXPECT_EQ(screenshot_name(kWhen, 12345678), "tav-20261224-040506-12345678.png");

  TempDir dir;
  const pc::Refresh r = noise(320, 240, 612);
  const std::string shots = dir / "shots";
  const std::string path = write_screenshot(shots, r, kWhen);
  EXPECT_EQ(path, shots + "/tav-20261224-040506-000612.png");
  host_test::Image image;
  std::string error;
  ASSERT_TRUE(host_test::read_png(path, image, error)) << error;
  EXPECT_EQ(image.width, 320);
  EXPECT_TRUE(image.rgb == r.rgb);

  // The same name again (a second run, the same second, the same refresh) keeps the first.
  const pc::Refresh other = noise(320, 200, 612);
  EXPECT_NE(error_of([&] { write_screenshot(shots, other, kWhen); }).find("exists already"),
            std::string::npos);
  ASSERT_TRUE(host_test::read_png(path, image, error)) << error;
  EXPECT_EQ(image.height, 240);
  EXPECT_EQ(list_dir(shots).size(), 1u) << "no temporary left";

  host_test::write_file(dir / "file", "");
  EXPECT_NE(error_of([&] { write_screenshot(dir / "file/x", r, kWhen); }).find("cannot"),
            std::string::npos);

  if (saved)
    setenv("TZ", saved->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(Apng, DelaysAreWholeMillisecondsThatNeverDriftFromTheClock) {
  const FrameRate rates[] = {
      {125875, 2108}, {60, 1}, FrameRate::reduced(28'322'000, 900 * 449), {1, 7}};
  for (const FrameRate rate : rates) {
    SCOPED_TRACE(std::to_string(rate.num) + "/" + std::to_string(rate.den));
    ApngDelays delays;
    const double period_ms = 1000.0 * rate.den / rate.num;
    double sum_ms = 0, worst = 0;
    for (int k = 1; k <= 1'000'000; ++k) {
      const uint16_t d = delays.next(rate);
      ASSERT_LE(std::abs(d - period_ms), 1.0) << "frame " << k;
      sum_ms += d;
      worst = std::max(worst, std::abs(sum_ms - k * period_ms));
    }
    EXPECT_LE(worst, 0.5 + 1e-6);
  }
  // A new rate goes on from the time reached: 50 frames of 20 ms after a second at 60 Hz.
  ApngDelays delays;
  uint64_t total = 0;
  for (int k = 0; k < 60; ++k) total += delays.next({60, 1});
  for (int k = 0; k < 50; ++k) total += delays.next({50, 1});
  EXPECT_EQ(total, 2000u);
}

TEST(Apng, EveryFrameLeavesAWholeAnimationAndOneSizeIsKept) {
  TempDir dir;
  const std::string path = dir / "x.APNG";  // the extension in any case
  auto recorder = open_recorder(path, RecordRequest{});
  std::vector<pc::Refresh> written;
  for (uint64_t i = 0; i < 3; ++i) {
    written.push_back(noise(64, 48, i));
    written.back().rgb[i] ^= 0xFF;
    recorder->write(written.back(), {125875, 2108});
  }
  // What a recording killed right now leaves behind.
  host_test::write_file(dir / "copy.apng", host_test::read_file(path));
  const auto check = [&](const std::string& file) {
    const auto frames = host_test::decode_frames(file, 64, 48, dir / "raw");
    ASSERT_EQ(frames.size(), written.size()) << file;
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_TRUE(frames[i] == written[i].rgb) << i;
  };
  check(dir / "copy.apng");
  const std::string message = error_of([&] { recorder->write(noise(32, 48, 3), {125875, 2108}); });
  EXPECT_NE(message.find("from 64x48 to 32x48"), std::string::npos) << message;
  EXPECT_NE(message.find("keeps the 3 frames"), std::string::npos) << message;
  check(path);
  EXPECT_TRUE(error_of([&] { open_recorder(path, RecordRequest{}); }).find("exists") !=
              std::string::npos);
}

TEST(Apng, AFullDiskLeavesTheFramesBeforeIt) {
  TempDir dir;
  const std::string path = dir / "x.apng";
  auto recorder = open_recorder(path, RecordRequest{});
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  // Noise hardly compresses: two frames of 48x32 fit, the third does not.
  const rlimit small{12000, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message = "(no error)";
  uint64_t i = 0;
  for (; i < 10 && message == "(no error)"; ++i)
    message = error_of([&] { recorder->write(noise(48, 32, i), {60, 1}); });
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_NE(message.find("File too large"), std::string::npos) << message;
  const auto frames = host_test::decode_frames(path, 48, 32, dir / "raw");
  ASSERT_EQ(frames.size(), i - 1);
  EXPECT_GE(frames.size(), 1u);
  for (size_t k = 0; k < frames.size(); ++k) EXPECT_TRUE(frames[k] == noise(48, 32, k).rgb);
}

TEST(Recorder, FrameNames) {
  EXPECT_EQ(frame_name(0), "000000.png");
  EXPECT_EQ(frame_name(4711), "004711.png");
  EXPECT_EQ(frame_name(1234567), "1234567.png");
  for (const char* yes : {"000000.png", "123456.png", "1234567.png"})
    EXPECT_TRUE(is_frame_name(yes));
  for (const char* no :
       {"00000.png", "000000.PNG", "00000a.png", ".000000.png.part", "notes.txt", "000000.png~"})
    EXPECT_FALSE(is_frame_name(no)) << no;
  for (const char* video : {"a.mp4", "b.MKV", "c.webm", "dir/x.Mp4"})
    EXPECT_TRUE(is_video_path(video));
  for (const char* other : {"frames", "a.mp4/", "x.avi", "mp4", "x.mp4/frames", "intro.apng"})
    EXPECT_FALSE(is_video_path(other)) << other;
}

TEST(Recorder, PngFilesHoldTheRefreshExactly) {
  TempDir dir;
  const pc::Refresh r = noise(37, 23);
  const std::string path = dir / "000007.png";
  write_png_file(path, r);
  host_test::Image image;
  std::string error;
  ASSERT_TRUE(host_test::read_png(path, image, error)) << error;
  EXPECT_EQ(image.width, 37);
  EXPECT_EQ(image.height, 23);
  EXPECT_EQ(image.rgb, r.rgb);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"000007.png"});
}

TEST(Recorder, AFullDiskLeavesNoPartialFrame) {
  TempDir dir;
  const std::string path = dir / "000000.png";
  // A file size limit stands in for a full disk: writes beyond it fail.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  const rlimit small{2000, old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string message = error_of([&] { write_png_file(path, noise(64, 64)); });
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_NE(message.find("cannot write " + path), std::string::npos) << message;
  EXPECT_NE(message.find("File too large"), std::string::npos) << message;
  EXPECT_TRUE(list_dir(dir.path()).empty()) << "neither the frame nor its temporary file";
}

TEST(Recorder, DirectoryPreparation) {
  TempDir dir;
  // A new directory is created.
  EXPECT_NO_THROW(open_recorder(dir / "new", {}));
  struct stat st {};
  EXPECT_TRUE(stat((dir / "new").c_str(), &st) == 0 && S_ISDIR(st.st_mode));

  // Under a regular file nothing can be created, not even by root.
  host_test::write_file(dir / "file", "x");
  EXPECT_NE(error_of([&] {
              open_recorder(dir / "file/frames", {});
            }).find("cannot record to " + dir / "file/frames" + ": Not a directory"),
            std::string::npos);
  EXPECT_NE(error_of([&] { open_recorder(dir / "file", {}); }).find("is not a directory"),
            std::string::npos);

  // Frames already there are the user's: refused unless forced, then replaced.
  const std::string frames = dir / "frames";
  ASSERT_EQ(mkdir(frames.c_str(), 0777), 0);
  host_test::write_file(frames + "/000000.png", "old");
  host_test::write_file(frames + "/000123.png", "old");
  host_test::write_file(frames + "/notes.txt", "mine");
  const std::string refusal = error_of([&] { open_recorder(frames, {}); });
  EXPECT_NE(refusal.find("already holds frames"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("--force"), std::string::npos) << refusal;
  EXPECT_EQ(host_test::read_file(frames + "/000000.png"), "old");
  auto recorder = open_recorder(frames, {.force = true});
  EXPECT_EQ(list_dir(frames), std::vector<std::string>{"notes.txt"});
  recorder->write(noise(4, 4, 0), {});
  recorder->write(noise(4, 4, 1), {});
  recorder->finish();
  EXPECT_EQ(recorder->frames(), 2u);
  EXPECT_EQ(list_dir(frames), (std::vector<std::string>{"000000.png", "000001.png", "notes.txt"}));

  // A dangling symbolic link is named as such, not "File exists".
  ASSERT_EQ(symlink("nowhere", (dir / "link").c_str()), 0);
  EXPECT_NE(error_of([&] { open_recorder(dir / "link", {}); })
                .find("cannot record to " + dir / "link" +
                      ": it is a symbolic link to nowhere, which does not exist"),
            std::string::npos);
}

TEST(Recorder, TemporariesOfAKilledRunAreNoObstacleAndForceClearsThem) {
  TempDir dir;
  const std::string frames = dir / "frames";
  ASSERT_EQ(mkdir(frames.c_str(), 0777), 0);
  // What a SIGKILL leaves: the frames written so far and the temporaries being written.
  host_test::write_file(frames + "/.000000.png.part", "half a picture");
  host_test::write_file(frames + "/.000007.png.part", "half a picture");
  host_test::write_file(frames + "/.notes.part", "mine");
  {
    auto recorder = open_recorder(frames, {});
    recorder->write(noise(4, 4, 0), {});
    recorder->finish();
  }
  host_test::Image image;
  std::string error;
  EXPECT_TRUE(host_test::read_png(frames + "/000000.png", image, error)) << error;
  EXPECT_EQ(list_dir(frames),
            (std::vector<std::string>{".000007.png.part", ".notes.part", "000000.png"}));
  auto forced = open_recorder(frames, {.force = true});
  EXPECT_EQ(list_dir(frames), std::vector<std::string>{".notes.part"});
}

TEST(Recorder, PictureAndVideoTypesThatAreNotWrittenAreRefused) {
  TempDir dir;
  for (const char* name : {"out.gif", "out.AVI", "out.png", "clip.mov", "x.Jpeg", "a.mp4.webp"}) {
    SCOPED_TRACE(name);
    const std::string message = error_of([&] { open_recorder(dir / name, {}); });
    std::string ext = std::string(name).substr(std::string(name).rfind('.'));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(
        message.find("cannot record to " + dir / name + ": tav does not write " + ext +
                     "; tav records to a .mp4, .mkv, .webm or .apng file, or to a directory of "
                     "PNG frames"),
        std::string::npos)
        << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
  EXPECT_TRUE(list_dir(dir.path()).empty()) << "nothing made";

  // A name ending in / is a directory whatever it says, and so is one that exists.
  ASSERT_EQ(mkdir((dir / "shots.png").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((dir / "v.mp4.d").c_str(), 0777), 0);
  for (const char* name : {"new.gif/", "shots.png", "frames.d", "mp4", "v.mp4.d/x"}) {
    SCOPED_TRACE(name);
    auto recorder = open_recorder(dir / name, {});
    recorder->write(noise(2, 2, 0), {});
    recorder->finish();
    EXPECT_TRUE(exists(dir / name + "/000000.png"));
  }
}

TEST(Recorder, VideoFilesAreNeverOverwrittenUnlessForced) {
  TempDir dir;
  const std::string video = dir / "old.mp4";
  host_test::write_file(video, "the user's video");
  const std::string refusal = error_of([&] { open_recorder(video, {}); });
  EXPECT_NE(refusal.find(video + " exists; use --force"), std::string::npos) << refusal;
  EXPECT_EQ(host_test::read_file(video), "the user's video");

  EXPECT_NE(error_of([&] {
              open_recorder(dir / "missing/new.webm", {});
            }).find("cannot write " + dir / "missing/new.webm"),
            std::string::npos);
  // Nothing composed, nothing left: no empty file where a video was expected.
  auto recorder = open_recorder(dir / "empty.mkv", {});
  recorder->finish();
  EXPECT_FALSE(exists(dir / "empty.mkv"));
}

TEST(Recorder, AVideoIntoAFifoLeavesTheFifoWhateverHappens) {
  TempDir dir;
  const std::string fifo = dir / "pipe.mp4";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  EXPECT_NE(error_of([&] { open_recorder(fifo, {}); }).find(fifo + " exists; use --force"),
            std::string::npos);
  // Nothing recorded.
  open_recorder(fifo, {.force = true})->finish();
  EXPECT_TRUE(exists(fifo));
  // An ffmpeg that takes the pictures and then fails.
  ASSERT_EQ(mkdir((dir / "bin").c_str(), 0755), 0);
  host_test::write_file(
      dir / "bin/ffmpeg",
      "#!/bin/sh\n/bin/cat >/dev/null\necho 'cannot open the output' >&2\nexit 1\n");
  chmod((dir / "bin/ffmpeg").c_str(), 0755);
  const std::string saved = std::getenv("PATH");
  setenv("PATH", (dir / "bin").c_str(), 1);
  const std::string message = error_of([&] {
    auto recorder = open_recorder(fifo, {.force = true});
    recorder->write(noise(8, 8), {60, 1});
    recorder->finish();
  });
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(message, "ffmpeg could not finish " + fifo + ": cannot open the output");
  struct stat st {};
  EXPECT_TRUE(stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  // A directory with a video's name is not written into.
  ASSERT_EQ(mkdir((dir / "d.mkv").c_str(), 0755), 0);
  EXPECT_EQ(error_of([&] { open_recorder(dir / "d.mkv", {.force = true}); }),
            "cannot write " + dir / "d.mkv" + ": it is a directory");
}

TEST(Recorder, VideoNeedsFfmpegOnThePath) {
  TempDir dir;
  const char* old = std::getenv("PATH");
  const std::string saved = old != nullptr ? old : "";
  setenv("PATH", dir.path().c_str(), 1);
  const std::string message = error_of([&] { open_recorder(dir / "intro.mp4", {}); });
  setenv("PATH", saved.c_str(), 1);
  EXPECT_NE(message.find("ffmpeg is not on PATH"), std::string::npos) << message;
  EXPECT_NE(message.find("apt-get install ffmpeg"), std::string::npos) << message;
  EXPECT_NE(message.find("PNG"), std::string::npos) << message;
  EXPECT_FALSE(exists(dir / "intro.mp4"));
}

TEST(Recorder, VideoFramesKeepEveryPixelSharp) {
  // A checkerboard of pure colours: with each pixel 4x4, every 2x2 colour block of the
  // 4:2:0 picture lies inside one pixel and carries exactly that pixel's colour.
  pc::Refresh r;
  r.width = 320;
  r.height = 240;
  r.rgb.resize(320 * 240 * 3);
  const uint8_t colours[4][3] = {{255, 0, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}};
  const uint8_t expected[4][3] = {{63, 102, 240}, {32, 240, 118}, {235, 128, 128}, {16, 128, 128}};
  const auto which = [](int x, int y) { return (x + y) % 2 + 2 * ((x / 7 + y / 5) % 2); };
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      for (int c = 0; c < 3; ++c)
        r.rgb[(static_cast<size_t>(y) * 320 + x) * 3 + c] = colours[which(x, y)][c];
  std::vector<uint8_t> yuv;
  to_video_frame(r, yuv);
  ASSERT_EQ(yuv.size(), static_cast<size_t>(kVideoWidth) * kVideoHeight * 3 / 2);
  const uint8_t* Y = yuv.data();
  const uint8_t* U = Y + kVideoWidth * kVideoHeight;
  const uint8_t* V = U + kVideoWidth * kVideoHeight / 4;
  for (int y = 0; y < kVideoHeight; ++y)
    for (int x = 0; x < kVideoWidth; ++x) {
      const int k = which(x / kVideoScale, y / kVideoScale);
      ASSERT_EQ(Y[y * kVideoWidth + x], expected[k][0]) << x << "," << y;
      if (x % 2 == 0 && y % 2 == 0) {
        const int o = (y / 2) * (kVideoWidth / 2) + x / 2;
        ASSERT_EQ(U[o], expected[k][1]) << x << "," << y;
        ASSERT_EQ(V[o], expected[k][2]) << x << "," << y;
      }
    }
}

TEST(Recorder, AColourConvertsAlikeWhereverItIsInThePicture) {
  // More colours than the emulated display ever shows, in two orders: what is looked up
  // in one picture is converted on its own in the other, and each pixel must come out
  // the same in both.
  constexpr int kColours = 700;
  const auto picture = [&](bool reversed) {
    pc::Refresh r;
    r.width = 320;
    r.height = 240;
    r.rgb.resize(320 * 240 * 3);
    for (int i = 0; i < 320 * 240; ++i) {
      const int c = reversed ? kColours - 1 - i % kColours : i % kColours;
      r.rgb[3 * i] = static_cast<uint8_t>(c * 7);
      r.rgb[3 * i + 1] = static_cast<uint8_t>(c * 13 + 5);
      r.rgb[3 * i + 2] = static_cast<uint8_t>(c / 3);
    }
    return r;
  };
  const pc::Refresh a = picture(false), b = picture(true);
  std::vector<uint8_t> ya, yb;
  to_video_frame(a, ya);
  to_video_frame(b, yb);
  // Each emulated pixel is 4x4 in the video and one 2x2 block of each colour plane.
  const auto of = [](const std::vector<uint8_t>& yuv, int i) {
    const int x = i % 320 * kVideoScale, y = i / 320 * kVideoScale;
    const size_t chroma = static_cast<size_t>(kVideoWidth) * kVideoHeight;
    const size_t o = static_cast<size_t>(y / 2) * (kVideoWidth / 2) + x / 2;
    return std::array<uint8_t, 3>{yuv[static_cast<size_t>(y) * kVideoWidth + x], yuv[chroma + o],
                                  yuv[chroma + chroma / 4 + o]};
  };
  for (int i = 0; i < kColours; ++i) {
    // Pixel i of a holds colour i, and so does pixel kColours - 1 - i of b.
    ASSERT_EQ(of(ya, i), of(yb, kColours - 1 - i)) << "colour " << i;
    ASSERT_EQ(of(ya, i), of(ya, i + 2 * kColours)) << "colour " << i;
  }
}

TEST(Recorder, ASharpVideoScalesEachRefreshFromItsOwnSizeThroughAModeChange) {
  // Pictures of flat blocks in strong colours, in the intro's mode, in text mode, the
  // first again, then a blank one: each must come out at the video's size in its own
  // colours, the one after the change as the one before it.
  const auto blocks = [](int w, int h, int seed) {
    pc::Refresh r;
    r.width = w;
    r.height = h;
    r.rgb.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
          r.rgb[(static_cast<size_t>(y) * w + x) * 3 + c] =
              static_cast<uint8_t>(((x / 24 + 3 * (y / 24) + seed) * (c + 1) * 5 % 7) * 40);
    return r;
  };
  const std::vector<pc::Refresh> written = {blocks(320, 240, 0), blocks(720, 400, 1),
                                            blocks(320, 240, 0), pc::Refresh{}};
  TempDir dir;
  const std::string path = dir / "modes.mkv";
  auto recorder = open_recorder(path, RecordRequest{});
  for (const pc::Refresh& r : written) recorder->write(r, {60, 1});
  recorder->finish();
  const auto frames = host_test::decode_frames(path, kVideoWidth, kVideoHeight, dir / "raw");
  ASSERT_EQ(frames.size(), written.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    const pc::Refresh& want = written[i];
    double error = 0;
    for (int y = 0; y < kVideoHeight; ++y)
      for (int x = 0; x < kVideoWidth; ++x) {
        // The source pixel whose area holds the centre of the video's pixel.
        const uint8_t* w = want.width == 0
                               ? nullptr
                               : want.pixel((2 * x + 1) * want.width / (2 * kVideoWidth),
                                            (2 * y + 1) * want.height / (2 * kVideoHeight));
        for (int c = 0; c < 3; ++c)
          error += std::abs(frames[i][(static_cast<size_t>(y) * kVideoWidth + x) * 3 + c] -
                            (w ? w[c] : 0));
      }
    // Text mode's pixels are 16/9 by 12/5 of the video's: the edges between them run
    // through video pixels and through blocks of the 4:2:0 colour planes.
    const double bound = want.width == 720 ? 4.0 : 1.2;
    EXPECT_LT(error / (kVideoWidth * kVideoHeight * 3.0), bound) << "frame " << i;
  }
  // The same picture before and after the change: the encoder's losses apart, the same.
  double apart = 0;
  for (size_t k = 0; k < frames[0].size(); ++k) apart += std::abs(frames[0][k] - frames[2][k]);
  EXPECT_LT(apart / static_cast<double>(frames[0].size()), 0.2);
}

TEST(Recorder, VgaLookFramesAreTheLookInVideoColoursAndFollowChangedRows) {
  pc::Refresh a;
  a.width = 320;
  a.height = 240;
  a.scan_lines = 2;
  a.rgb.resize(320 * 240 * 3);
  for (size_t i = 0; i < a.rgb.size(); ++i) a.rgb[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
  pc::Refresh b = a;
  b.rgb[(100 * 320 + 7) * 3 + 1] ^= 0x80;

  VgaVideoFrames frames;
  std::vector<uint8_t> yuv;
  frames(a, yuv);
  // Y' is the look's colour through BT.709, limited range, as video_colour has it.
  std::vector<uint32_t> look(static_cast<size_t>(kVideoWidth) * kVideoHeight);
  VgaLook().draw(a, nullptr, kXrgb8888, look.data(), kVideoWidth * 4, kVideoWidth, kVideoHeight);
  for (size_t i = 0; i < look.size(); i += 997) {
    const double y = (0.2126 * ((look[i] >> 16) & 0xFF) + 0.7152 * ((look[i] >> 8) & 0xFF) +
                      0.0722 * (look[i] & 0xFF)) /
                     255.0;
    ASSERT_NEAR(yuv[i], 16 + 219 * y, 0.51) << i;
  }
  // Over the picture before it, a changed pixel row comes out as in a fresh conversion.
  frames(b, yuv);
  std::vector<uint8_t> fresh;
  VgaVideoFrames()(b, fresh);
  EXPECT_TRUE(yuv == fresh);
  // A refresh the look cannot be drawn for is scaled sharp.
  pc::Refresh blank;
  frames(blank, yuv);
  to_video_frame(blank, fresh);
  EXPECT_TRUE(yuv == fresh);
}

TEST(Recorder, FrameRatesAreExactFractions) {
  const FrameRate intro = FrameRate::reduced(25'175'000, 800 * 527);
  EXPECT_EQ(intro.num, 125875);
  EXPECT_EQ(intro.den, 2108);
  EXPECT_NEAR(intro.hz(), 59.71, 0.005);
}

}  // namespace
}  // namespace platform::host
