// Host keys as the emulated keyboard BIOS would have stored them: a word of PC scan code
// (set 1, high byte) and character code (low byte), US layout, as int 16h function 0x00
// hands them back (extended keys with a character of 0x00, never 0xE0).
//
// A host key is named by its USB HID usage id, the position of the key on the keyboard
// whatever the host's layout. SDL's scan codes are these same ids, so the window passes
// them on unchanged, and nothing here needs SDL.
#pragma once

#include <cstdint>
#include <optional>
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

// The BIOS word for the key with HID usage `usage` pressed with `mods`, or nothing when
// the BIOS stores no keystroke for it (a modifier alone, Ctrl+1, Alt+Up, ...).
std::optional<uint16_t> bios_key_word(int usage, Modifiers mods);

// "Escape", "A", "F1", "Shift+Tab", "Ctrl+C", "0x011B", ... (case does not matter) to a
// BIOS word; nothing for a name that is unknown or a combination without a keystroke.
std::optional<uint16_t> key_word_from_name(std::string_view name);

// A short list of accepted names for error messages.
std::string key_name_summary();

}  // namespace platform::host
