// Timing against DOSBox, refresh by refresh: the intro's bus traffic replayed with a
// wait for the start of vertical retrace wherever our machine began one, DOSBox's video
// capture of it decoded with ffmpeg, and its frames compared in order with our
// refreshes (every refresh shows one picture; a start address latched a refresh late
// or early, or a retrace missed, shows as a frame out of step).
//
//   crosscheck_timing [FIRST LAST]   refreshes FIRST+1 to LAST (default 5 and 700)
//
// Run by tests/crosscheck/run --timing; exit status 0 when every frame of the overlap
// is in step, 1 otherwise or when the run fails.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "intro/tav.hpp"
#include "platform/pc/machine.hpp"
#include "tests/crosscheck/compare.hpp"
#include "tests/crosscheck/session.hpp"
#include "tests/host/support.hpp"

namespace {

using platform::pc::Refresh;

// One picture as DOSBox's video holds it, 5-6-5 bits, at our size: a hash to compare.
uint64_t fnv(uint64_t h, uint16_t v) {
  h = (h ^ (v & 0xFF)) * 1099511628211ull;
  return (h ^ (v >> 8)) * 1099511628211ull;
}

uint64_t hash_ours(const Refresh& r) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < r.rgb.size(); i += 3) {
    const int red = r.rgb[i] >> 3, green = r.rgb[i + 1] >> 2, blue = r.rgb[i + 2] >> 3;
    h = fnv(h, static_cast<uint16_t>(red << 11 | green << 5 | blue));
  }
  return h;
}

host_test::Result run(std::vector<std::string> argv) {
  host_test::ProcessLaunch launch;
  launch.argv = std::move(argv);
  return host_test::run(launch);
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t first = argc > 2 ? std::strtoull(argv[1], nullptr, 10) : 5;
  const uint64_t last = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 700;
  if (last <= first + 10) {
    std::fprintf(stderr, "crosscheck_timing: LAST must be well after FIRST\n");
    return 2;
  }
  crosscheck::Session session(crosscheck::Peer::dosbox, true);
  platform::pc::Machine m;
  std::vector<uint64_t> ours;
  int width = 0, height = 0;
  session.run(
      m, [] { tav::main(); },
      [&](const Refresh& r) {
        if (r.index == first) session.shot_at_refresh("video on");
        if (r.index > first) {
          ours.push_back(hash_ours(r));
          width = r.width;
          height = r.height;
        }
        if (r.index == last) {
          session.shot_at_refresh("video off");
          throw platform::pc::StopRun{};
        }
      });

  host_test::TempDir dir;
  crosscheck::ReplayOptions options;
  options.video_to = dir / "intro.avi";
  // A fixed speed, well above what a frame's work needs: with "max" (DOSBox finds its
  // speed as it runs) or 60,000 a frame of the fade-in now and then misses its retrace.
  options.cycles = "fixed 200000";
  try {
    session.replay(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }

  // DOSBox's frames, 16 bits a pixel as its capture stores them.
  const host_test::Result probe =
      run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
           "stream=width,height", "-of", "csv=p=0", options.video_to});
  int video_width = 0, video_height = 0;
  if (std::sscanf(probe.out.c_str(), "%d,%d", &video_width, &video_height) != 2 ||
      video_width % width != 0 || video_height % height != 0) {
    std::fprintf(stderr, "crosscheck_timing: the video is %s, our refreshes %dx%d\n",
                 probe.out.c_str(), width, height);
    return 1;
  }
  const std::string raw = dir / "frames.raw";
  const host_test::Result decoded = run({"ffmpeg", "-v", "error", "-i", options.video_to, "-f",
                                         "rawvideo", "-pix_fmt", "rgb565le", raw});
  if (decoded.status != 0) {
    std::fprintf(stderr, "crosscheck_timing: ffmpeg: %s\n", decoded.err.c_str());
    return 1;
  }
  std::FILE* f = std::fopen(raw.c_str(), "rb");
  if (f == nullptr) return 1;
  const int sx = video_width / width, sy = video_height / height;
  std::vector<uint8_t> frame(static_cast<size_t>(video_width) * video_height * 2);
  std::vector<uint64_t> theirs;
  while (std::fread(frame.data(), 1, frame.size(), f) == frame.size()) {
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const size_t at = (static_cast<size_t>(y * sy) * video_width + x * sx) * 2;
        h = fnv(h, static_cast<uint16_t>(frame[at] | frame[at + 1] << 8));
      }
    theirs.push_back(h);
  }
  std::fclose(f);

  // The offset at which most frames agree, then every frame of the overlap in step.
  std::map<long, long> agree;
  std::map<uint64_t, std::vector<long>> where;
  for (size_t k = 0; k < ours.size(); ++k) where[ours[k]].push_back(static_cast<long>(k));
  const size_t distinct = where.size();
  for (size_t j = 0; j < theirs.size(); ++j)
    if (const auto found = where.find(theirs[j]); found != where.end())
      for (long k : found->second) ++agree[static_cast<long>(j) - k];
  long best = 0, best_count = -1;
  for (const auto& [offset, count] : agree)
    if (count > best_count) best = offset, best_count = count;
  long overlap = 0, in_step = 0, reported = 0;
  for (size_t k = 0; k < ours.size(); ++k) {
    const long j = static_cast<long>(k) + best;
    if (j < 0 || j >= static_cast<long>(theirs.size())) continue;
    ++overlap;
    if (theirs[static_cast<size_t>(j)] == ours[k]) {
      ++in_step;
    } else if (reported++ < 10) {
      std::printf("refresh %llu: DOSBox's frame %ld differs\n",
                  static_cast<unsigned long long>(first + 1 + k), j);
    }
  }
  std::printf(
      "%zu refreshes of ours (%zu different pictures), %zu frames of DOSBox's; offset %ld: %ld "
      "of %ld in step\n",
      ours.size(), distinct, theirs.size(), best, in_step, overlap);
  // Most of ours seen, all in step, and a sequence that tells refreshes apart.
  return overlap > static_cast<long>(ours.size()) / 2 && in_step == overlap && distinct > 100 ? 0
                                                                                              : 1;
}
