// Where the test build of the intro, TAVKEY.EXE, presses Escape: right before its
// kEscapeAtPoll-th look at the keyboard (int 16h function 01h), counted from 1. The
// DOSBox test gives the emulated run the same keystroke at the same poll.
#pragma once

namespace dos_test {

inline constexpr int kEscapeAtPoll = 150;

}  // namespace dos_test
