// Where a program linked with its own run path looks for the window module: small
// programs linked here with the run paths a user's link line may give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/window/window_module.hpp"
#include "tests/host/support.hpp"

namespace host_test {
namespace {

using platform::host::linked_run_path;

TEST(WindowModuleLookup, TakesTheAbsoluteDirectoriesOfTheProgramsRunPath) {
  TempDir work;
  write_file(work / "main.c", "int main(void) { return 0; }\n");
  struct Case {
    const char* what;
    std::vector<std::string> link;
    std::vector<std::string> dirs;
  };
  const std::string origin = work.path();
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"absolute and $ORIGIN kept, in order; relative, empty and $LIB left out",
       {"-Wl,-rpath,/opt/a:rel:$ORIGIN/mods::${ORIGIN}:/opt/$LIB:/opt/b"},
       {"/opt/a", origin + "/mods", origin, "/opt/b"}},
      {"the older DT_RPATH", {"-Wl,--disable-new-dtags", "-Wl,-rpath,/opt/old"}, {"/opt/old"}},
      {"a program that is not PIE", {"-no-pie", "-Wl,-rpath,/opt/fixed"}, {"/opt/fixed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessLaunch link;
    link.argv = {"cc", "-o", work / "program", work / "main.c"};
    link.argv.insert(link.argv.end(), c.link.begin(), c.link.end());
    const Result linked = run(link, 60);
    ASSERT_EQ(linked.status, 0) << linked.err;
    EXPECT_EQ(linked_run_path(work / "program", origin), c.dirs);
  }
  // Whatever is not a program of this machine has none.
  write_file(work / "text", std::string(4096, 'x'));
  EXPECT_TRUE(linked_run_path(work / "text", origin).empty());
  EXPECT_TRUE(linked_run_path(work / "missing", origin).empty());
}

}  // namespace
}  // namespace host_test
