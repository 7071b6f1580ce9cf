// The emulated VGA against two emulators' VGAs, DOSBox's and QEMU's: every case runs on
// our machine with the bus traced, the whole traffic is replayed in one run of each
// peer, and each snapshot's picture must equal ours of the same state (under the peer's
// colour rule, compare.hpp), apart from what a named rule of that peer excludes
// (README.md). The values the replay read back (port reads, reads of the graphics
// window) must equal ours too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>

#include "intro/tav.hpp"
#include "platform/pc/machine.hpp"
#include "platform/seam/dos.hpp"
#include "tests/crosscheck/cases.hpp"
#include "tests/crosscheck/compare.hpp"
#include "tests/crosscheck/qemu.hpp"
#include "tests/crosscheck/session.hpp"

namespace crosscheck {
namespace {

using platform::pc::Machine;
using platform::pc::Refresh;

struct Outcome {
  std::unique_ptr<Session> session;
  Replay replay;
  std::string error;  // the run failed as a whole
};

// Both peers' sessions, recorded one after the other (our machine runs in this thread)
// and replayed side by side.
const Outcome& outcome(Peer peer) {
  static const std::map<Peer, Outcome> all = [] {
    const char* keep = std::getenv("TAV_CROSSCHECK_KEEP");
    std::map<Peer, Outcome> out;
    std::map<Peer, std::future<Replay>> replays;
    for (Peer p : kPeers) {
      Outcome& o = out[p];
      std::string missing;
      if (!(p == Peer::dosbox ? dosbox_available(missing) : qemu_available(missing))) {
        o.error = missing + " is not installed";
        continue;
      }
      o.session = std::make_unique<Session>(p);
      try {
        record_all(*o.session);
      } catch (const std::exception& e) {
        o.error = e.what();
        continue;
      }
      replays[p] = std::async(std::launch::async, [&o, keep] {
        return o.session->replay(keep ? std::string(keep) : std::string());
      });
    }
    for (auto& [p, replay] : replays) {
      try {
        out[p].replay = replay.get();
      } catch (const std::exception& e) {
        out[p].error = e.what();
      }
    }
    return out;
  }();
  return all.at(peer);
}

const char* keep_dir() {
  return std::getenv("TAV_CROSSCHECK_KEEP");
}

std::string lower_name(Peer p) {
  return p == Peer::dosbox ? "dosbox" : "qemu";
}

using ShotOf = std::pair<Peer, std::string>;

class Snapshot : public testing::TestWithParam<ShotOf> {};

TEST_P(Snapshot, PeerShowsWhatWeShow) {
  const auto& [peer, name] = GetParam();
  const Outcome& o = outcome(peer);
  ASSERT_TRUE(o.error.empty()) << o.error;
  const auto& shots = o.session->shots();
  size_t index = shots.size();
  for (size_t k = 0; k < shots.size(); ++k)
    if (shots[k].name == name) index = k;
  ASSERT_LT(index, shots.size());
  ASSERT_LT(index, o.replay.snapshots.size());
  const Shot& shot = shots[index];
  const host_test::Image& theirs = o.replay.snapshots[index];
  Comparison best;
  for (const Refresh& ours : shot.ours) {
    const Comparison c = compare(
        peer, ours, theirs,
        shot.rules.empty() ? std::function<bool(int, int)>{} : [&](int x, int y) {
          return shot.excluded[static_cast<size_t>(y) * static_cast<size_t>(ours.width) +
                               static_cast<size_t>(x)] != 0;
        });
    if (c.equal() || best.first.empty()) best = c;
    if (c.equal()) break;
  }
  if (!best.equal() && keep_dir() != nullptr)
    save_pair(std::string(keep_dir()) + "/" + lower_name(peer) + "_" + shot.name, peer,
              shot.ours.front(), theirs);
  EXPECT_TRUE(best.equal()) << peer_name(peer) << ", " << shot.name << ": " << best.describe();
  for (size_t k = 0; k < shot.rules.size(); ++k) {
    const bool excludes = std::any_of(shot.excluded.begin(), shot.excluded.end(),
                                      [k](uint8_t bits) { return (bits >> k) & 1; });
    EXPECT_TRUE(excludes) << "rule " << shot.rules[k]->name << " excluded nothing";
  }
}

std::vector<ShotOf> shot_names() {
  std::vector<ShotOf> out;
  for (Peer p : kPeers)
    for (const std::string& name : planned_shots()) out.emplace_back(p, name);
  return out;
}

INSTANTIATE_TEST_SUITE_P(Crosscheck, Snapshot, testing::ValuesIn(shot_names()),
                         [](const testing::TestParamInfo<ShotOf>& info) {
                           return lower_name(info.param.first) + "_" + info.param.second;
                         });

class Peers : public testing::TestWithParam<Peer> {};

TEST_P(Peers, EverySnapshotWasTakenAsPlanned) {
  const Outcome& o = outcome(GetParam());
  ASSERT_TRUE(o.error.empty()) << o.error;
  EXPECT_EQ(o.session->shots().size(), planned_shots().size());
  EXPECT_EQ(o.replay.snapshots.size(), o.session->shots().size());
}

std::string describe(const ExpectedRead& r) {
  char text[96];
  if (r.port) {
    std::snprintf(text, sizeof text, "port 0x%03X (index 0x%02X)", static_cast<unsigned>(r.address),
                  r.index);
  } else {
    std::snprintf(text, sizeof text,
                  "address 0x%05X (graphics mode 0x%02X, colour compare 0x%02X, don't care 0x%02X)",
                  static_cast<unsigned>(r.address), r.read_setting[0], r.read_setting[1],
                  r.read_setting[2]);
  }
  return text;
}

TEST_P(Peers, ReadsReturnWhatOursReturned) {
  const Peer peer = GetParam();
  const Outcome& o = outcome(peer);
  ASSERT_TRUE(o.error.empty()) << o.error;
  const std::vector<ExpectedRead>& want = o.session->script().reads();
  ASSERT_EQ(o.replay.reads.size(), want.size());
  int reported = 0;
  // Each rule that a case put reads under must still leave out a difference.
  std::map<std::string, int> differing_under;
  for (size_t k = 0; k < want.size(); ++k) {
    const ExpectedRead& w = want[k];
    if (w.rule != nullptr) differing_under[w.rule] += o.replay.reads[k] != w.value;
    if (w.rule != nullptr || !read_rule(w).empty()) continue;
    if (o.replay.reads[k] != w.value && reported++ < 20) {
      ADD_FAILURE() << "read " << k << " (" << where_read(o.session->shots(), k) << ") of "
                    << describe(w) << ": ours 0x" << std::hex << int{w.value} << ", "
                    << peer_name(peer) << "'s 0x" << int{o.replay.reads[k]};
    }
  }
  for (const auto& [rule, differing] : differing_under)
    EXPECT_GT(differing, 0) << "rule " << rule << " left out no difference";
}

INSTANTIATE_TEST_SUITE_P(Crosscheck, Peers, testing::ValuesIn(kPeers),
                         [](const testing::TestParamInfo<Peer>& info) {
                           return lower_name(info.param);
                         });

}  // namespace
}  // namespace crosscheck
