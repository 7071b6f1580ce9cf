// PNG frames encoded on worker threads while the machine runs on, and named in order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/record/record_error.hpp"
#include "platform/pc/refresh.hpp"

namespace platform::host {

// Frames are encoded in parallel, each to its temporary name, but renamed to their
// final names strictly in the order they were submitted, and none after the first
// that failed: the directory always holds frames 0..k-1 complete and nothing past a
// gap, whatever stops the recording.
class PngPool {
 public:
  // `threads` 0: one fewer than the machine's cores (the emulation keeps one), at
  // least one, at most eight.
  explicit PngPool(unsigned threads = 0);
  ~PngPool();
  PngPool(const PngPool&) = delete;
  PngPool& operator=(const PngPool&) = delete;

  // Copies the refresh and queues it; waits while the queue is full. Throws the
  // RecordError of an earlier frame that failed.
  void submit(const std::string& path, const pc::Refresh& refresh);
  // Waits until every submitted frame is written. Throws the first failure.
  void drain();

 private:
  struct Job {
    uint64_t sequence;
    std::string path;
    pc::Refresh refresh;
  };
  void work();
  void throw_if_failed();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  size_t capacity_;
  uint64_t submitted_ = 0;
  uint64_t committed_ = 0;  // frames whose turn to be named has passed
  std::optional<RecordError> failure_;
  bool told_ = false;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace platform::host
