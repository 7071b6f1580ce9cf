// TAV.EXE, the intro built for DOS, on QEMU through the boot loader that stands in for
// DOS: at a few held frames it must show what our machine shows at those frames, and it
// must leave the screen and the status ours leaves, having asked DOS for nothing the
// loader refuses.
#include "tests/crosscheck/tav_exe.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/crosscheck/compare.hpp"
#include "tests/crosscheck/qemu.hpp"
#include "tests/crosscheck/tav_exe_ours.hpp"
#include "tests/host/support.hpp"

namespace crosscheck {
namespace {

using platform::pc::Refresh;

TEST(TavExe, ShowsOnQemuWhatOurMachineShows) {
  std::string missing;
  ASSERT_TRUE(qemu_available(missing)) << missing << " is not installed";
  DosRunOptions options;
  options.holds.assign(std::begin(kTavHeldFrames), std::end(kTavHeldFrames));
  for (uint16_t& h : options.holds) ++h;
  options.escape_at = kTavEscapeAt;
  if (const char* keep = std::getenv("TAV_CROSSCHECK_KEEP")) options.keep_in = keep;
  const DosRun run = run_dos_program(host_test::read_file(kTavExe), options);
  const TavRun ours = run_tav_on_our_machine();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.refused.empty());
  EXPECT_EQ(run.output, "");
  ASSERT_EQ(ours.at_frames.size(), std::size(kTavHeldFrames));
  ASSERT_EQ(run.held.size(), std::size(kTavHeldFrames));
  for (size_t k = 0; k < run.held.size(); ++k) {
    const Comparison c = compare(Peer::qemu, ours.at_frames[k], run.held[k]);
    EXPECT_TRUE(c.equal()) << "frame " << kTavHeldFrames[k] << ": " << c.describe();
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
