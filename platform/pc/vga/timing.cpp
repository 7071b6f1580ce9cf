/*
 * Turns register values into the shape of a frame, then answers raster questions by arithmetic on
 * virtual time, with no running counter. Picoseconds since an epoch become dots by rounding down,
 * and dots become picoseconds by rounding up, so the two conversions agree at dot boundaries. The
 * edge searches and the re-anchoring rest on that agreement.
 */
#include "platform/pc/vga/timing.hpp"

#include <algorithm>

#include "platform/pc/vga/crtc.hpp"
#include "platform/pc/vga/general_registers.hpp"
#include "platform/pc/vga/sequencer.hpp"

namespace platform::pc {

namespace {

// Dot counts times 10^12 outgrow 64 bits within minutes of virtual time.
__extension__ using Wide = __int128;
constexpr int64_t kPsPerSecond = 1'000'000'000'000;

int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

FrameTiming compute_timing(const Crtc& crtc, const Sequencer& seq, const GeneralRegisters& g) {
  FrameTiming t;
  t.dot_clock_hz = g.clock_select() == 1 ? 28'322'000 : 25'175'000;
  const int dots_per_char = seq.char_width() * (seq.half_dot_clock() ? 2 : 1);
  t.line_dots = (crtc.horizontal_total() + 5) * dots_per_char;
  t.display_dots = std::min(t.line_dots, (crtc.horizontal_display_end() + 1) * dots_per_char);
  t.total_lines = std::max(2, crtc.vertical_total() + 2);
  t.display_lines = std::min(t.total_lines - 1, crtc.vertical_display_end() + 1);
  // A retrace start past the frame would mean no retrace at all: take the last line.
  t.retrace_start = std::min(crtc.vertical_retrace_start(), t.total_lines - 1);
  // The difference is taken modulo 16: start 490 and end 12 give 2 lines. A difference of 0 stands
  // for a full 16.
  int length = (crtc.vertical_retrace_end() - t.retrace_start) & 0x0F;
  if (length == 0) length = 16;
  t.retrace_lines = std::min(length, t.total_lines - 1);
  return t;
}

int64_t FrameTiming::dots_since(int64_t epoch_ps, int64_t t) const {
  const Wide elapsed = static_cast<Wide>(t - epoch_ps) * dot_clock_hz;
  Wide q = elapsed / kPsPerSecond;
  // Division truncates toward zero, so 1 ps before the epoch would otherwise land in dot 0 instead
  // of dot -1.
  if (elapsed % kPsPerSecond != 0 && elapsed < 0) --q;
  return static_cast<int64_t>(q);
}

int64_t FrameTiming::time_of_dot(int64_t epoch_ps, int64_t dots) const {
  // The first picosecond at which `dots` dots have gone by.
  const Wide n = static_cast<Wide>(dots) * kPsPerSecond;
  Wide q = n / dot_clock_hz;
  // At 25,175,000 Hz dot 1 yields 39,722; 39,721 would still convert back to dot 0.
  if (n % dot_clock_hz != 0 && n > 0) ++q;
  return epoch_ps + static_cast<int64_t>(q);
}

uint8_t FrameTiming::status_at(int64_t epoch_ps, int64_t t) const {
  // Needs t at or after the epoch, since % keeps the sign of a negative count.
  const int64_t in_frame = dots_since(epoch_ps, t) % frame_dots();
  const int line = static_cast<int>(in_frame / line_dots);
  const int dot = static_cast<int>(in_frame % line_dots);
  uint8_t status = 0;
  if ((line - retrace_start + total_lines) % total_lines < retrace_lines) status |= 0x08;
  if (line >= display_lines || dot >= display_dots) status |= 0x01;
  return status;
}

namespace {

// The first dot position phase + k * period whose time is strictly after t.
int64_t next_at_phase(const FrameTiming& ft, int64_t epoch_ps, int64_t t, int64_t phase) {
  const int64_t period = ft.frame_dots();
  const int64_t now = ft.dots_since(epoch_ps, t);
  // The last such position at or before now, negative when the first frame has not reached the
  // phase yet; the loop then steps past t.
  int64_t candidate = floor_div(now - phase, period) * period + phase;
  while (ft.time_of_dot(epoch_ps, candidate) <= t) candidate += period;
  return ft.time_of_dot(epoch_ps, candidate);
}

}  // namespace

int64_t FrameTiming::next_retrace_start(int64_t epoch_ps, int64_t t) const {
  return next_at_phase(*this, epoch_ps, t, static_cast<int64_t>(retrace_start) * line_dots);
}

int64_t FrameTiming::next_retrace_edge(int64_t epoch_ps, int64_t t) const {
  const int end_line = (retrace_start + retrace_lines) % total_lines;
  return std::min(next_retrace_start(epoch_ps, t),
                  next_at_phase(*this, epoch_ps, t, static_cast<int64_t>(end_line) * line_dots));
}

int64_t FrameTiming::reanchor(const FrameTiming& old, int64_t old_epoch_ps, int64_t t) const {
  const int64_t position =
      std::min(old.dots_since(old_epoch_ps, t) % old.frame_dots(), frame_dots() - 1);
  // Rounding up inside time_of_dot makes dots_since give exactly this position at t under the new
  // epoch.
  return t - (time_of_dot(0, position));
}

}  // namespace platform::pc
