// keys/: the one key table of both hosts, and the key names of the command line.
//
// The host's keys as the emulated keyboard BIOS would have stored them: a word of PC
// scan code (set 1, high byte) and character code (low byte), US layout, as int 16h
// function 0x00 hands them back (extended keys with a character of 0x00, never 0xE0).
//
// Both hosts name a key by where it sits on the keyboard, whatever the visitor's layout:
// the window by its USB HID usage id (SDL's scan codes are these same ids, so nothing
// here needs SDL), the page by the browser's KeyboardEvent.code. One table, in the PC's
// scan code order, holds both names and the four words of every key, so the two hosts
// cannot come to disagree about a key.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::host {

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool caps_lock = false;
  bool num_lock = false;
};

// HID usage ids of the keys the window and the tests refer to by name.
namespace hid {
inline constexpr int a = 4;
inline constexpr int w = 26;
inline constexpr int z = 29;
inline constexpr int digit_1 = 30;
inline constexpr int digit_0 = 39;
inline constexpr int enter = 40;
inline constexpr int escape = 41;
inline constexpr int space = 44;
inline constexpr int f1 = 58;
inline constexpr int minus = 45;
inline constexpr int equals = 46;
inline constexpr int pause = 72;
inline constexpr int page_up = 75;
inline constexpr int right = 79;
inline constexpr int left = 80;
inline constexpr int down = 81;
inline constexpr int keypad_minus = 86;
inline constexpr int keypad_plus = 87;
inline constexpr int keypad_enter = 88;
}  // namespace hid

// Which modifier picks between a row's normal and shifted words besides Shift.
enum class KeyLock : uint8_t { none, caps, num };

// One key of the US keyboard. A word of 0 is no keystroke: function 0x00 drops the
// combinations only the extended function 0x10 reports (Ctrl+Up, Alt+Esc, F11, ...). A
// Caps Lock key gives its shifted word when Shift and Caps Lock disagree; a Num Lock key
// (the keypad's digits) likewise, and its normal word is the cursor key's.
struct KeyRow {
  uint8_t scan;
  int usage;              // USB HID usage id: the window's column
  std::string_view code;  // KeyboardEvent.code: the page's column
  std::string_view name;  // for --key, empty for keys not named there
  uint16_t normal, shift, ctrl, alt;
  KeyLock lock = KeyLock::none;
};

// Every key the BIOS stores a keystroke for, and the few the hosts look at that it
// stores none for (Pause, F11, F12).
std::span<const KeyRow> key_table();

// The row of a key by either host's name for it; nullptr for a key not in the table
// (a modifier alone, a lock key, the Windows keys).
const KeyRow* key_by_usage(int usage);
const KeyRow* key_by_code(std::string_view code);

// The word the BIOS stores for `row`'s key pressed with `mods`, or nothing.
std::optional<uint16_t> bios_key_word(const KeyRow& row, Modifiers mods);

// The same by HID usage: nothing for a key outside the table as for one that stores no
// keystroke with these modifiers.
std::optional<uint16_t> bios_key_word(int usage, Modifiers mods);

// "Escape", "A", "F1", "Shift+Tab", "Ctrl+C", "0x011B", ... (case does not matter) to a
// BIOS word; nothing for a name that is unknown or a combination without a keystroke.
std::optional<uint16_t> key_word_from_name(std::string_view name);

// A short list of accepted names for error messages.
std::string key_name_summary();

}  // namespace platform::host
