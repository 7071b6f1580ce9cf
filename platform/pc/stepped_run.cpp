#include "platform/pc/stepped_run.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten/fiber.h>
#else
#include <ucontext.h>
#endif

#include <cstring>
#include <utility>

#include "platform/pc/program_statics.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define TAV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAV_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef TAV_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace platform::pc {

namespace {

#ifndef __EMSCRIPTEN__
// Saves where this side stands in `from` and carries on at `to`; returns when switched
// back to. Made of getcontext and setcontext rather than swapcontext, which the address
// sanitizer warns of on every run although the switches below are annotated for it.
void switch_context(ucontext_t& from, const ucontext_t& to) {
  volatile bool resumed = false;
  getcontext(&from);
  if (resumed) return;
  resumed = true;
  setcontext(&to);
}

// The sanitizer is told of every switch between the two stacks, or it takes the other
// stack's frames for overflows.
void start_switch(void** fake_stack, const void* bottom, size_t size) {
#ifdef TAV_ADDRESS_SANITIZER
  __sanitizer_start_switch_fiber(fake_stack, bottom, size);
#else
  (void)fake_stack, (void)bottom, (void)size;
#endif
}
void finish_switch(void* fake_stack, const void** bottom, size_t* size) {
#ifdef TAV_ADDRESS_SANITIZER
  __sanitizer_finish_switch_fiber(fake_stack, bottom, size);
#else
  (void)fake_stack, (void)bottom, (void)size;
#endif
}
#endif

// A stack's frames and the program's statics hold the sanitizer's red zones around
// what they keep; copied byte by byte, they come and go as they are, unchecked.
#ifdef TAV_ADDRESS_SANITIZER
__attribute__((no_sanitize_address))
#endif
void copy_raw(unsigned char* to, const unsigned char* from, size_t n) {
  volatile unsigned char* t = to;
  const volatile unsigned char* f = from;
  for (size_t i = 0; i < n; ++i) t[i] = f[i];
}

#ifndef __EMSCRIPTEN__
void unpoison(unsigned char* p, size_t n) {
#ifdef TAV_ADDRESS_SANITIZER
  __asan_unpoison_memory_region(p, n);
#else
  (void)p, (void)n;
#endif
}
#endif

std::vector<unsigned char> save_statics() {
  std::vector<unsigned char> bytes;
  for (const StaticsSpan& s : program_statics()) {
    const size_t at = bytes.size();
    bytes.resize(at + s.size());
    copy_raw(bytes.data() + at, s.begin, s.size());
  }
  return bytes;
}

void restore_statics(const std::vector<unsigned char>& bytes) {
  size_t at = 0;
  for (const StaticsSpan& s : program_statics()) {
    copy_raw(s.begin, bytes.data() + at, s.size());
    at += s.size();
  }
}

}  // namespace

#ifdef __EMSCRIPTEN__
// In the browser the program's run is a fiber of Asyncify's: switched away from, its
// frames are unwound into a buffer of their own, their address-taken locals staying on
// a C stack of its own. That buffer, the used part of that stack and the fiber's
// record are all of its execution state.
struct SteppedRun::Fiber {
  static constexpr size_t kStackBytes = size_t{256} << 10;
  static constexpr size_t kUnwoundBytes = size_t{64} << 10;
  static constexpr size_t kHostUnwoundBytes = size_t{32} << 10;

  std::unique_ptr<unsigned char[]> stack{new unsigned char[kStackBytes]};
  std::unique_ptr<unsigned char[]> unwound{new unsigned char[kUnwoundBytes]};
  std::unique_ptr<unsigned char[]> host_unwound{new unsigned char[kHostUnwoundBytes]};
  using Context = emscripten_fiber_t;
  Context host{}, own{};
};
#else
struct SteppedRun::Fiber {
  // Room for the program, the machine's retrace and the sanitizer's larger frames.
  static constexpr size_t kStackBytes = size_t{1} << 20;
  // Below the deepest frame noted at a switch, what the switch itself may use.
  static constexpr size_t kSwitchRoom = 8192;

  std::unique_ptr<unsigned char[]> stack{new unsigned char[kStackBytes]};
  using Context = ucontext_t;
  Context host{}, own{};
  unsigned char* deepest = nullptr;  // where the program's stack stood at its last switch
  const void* host_bottom = nullptr;
  size_t host_size = 0;
};
#endif

struct SteppedRun::Checkpoint {
  uint64_t index = 0;
  MachineState machine;
  Fiber::Context context{};
  size_t stack_from = 0;  // offset in the stack of the first byte kept
  std::vector<unsigned char> stack;
  std::vector<unsigned char> unwound;  // the browser's unwound frames; none natively
  std::vector<unsigned char> statics;
};

SteppedRun::SteppedRun(std::function<void()> program, const std::function<void(Machine&)>& setup)
    : SteppedRun(std::move(program), setup, Limits{}) {}

