// A program run that stops at every refresh and can go back to any refresh it has
// reached, in a few milliseconds, however long it has run.
//
// The program runs on a stack of its own and hands over each refresh by switching
// back to the caller from inside the machine's retrace, so that between two refreshes
// the whole run's state lies still: the machine, the program's stack and its statics
// (program_statics.hpp). Every so many refreshes that state is kept as a checkpoint;
// going back puts the last checkpoint before the refresh wanted back in place and runs
// on from there without composing, up to the refresh wanted, which is composed with
// the activity of its own refresh counted as the first time. Since the machine is
// deterministic, that refresh is the one a fresh run with the same keys composes.
//
// The checkpoints share unchanged memory pages with each other (machine_state.hpp) and
// are thinned out to keep within a budget: in a long run, every other one goes, and
// the distance between them doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/pc/machine.hpp"

namespace platform::pc {

class SteppedRun {
 public:
  struct Limits {
    uint64_t checkpoint_every = 240;  // refreshes, at first
    size_t budget_bytes = 48u << 20;  // for all the checkpoints together
  };

  // Powers on a machine, installs it for the seam for the run's lifetime, and lets
  // `setup` prepare it (a log sink, scheduled keys, counting) before the program runs.
  // The program starts with the first next().
  SteppedRun(std::function<void()> program, const std::function<void(Machine&)>& setup = {});
  SteppedRun(std::function<void()> program, const std::function<void(Machine&)>& setup,
             Limits limits);
  // A program still running is unwound (StopRun thrown from its refresh), so that
  // whatever its frames own is released; in the browser, which has no exceptions, it
  // is left as it stands.
  ~SteppedRun();
  SteppedRun(const SteppedRun&) = delete;
  SteppedRun& operator=(const SteppedRun&) = delete;

  Machine& machine() { return *machine_; }

  // Runs the program on to the next refresh it hands over and returns it; null once
  // the program has returned. What the program threw comes out here.
  const Refresh* next();
  // Back, or forward, to refresh `index`; null if the program returns before it. Only
  // that refresh is composed; the counts and touched bytes (when on) are those of its
  // own refresh.
  const Refresh* go_to(uint64_t index);
  // The refresh held, once next() or go_to() has returned one.
  uint64_t index() const { return index_; }
  bool ended() const { return state_ == State::ended; }

  // A keystroke given at the refresh held: into the buffer now, and again at this
  // refresh in every run through it after going back. False when the buffer is full
  // (and then it is not kept). What was kept of the run after this refresh no longer
  // holds and goes.
  bool give_key(uint16_t key_word);

  // Whether going back can start from checkpoints, i.e. the program was linked with
  // its statics gathered; otherwise it runs again from power-on, as far as it must.
  bool checkpoints_possible() const { return statics_known_; }
  size_t checkpoint_count() const { return checkpoints_.size(); }
  // The memory the checkpoints take, pages shared between them counted once.
  size_t checkpoint_bytes() const;
  uint64_t checkpoint_every() const { return every_; }

 private:
  struct Checkpoint;
  struct Fiber;
  enum class State { not_started, suspended, ended };

  void on_refresh(const Refresh& r);
  void resume();
  void start_fiber();
  void restart();  // back to power-on, the program not yet started
  void keep_checkpoint();
  void restore(const Checkpoint& c);
  void thin_out();
  void push_given_keys();
  // The program's stack and where it stands, into a checkpoint and back.
  void save_execution(Checkpoint& c) const;
  void restore_execution(const Checkpoint& c);
  void leave_run();  // a run suspended at a refresh, given up
#ifdef __EMSCRIPTEN__
  static void fiber_main(void* self);
#else
  static void fiber_main(unsigned low, unsigned high);
#endif

  std::function<void()> program_;
  Limits limits_;
  uint64_t every_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<MachineScope> scope_;
  std::unique_ptr<Fiber> fiber_;
  State state_ = State::not_started;
#ifndef __EMSCRIPTEN__
  bool stopping_ = false;  // the program is being unwound
#endif
#ifndef __EMSCRIPTEN__
  std::exception_ptr failure_;  // what the program threw, for next() to throw again
#endif
  const Refresh* refresh_ = nullptr;
  uint64_t index_ = 0;
  bool statics_known_ = false;

  // The run at power-on: the machine after `setup`, the statics before the program.
  MachineState power_on_;
  std::vector<unsigned char> power_on_statics_;
  std::vector<std::unique_ptr<Checkpoint>> checkpoints_;  // by refresh, ascending
  std::multimap<uint64_t, uint16_t> given_;               // keys by the refresh given at
};

}  // namespace platform::pc
