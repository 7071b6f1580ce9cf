// A cross-check session: programs run on our machine with the bus traced, their
// traffic written into one replay script, and at every snapshot the pictures our
// machine shows for that state kept for comparison with DOSBox's capture.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/machine.hpp"
#include "tests/crosscheck/dosbox.hpp"
#include "tests/crosscheck/script.hpp"

namespace crosscheck {

// A named rule that leaves some of our pixels out of a comparison: for what DOSBox does
// otherwise than a VGA, and for what the two fonts or the replay's timing make differ.
// README.md lists every rule with the case that shows it.
struct ExclusionRule {
  const char* name;
  // Whether our pixel (x, y) is left out, given the machine at the snapshot.
  bool (*excludes)(const platform::pc::Machine& m, int x, int y);
};

struct Shot {
  std::string name;
  // The state as our machine shows it once the display has settled; in text mode one
  // picture per phase of the cursor and blink counters, since where in their cycles
  // DOSBox captured is not known.
  std::vector<platform::pc::Refresh> ours;
  size_t reads_before = 0;  // expected reads written before this snapshot
  const ExclusionRule* rule = nullptr;
  std::vector<bool> excluded;  // per pixel of ours, by `rule`
};

class Session {
 public:
  // `retraces`: whether the script waits for a retrace wherever our machine began one
  // (for timing); still pictures do without, and the replay then runs at full speed.
  explicit Session(bool retraces = false) : retraces_(retraces) {}

  // Runs `program` on `m` (installed for the call) with the bus traced into the script.
  // `at_refresh` is called at every retrace with the refresh just composed.
  void run(platform::pc::Machine& m, const std::function<void()>& program,
           const std::function<void(const platform::pc::Refresh&)>& at_refresh = {});

  // The reads `program` makes are left out of the comparison by the named rule.
  void reads_under(const char* rule, const std::function<void()>& program);

  // A snapshot of the running machine's state now. From a program: waits for two
  // retraces first, so that a new start address has been latched (the replay waits too).
  void shot(const std::string& name, const ExclusionRule* rule = nullptr);
  // The same from inside `at_refresh`, where the state just latched is what shows.
  void shot_at_refresh(const std::string& name, const ExclusionRule* rule = nullptr);

  // Calls of int 16h function 1 so far: a program's frames, where it polls once a frame.
  uint64_t keyboard_polls() const { return keyboard_polls_; }
  platform::pc::Machine& machine() { return *machine_; }
  const std::vector<Shot>& shots() const { return shots_; }
  const ScriptWriter& script() const { return writer_; }

  // Ends the script and replays it in DOSBox.
  Replay replay(const ReplayOptions& options = {});

 private:
  void drain();
  void keep(const std::string& name, const ExclusionRule* rule);

  bool retraces_;
  ScriptWriter writer_;
  std::vector<Shot> shots_;
  platform::pc::Machine* machine_ = nullptr;
  uint64_t keyboard_polls_ = 0;
};

}  // namespace crosscheck
