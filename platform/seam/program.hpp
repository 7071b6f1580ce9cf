// What a program tells whoever runs it: its name, where it starts, how it divides its
// virtual screen, and which key a run without a keyboard presses for it, if any. Each
// program owns one such record (the intro's is tav::kProgram), filled in by a
// program.cpp of its own: the units themselves include only dos.hpp. The host, the web
// page and a DOS start-up run whichever record they are given and know nothing else of
// the program.
//
// Plain constant data, so that every build of a program (native, browser, DOS) reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A rectangle of the program's virtual screen, bounds included, under the name the
// inside view shows beside it.
struct ScreenArea {
  const char* name;
  int16_t first_row;
  int16_t last_row;
  int16_t first_column;
  int16_t last_column;
};

// The retrace at which a headless run presses the program's key when nothing says
// otherwise: kNeverPress for a program that ends on its own.
inline constexpr uint64_t kNeverPress = ~uint64_t{0};

struct Program {
  // One word, as messages, file names and the command line's usage show it.
  const char* name;
  // A few words after "Run ", for the command line's help: "the TAV intro".
  const char* about;
  // What the window's title bar says; the name where none is given.
  const char* title = nullptr;
  // The program itself: what a DOS start-up would call after setting up the machine.
  void (*entry)();
  // How the program divides its virtual screen, for the inside view; none is fine.
  const ScreenArea* areas = nullptr;
  size_t area_count = 0;
  // The BIOS word (scan code high, character low) of the key a run presses for the
  // program unless told another, and the retrace at which a headless run presses it.
  uint16_t key = 0x011B;  // Escape
  uint64_t key_at = kNeverPress;

  // What a window's title bar or a page's tab says.
  constexpr const char* shown_title() const { return title != nullptr ? title : name; }
};

}  // namespace platform
