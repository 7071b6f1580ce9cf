/*
 * Checks how host keys become the 16-bit words of the BIOS keyboard service, starting from a
 * browser key name, an SDL scancode or a name typed on the command line. A hand-written list is
 * first matched against the key table in both directions. The word tests then pass a row, or its
 * usage number, with a set of modifiers and compare the result, where an empty optional stands for
 * no keystroke. The tests share no mutable state.
 */
#include "platform/host/keys/keys.hpp"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::host {
namespace {

// Modifiers is filled by position: Shift, Ctrl, Alt, Caps Lock, Num Lock. Reordering its fields
// would still compile and silently change what these helpers and the braced cases below mean.
Modifiers shift() {
  return {true, false, false, false, false};
}
Modifiers ctrl() {
  return {false, true, false, false, false};
}
Modifiers alt() {
  return {false, false, true, false, false};
}
Modifiers caps() {
  return {false, false, false, true, false};
}
Modifiers num() {
  return {false, false, false, false, true};
}

// Every key of the table as each host names it and the PC's scan code, written out here
// from SDL's names and the browser's so that a slip in either column shows.
struct HostNames {
  std::string_view code;
  SDL_Scancode sdl;
  // Not unique: Enter and NumpadEnter share 0x1C, Slash and NumpadDivide 0x35, and the separate
  // cursor keys repeat the pad's codes, so a scan code alone cannot identify a row.
  uint8_t scan;
};

// The scan codes skip 0x1D, 0x2A, 0x36, 0x38 and 0x3A, which belong to Ctrl, the two Shifts, Alt
// and Caps Lock: those alter the words of other keys and have no row.
constexpr HostNames kEveryKey[] = {
    {"Escape", SDL_SCANCODE_ESCAPE, 0x01},
    {"Digit1", SDL_SCANCODE_1, 0x02},
    {"Digit2", SDL_SCANCODE_2, 0x03},
    {"Digit3", SDL_SCANCODE_3, 0x04},
    {"Digit4", SDL_SCANCODE_4, 0x05},
    {"Digit5", SDL_SCANCODE_5, 0x06},
    {"Digit6", SDL_SCANCODE_6, 0x07},
    {"Digit7", SDL_SCANCODE_7, 0x08},
    {"Digit8", SDL_SCANCODE_8, 0x09},
    {"Digit9", SDL_SCANCODE_9, 0x0A},
    {"Digit0", SDL_SCANCODE_0, 0x0B},
    {"Minus", SDL_SCANCODE_MINUS, 0x0C},
    {"Equal", SDL_SCANCODE_EQUALS, 0x0D},
    {"Backspace", SDL_SCANCODE_BACKSPACE, 0x0E},
    {"Tab", SDL_SCANCODE_TAB, 0x0F},
    {"KeyQ", SDL_SCANCODE_Q, 0x10},
    {"KeyW", SDL_SCANCODE_W, 0x11},
    {"KeyE", SDL_SCANCODE_E, 0x12},
    {"KeyR", SDL_SCANCODE_R, 0x13},
    {"KeyT", SDL_SCANCODE_T, 0x14},
    {"KeyY", SDL_SCANCODE_Y, 0x15},
    {"KeyU", SDL_SCANCODE_U, 0x16},
    {"KeyI", SDL_SCANCODE_I, 0x17},
    {"KeyO", SDL_SCANCODE_O, 0x18},
    {"KeyP", SDL_SCANCODE_P, 0x19},
    {"BracketLeft", SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {"BracketRight", SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {"Enter", SDL_SCANCODE_RETURN, 0x1C},
    {"KeyA", SDL_SCANCODE_A, 0x1E},
    {"KeyS", SDL_SCANCODE_S, 0x1F},
    {"KeyD", SDL_SCANCODE_D, 0x20},
    {"KeyF", SDL_SCANCODE_F, 0x21},
    {"KeyG", SDL_SCANCODE_G, 0x22},
    {"KeyH", SDL_SCANCODE_H, 0x23},
    {"KeyJ", SDL_SCANCODE_J, 0x24},
    {"KeyK", SDL_SCANCODE_K, 0x25},
    {"KeyL", SDL_SCANCODE_L, 0x26},
    {"Semicolon", SDL_SCANCODE_SEMICOLON, 0x27},
    {"Quote", SDL_SCANCODE_APOSTROPHE, 0x28},
    {"Backquote", SDL_SCANCODE_GRAVE, 0x29},
    {"Backslash", SDL_SCANCODE_BACKSLASH, 0x2B},
    {"KeyZ", SDL_SCANCODE_Z, 0x2C},
    {"KeyX", SDL_SCANCODE_X, 0x2D},
    {"KeyC", SDL_SCANCODE_C, 0x2E},
    {"KeyV", SDL_SCANCODE_V, 0x2F},
    {"KeyB", SDL_SCANCODE_B, 0x30},
    {"KeyN", SDL_SCANCODE_N, 0x31},
    {"KeyM", SDL_SCANCODE_M, 0x32},
    {"Comma", SDL_SCANCODE_COMMA, 0x33},
    {"Period", SDL_SCANCODE_PERIOD, 0x34},
    {"Slash", SDL_SCANCODE_SLASH, 0x35},
    {"NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {"Space", SDL_SCANCODE_SPACE, 0x39},
    {"F1", SDL_SCANCODE_F1, 0x3B},
    {"F2", SDL_SCANCODE_F2, 0x3C},
    {"F3", SDL_SCANCODE_F3, 0x3D},
    {"F4", SDL_SCANCODE_F4, 0x3E},
    {"F5", SDL_SCANCODE_F5, 0x3F},
    {"F6", SDL_SCANCODE_F6, 0x40},
    {"F7", SDL_SCANCODE_F7, 0x41},
    {"F8", SDL_SCANCODE_F8, 0x42},
    {"F9", SDL_SCANCODE_F9, 0x43},
    {"F10", SDL_SCANCODE_F10, 0x44},
    {"Pause", SDL_SCANCODE_PAUSE, 0x45},
    {"Numpad7", SDL_SCANCODE_KP_7, 0x47},
    {"Numpad8", SDL_SCANCODE_KP_8, 0x48},
    {"Numpad9", SDL_SCANCODE_KP_9, 0x49},
    {"NumpadSubtract", SDL_SCANCODE_KP_MINUS, 0x4A},
    {"Numpad4", SDL_SCANCODE_KP_4, 0x4B},
    {"Numpad5", SDL_SCANCODE_KP_5, 0x4C},
    {"Numpad6", SDL_SCANCODE_KP_6, 0x4D},
    {"NumpadAdd", SDL_SCANCODE_KP_PLUS, 0x4E},
    {"Numpad1", SDL_SCANCODE_KP_1, 0x4F},
    {"Numpad2", SDL_SCANCODE_KP_2, 0x50},
    {"Numpad3", SDL_SCANCODE_KP_3, 0x51},
    {"Numpad0", SDL_SCANCODE_KP_0, 0x52},
    {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD, 0x53},
    {"F11", SDL_SCANCODE_F11, 0x57},
    {"F12", SDL_SCANCODE_F12, 0x58},
    {"NumpadEnter", SDL_SCANCODE_KP_ENTER, 0x1C},
    {"NumpadDivide", SDL_SCANCODE_KP_DIVIDE, 0x35},
    {"Home", SDL_SCANCODE_HOME, 0x47},
    {"ArrowUp", SDL_SCANCODE_UP, 0x48},
    {"PageUp", SDL_SCANCODE_PAGEUP, 0x49},
    {"ArrowLeft", SDL_SCANCODE_LEFT, 0x4B},
    {"ArrowRight", SDL_SCANCODE_RIGHT, 0x4D},
    {"End", SDL_SCANCODE_END, 0x4F},
    {"ArrowDown", SDL_SCANCODE_DOWN, 0x50},
    {"PageDown", SDL_SCANCODE_PAGEDOWN, 0x51},
    {"Insert", SDL_SCANCODE_INSERT, 0x52},
    {"Delete", SDL_SCANCODE_DELETE, 0x53},
};

TEST(KeyTable, EveryRowIsOneKeyByBothHostsNames) {
  std::set<const KeyRow*> seen;
  for (const HostNames& k : kEveryKey) {
    SCOPED_TRACE(std::string(k.code));
    const KeyRow* by_code = key_by_code(k.code);
    ASSERT_NE(by_code, nullptr);
    // Addresses are compared, not contents: both lookups must lead to the same row.
    EXPECT_EQ(key_by_usage(k.sdl), by_code);
    // SDL numbers its scancodes as USB HID usages, so the cast alone gives the table's usage, 4
    // for KeyA.
    EXPECT_EQ(by_code->usage, static_cast<int>(k.sdl));
    EXPECT_EQ(by_code->scan, k.scan);
    // A key alone gives its own scan code (only combinations move to codes of their
    // own: Alt+digits, Ctrl+cursor keys, shifted F-keys).
    if (by_code->normal != 0) {
      // The high byte of a word is the scan code: for KeyA, 0x1E61 >> 8 is 0x1E. A normal word of
      // 0 has no such byte to compare.
      EXPECT_EQ(by_code->normal >> 8, k.scan);
    }
    // The insertion reports false for a row already met, which catches two names leading to one
    // row.
    EXPECT_TRUE(seen.insert(by_code).second);
  }
  // The rows met are distinct, so equal counts mean the list covers the whole table; a row added
  // to the table alone fails here.
  EXPECT_EQ(seen.size(), key_table().size());
}

struct Case {
  std::string_view code;
  Modifiers mods;
  // Scan code in the high byte, character in the low one, which is 0 for a key without a
  // character, as in 0x3B00 for F1. Empty means no keystroke at all.
  std::optional<uint16_t> word;
};

TEST(KeyTable, WordsAsFunction00hReturnsThem) {
  // Some combinations leave the key's own scan code: Alt+2 gives 0x79 and Alt+0 gives 0x81, while
  // F1 moves from 0x3B to 0x54 with Shift, 0x5E with Ctrl and 0x68 with Alt. Alt+F5 lies four
  // further on, at 0x6C. A letter with Ctrl keeps its scan code and takes its place in the
  // alphabet as the character: M is the 13th, hence 0x320D.
  const Case cases[] = {
      {"Escape", {}, 0x011B},
      {"Escape", shift(), 0x011B},
      {"KeyA", {}, 0x1E61},
      {"KeyA", shift(), 0x1E41},
      {"KeyA", ctrl(), 0x1E01},
      {"KeyA", alt(), 0x1E00},
      {"KeyA", caps(), 0x1E41},
      {"KeyA", {true, false, false, true, false}, 0x1E61},  // Shift undoes Caps Lock
      {"KeyZ", {true, true, false, false, false}, 0x2C1A},  // Ctrl wins over Shift
      {"KeyQ", {}, 0x1071},
      {"KeyM", ctrl(), 0x320D},
      {"Digit1", {}, 0x0231},
      {"Digit1", shift(), 0x0221},
      {"Digit1", caps(), 0x0231},  // Caps Lock leaves everything but letters alone
      {"Digit0", {}, 0x0B30},
      {"Digit0", alt(), 0x8100},
      {"Digit2", shift(), 0x0340},
      {"Digit2", ctrl(), 0x0300},
      {"Digit2", alt(), 0x7900},
      {"Digit6", ctrl(), 0x071E},
      {"Minus", shift(), 0x0C5F},
      {"Equal", alt(), 0x8300},
      {"Backquote", shift(), 0x297E},
      {"Quote", {}, 0x2827},
      {"Backslash", ctrl(), 0x2B1C},
      {"Slash", shift(), 0x353F},
      {"Backspace", {}, 0x0E08},
      {"Tab", {}, 0x0F09},
      {"Tab", shift(), 0x0F00},
      {"Enter", {}, 0x1C0D},
      {"Enter", ctrl(), 0x1C0A},
      {"NumpadEnter", {}, 0x1C0D},
      {"Space", {}, 0x3920},
      {"F1", {}, 0x3B00},
      {"F1", shift(), 0x5400},
      {"F1", ctrl(), 0x5E00},
      {"F1", alt(), 0x6800},
      {"F10", {}, 0x4400},
      {"F10", ctrl(), 0x6700},
      {"F5", alt(), 0x6C00},
      {"ArrowUp", {}, 0x4800},
      {"ArrowLeft", ctrl(), 0x7300},
      {"PageDown", ctrl(), 0x7600},
      {"Delete", {}, 0x5300},
      {"Numpad7", {}, 0x4700},
      {"Numpad7", num(), 0x4737},
      {"Numpad7", ctrl(), 0x7700},  // as Ctrl+Home
      {"Numpad8", num(), 0x4838},
      {"Numpad8", {true, false, false, false, true}, 0x4800},  // Shift undoes Num Lock
      {"Numpad8", shift(), 0x4838},
      {"NumpadDecimal", num(), 0x532E},
      {"NumpadAdd", {}, 0x4E2B},
      {"NumpadMultiply", {}, 0x372A},
      // No keystroke: the centre pad key without Num Lock, the keys and combinations
      // only the extended function reports, Pause.
      {"Numpad5", {}, std::nullopt},
      {"Digit1", ctrl(), std::nullopt},
      {"ArrowUp", alt(), std::nullopt},
      {"Semicolon", alt(), std::nullopt},
      {"Escape", alt(), std::nullopt},
      {"F11", {}, std::nullopt},
      {"F12", shift(), std::nullopt},
      {"Pause", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " shift " << c.mods.shift << " ctrl "
                                    << c.mods.ctrl << " alt " << c.mods.alt);
    const KeyRow* row = key_by_code(c.code);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(bios_key_word(*row, c.mods), c.word);
    // The overload taking a usage number must give the same answer as the one taking the row.
    EXPECT_EQ(bios_key_word(row->usage, c.mods), c.word);
  }
}

// Lookup by name is exact: Semicolon followed by a newline finds nothing, although Semicolon has a
// row.
TEST(KeyTable, KeysOutsideTheTable) {
  // Modifiers, lock keys, the Windows keys and names no browser gives.
  for (const char* code : {"ShiftLeft", "ControlRight", "AltLeft", "CapsLock", "NumLock",
                           "MetaLeft", "F13", "", "Unidentified", "Semicolon\n"})
    EXPECT_EQ(key_by_code(code), nullptr) << code;
  // A usage number without a row gives an empty result, the same answer as a key that makes no
  // keystroke.
  for (int usage : {int{0}, int{SDL_SCANCODE_LSHIFT}, int{SDL_SCANCODE_CAPSLOCK},
                    int{SDL_SCANCODE_NUMLOCKCLEAR}, int{SDL_SCANCODE_LGUI}})
    EXPECT_EQ(bios_key_word(usage, {}), std::nullopt) << usage;
}

TEST(Keys, NamesOnTheCommandLine) {
  // Names match in either letter case, and modifiers are prefixes joined with +. Alt wins over
  // Ctrl: Ctrl+Alt+Q gives 0x1000, Q's scan code with no character. A hexadecimal word is taken as
  // it stands, but 0x0000 is refused and 0x12345 does not fit 16 bits. F11, Pause and Ctrl+1 name
  // real keys that have no word, so they are refused like unknown names.
  const std::vector<std::pair<std::string, std::optional<uint16_t>>> cases = {
      {"Escape", 0x011B},        {"esc", 0x011B},
      {"ENTER", 0x1C0D},         {"Return", 0x1C0D},
      {"space", 0x3920},         {"a", 0x1E61},
      {"Shift+A", 0x1E41},       {"ctrl+a", 0x1E01},
      {"Alt+F4", 0x6B00},        {"F1", 0x3B00},
      {"f10", 0x4400},           {"7", 0x0837},
      {"PageDown", 0x5100},      {"KeypadEnter", 0x1C0D},
      {"0x1E61", 0x1E61},        {"Ctrl+Alt+Q", 0x1000},
      {"Foo", std::nullopt},     {"F11", std::nullopt},
      {"F13", std::nullopt},     {"F0", std::nullopt},
      {"Pause", std::nullopt},   {"Hyper+A", std::nullopt},
      {"", std::nullopt},        {"Shift+", std::nullopt},
      {"0x0000", std::nullopt},  {"0xZZ", std::nullopt},
      {"0x12345", std::nullopt}, {"Ctrl+1", std::nullopt},
  };
  for (const auto& [name, word] : cases) EXPECT_EQ(key_word_from_name(name), word) << name;
}

}  // namespace
}  // namespace platform::host