SteppedRun::SteppedRun(std::function<void()> program, const std::function<void(Machine&)>& setup,
                       Limits limits)
    : program_(std::move(program)),
      limits_(limits),
      every_(limits.checkpoint_every),
      machine_(std::make_unique<Machine>()),
      scope_(std::make_unique<MachineScope>(*machine_)),
      fiber_(std::make_unique<Fiber>()),
      statics_known_(program_statics_known()) {
  if (setup) setup(*machine_);
  machine_->set_refresh_sink([this](const Refresh& r) { on_refresh(r); });
  machine_->set_following_routines(true);
  power_on_ = machine_->save_state();
  power_on_statics_ = save_statics();
}

#ifdef __EMSCRIPTEN__
// Without exceptions there is nothing to unwind a run with: a run left is forgotten,
// its frames with it (the programs this runs keep nothing on the heap).
SteppedRun::~SteppedRun() {
  machine_->set_refresh_sink({});
}

void SteppedRun::fiber_main(void* arg) {
  auto* self = static_cast<SteppedRun*>(arg);
  self->program_();
  self->state_ = State::ended;
  self->refresh_ = nullptr;
  // A fiber's entry never returns: this one is never switched to again.
  emscripten_fiber_swap(&self->fiber_->own, &self->fiber_->host);
}

void SteppedRun::start_fiber() {
  Fiber& f = *fiber_;
  emscripten_fiber_init_from_current_context(&f.host, f.host_unwound.get(),
                                             Fiber::kHostUnwoundBytes);
  emscripten_fiber_init(&f.own, &SteppedRun::fiber_main, this, f.stack.get(), Fiber::kStackBytes,
                        f.unwound.get(), Fiber::kUnwoundBytes);
  state_ = State::suspended;
}

void SteppedRun::resume() {
  emscripten_fiber_swap(&fiber_->host, &fiber_->own);
}

void SteppedRun::on_refresh(const Refresh& r) {
  refresh_ = &r;
  emscripten_fiber_swap(&fiber_->own, &fiber_->host);
}

void SteppedRun::save_execution(Checkpoint& c) const {
  const Fiber& f = *fiber_;
  c.context = f.own;
  auto* from = static_cast<unsigned char*>(f.own.stack_ptr);
  c.stack_from = static_cast<size_t>(from - f.stack.get());
  c.stack.assign(from, f.stack.get() + Fiber::kStackBytes);
  c.unwound.assign(f.unwound.get(), static_cast<unsigned char*>(f.own.asyncify_data.stack_ptr));
}

void SteppedRun::restore_execution(const Checkpoint& c) {
  Fiber& f = *fiber_;
  std::memcpy(f.stack.get() + c.stack_from, c.stack.data(), c.stack.size());
  std::memcpy(f.unwound.get(), c.unwound.data(), c.unwound.size());
  f.own = c.context;
}

void SteppedRun::leave_run() {}
#else
SteppedRun::~SteppedRun() {
  if (state_ == State::suspended) leave_run();
  machine_->set_refresh_sink({});
}

void SteppedRun::fiber_main(unsigned low, unsigned high) {
  auto* self = reinterpret_cast<SteppedRun*>((static_cast<uintptr_t>(high) << 32) | low);
  Fiber& f = *self->fiber_;
  finish_switch(nullptr, &f.host_bottom, &f.host_size);
  try {
    self->program_();
  } catch (const StopRun&) {
    // Unwound on purpose: the run is left, or the program ended it.
  } catch (...) {
    self->failure_ = std::current_exception();
  }
  self->state_ = State::ended;
  self->refresh_ = nullptr;
  start_switch(nullptr, f.host_bottom, f.host_size);
  setcontext(&f.host);
}

void SteppedRun::start_fiber() {
  Fiber& f = *fiber_;
  getcontext(&f.own);
  f.own.uc_stack.ss_sp = f.stack.get();
  f.own.uc_stack.ss_size = Fiber::kStackBytes;
  f.own.uc_link = nullptr;
  const auto self = reinterpret_cast<uintptr_t>(this);
  makecontext(&f.own, reinterpret_cast<void (*)()>(&SteppedRun::fiber_main), 2,
              static_cast<unsigned>(self & 0xFFFFFFFFu), static_cast<unsigned>(self >> 32));
  state_ = State::suspended;
}

void SteppedRun::resume() {
  Fiber& f = *fiber_;
  void* fake = nullptr;
  start_switch(&fake, f.stack.get(), Fiber::kStackBytes);
  switch_context(f.host, f.own);
  finish_switch(fake, nullptr, nullptr);
}

// On the program's stack, inside the machine's retrace: back to whoever called next().
void SteppedRun::on_refresh(const Refresh& r) {
  Fiber& f = *fiber_;
  refresh_ = &r;
  unsigned char marker = 0;
  f.deepest = &marker;
  void* fake = nullptr;
  start_switch(&fake, f.host_bottom, f.host_size);
  switch_context(f.own, f.host);
  finish_switch(fake, &f.host_bottom, &f.host_size);
  if (stopping_) throw StopRun{};
}

