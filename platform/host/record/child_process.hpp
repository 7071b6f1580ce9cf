// Starting a helper program (ffmpeg) whose standard input is a pipe that tav writes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace platform::host {

// Looks `program` up in the directories of $PATH; empty when it is not there.
std::string find_on_path(const std::string& program);

// A child with its standard input on a pipe, its output discarded and its error output
// kept for the message of a failure. It runs in a process group of its own, so that
// Ctrl+C at the terminal reaches tav only, which then ends the input in order; it starts
// with default signal handling and nothing blocked.
class ChildProcess {
 public:
  // `argv[0]` is what the child sees as its name. Throws std::system_error.
  ChildProcess(const std::string& program, const std::vector<std::string>& argv);
  // Closes the input and waits for a child still running.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The write end of its input, -1 once closed.
  int input() const { return input_; }
  void close_input();

  // Waits until it ends; its wait status.
  int wait();
  // Waits at most until `deadline_ns` of monotonic_ns(), or until a signal arrives: its
  // wait status, or nullopt when it is still running.
  std::optional<int> wait_until(int64_t deadline_ns);
  bool running() const { return pid_ > 0; }
  void signal(int signal);

  // The last line it wrote to its error output, empty for none.
  std::string last_error_line() const;

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int pidfd_ = -1;
  std::FILE* errors_ = nullptr;
};

}  // namespace platform::host
