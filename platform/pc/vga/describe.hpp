// The VGA's state in words and shapes, for people looking inside: every register with
// its fields decoded ("map mask: planes 0 2", "start address 0x1E00", "line compare
// 1023 (off)"), video memory laid out as the display's addressing reads it (the
// virtual screen), and where on it the display shows. All of it follows the registers
// alone; nothing here knows which program set them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/vga/vga.hpp"

namespace platform::pc {

// printf into a string: the texts here, and the views that show them with their own.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

enum class RegisterBlock : uint8_t { sequencer, crtc, graphics, attribute, misc, dac };

// "sequencer", "CRTC", "graphics controller", "attribute controller", "misc output", "DAC".
const char* block_name(RegisterBlock block);

struct RegisterLine {
  RegisterBlock block;
  int index;         // register index within the block; -1 for a block of one value
  uint16_t value;    // as stored (the DAC's write index and state are one line each)
  std::string text;  // the register's name and its decoded fields
};

// One line for each register of every block, in a fixed order (block, then index), so
// that two descriptions can be compared line by line.
std::vector<RegisterLine> describe_registers(const Vga& vga);

// Video memory as the display's addressing lays it out: pixel (x, y) of the virtual
// screen is what the display would show if a row started at address y * row_step and
// this were its column x. In the unchained 256-colour mode with byte addressing that
// is plane x mod 4 at offset y * row_step + x div 4, the rule a planar drawing library
// draws by. Text modes have cells instead: `text` is set and the sizes count cells.
struct VirtualScreen {
  bool text = false;
  int width = 0;  // pixels (graphics) or cells (text)
  int height = 0;
  uint32_t row_step = 0;  // character addresses from one row to the next
  bool operator==(const VirtualScreen&) const = default;
};
VirtualScreen virtual_screen_of(const Vga& vga);

// The byte value (a palette index before the pel mask) of every pixel of the virtual
// screen, rows from the top; empty in text mode.
std::vector<uint8_t> virtual_screen_pixels(const Vga& vga, const VirtualScreen& screen);

// Where a pixel of the virtual screen lives in video memory.
struct PlaneAddress {
  int plane = 0;
  uint16_t offset = 0;
};
PlaneAddress plane_address(const Crtc& crtc, const VirtualScreen& screen, int x, int y);

// The rectangles of the virtual screen that the display shows with start address
// `start` (the one latched for the refresh): one, or two when line compare splits the
// picture (the part below the split shows from address 0) or the rows wrap past the
// end of a plane. Virtual-screen pixels (cells in text mode), bounds excluded.
struct ShownArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ShownArea&) const = default;
};
std::vector<ShownArea> shown_areas(const Vga& vga, const VirtualScreen& screen, uint16_t start);

}  // namespace platform::pc
