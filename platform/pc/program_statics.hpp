// Where the running program keeps its statics: those of its own namespaces and of the
// library's, which the build gathers into two sections of their own when it links the
// program (tav_keep_program_state in platform/pc/CMakeLists.txt). With the machine and
// the program's stack they are all a run's state, so a moment of a run can be kept and
// gone back to.
#pragma once

#include <array>
#include <cstdint>

namespace platform::pc {

struct StaticsSpan {
  unsigned char* begin = nullptr;
  unsigned char* end = nullptr;
  std::size_t size() const { return static_cast<std::size_t>(end - begin); }
};

// Initialised data, then zero-initialised; both empty for a program the build did not
// link so, and then program_statics_known() is false.
std::array<StaticsSpan, 2> program_statics();
bool program_statics_known();

}  // namespace platform::pc
