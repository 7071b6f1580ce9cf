// The intro: display start-up, logo drop-in, frame loop, back to text mode.
#pragma once

#include "platform/seam/program.hpp"

namespace tav {

void main();

// The intro as a program to run: its entry, its division of the virtual screen, and
// the key a headless run presses after one whole colour cycle.
extern const platform::Program kProgram;

}  // namespace tav
