// hello.cpp: a Mode X program of one's own.
#include "bios/graph.hpp"
#include "graphics/modex.hpp"
#include "platform/seam/program.hpp"

namespace hello {

using namespace modex;

void main() {
  SET_VGA_MODEX(0, 320, 240, 1);    // 320 x 240 shown of a 320 x 240 screen
  SET_DAC_REGISTER(1, 63, 40, 0);   // colour 1: orange
  SET_DAC_REGISTER(2, 10, 20, 40);  // colour 2: dark blue
  FILL_BLOCK(0, 0, 319, 239, 2);
  for (Word x = 0; x < 320; x += 8) DRAW_LINE(x, 0, 319 - x, 239, 1);
  FILL_BLOCK(96, 108, 223, 131, 0);  // colour 0 is black in the BIOS's palette
  static const Byte kHello[] = "Hello, Mode X!";
  TPRINT_STR(kHello, sizeof kHello, 104, 116, 24);  // rows in colours 24 to 31
  while (graph::GetKey() == 0) SYNC_DISPLAY();      // wait for a key...
  graph::Getch();                                   // ... take it
  graph::BIOSMode(3);                               // and leave in text mode
}

// What tav needs to know: the name, the entry, and when a headless run presses Escape.
extern const platform::Program kProgram = {
    .name = "hello",
    .about = "hello, a Mode X program",
    .entry = main,
    .key_at = 120,
};

}  // namespace hello
