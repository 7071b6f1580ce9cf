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
#include <string>
#include <vector>

#include "intro/tav.hpp"
#include "platform/pc/machine.hpp"
#include "tests/crosscheck/compare.hpp"
#include "tests/crosscheck/session.hpp"
#include "tests/crosscheck/video.hpp"
#include "tests/host/support.hpp"

using platform::pc::Refresh;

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
          ours.push_back(crosscheck::video_hash(r));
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

  std::vector<uint64_t> theirs;
  std::string error;
  if (!crosscheck::video_hashes(options.video_to, width, height, theirs, error)) {
    std::fprintf(stderr, "crosscheck_timing: %s\n", error.c_str());
    return 1;
  }
  const crosscheck::InStep step = crosscheck::in_step(ours, theirs);
  for (long k : step.differing)
    std::printf("refresh %llu: DOSBox's frame %ld differs\n",
                static_cast<unsigned long long>(first + 1 + static_cast<uint64_t>(k)),
                k + step.offset);
  std::printf(
      "%zu refreshes of ours (%zu different pictures), %zu frames of DOSBox's; offset %ld: %ld "
      "of %ld in step\n",
      ours.size(), step.distinct, theirs.size(), step.offset, step.in_step, step.overlap);
  // Most of ours seen, all in step, and a sequence that tells refreshes apart.
  return step.overlap > static_cast<long>(ours.size()) / 2 && step.in_step == step.overlap &&
                 step.distinct > 100
             ? 0
             : 1;
}
