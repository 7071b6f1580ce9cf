// The developer's script `run`: what each form of its arguments hands the test program,
// seen through its dry run, which builds and runs nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/crosscheck/paths.hpp"
#include "tests/host/support.hpp"

namespace crosscheck {
namespace {

// Runs the script once for each case and compares the exit status and the full text of one stream,
// so even a changed space or newline fails.
TEST(RunScript, ArgumentForms) {
  host_test::TempDir keep;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // the dry run's three lines, or the error on stderr
  };
  const std::string k = keep.path();
  // With two numbers after --fuzz the third is expected to be 400. A --keep that follows a single
  // number must not pass for PROGRAMS, and usage errors are expected to end with status 2.
  const Case cases[] = {
      {{}, 0, "TAV_CROSSCHECK_FUZZ=\nTAV_CROSSCHECK_KEEP=\ncrosscheck_test \n"},
      {{"--gtest_filter=*qemu*"},
       0,
       "TAV_CROSSCHECK_FUZZ=\nTAV_CROSSCHECK_KEEP=\ncrosscheck_test --gtest_filter=*qemu*\n"},
      {{"--fuzz", "4242", "150"},
       0,
       "TAV_CROSSCHECK_FUZZ=4242,150,400\nTAV_CROSSCHECK_KEEP=\ncrosscheck_test \n"},
      // Seed, programs and operations in the order given.
      {{"--fuzz", "4242", "150", "600"},
       0,
       "TAV_CROSSCHECK_FUZZ=4242,150,600\nTAV_CROSSCHECK_KEEP=\ncrosscheck_test \n"},
      {{"--fuzz", "4242", "150", "--keep", k},
       0,
       "TAV_CROSSCHECK_FUZZ=4242,150,400\nTAV_CROSSCHECK_KEEP=" + k + "\ncrosscheck_test \n"},
      {{"--fuzz", "4242", "150", "600", "--keep", k, "--gtest_repeat=2"},
       0,
       "TAV_CROSSCHECK_FUZZ=4242,150,600\nTAV_CROSSCHECK_KEEP=" + k +
           "\ncrosscheck_test --gtest_repeat=2\n"},
      {{"--keep", k}, 0, "TAV_CROSSCHECK_FUZZ=\nTAV_CROSSCHECK_KEEP=" + k + "\ncrosscheck_test \n"},
      {{"--fuzz", "4242"}, 2, "run: --fuzz needs SEED and PROGRAMS\n"},
      {{"--fuzz", "4242", "--keep", k}, 2, "run: --fuzz needs SEED and PROGRAMS\n"},
      {{"--keep"}, 2, "run: --keep needs a directory\n"},
      {{"--bochs"}, 0, "crosscheck_bochs\n"},
      {{"--bochs", "--keep", k}, 2, "run: --bochs takes no arguments\n"},
  };
  for (const Case& c : cases) {
    host_test::ProcessLaunch launch;
    launch.argv = {kRunScript};
    launch.argv.insert(launch.argv.end(), c.args.begin(), c.args.end());
    launch.env = {{"TAV_CROSSCHECK_DRY_RUN", "1"},
                  {"TAV_CROSSCHECK_FUZZ", std::nullopt},
                  {"TAV_CROSSCHECK_KEEP", std::nullopt}};
    const host_test::Result r = host_test::run(launch, 30);
    // Only labels a failure with the arguments as they would be typed, so the row of the table can
    // be found.
    std::string joined;
    for (const std::string& a : c.args) joined += " " + a;
    EXPECT_EQ(r.status, c.status) << "run" << joined << "\n" << r.err;
    // The expected status, not the actual one, picks the stream: standard output for 0, standard
    // error otherwise. If a run that should succeed fails, its error text is therefore shown by
    // the status check above. Neither check ends the loop, so the remaining cases still run.
    EXPECT_EQ(c.status == 0 ? r.out : r.err, c.out) << "run" << joined;
  }
}

}  // namespace
}  // namespace crosscheck
