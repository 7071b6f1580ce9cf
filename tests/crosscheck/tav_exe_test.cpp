// TAV.EXE, the intro built for DOS, on QEMU through the boot loader that stands in for
// DOS: at a few held frames it must show what our machine shows at those frames, and it
// must leave the screen and the status ours leaves, having asked DOS for nothing the
// loader refuses.
#include "tests/crosscheck/tav_exe.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "intro/facts.hpp"
#include "intro/tav.hpp"
#include "platform/pc/machine.hpp"
#include "platform/pc/rom_font.hpp"
#include "tests/crosscheck/compare.hpp"
#include "tests/crosscheck/qemu.hpp"
#include "tests/host/support.hpp"

namespace crosscheck {
namespace {

using platform::pc::BusEvent;
using platform::pc::Machine;
using platform::pc::Refresh;

// Frames of the loop, each counted by its keyboard check, whose picture does not change
// between the frame's last refresh and its next check: past the logo's fade-in (64
// frames) and outside the colour windows, whose palette loads follow the frame's
// refresh (a held frame is the state before the next check).
constexpr uint16_t kHeldFrames[] = {150, 450, 750, 1000, 1300};
constexpr uint16_t kEscapeAt = 1400;

struct OursRun {
  std::vector<Refresh> at_frames;  // the last refresh of each held frame
  std::vector<Refresh> end;        // the text screen, one per cursor and blink phase
};

OursRun run_ours() {
  Machine m;
  platform::pc::MachineScope scope(m);
  m.set_trace(true);
  m.set_trace_kinds(Machine::trace_bit(BusEvent::Kind::interrupt));
  OursRun out;
  uint64_t checks = 0;
  Refresh last;
  size_t next = 0;
  m.set_refresh_sink([&](const Refresh& r) {
    for (const BusEvent& e : m.trace())
      checks += e.address == 0x16 && ((e.value >> 8) == 0x01 || (e.value >> 8) == 0x11);
    m.clear_trace();
    // This refresh follows check `checks`: the last one's frame may be complete.
    if (next < std::size(kHeldFrames) && checks > kHeldFrames[next]) {
      out.at_frames.push_back(last);
      ++next;
    }
    last = r;
    if (checks == kEscapeAt - 1u) m.push_key(tav::kEscapeKey);
  });
  tav::main();
  m.set_refresh_sink({});
  // The mode set's start address shows from the next retrace on.
  m.wait_for_retrace();
  m.wait_for_retrace();
  for (uint64_t phase : {0, 8, 16, 24}) {
    Refresh r;
    m.vga().compose(r, m.text_memory(), platform::pc::kRomFont8x8.data(), phase);
    out.end.push_back(std::move(r));
  }
  return out;
}

TEST(TavExe, ShowsOnQemuWhatOurMachineShows) {
  std::string missing;
  ASSERT_TRUE(qemu_available(missing)) << missing << " is not installed";
  DosRunOptions options;
  options.holds.assign(std::begin(kHeldFrames), std::end(kHeldFrames));
  for (uint16_t& h : options.holds) ++h;
  options.escape_at = kEscapeAt;
  if (const char* keep = std::getenv("TAV_CROSSCHECK_KEEP")) options.keep_in = keep;
  const DosRun run = run_dos_program(host_test::read_file(kTavExe), options);
  const OursRun ours = run_ours();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.refused.empty());
  EXPECT_EQ(run.output, "");
  ASSERT_EQ(ours.at_frames.size(), std::size(kHeldFrames));
  ASSERT_EQ(run.held.size(), std::size(kHeldFrames));
  for (size_t k = 0; k < run.held.size(); ++k) {
    const Comparison c = compare(Peer::qemu, ours.at_frames[k], run.held[k]);
    EXPECT_TRUE(c.equal()) << "frame " << kHeldFrames[k] << ": " << c.describe();
  }
  bool end_equal = false;
  std::string end_differs;
  for (const Refresh& r : ours.end) {
    const Comparison c = compare(Peer::qemu, r, run.last_picture);
    end_equal = end_equal || c.equal();
    end_differs += "\n  " + c.describe();
  }
  EXPECT_TRUE(end_equal) << "the text screen at the end: " << end_differs;
}

}  // namespace
}  // namespace crosscheck
