// The boot loader that stands in for DOS, on QEMU: its probe asks for every service the
// loader gives and checks each answer itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/crosscheck/paths.hpp"
#include "tests/crosscheck/qemu.hpp"
#include "tests/host/support.hpp"

namespace crosscheck {
namespace {

TEST(DosLoader, GivesTheProbeEveryServiceAndRefusesTheRest) {
  std::string missing;
  ASSERT_TRUE(qemu_available(missing)) << missing << " is not installed";
  DosRunOptions options;
  options.tail = " tail of 7";
  const DosRun run = run_dos_program(host_test::read_file(kDosProbe), options);
  // Standard error's line with its 0xFF, then the command tail on standard output, and
  // no line of a failed check.
  EXPECT_EQ(run.output, std::string("probe: hello \xFF\r\n") + " tail of 7");
  // Function 30h; the write to handle 5 is refused as a bad handle, without a report.
  EXPECT_EQ(run.refused, std::vector<uint16_t>{0x3000});
  EXPECT_EQ(run.status, 42);
  // Text mode as the BIOS left it.
  EXPECT_EQ(run.last_picture.width, 720);
  EXPECT_EQ(run.last_picture.height, 400);
}

}  // namespace
}  // namespace crosscheck
