// A cross-check session: programs run on our machine with the bus traced, their
// traffic written into one replay script for one peer, and at every snapshot the
// pictures our machine shows for that state kept for comparison with the peer's.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/pc/machine.hpp"
#include "tests/crosscheck/dosbox.hpp"
#include "tests/crosscheck/peer.hpp"
#include "tests/crosscheck/script.hpp"

namespace crosscheck {

// A bit for each peer in ExclusionRule::peers.
constexpr unsigned on(Peer p) {
  return 1u << static_cast<unsigned>(p);
}

// A named rule that leaves some of our pixels or reads out of a comparison with the
// peers it names: for what a peer does otherwise than a VGA, and for what the fonts or
// the replay's timing make differ. README.md lists every rule with the case that shows
// it.
struct ExclusionRule {
  const char* name;
  unsigned peers;  // on(Peer) bits
  // Whether our pixel (x, y) is left out, given the machine at the snapshot; null for a
  // rule of reads only.
  bool (*excludes)(const platform::pc::Machine& m, int x, int y) = nullptr;

  bool applies_to(Peer p) const { return (peers & on(p)) != 0; }
};

struct Shot {
  std::string name;
  // The state as our machine shows it once the display has settled; in text mode one
  // picture per phase of the cursor and blink counters, since where in their cycles
  // the peer took its picture is not known.
  std::vector<platform::pc::Refresh> ours;
  size_t reads_before = 0;                  // expected reads written before this snapshot
  std::vector<const ExclusionRule*> rules;  // those of the case that apply to the peer
  std::vector<uint8_t> excluded;  // per pixel of ours: bit k set where rules[k] excludes it
};

class Session {
 public:
  // `retraces`: whether the script waits for a retrace wherever our machine began one
  // (for timing); still pictures do without, and the replay then runs at full speed.
  explicit Session(Peer peer, bool retraces = false) : peer_(peer), retraces_(retraces) {}

  Peer peer() const { return peer_; }

  // Runs `program` on `m` (installed for the call) with the bus traced into the script.
  // `at_refresh` is called at every retrace with the refresh just composed.
  void run(platform::pc::Machine& m, const std::function<void()>& program,
           const std::function<void(const platform::pc::Refresh&)>& at_refresh = {});

  // The reads `program` makes are left out of the comparison by `rule`, where it
  // applies to the peer.
  void reads_under(const ExclusionRule& rule, const std::function<void()>& program);

  // A snapshot of the running machine's state now, with the case's rules (those of
  // other peers are passed over). From a program: waits for two retraces first, so that
  // a new start address has been latched (the replay waits too).
  using Rules = std::initializer_list<const ExclusionRule*>;
  void shot(const std::string& name, Rules rules = {});
  // The same from inside `at_refresh`, where the state just latched is what shows.
  void shot_at_refresh(const std::string& name, Rules rules = {});

  // Calls of int 16h function 1 so far: a program's frames, where it polls once a frame.
  uint64_t keyboard_polls() const { return keyboard_polls_; }
  platform::pc::Machine& machine() { return *machine_; }
  const std::vector<Shot>& shots() const { return shots_; }
  const ScriptWriter& script() const { return writer_; }

  // Ends the script and replays it on the peer; `keep_in` as in ReplayOptions.
  Replay replay(const std::string& keep_in = {});
  // The same on DOSBox with these options.
  Replay replay(const ReplayOptions& options);

 private:
  void drain();
  void keep(const std::string& name, Rules rules);
  // Ends the script; the size of our picture at each snapshot.
  std::vector<PictureSize> finish();

  Peer peer_;
  bool retraces_;
  ScriptWriter writer_;
  std::vector<Shot> shots_;
  platform::pc::Machine* machine_ = nullptr;
  uint64_t keyboard_polls_ = 0;
};

}  // namespace crosscheck
