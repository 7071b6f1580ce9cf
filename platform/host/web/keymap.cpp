/*
 * Turns a browser key code and modifier bits into the 16-bit word of a BIOS keyboard read: scan
 * code in the high byte, character in the low one. bios_key_word() works out function keys by
 * arithmetic in function_key() and finds other keys by a linear search of kKeys, a constant table
 * whose repetitive rows come from letter() and numpad(). Alt wins over Ctrl, and Ctrl over Shift.
 * A result of 0 means no key word, whether the code is unknown or the combination has none.
 */
#include "platform/host/web/keymap.hpp"

#include <array>

namespace platform::host::web {

namespace {

// One physical key: its scan code and the character for each shift state. A ctrl or
// alt word of 0 means the BIOS stores nothing for that combination; `numpad` keys give
// their digit (shifted column) when NumLock and Shift disagree, their cursor word
// otherwise.
struct Key {
  std::string_view code;
  uint8_t scan;
  uint8_t normal;
  uint8_t shifted;
  // Whole words rather than characters, because the high byte can differ from `scan`: Alt with
  // Digit1 is 0x7800 though its scan code is 02. A low byte of 0 alone is still a key, as in
  // 0x0300 for Ctrl with Digit2.
  uint16_t ctrl;
  uint16_t alt;
  bool letter = false;
  bool numpad = false;
};

constexpr uint16_t word(uint8_t scan, uint8_t ch) {
  return static_cast<uint16_t>((scan << 8) | ch);
}

// ASCII spacing gives the other columns: 'q' is 0x71, so shifted is 0x51 ('Q'), the Ctrl word is
// 0x1011 and the Alt word 0x1000. `lower` must be a letter from a to z.
constexpr Key letter(std::string_view code, uint8_t scan, char lower) {
  const auto ch = static_cast<uint8_t>(lower);
  return {code,
          scan,
          ch,
          static_cast<uint8_t>(ch - 0x20),
          word(scan, static_cast<uint8_t>(ch - 0x60)),
          word(scan, 0),
          true,
          false};
}

// The digit goes in the shifted column and the normal one stays 0, as the cursor word is the scan
// code alone: 0x4700 for Numpad7. Alt gives nothing.
constexpr Key numpad(std::string_view code, uint8_t scan, char digit, uint16_t ctrl) {
  return {code, scan, 0, static_cast<uint8_t>(digit), ctrl, 0, false, true};
}

// Codes must be unique, since the first match wins; scan codes may repeat, as for Enter and
// NumpadEnter.
constexpr std::array kKeys = {
    Key{"Escape", 0x01, 0x1B, 0x1B, 0x011B, 0},
    Key{"Digit1", 0x02, '1', '!', 0, 0x7800},
    Key{"Digit2", 0x03, '2', '@', 0x0300, 0x7900},
    Key{"Digit3", 0x04, '3', '#', 0, 0x7A00},
    Key{"Digit4", 0x05, '4', '$', 0, 0x7B00},
    Key{"Digit5", 0x06, '5', '%', 0, 0x7C00},
    Key{"Digit6", 0x07, '6', '^', 0x071E, 0x7D00},
    Key{"Digit7", 0x08, '7', '&', 0, 0x7E00},
    Key{"Digit8", 0x09, '8', '*', 0, 0x7F00},
    Key{"Digit9", 0x0A, '9', '(', 0, 0x8000},
    Key{"Digit0", 0x0B, '0', ')', 0, 0x8100},
    Key{"Minus", 0x0C, '-', '_', 0x0C1F, 0x8200},
    Key{"Equal", 0x0D, '=', '+', 0, 0x8300},
    Key{"Backspace", 0x0E, 0x08, 0x08, 0x0E7F, 0},
    Key{"Tab", 0x0F, 0x09, 0x00, 0, 0},
    letter("KeyQ", 0x10, 'q'),
    letter("KeyW", 0x11, 'w'),
    letter("KeyE", 0x12, 'e'),
    letter("KeyR", 0x13, 'r'),
    letter("KeyT", 0x14, 't'),
    letter("KeyY", 0x15, 'y'),
    letter("KeyU", 0x16, 'u'),
    letter("KeyI", 0x17, 'i'),
    letter("KeyO", 0x18, 'o'),
    letter("KeyP", 0x19, 'p'),
    Key{"BracketLeft", 0x1A, '[', '{', 0x1A1B, 0},
    Key{"BracketRight", 0x1B, ']', '}', 0x1B1D, 0},
    Key{"Enter", 0x1C, 0x0D, 0x0D, 0x1C0A, 0},
    letter("KeyA", 0x1E, 'a'),
    letter("KeyS", 0x1F, 's'),
    letter("KeyD", 0x20, 'd'),
    letter("KeyF", 0x21, 'f'),
    letter("KeyG", 0x22, 'g'),
    letter("KeyH", 0x23, 'h'),
    letter("KeyJ", 0x24, 'j'),
    letter("KeyK", 0x25, 'k'),
    letter("KeyL", 0x26, 'l'),
    Key{"Semicolon", 0x27, ';', ':', 0, 0},
    Key{"Quote", 0x28, '\'', '"', 0, 0},
    Key{"Backquote", 0x29, '`', '~', 0, 0},
    Key{"Backslash", 0x2B, '\\', '|', 0x2B1C, 0},
    letter("KeyZ", 0x2C, 'z'),
    letter("KeyX", 0x2D, 'x'),
    letter("KeyC", 0x2E, 'c'),
    letter("KeyV", 0x2F, 'v'),
    letter("KeyB", 0x30, 'b'),
    letter("KeyN", 0x31, 'n'),
    letter("KeyM", 0x32, 'm'),
    Key{"Comma", 0x33, ',', '<', 0, 0},
    Key{"Period", 0x34, '.', '>', 0, 0},
    Key{"Slash", 0x35, '/', '?', 0, 0},
    Key{"NumpadMultiply", 0x37, '*', '*', 0, 0},
    Key{"Space", 0x39, ' ', ' ', 0x3920, 0x3920},
    Key{"NumpadSubtract", 0x4A, '-', '-', 0, 0},
    Key{"NumpadAdd", 0x4E, '+', '+', 0, 0},
    // The 101-key keyboard's extra keys reach function 00h as their 84-key twins.
    Key{"NumpadEnter", 0x1C, 0x0D, 0x0D, 0x1C0A, 0},
    Key{"NumpadDivide", 0x35, '/', '/', 0, 0},
    numpad("Numpad7", 0x47, '7', 0x7700),
    numpad("Numpad8", 0x48, '8', 0),
    numpad("Numpad9", 0x49, '9', 0x8400),
    numpad("Numpad4", 0x4B, '4', 0x7300),
    numpad("Numpad5", 0x4C, '5', 0),
    numpad("Numpad6", 0x4D, '6', 0x7400),
    numpad("Numpad1", 0x4F, '1', 0x7500),
    numpad("Numpad2", 0x50, '2', 0),
    numpad("Numpad3", 0x51, '3', 0x7600),
    numpad("Numpad0", 0x52, '0', 0),
    numpad("NumpadDecimal", 0x53, '.', 0),
    Key{"Home", 0x47, 0, 0, 0x7700, 0},
    Key{"ArrowUp", 0x48, 0, 0, 0, 0},
    Key{"PageUp", 0x49, 0, 0, 0x8400, 0},
    Key{"ArrowLeft", 0x4B, 0, 0, 0x7300, 0},
    Key{"ArrowRight", 0x4D, 0, 0, 0x7400, 0},
    Key{"End", 0x4F, 0, 0, 0x7500, 0},
    Key{"ArrowDown", 0x50, 0, 0, 0, 0},
    Key{"PageDown", 0x51, 0, 0, 0x7600, 0},
    Key{"Insert", 0x52, 0, 0, 0, 0},
    Key{"Delete", 0x53, 0, 0, 0, 0},
};

// F1-F10: scan codes 3B-44 plain; shift, ctrl and alt move them to their own ranges.
uint16_t function_key(int n, unsigned modifiers) {
  uint8_t base = 0x3B;
  if (modifiers & kAlt)
    base = 0x68;
  else if (modifiers & kCtrl)
    base = 0x5E;
  else if (modifiers & kShift)
    base = 0x54;
  // `n` counts from 1: F10 is 0x4400 plain, 0x5D00 with Shift, 0x6700 with Ctrl and 0x7100 with
  // Alt, so the four ranges of ten do not overlap.
  return word(static_cast<uint8_t>(base + n - 1), 0);
}

}  // namespace

uint16_t bios_key_word(std::string_view code, unsigned modifiers) {
  // The length limit leaves at most two digits after the F, so `n` cannot pass 99.
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
    int n = 0;
    for (char c : code.substr(1)) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + (c - '0');
    }
    // F11 and F12 parse as numbers but have no word here.
    return n >= 1 && n <= 10 ? function_key(n, modifiers) : 0;
  }
  for (const Key& k : kKeys) {
    if (k.code != code) continue;
    if (modifiers & kAlt) return k.alt;
    if (modifiers & kCtrl) return k.ctrl;
    const bool shift = (modifiers & kShift) != 0;
    if (k.numpad) {
      // With NumLock alone Numpad7 is 0x4737; holding Shift as well brings back 0x4700.
      const bool digits = shift != ((modifiers & kNumLock) != 0);
      return word(k.scan, digits ? k.shifted : 0);
    }
    // CapsLock reverses Shift for letters only: both together on KeyA give 0x1E61 ('a'), while
    // CapsLock leaves Digit1 at 0x0231.
    const bool upper = k.letter ? shift != ((modifiers & kCapsLock) != 0) : shift;
    return word(k.scan, upper ? k.shifted : k.normal);
  }
  return 0;
}

}  // namespace platform::host::web
