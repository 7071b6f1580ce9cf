// A recording as one animated PNG: every refresh a full frame at its native size,
// lossless, with the refresh's own duration. Every current browser plays it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/record/recorder.hpp"

namespace platform::host {

// Creates the file: exclusively, or replacing a file that is there with
// `request.force`. Throws RecordError.
std::unique_ptr<Recorder> open_apng_file(const std::string& path, const RecordRequest& request);

// Frame durations in the file are whole milliseconds (delay_num / 1000): the fields
// are 16 bits, so a period such as 2108/125875 s cannot be written exactly, and
// browsers count in milliseconds anyway. Each frame gets the delay that brings the sum
// of all delays so far to the exact time of the next frame, rounded to the nearest
// millisecond: single frames are 16 or 17 ms, and the animation never drifts more than
// half a millisecond from the emulated clock however long it runs.
class ApngDelays {
 public:
  static constexpr uint16_t kDen = 1000;
  // The delay of the next frame at `rate`, in 1/kDen s. A change of rate starts from
  // the time reached so far.
  uint16_t next(FrameRate rate);

 private:
  FrameRate rate_{};
  uint64_t base_ = 0;     // delay units written before the rate last changed
  uint64_t emitted_ = 0;  // delay units written since
  // Frames since the change, times the period in units, as quotient and remainder of
  // the rate's numerator.
  uint64_t quotient_ = 0;
  uint64_t remainder_ = 0;
};

}  // namespace platform::host
