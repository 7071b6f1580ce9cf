#pragma once

#include <stdexcept>

namespace platform::host {

// A recording that cannot go on; what() is the message without "tav: ". The run ends
// with status 1.
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace platform::host
