/*
 * Keeps one terminal line up to date by returning to its start and overwriting it. update() stores
 * the newest count but draws at most once per kRedrawNs, clear() lifts the line for other output,
 * and end() draws the last count and closes it for good. Times passed to update() must come from
 * monotonic_ns(), since end() reads that clock itself.
 */
#include "platform/host/run/progress.hpp"

#include "platform/host/run/pacer.hpp"

namespace platform::host {

Progress::Progress(std::FILE* out, bool enabled, std::optional<uint64_t> total)
    : out_(out), enabled_(enabled), total_(total) {}

std::string Progress::line(uint64_t done, std::optional<uint64_t> total, int64_t elapsed_ns) {
  const double seconds = static_cast<double>(elapsed_ns) / 1e9;
  // The first update starts the clock, so its elapsed time is zero and the rate must not be
  // divided out.
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
  const long whole = static_cast<long>(seconds);
  char buf[160];
  if (total) {
    // 150 of 600 after 75 s reads 25%, 2/s, 1:15.
    std::snprintf(buf, sizeof buf, "recording: %llu of %llu refreshes (%.0f%%), %.0f/s, %ld:%02ld",
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(*total),
                  *total ? 100.0 * static_cast<double>(done) / static_cast<double>(*total) : 0.0,
                  rate, whole / 60, whole % 60);
  } else {
    std::snprintf(buf, sizeof buf, "recording: %llu refreshes, %.0f/s, %ld:%02ld",
                  static_cast<unsigned long long>(done), rate, whole / 60, whole % 60);
  }
  return buf;
}

void Progress::update(uint64_t done, int64_t now_ns) {
  if (!enabled_ || ended_) return;
  done_ = done;
  if (start_ns_ < 0) start_ns_ = now_ns;
  // After clear() drawn_ is false, so the line returns without waiting out the interval.
  if (drawn_ && now_ns - last_draw_ns_ < kRedrawNs) return;
  draw(now_ns);
}

void Progress::draw(int64_t now_ns) {
  last_draw_ns_ = now_ns;
  drawn_ = true;
  // \033[K clears what a longer previous line left on the right.
  std::fprintf(out_, "\r%s\033[K", line(done_, total_, now_ns - start_ns_).c_str());
  std::fflush(out_);
}

void Progress::clear() {
  if (!enabled_ || ended_ || !drawn_) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  drawn_ = false;
}

void Progress::end() {
  if (!enabled_ || ended_) return;
  // Set first, so that the destructor's call does nothing after an explicit end().
  ended_ = true;
  if (start_ns_ < 0) return;
  draw(monotonic_ns());
  std::fputc('\n', out_);
  std::fflush(out_);
}

}  // namespace platform::host
