/*
 * Passes frames from submit() through a bounded queue to worker threads, which encode side by side
 * and then wait for their turn to rename. One mutex guards the queue, counters and flags, and one
 * condition variable serves the submitter, the workers and drain(), which wait for different
 * things, hence notify_all(). Encoding runs with the mutex released, renaming with it held.
 */
#include "platform/host/record/png_pool.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/host/record/png_writer.hpp"

namespace platform::host {

PngPool::PngPool(unsigned threads) {
  if (threads == 0) {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency() may return 0 when the count is unknown, which gives one thread; 16
    // cores give 15, clamped to 8.
    threads = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 8u);
  }
  capacity_ = 2 * static_cast<size_t>(threads);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

PngPool::~PngPool() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return committed_ == submitted_; });
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void PngPool::throw_if_failed() {
  // Once: after it the recording is over, and the error has been told.
  if (failure_ && !told_) {
    told_ = true;
    throw *failure_;
  }
}

void PngPool::submit(const std::string& path, const pc::Refresh& refresh) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.size() < capacity_ || failure_.has_value(); });
  throw_if_failed();
  if (failure_) return;  // the recording has ended at the frame that failed
  queue_.push_back({submitted_++, path, refresh});
  lock.unlock();
  changed_.notify_all();
}

void PngPool::drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return committed_ == submitted_; });
  throw_if_failed();
}

void PngPool::work() {
  for (;;) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    // After a failure jobs are still taken, but not encoded, so that committed_ reaches submitted_
    // and drain() and the destructor can finish.
    const bool give_up = failure_.has_value();
    lock.unlock();
    changed_.notify_all();

    std::string temporary;
    std::optional<RecordError> error;
    if (!give_up) {
      try {
        temporary = write_png_temporary(job.path, job.refresh);
      } catch (const RecordError& e) {
        error = e;
      }
    }

    lock.lock();
    // Jobs leave the queue in sequence order, so the earlier ones are already with other workers
    // and this turn comes.
    changed_.wait(lock, [&] { return committed_ == job.sequence; });
    if (!temporary.empty()) {
      if (failure_) {
        std::remove(temporary.c_str());
      } else {
        try {
          commit_png(temporary, job.path);
        } catch (const RecordError& e) {
          error = e;
        }
      }
    }
    // Reached in sequence order, so the failure kept is that of the earliest frame, not the first
    // to happen.
    if (error && !failure_) failure_ = error;
    ++committed_;
    lock.unlock();
    changed_.notify_all();
  }
}

}  // namespace platform::host
