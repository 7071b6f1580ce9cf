// The table the build made, first: the library's headers take no names from the system
// headers (the browser's define PAGE_SIZE). A build of the machine alone (its fuzzer)
// has none.
#if __has_include("platform/pc/routine_table.inc")
#include "platform/pc/routine_table.inc"
#else
#include "platform/pc/routines.hpp"
namespace platform::pc {
const Routine kRoutineTable[] = {{nullptr, ""}};
}
#endif

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/pc/activity.hpp"
#include "platform/pc/machine.hpp"

namespace platform::pc {

const size_t kRoutineTableSize = std::size(kRoutineTable);
static_assert(std::size(kRoutineTable) <= Activity::kMaxRoutines);

namespace {

using ByAddress = std::vector<std::pair<const void*, int>>;

const ByAddress& by_address() {
  static const ByAddress sorted = [] {
    ByAddress v;
    for (size_t i = 0; i < kRoutineTableSize; ++i)
      if (kRoutineTable[i].address) v.emplace_back(kRoutineTable[i].address, static_cast<int>(i));
    std::sort(v.begin(), v.end());
    return v;
  }();
  return sorted;
}

}  // namespace

int routine_index(const void* function) {
  const ByAddress& v = by_address();
  const auto it = std::lower_bound(v.begin(), v.end(), std::make_pair(function, -1));
  return it != v.end() && it->first == function ? it->second : -1;
}

namespace {
bool calls_seen = false;
}

bool routine_calls_seen() {
  return calls_seen;
}

const char* routine_name(size_t index) {
  return index < kRoutineTableSize ? kRoutineTable[index].name : "?";
}

}  // namespace platform::pc

// The compiler's hooks for the library's instrumented objects (-finstrument-functions).
// The library's small helpers are inlined into its loops with their hooks, so a hook
// that nobody listens to must cost no more than the one test of a flag.
extern "C" {
__attribute__((no_instrument_function)) void __cyg_profile_func_enter(void* function, void*) {
  if (!platform::pc::Machine::routines_followed) return;
  platform::pc::calls_seen = true;
  if (platform::pc::Machine* m = platform::pc::Machine::installed()) m->routine_entered(function);
}
__attribute__((no_instrument_function)) void __cyg_profile_func_exit(void*, void*) {
  if (!platform::pc::Machine::routines_followed) return;
  if (platform::pc::Machine* m = platform::pc::Machine::installed()) m->routine_left();
}
#ifdef __EMSCRIPTEN__
// The hooks' second argument, the caller's address, is asked of the browser's run-time,
// which can tell it only from a stack trace of its own at every call. The hooks do
// without it: here it is null, at no cost. (A function's address in the browser's build
// is its place in the module's table, which the routine table takes too.)
__attribute__((no_instrument_function)) void* emscripten_return_address(int) {
  return nullptr;
}
#endif
}
