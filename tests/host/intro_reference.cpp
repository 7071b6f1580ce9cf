/*
 * Collects the intro's first refreshes by running it on a private machine until the sink throws
 * StopRun.
 */
#include "intro/tav.hpp"
#include "platform/pc/machine.hpp"
#include "tests/host/support.hpp"

namespace host_test {

std::vector<platform::pc::Refresh> intro_refreshes(size_t count) {
  platform::pc::Machine machine;
  platform::pc::MachineScope scope(machine);
  std::vector<platform::pc::Refresh> out;
  machine.set_refresh_sink([&](const platform::pc::Refresh& r) {
    out.push_back(r);
    // Tested after the push, so a count of 0 still keeps the first refresh.
    if (out.size() >= count) throw platform::pc::StopRun{};
  });
  try {
    tav::main();
  } catch (const platform::pc::StopRun&) {
  }
  return out;
}

}  // namespace host_test
