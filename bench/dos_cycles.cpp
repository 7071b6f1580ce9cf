// How slow a PC TAV.EXE keeps up on: TAVKEY.EXE run in DOSBox at each given fixed speed
// (DOSBox's "cycles", instructions a millisecond), its video compared with the emulated
// run frame by frame. For each speed, one line: frames exactly the refresh of ours in
// their place; frames that show one of ours from another place (a frame lasted more or
// fewer refreshes than its two); other frames, which show no refresh of ours (a palette
// load still running while the top rows were shown, so they keep the old colours; or,
// when a frame's work outlasts its refreshes, a picture not yet complete), with the
// lowest row in which any of them differs.
//
//   build/asan/tests/dos/dos_cycles [CYCLES...]   default: a range from 1,000 to 50,000
//
// DOSBox runs in real time, about 15 s a speed.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "tests/dos/intro_in_dosbox.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> speeds;
  for (int i = 1; i < argc; ++i) speeds.push_back(argv[i]);
  if (speeds.empty())
    speeds = {"1000", "2000", "2500", "3000", "4000", "6000", "8000", "12000", "20000", "50000"};
  std::printf("%8s %8s %8s %10s %8s %12s\n", "cycles", "frames", "exact", "elsewhere", "other",
              "lowest row");
  for (const std::string& speed : speeds) {
    if (std::strtol(speed.c_str(), nullptr, 10) <= 0) {
      std::fprintf(stderr, "dos_cycles: '%s' is not a number of cycles\n", speed.c_str());
      return 2;
    }
    try {
      const dos_test::IntroInDosbox c = dos_test::run_intro_in_dosbox("fixed " + speed);
      std::printf("%8s %8ld %8ld %10ld %8ld %12d\n", speed.c_str(), c.overlap, c.exact,
                  c.out_of_step, c.torn, c.most_torn_rows);
      std::fflush(stdout);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "dos_cycles: at %s cycles: %s\n", speed.c_str(), e.what());
      return 1;
    }
  }
  return 0;
}
