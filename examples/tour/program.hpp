// The tour as a program to run: its entry and where its picture's parts lie, for the
// inside view. It ends on its own, so a headless run presses no key. With program.cpp,
// the one place of the tour that knows the platform's record of a program.
#pragma once

#include "platform/seam/program.hpp"

namespace tour {

extern const platform::Program kProgram;

}  // namespace tour
