// The intro on our machine as the runs of TAV.EXE through the DOS loader see it: the
// frames they hold (each counted by its keyboard check) and the end after Escape.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/pc/refresh.hpp"

namespace crosscheck {

// Frames of the loop whose picture does not change between the frame's last refresh and
// its next keyboard check: past the logo's fade-in (64 frames) and outside the colour
// windows, whose palette loads follow the frame's refresh (a held frame is the state
// before the next check). Escape comes before check kTavEscapeAt.
inline constexpr uint16_t kTavHeldFrames[] = {150, 450, 750, 1000, 1300};
inline constexpr uint16_t kTavEscapeAt = 1400;

// What a picture is made of: the planes and the DAC's 6-bit values.
struct VgaState {
  std::array<std::vector<uint8_t>, 4> planes;
  std::array<uint8_t, 768> dac{};
};

struct TavRun {
  std::vector<platform::pc::Refresh> at_frames;  // the last refresh of each held frame
  std::vector<VgaState> states;                  // the state at each of those refreshes
  std::vector<platform::pc::Refresh> end;        // the text screen, per cursor and blink phase
};

TavRun run_tav_on_our_machine();

}  // namespace crosscheck
