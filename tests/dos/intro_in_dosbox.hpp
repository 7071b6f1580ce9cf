// DOSBox as the DOS tests and the cycles measurement run it, and the intro's run in it
// compared with the emulated one.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/host/support.hpp"

namespace dos_test {

// DOSBox running `autoexec` on a drive of its own that holds `programs`, until the
// commands end with DOSBox's own `exit`.
class Dosbox {
 public:
  Dosbox(const std::vector<std::string>& programs, std::vector<std::string> autoexec,
         const std::string& cycles);

  std::string drive() const { return dir_ / "drive"; }
  std::string captures() const { return dir_ / "captures"; }

  // DOSBox's window, once it has one of this size (it takes the size of each new mode).
  bool wait_for_window(const std::string& size, double timeout_s);
  void key(const char* keys) { xdotool({"key", "--window", window_, keys}); }

  // What DOSBox said, once it has ended by itself within `timeout_s`.
  host_test::Result finish(double timeout_s) { return process_->wait(timeout_s); }

 private:
  std::string pid() const { return std::to_string(process_->pid()); }
  bool find_window();
  host_test::Result xdotool(std::vector<std::string> args);

  host_test::TempDir dir_;
  host_test::XServer server_{1024, 768};
  std::unique_ptr<host_test::Process> process_;
  std::string window_;
};

// TAVKEY.EXE in DOSBox at `cycles`, its video from the unchained mode's first picture
// on, against the emulated run with Escape at the same poll, aligned where most frames
// agree. Each frame of DOSBox's there is the refresh of ours (exact); or a picture that
// our run shows once, but elsewhere (out of step: a frame lasted more or fewer
// refreshes than its two); or neither ("torn": a palette load was still running while
// the top rows were shown, so they have the old colours; or, when a frame's work
// outlasts its refreshes, the picture was not yet complete; most_torn_rows is the
// lowest row that differs, counted from 1).
struct IntroInDosbox {
  size_t ours = 0, theirs = 0, distinct = 0;
  long offset = 0;
  long overlap = 0, exact = 0, torn = 0, out_of_step = 0;
  int most_torn_rows = 0;
  long first_out_of_step = -1;      // our refresh index, -1 for none
  std::vector<std::string> result;  // RUNNER.COM's lines
  std::string dosbox_said;
};
IntroInDosbox run_intro_in_dosbox(const std::string& cycles);

// RUNNER.COM's lines, as in RESULT.TXT.
std::vector<std::string> result_lines(const std::string& text);

}  // namespace dos_test
