// The refresh timing that the CRTC, sequencer and misc output registers give.
//
// A frame is `total_lines` scan lines of `line_dots` dot clocks. Vertical retrace
// begins at the start of line `retrace_start` and lasts `retrace_lines` lines.
// Register values that would leave no retrace in the frame (a retrace start beyond
// the total, a total below the display) are clamped so that every frame still has
// one: a machine that never reaches a retrace would stop the clock's only edge.
#pragma once

#include <cstdint>

namespace platform::pc {

struct Crtc;
struct Sequencer;
struct GeneralRegisters;

struct FrameTiming {
  int64_t dot_clock_hz = 25'175'000;
  int line_dots = 800;  // dots per scan line
  int total_lines = 525;
  int display_lines = 480;  // scan lines shown
  int display_dots = 640;   // dots shown per line
  int retrace_start = 490;
  int retrace_lines = 2;

  int64_t frame_dots() const { return static_cast<int64_t>(line_dots) * total_lines; }
  double rate_hz() const {
    return static_cast<double>(dot_clock_hz) / static_cast<double>(frame_dots());
  }
  // The raster at virtual time `t` of a timeline whose frame 0 began at `epoch_ps`.
  int64_t dots_since(int64_t epoch_ps, int64_t t) const;
  int64_t time_of_dot(int64_t epoch_ps, int64_t dots) const;
  uint8_t status_at(int64_t epoch_ps, int64_t t) const;  // input status 1, bits 0 and 3
  // Strictly after `t`.
  int64_t next_retrace_start(int64_t epoch_ps, int64_t t) const;
  int64_t next_retrace_edge(int64_t epoch_ps, int64_t t) const;
  // The epoch that keeps the raster where it stood at `t` under `old`, as far as this
  // timing's frame allows.
  int64_t reanchor(const FrameTiming& old, int64_t old_epoch_ps, int64_t t) const;

  bool operator==(const FrameTiming&) const = default;
};

FrameTiming compute_timing(const Crtc& crtc, const Sequencer& seq, const GeneralRegisters& g);

}  // namespace platform::pc
