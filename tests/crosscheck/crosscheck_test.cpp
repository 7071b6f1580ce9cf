// The emulated VGA against DOSBox's: every case runs on our machine with the bus traced,
// the whole traffic is replayed in one DOSBox run, and each snapshot's capture must
// equal our picture of the same state (under the colour rule of compare.hpp), apart
// from what a named rule of README.md excludes. The values the replay read back (port
// reads, reads of the graphics window) must equal ours too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

#include "intro/tav.hpp"
#include "platform/seam/dos.hpp"
#include "platform/pc/machine.hpp"
#include "tests/crosscheck/cases.hpp"
#include "tests/crosscheck/compare.hpp"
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

Outcome& outcome() {
  static Outcome o = [] {
    Outcome out;
    std::string missing;
    if (!harness_available(missing)) {
      out.error = missing + " is not installed";
      return out;
    }
    out.session = std::make_unique<Session>();
    try {
      record_all(*out.session);
      ReplayOptions options;
      if (const char* keep = std::getenv("TAV_CROSSCHECK_KEEP")) options.keep_in = keep;
      out.replay = out.session->replay(options);
    } catch (const std::exception& e) {
      out.error = e.what();
    }
    return out;
  }();
  return o;
}

const char* keep_dir() {
  return std::getenv("TAV_CROSSCHECK_KEEP");
}

class Snapshot : public testing::TestWithParam<std::string> {};

TEST_P(Snapshot, DosboxShowsWhatWeShow) {
  const Outcome& o = outcome();
  ASSERT_TRUE(o.error.empty()) << o.error;
  const auto& shots = o.session->shots();
  size_t index = shots.size();
  for (size_t k = 0; k < shots.size(); ++k)
    if (shots[k].name == GetParam()) index = k;
  ASSERT_LT(index, shots.size());
  ASSERT_LT(index, o.replay.snapshots.size());
  const Shot& shot = shots[index];
  const host_test::Image& theirs = o.replay.snapshots[index];
  const ExclusionRule* rule = shot.rule;
  Comparison best;
  for (const Refresh& ours : shot.ours) {
    const Comparison c = compare(ours, theirs, rule ? [&](int x, int y) {
      return shot.excluded[static_cast<size_t>(y) * static_cast<size_t>(ours.width) +
                           static_cast<size_t>(x)];
    } : std::function<bool(int, int)>{});
    if (c.equal() || best.first.empty()) best = c;
    if (c.equal()) break;
  }
  if (!best.equal() && keep_dir() != nullptr)
    save_pair(std::string(keep_dir()) + "/" + shot.name, shot.ours.front(), theirs);
  EXPECT_TRUE(best.equal()) << shot.name << ": " << best.describe();
  if (rule != nullptr) {
    EXPECT_GT(best.excluded, 0) << "rule " << rule->name << " excluded nothing";
  }
}

std::vector<std::string> shot_names() {
  return planned_shots();
}

INSTANTIATE_TEST_SUITE_P(Crosscheck, Snapshot, testing::ValuesIn(shot_names()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

TEST(Crosscheck, EverySnapshotWasTakenAsPlanned) {
  const Outcome& o = outcome();
  ASSERT_TRUE(o.error.empty()) << o.error;
  EXPECT_EQ(o.session->shots().size(), shot_names().size());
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

TEST(Crosscheck, ReadsReturnWhatOursReturned) {
  const Outcome& o = outcome();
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
                    << describe(w) << ": ours 0x" << std::hex << int{w.value} << ", DOSBox's 0x"
                    << int{o.replay.reads[k]};
    }
  }
  for (const auto& [rule, differing] : differing_under)
    EXPECT_GT(differing, 0) << "rule " << rule << " left out no difference";
}

}  // namespace
}  // namespace crosscheck
