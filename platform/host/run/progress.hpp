// The progress line of a headless recording: refreshes done, rate, elapsed time, redrawn
// in place on a terminal a few times a second. Off when stderr is not a terminal, so
// that logs and pipes get nothing but real messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace platform::host {

class Progress {
 public:
  // `total`: the refreshes the run will make, when known (--refreshes).
  Progress(std::FILE* out, bool enabled, std::optional<uint64_t> total);
  ~Progress() { end(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void update(uint64_t done, int64_t now_ns);
  // Takes the line off the terminal for a message; the next update draws it again.
  void clear();
  // Draws the final state and ends the line, so that a message after it stands alone.
  void end();

  // The text of the line (no carriage return), for `done` after `elapsed_ns`.
  static std::string line(uint64_t done, std::optional<uint64_t> total, int64_t elapsed_ns);

  static constexpr int64_t kRedrawNs = 250'000'000;

 private:
  void draw(int64_t now_ns);

  std::FILE* out_;
  bool enabled_;
  std::optional<uint64_t> total_;
  int64_t start_ns_ = -1;
  int64_t last_draw_ns_ = 0;
  uint64_t done_ = 0;
  bool drawn_ = false;
  bool ended_ = false;
};

}  // namespace platform::host