void SteppedRun::save_execution(Checkpoint& c) const {
  const Fiber& f = *fiber_;
  c.context = f.own;
  unsigned char* from = f.deepest - Fiber::kSwitchRoom;
  if (from < f.stack.get()) from = f.stack.get();
  c.stack_from = static_cast<size_t>(from - f.stack.get());
  c.stack.resize(static_cast<size_t>(f.stack.get() + Fiber::kStackBytes - from));
  copy_raw(c.stack.data(), from, c.stack.size());
}

void SteppedRun::restore_execution(const Checkpoint& c) {
  Fiber& f = *fiber_;
  // What the frames now on the program's stack own is dropped with them: the programs
  // this runs keep nothing on the heap (no DOS program of this kind does).
  unpoison(f.stack.get(), Fiber::kStackBytes);
  copy_raw(f.stack.get() + c.stack_from, c.stack.data(), c.stack.size());
  f.own = c.context;
}

// Unwinds the program's frames (StopRun thrown from its refresh), so that whatever
// they own is released.
void SteppedRun::leave_run() {
  stopping_ = true;
  resume();
  stopping_ = false;
}
#endif

const Refresh* SteppedRun::next() {
  if (state_ == State::ended) return nullptr;
  if (state_ == State::not_started) start_fiber();
  resume();
  if (state_ == State::ended) {
#ifndef __EMSCRIPTEN__
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
#endif
    return nullptr;
  }
  index_ = refresh_->index;
  if (statics_known_ && index_ % every_ == 0 &&
      (checkpoints_.empty() || checkpoints_.back()->index < index_))
    keep_checkpoint();
  push_given_keys();
  return refresh_;
}

void SteppedRun::push_given_keys() {
  const auto range = given_.equal_range(index_);
  for (auto it = range.first; it != range.second; ++it) machine_->push_key(it->second);
}

bool SteppedRun::give_key(uint16_t key_word) {
  if (!machine_->push_key(key_word)) return false;
  given_.emplace(index_, key_word);
  while (!checkpoints_.empty() && checkpoints_.back()->index > index_) checkpoints_.pop_back();
  return true;
}

void SteppedRun::keep_checkpoint() {
  auto c = std::make_unique<Checkpoint>();
  c->index = index_;
  c->machine =
      machine_->save_state(checkpoints_.empty() ? &power_on_ : &checkpoints_.back()->machine);
  save_execution(*c);
  c->statics = save_statics();
  checkpoints_.push_back(std::move(c));
  if (checkpoint_bytes() > limits_.budget_bytes) thin_out();
}

void SteppedRun::thin_out() {
  // Every other one after the first, so that those left stand twice as far apart.
  std::vector<std::unique_ptr<Checkpoint>> kept;
  for (size_t i = 0; i < checkpoints_.size(); i += 2) kept.push_back(std::move(checkpoints_[i]));
  checkpoints_ = std::move(kept);
  every_ *= 2;
}

size_t SteppedRun::checkpoint_bytes() const {
  size_t bytes = 0;
  for (const auto& c : checkpoints_) {
    bytes += sizeof(Checkpoint) + c->stack.size() + c->unwound.size() + c->statics.size();
    for (const auto& page : c->machine.pages)
      if (page) bytes += MachineState::kPageBytes / static_cast<size_t>(page.use_count());
  }
  return bytes;
}

void SteppedRun::restore(const Checkpoint& c) {
  restore_execution(c);
  restore_statics(c.statics);
  machine_->restore_state(c.machine);
  state_ = State::suspended;
  index_ = c.index;
  refresh_ = nullptr;
}

void SteppedRun::restart() {
  if (state_ == State::suspended) leave_run();
  restore_statics(power_on_statics_);
  machine_->restore_state(power_on_);
  state_ = State::not_started;
  refresh_ = nullptr;
  index_ = 0;
}

const Refresh* SteppedRun::go_to(uint64_t index) {
  if (state_ == State::suspended && refresh_ && index == index_) return refresh_;
  // Forward from here when that is on the way, else from the last checkpoint before
  // the refresh wanted, else from power-on.
  const bool on_the_way = state_ == State::suspended && refresh_ && index > index_;
  if (!on_the_way && state_ != State::not_started) {
    const Checkpoint* from = nullptr;
    for (const auto& c : checkpoints_)
      if (c->index < index) from = c.get();
    if (from) {
      restore(*from);
      push_given_keys();
    } else {
      restart();
    }
  }
  Machine& m = *machine_;
  const bool counting = m.counting(), touching = m.touched() != nullptr;
  const auto last_stretch = [&] {
    m.set_composing(true);
    m.set_counting(counting);
    m.set_touch_tracking(touching);
    m.activity() = {};
    if (touching) m.touched()->clear();
  };
  // A run not yet started reaches refresh 0 first; one held at a refresh, the next.
  const bool from_start = state_ == State::not_started;
  if ((from_start ? 0 : index_ + 1) == index) {
    last_stretch();
  } else {
    m.set_composing(false);
    m.set_counting(false);
    m.set_touch_tracking(false);
  }
  const Refresh* r = nullptr;
  for (;;) {
    r = next();
    if (!r || r->index == index) break;
    if (r->index + 1 == index) last_stretch();
  }
  if (!r) last_stretch();
  return r;
}

}  // namespace platform::pc
