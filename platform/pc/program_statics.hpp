// Where the running program keeps its statics: those of its own namespaces and of the
// library's. Natively the build gathers them into two sections of their own when it
// links the program (tav_keep_program_state in platform/pc/CMakeLists.txt); the
// browser's linker takes no script, so there the build makes a table of them from the
// units' objects (program_statics_table.cjs). With the machine and the program's stack
// they are all a run's state, so a moment of a run can be kept and gone back to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::pc {

struct StaticsSpan {
  unsigned char* begin = nullptr;
  unsigned char* end = nullptr;
  std::size_t size() const { return static_cast<std::size_t>(end - begin); }
};

// Natively initialised data, then zero-initialised; in the browser one span a static.
// Empty for a program the build did not link so, and then program_statics_known() is
// false.
const std::vector<StaticsSpan>& program_statics();
bool program_statics_known();

}  // namespace platform::pc
