/*
 * Turns a key press, or a key name typed on a command line, into the 16-bit word a PC BIOS would
 * store for it. A constant table holds one row per key with four ready-made words; compile-time
 * helpers build the rows of the regular groups, and the others are written out. A lookup by usage,
 * code or name finds the row, and bios_key_word then picks one of its words from the modifiers.
 * Within the table a word of 0 means no keystroke, which some() turns into an empty optional on
 * the way out. There is no changing state, so calls can come in any order.
 */
#include "platform/host/keys/keys.hpp"

#include <array>
#include <cctype>
#include <string>

namespace platform::host {

namespace {

// A character of 0 still leaves a nonzero word, as w(0x48, 0) is 0x4800, so a key without a
// character stays distinct from the 0 of no keystroke.
constexpr uint16_t w(uint8_t scan, uint8_t ch) {
  return static_cast<uint16_t>(scan << 8 | ch);
}

// Derives a row from the letter's place in the alphabet, since usage ids and control characters
// both run in that order. For 'c' the place is 2, so the usage is 6 and the words are 0x2E63
// plain, 0x2E43 with Shift, 0x2E03 with Ctrl and 0x2E00 with Alt. The scan code must be passed in
// because it follows the keyboard's rows instead. `lower` has to be 'a' to 'z'.
constexpr KeyRow letter(uint8_t scan, char lower, std::string_view code, std::string_view name) {
  const auto i = static_cast<uint8_t>(lower - 'a');
  return {scan,
          hid::a + i,
          code,
          name,
          w(scan, static_cast<uint8_t>(lower)),
          w(scan, static_cast<uint8_t>(lower - 0x20)),
          w(scan, static_cast<uint8_t>(i + 1)),
          w(scan, 0),
          KeyLock::caps};
}

// F1 to F10: Shift, Ctrl and Alt each move them to a range of scan codes of their own.
constexpr KeyRow function_key(int n, std::string_view code) {
  // Holds for n from 1 to 10 only: F10 comes out as 0x44, while F11 and F12 sit apart at 0x57 and
  // 0x58 and have rows written out.
  const auto scan = static_cast<uint8_t>(0x3B + n - 1);
  // The offsets lay three runs of ten end to end: Shift covers 0x54 to 0x5D, Ctrl 0x5E to 0x67 and
  // Alt 0x68 to 0x71.
  return {scan,
          hid::f1 + n - 1,
          code,
          code,
          w(scan, 0),
          w(static_cast<uint8_t>(scan + 0x19), 0),
          w(static_cast<uint8_t>(scan + 0x23), 0),
          w(static_cast<uint8_t>(scan + 0x2D), 0)};
}

// A keypad digit: the cursor key (0 for the centre key, which has none) or the digit;
// with Ctrl, what the cursor key gives with Ctrl.
constexpr KeyRow pad(uint8_t scan, int usage, char digit, std::string_view code, bool cursor,
                     uint16_t ctrl) {
  // The name stays empty, so "7" on the command line finds only the key of the top row. Numpad7
  // gives 0x4700 with Num Lock off and 0x4737 with it on; with Alt it stores nothing.
  return {scan,
          usage,
          code,
          {},
          cursor ? w(scan, 0) : uint16_t{0},
          w(scan, static_cast<uint8_t>(digit)),
          ctrl,
          0,
          KeyLock::num};
}

// Lookups return the first match, so each usage, code and nonempty name must stay unique. Scan
// codes need not be: 0x47 serves both Numpad7 and Home.
constexpr std::array kKeys = {
    KeyRow{0x01, 41, "Escape", "Escape", w(0x01, 0x1B), w(0x01, 0x1B), w(0x01, 0x1B), 0},
    KeyRow{0x02, 30, "Digit1", "1", w(0x02, '1'), w(0x02, '!'), 0, w(0x78, 0)},
    KeyRow{0x03, 31, "Digit2", "2", w(0x03, '2'), w(0x03, '@'), w(0x03, 0x00), w(0x79, 0)},
    KeyRow{0x04, 32, "Digit3", "3", w(0x04, '3'), w(0x04, '#'), 0, w(0x7A, 0)},
    KeyRow{0x05, 33, "Digit4", "4", w(0x05, '4'), w(0x05, '$'), 0, w(0x7B, 0)},
    KeyRow{0x06, 34, "Digit5", "5", w(0x06, '5'), w(0x06, '%'), 0, w(0x7C, 0)},
    KeyRow{0x07, 35, "Digit6", "6", w(0x07, '6'), w(0x07, '^'), w(0x07, 0x1E), w(0x7D, 0)},
    KeyRow{0x08, 36, "Digit7", "7", w(0x08, '7'), w(0x08, '&'), 0, w(0x7E, 0)},
    KeyRow{0x09, 37, "Digit8", "8", w(0x09, '8'), w(0x09, '*'), 0, w(0x7F, 0)},
    KeyRow{0x0A, 38, "Digit9", "9", w(0x0A, '9'), w(0x0A, '('), 0, w(0x80, 0)},
    KeyRow{0x0B, 39, "Digit0", "0", w(0x0B, '0'), w(0x0B, ')'), 0, w(0x81, 0)},
    KeyRow{0x0C, 45, "Minus", "Minus", w(0x0C, '-'), w(0x0C, '_'), w(0x0C, 0x1F), w(0x82, 0)},
    KeyRow{0x0D, 46, "Equal", "Equals", w(0x0D, '='), w(0x0D, '+'), 0, w(0x83, 0)},
    KeyRow{0x0E, 42, "Backspace", "Backspace", w(0x0E, 0x08), w(0x0E, 0x08), w(0x0E, 0x7F), 0},
    KeyRow{0x0F, 43, "Tab", "Tab", w(0x0F, 0x09), w(0x0F, 0x00), 0, 0},
    letter(0x10, 'q', "KeyQ", "Q"),
    letter(0x11, 'w', "KeyW", "W"),
    letter(0x12, 'e', "KeyE", "E"),
    letter(0x13, 'r', "KeyR", "R"),
    letter(0x14, 't', "KeyT", "T"),
    letter(0x15, 'y', "KeyY", "Y"),
    letter(0x16, 'u', "KeyU", "U"),
    letter(0x17, 'i', "KeyI", "I"),
    letter(0x18, 'o', "KeyO", "O"),
    letter(0x19, 'p', "KeyP", "P"),
    KeyRow{0x1A, 47, "BracketLeft", "LeftBracket", w(0x1A, '['), w(0x1A, '{'), w(0x1A, 0x1B), 0},
    KeyRow{0x1B, 48, "BracketRight", "RightBracket", w(0x1B, ']'), w(0x1B, '}'), w(0x1B, 0x1D), 0},
    KeyRow{0x1C, 40, "Enter", "Enter", w(0x1C, 0x0D), w(0x1C, 0x0D), w(0x1C, 0x0A), 0},
    letter(0x1E, 'a', "KeyA", "A"),
    letter(0x1F, 's', "KeyS", "S"),
    letter(0x20, 'd', "KeyD", "D"),
    letter(0x21, 'f', "KeyF", "F"),
    letter(0x22, 'g', "KeyG", "G"),
    letter(0x23, 'h', "KeyH", "H"),
    letter(0x24, 'j', "KeyJ", "J"),
    letter(0x25, 'k', "KeyK", "K"),
    letter(0x26, 'l', "KeyL", "L"),
    KeyRow{0x27, 51, "Semicolon", "Semicolon", w(0x27, ';'), w(0x27, ':'), 0, 0},
    KeyRow{0x28, 52, "Quote", "Apostrophe", w(0x28, '\''), w(0x28, '"'), 0, 0},
    KeyRow{0x29, 53, "Backquote", "Grave", w(0x29, '`'), w(0x29, '~'), 0, 0},
    KeyRow{0x2B, 49, "Backslash", "Backslash", w(0x2B, '\\'), w(0x2B, '|'), w(0x2B, 0x1C), 0},
    letter(0x2C, 'z', "KeyZ", "Z"),
    letter(0x2D, 'x', "KeyX", "X"),
    letter(0x2E, 'c', "KeyC", "C"),
    letter(0x2F, 'v', "KeyV", "V"),
    letter(0x30, 'b', "KeyB", "B"),
    letter(0x31, 'n', "KeyN", "N"),
    letter(0x32, 'm', "KeyM", "M"),
    KeyRow{0x33, 54, "Comma", "Comma", w(0x33, ','), w(0x33, '<'), 0, 0},
    KeyRow{0x34, 55, "Period", "Period", w(0x34, '.'), w(0x34, '>'), 0, 0},
    KeyRow{0x35, 56, "Slash", "Slash", w(0x35, '/'), w(0x35, '?'), 0, 0},
    KeyRow{0x37, 85, "NumpadMultiply", "KeypadMultiply", w(0x37, '*'), w(0x37, '*'), 0, 0},
    KeyRow{0x39, 44, "Space", "Space", w(0x39, ' '), w(0x39, ' '), w(0x39, ' '), w(0x39, ' ')},
    function_key(1, "F1"),
    function_key(2, "F2"),
    function_key(3, "F3"),
    function_key(4, "F4"),
    function_key(5, "F5"),
    function_key(6, "F6"),
    function_key(7, "F7"),
    function_key(8, "F8"),
    function_key(9, "F9"),
    function_key(10, "F10"),
    // Pause shares Num Lock's scan code behind a prefix of its own and is no keystroke:
    // the BIOS holds the program until the next key.
    KeyRow{0x45, hid::pause, "Pause", {}, 0, 0, 0, 0},
    pad(0x47, 95, '7', "Numpad7", true, w(0x77, 0)),
    pad(0x48, 96, '8', "Numpad8", true, 0),
    pad(0x49, 97, '9', "Numpad9", true, w(0x84, 0)),
    KeyRow{0x4A, 86, "NumpadSubtract", "KeypadMinus", w(0x4A, '-'), w(0x4A, '-'), 0, 0},
    pad(0x4B, 92, '4', "Numpad4", true, w(0x73, 0)),
    pad(0x4C, 93, '5', "Numpad5", false, 0),
    pad(0x4D, 94, '6', "Numpad6", true, w(0x74, 0)),
    KeyRow{0x4E, 87, "NumpadAdd", "KeypadPlus", w(0x4E, '+'), w(0x4E, '+'), 0, 0},
    pad(0x4F, 89, '1', "Numpad1", true, w(0x75, 0)),
    pad(0x50, 90, '2', "Numpad2", true, 0),
    pad(0x51, 91, '3', "Numpad3", true, w(0x76, 0)),
    pad(0x52, 98, '0', "Numpad0", true, 0),
    pad(0x53, 99, '.', "NumpadDecimal", true, 0),
    // Keys of the 101-key keyboard only: function 0x00 drops F11 and F12, and reports
    // the others as their twins of the 84-key keyboard.
    KeyRow{0x57, 68, "F11", {}, 0, 0, 0, 0},
    KeyRow{0x58, 69, "F12", {}, 0, 0, 0, 0},
    KeyRow{0x1C, 88, "NumpadEnter", "KeypadEnter", w(0x1C, 0x0D), w(0x1C, 0x0D), w(0x1C, 0x0A), 0},
    KeyRow{0x35, 84, "NumpadDivide", "KeypadDivide", w(0x35, '/'), w(0x35, '/'), 0, 0},
    KeyRow{0x47, 74, "Home", "Home", w(0x47, 0), w(0x47, 0), w(0x77, 0), 0},
    KeyRow{0x48, 82, "ArrowUp", "Up", w(0x48, 0), w(0x48, 0), 0, 0},
    KeyRow{0x49, 75, "PageUp", "PageUp", w(0x49, 0), w(0x49, 0), w(0x84, 0), 0},
    KeyRow{0x4B, 80, "ArrowLeft", "Left", w(0x4B, 0), w(0x4B, 0), w(0x73, 0), 0},
    KeyRow{0x4D, 79, "ArrowRight", "Right", w(0x4D, 0), w(0x4D, 0), w(0x74, 0), 0},
    KeyRow{0x4F, 77, "End", "End", w(0x4F, 0), w(0x4F, 0), w(0x75, 0), 0},
    KeyRow{0x50, 81, "ArrowDown", "Down", w(0x50, 0), w(0x50, 0), 0, 0},
    KeyRow{0x51, 78, "PageDown", "PageDown", w(0x51, 0), w(0x51, 0), w(0x76, 0), 0},
    KeyRow{0x52, 73, "Insert", "Insert", w(0x52, 0), w(0x52, 0), 0, 0},
    KeyRow{0x53, 76, "Delete", "Delete", w(0x53, 0), w(0x53, 0), 0, 0},
};

// Tests the whole word, not the character: Ctrl+2 is 0x0300 and passes.
std::optional<uint16_t> some(uint16_t word) {
  if (word == 0) return std::nullopt;
  return word;
}

std::string lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values other than EOF, and a plain char may be negative,
  // hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<uint16_t> parse_hex_word(std::string_view s) {
  // One to four digits may follow the prefix, so the value cannot pass 0xFFFF and the narrowing at
  // the end loses nothing. Testing the length first keeps s[0] and s[1] in range.
  if (s.size() < 3 || s.size() > 6 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
    return std::nullopt;
  unsigned value = 0;
  for (char c : s.substr(2)) {
    const int d = std::isdigit(static_cast<unsigned char>(c))
                      ? c - '0'
                      : (std::isxdigit(static_cast<unsigned char>(c))
                             ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                             : -1);
    if (d < 0) return std::nullopt;
    // "0x011B" runs through 0, 1, 0x11 and 0x11B.
    value = value * 16 + static_cast<unsigned>(d);
  }
  // A zero word is no keystroke: the intro would never see it.
  return some(static_cast<uint16_t>(value));
}

// Expects `name` in lower case already. The two aliases are handled apart because the table knows
// these keys only as "Escape" and "Enter".
const KeyRow* row_of_name(const std::string& name) {
  if (name == "esc") return key_by_usage(hid::escape);
  if (name == "return") return key_by_usage(hid::enter);
  // "Shift+" leaves an empty name, which would otherwise equal that of the first nameless row,
  // Pause.
  if (name.empty()) return nullptr;
  for (const KeyRow& k : kKeys)
    if (lower(k.name) == name) return &k;
  return nullptr;
}

}  // namespace

// The table has static storage, so this span and the row pointers from the lookups stay valid for
// the whole run.
std::span<const KeyRow> key_table() {
  return kKeys;
}

const KeyRow* key_by_usage(int usage) {
  for (const KeyRow& k : kKeys)
    if (k.usage == usage) return &k;
  return nullptr;
}

// Compares exactly, case included: "KeyA" is found and "keya" is not, unlike the names of
// row_of_name.
const KeyRow* key_by_code(std::string_view code) {
  for (const KeyRow& k : kKeys)
    if (k.code == code) return &k;
  return nullptr;
}

// Alt outranks Ctrl, and Ctrl outranks Shift and the locks. There is no falling back: Alt+Escape
// has a word of 0 and gives nothing, not the plain Escape.
std::optional<uint16_t> bios_key_word(const KeyRow& row, Modifiers mods) {
  if (mods.alt) return some(row.alt);
  if (mods.ctrl) return some(row.ctrl);
  bool shifted = mods.shift;
  // Inequality of two bools is an exclusive or, so Shift undoes an active Caps Lock: with both on,
  // the A key gives 0x1E61, the small letter.
  if (row.lock == KeyLock::caps) shifted = shifted != mods.caps_lock;
  if (row.lock == KeyLock::num) shifted = shifted != mods.num_lock;
  return some(shifted ? row.shift : row.normal);
}

std::optional<uint16_t> bios_key_word(int usage, Modifiers mods) {
  const KeyRow* row = key_by_usage(usage);
  if (!row) return std::nullopt;
  return bios_key_word(*row, mods);
}

// Strips modifiers from the front until no plus sign is left, then looks up the remainder.
// "Ctrl+C" becomes "ctrl+c", sets mods.ctrl and finds "c", giving 0x2E03. The lock states stay
// off, so "A" means the small letter, 0x1E61.
std::optional<uint16_t> key_word_from_name(std::string_view name) {
  // A hex word is taken as it is and cannot follow a modifier: "Shift+0x011B" ends up as a search
  // for a key called "0x011b" and fails.
  if (auto word = parse_hex_word(name)) return word;
  Modifiers mods;
  std::string rest = lower(name);
  for (;;) {
    const size_t plus = rest.find('+');
    if (plus == std::string::npos) break;
    const std::string mod = rest.substr(0, plus);
    if (mod == "shift") {
      mods.shift = true;
    } else if (mod == "ctrl" || mod == "control") {
      mods.ctrl = true;
    } else if (mod == "alt") {
      mods.alt = true;
    } else {
      // A bare "+" also ends here, with an empty modifier; that character is reached as
      // "Shift+Equals" or "KeypadPlus".
      return std::nullopt;
    }
    rest = rest.substr(plus + 1);
  }
  const KeyRow* row = row_of_name(rest);
  if (!row) return std::nullopt;
  return bios_key_word(*row, mods);
}

std::string key_name_summary() {
  // Fixed text, not built from the table, so a name added there appears here only when written in
  // by hand.
  return "Escape, Enter, Space, Tab, Backspace, A-Z, 0-9, F1-F10, Up, Down, Left, Right, Home, "
         "End, PageUp, PageDown, Insert, Delete, with Shift+, Ctrl+ or Alt+ in front, or a "
         "BIOS word such as 0x011B";
}

}  // namespace platform::host
