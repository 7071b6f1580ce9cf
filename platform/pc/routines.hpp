// The library's routines by name, for the counts and the trace of what the program
// called. The build makes the table from the library's headers (routine_table.cmake)
// and has the library's own objects call the two hooks below on entry to and exit from
// each of their functions, so that the library's sources stay as they are and a
// program built on it, the intro or one's own, is followed the same way. Nothing else
// is instrumented: the program's code, the machine and the host run as they are.
#pragma once

#include <cstddef>

namespace platform::pc {

struct Routine {
  const void* address;  // null when the program does not link the routine
  const char* name;
};

// The table as the build made it, in the headers' order; the routine's place in it is
// how the activity and the trace refer to it.
extern const Routine kRoutineTable[];
extern const size_t kRoutineTableSize;

// The table place of the routine whose code starts at `function`, -1 for a function
// the table does not name (the routines' own helpers).
int routine_index(const void* function);
const char* routine_name(size_t index);
// Whether the hooks have told of any call: a build that does not instrument the library
// (the browser's) has nothing to say about the routines called.
bool routine_calls_seen();

}  // namespace platform::pc
