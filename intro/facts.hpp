// What the world outside the intro may know about it: the length of its colour cycle,
// when its frame loop starts and the key the headless runs press (its division of the
// virtual screen is in its description, programs/tav.hpp). The drop-in and the frame
// counter are built from these numbers, and the intro's tests hold its drawing to the
// division, so whoever reads them here (the host, the inside view, the tests, the
// benchmarks) agrees with the intro.
//
// Plain constant data: the browser build reads it too.
#pragma once

#include <cstdint>

namespace tav {

// The frame loop's counter runs 0 to 1400 and starts over: every colour window and the
// fade-in come round once in this many frames.
inline constexpr int kColourCycleFrames = 1401;

// Every frame of the loop waits for two retraces: one in SET_WINDOW, one in
// SYNC_DISPLAY.
inline constexpr int kRefreshesPerFrame = 2;

// The drop-in shows one window position per refresh: a quarter cosine from row 240 to
// 0, then bounces of half a sine, each two thirds as high as the one before, while it
// is higher than kLastBounceAbove rows. Angles are whole degrees.
inline constexpr int kDropFromRow = 240;
inline constexpr int kDropAngleStep = 3;
inline constexpr int kFallLastAngle = 87;
inline constexpr int kBounceLastAngle = 177;
inline constexpr int kLastBounceAbove = 10;

constexpr int16_t next_bounce_height(int16_t height) {
  return static_cast<int16_t>(height * 2 / 3);
}

// Window positions the drop-in shows, one refresh each.
constexpr int drop_in_positions() {
  int positions = kFallLastAngle / kDropAngleStep + 1;
  for (int16_t j = next_bounce_height(kDropFromRow); j > kLastBounceAbove;
       j = next_bounce_height(j))
    positions += kBounceLastAngle / kDropAngleStep + 1;
  return positions;
}

// The retrace at which frame 0 of the loop returns from its SET_WINDOW: before the
// drop-in, the palette load and the first SET_WINDOW wait for a retrace each; after it,
// the loop's set-up shows the lower half once more.
inline constexpr uint64_t kFirstFrameRefresh = 2 + drop_in_positions() + 1;

// Frame f reads the keyboard right after this retrace has begun, so a key that enters
// the buffer at that retrace or before is the one frame f sees.
constexpr uint64_t key_poll_retrace(uint64_t frame) {
  return kFirstFrameRefresh + kRefreshesPerFrame * frame - 1;
}

// Refreshes of one whole colour cycle of the loop.
inline constexpr uint64_t kCycleRefreshes = uint64_t{kColourCycleFrames} * kRefreshesPerFrame;

// The keystroke the host presses when it is not told which (BIOS word: scan code 1,
// character 27). Any key with a non-zero scan code fades the intro out.
inline constexpr uint16_t kEscapeKey = 0x011B;

}  // namespace tav
