#include "platform/host/keys/keys.hpp"

#include <array>
#include <cctype>
#include <vector>

namespace platform::host {

namespace {

// One key of the US keyboard: what the BIOS stores for it alone, with Shift, with Ctrl
// and with Alt. 0 where it stores nothing: combinations that only the extended
// function 0x10 would report (Ctrl+Up, Alt+Tab, ...) are left out, as function 0x00
// drops them. F11 and F12 are the exception: they exist only as extended keys, but a
// user who presses one expects the intro to see a key, so they are kept.
struct Key {
  int usage;
  const char* name;
  uint16_t normal, shift, ctrl, alt;
};

constexpr uint16_t w(uint8_t scan, uint8_t ch) {
  return static_cast<uint16_t>(scan << 8 | ch);
}

constexpr std::array kKeys = {
    Key{41, "Escape", w(0x01, 0x1B), w(0x01, 0x1B), w(0x01, 0x1B), w(0x01, 0x00)},
    Key{30, "1", w(0x02, '1'), w(0x02, '!'), 0, w(0x78, 0)},
    Key{31, "2", w(0x03, '2'), w(0x03, '@'), w(0x03, 0x00), w(0x79, 0)},
    Key{32, "3", w(0x04, '3'), w(0x04, '#'), 0, w(0x7A, 0)},
    Key{33, "4", w(0x05, '4'), w(0x05, '$'), 0, w(0x7B, 0)},
    Key{34, "5", w(0x06, '5'), w(0x06, '%'), 0, w(0x7C, 0)},
    Key{35, "6", w(0x07, '6'), w(0x07, '^'), w(0x07, 0x1E), w(0x7D, 0)},
    Key{36, "7", w(0x08, '7'), w(0x08, '&'), 0, w(0x7E, 0)},
    Key{37, "8", w(0x09, '8'), w(0x09, '*'), 0, w(0x7F, 0)},
    Key{38, "9", w(0x0A, '9'), w(0x0A, '('), 0, w(0x80, 0)},
    Key{39, "0", w(0x0B, '0'), w(0x0B, ')'), 0, w(0x81, 0)},
    Key{45, "Minus", w(0x0C, '-'), w(0x0C, '_'), w(0x0C, 0x1F), w(0x82, 0)},
    Key{46, "Equals", w(0x0D, '='), w(0x0D, '+'), 0, w(0x83, 0)},
    Key{42, "Backspace", w(0x0E, 0x08), w(0x0E, 0x08), w(0x0E, 0x7F), 0},
    Key{43, "Tab", w(0x0F, 0x09), w(0x0F, 0x00), 0, 0},
    Key{47, "LeftBracket", w(0x1A, '['), w(0x1A, '{'), w(0x1A, 0x1B), 0},
    Key{48, "RightBracket", w(0x1B, ']'), w(0x1B, '}'), w(0x1B, 0x1D), 0},
    Key{40, "Enter", w(0x1C, 0x0D), w(0x1C, 0x0D), w(0x1C, 0x0A), 0},
    Key{51, "Semicolon", w(0x27, ';'), w(0x27, ':'), 0, 0},
    Key{52, "Apostrophe", w(0x28, '\''), w(0x28, '"'), 0, 0},
    Key{53, "Grave", w(0x29, '`'), w(0x29, '~'), 0, 0},
    Key{49, "Backslash", w(0x2B, '\\'), w(0x2B, '|'), w(0x2B, 0x1C), 0},
    Key{54, "Comma", w(0x33, ','), w(0x33, '<'), 0, 0},
    Key{55, "Period", w(0x34, '.'), w(0x34, '>'), 0, 0},
    Key{56, "Slash", w(0x35, '/'), w(0x35, '?'), 0, 0},
    Key{44, "Space", w(0x39, ' '), w(0x39, ' '), w(0x39, ' '), w(0x39, ' ')},
    Key{68, "F11", w(0x85, 0), w(0x87, 0), w(0x89, 0), w(0x8B, 0)},
    Key{69, "F12", w(0x86, 0), w(0x88, 0), w(0x8A, 0), w(0x8C, 0)},
    Key{73, "Insert", w(0x52, 0), w(0x52, 0), 0, 0},
    Key{74, "Home", w(0x47, 0), w(0x47, 0), w(0x77, 0), 0},
    Key{75, "PageUp", w(0x49, 0), w(0x49, 0), w(0x84, 0), 0},
    Key{76, "Delete", w(0x53, 0), w(0x53, 0), 0, 0},
    Key{77, "End", w(0x4F, 0), w(0x4F, 0), w(0x75, 0), 0},
    Key{78, "PageDown", w(0x51, 0), w(0x51, 0), w(0x76, 0), 0},
    Key{79, "Right", w(0x4D, 0), w(0x4D, 0), w(0x74, 0), 0},
    Key{80, "Left", w(0x4B, 0), w(0x4B, 0), w(0x73, 0), 0},
    Key{81, "Down", w(0x50, 0), w(0x50, 0), 0, 0},
    Key{82, "Up", w(0x48, 0), w(0x48, 0), 0, 0},
    // The keypad's grey keys; function 0x00 reports keypad Enter and / like their
    // main-block twins.
    Key{84, "KeypadDivide", w(0x35, '/'), w(0x35, '/'), 0, 0},
    Key{85, "KeypadMultiply", w(0x37, '*'), w(0x37, '*'), 0, 0},
    Key{86, "KeypadMinus", w(0x4A, '-'), w(0x4A, '-'), 0, 0},
    Key{87, "KeypadPlus", w(0x4E, '+'), w(0x4E, '+'), 0, 0},
    Key{88, "KeypadEnter", w(0x1C, 0x0D), w(0x1C, 0x0D), w(0x1C, 0x0A), 0},
};

// Letters by HID order a..z.
constexpr std::array<uint8_t, 26> kLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

constexpr int kF1 = 58, kF10 = 67;

// The keypad's digit keys in HID order 1..9, 0, then the decimal point: scan code,
// and the character they give with Num Lock on.
struct PadKey {
  uint8_t scan;
  char ch;
};
constexpr int kKeypad1 = 89, kKeypadPeriod = 99;
constexpr std::array<PadKey, 11> kPad = {{{0x4F, '1'},
                                          {0x50, '2'},
                                          {0x51, '3'},
                                          {0x4B, '4'},
                                          {0x4C, '5'},
                                          {0x4D, '6'},
                                          {0x47, '7'},
                                          {0x48, '8'},
                                          {0x49, '9'},
                                          {0x52, '0'},
                                          {0x53, '.'}}};

std::optional<uint16_t> some(uint16_t word) {
  if (word == 0) return std::nullopt;
  return word;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<uint16_t> parse_hex_word(std::string_view s) {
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
    value = value * 16 + static_cast<unsigned>(d);
  }
  // A zero word is no keystroke: the intro would never see it.
  return some(static_cast<uint16_t>(value));
}

std::optional<int> usage_of_name(const std::string& name) {
  if (name == "esc") return hid::escape;
  if (name == "return") return hid::enter;
  for (const Key& k : kKeys)
    if (lower(k.name) == name) return k.usage;
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return hid::a + (name[0] - 'a');
  if (name.size() >= 2 && name[0] == 'f') {
    const std::string digits = name.substr(1);
    if (digits.size() <= 2 && std::isdigit(static_cast<unsigned char>(digits[0])) &&
        (digits.size() == 1 || std::isdigit(static_cast<unsigned char>(digits[1])))) {
      const int n = std::stoi(digits);
      if (n >= 1 && n <= 10) return kF1 + n - 1;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint16_t> bios_key_word(int usage, Modifiers mods) {
  if (usage >= hid::a && usage <= hid::z) {
    const int i = usage - hid::a;
    const uint8_t scan = kLetterScan[static_cast<size_t>(i)];
    if (mods.alt) return w(scan, 0);
    if (mods.ctrl) return w(scan, static_cast<uint8_t>(i + 1));
    const bool upper = mods.shift != mods.caps_lock;
    return w(scan, static_cast<uint8_t>((upper ? 'A' : 'a') + i));
  }
  if (usage >= kF1 && usage <= kF10) {
    const auto scan = static_cast<uint8_t>(0x3B + usage - kF1);
    if (mods.alt) return w(static_cast<uint8_t>(scan + 0x2D), 0);
    if (mods.ctrl) return w(static_cast<uint8_t>(scan + 0x23), 0);
    if (mods.shift) return w(static_cast<uint8_t>(scan + 0x19), 0);
    return w(scan, 0);
  }
  if (usage >= kKeypad1 && usage <= kKeypadPeriod) {
    if (mods.alt || mods.ctrl) return std::nullopt;
    const PadKey& p = kPad[static_cast<size_t>(usage - kKeypad1)];
    if (mods.num_lock != mods.shift) return w(p.scan, static_cast<uint8_t>(p.ch));
    // The centre key has no cursor function and gives nothing.
    return p.scan == 0x4C ? std::nullopt : some(w(p.scan, 0));
  }
  for (const Key& k : kKeys) {
    if (k.usage != usage) continue;
    if (mods.alt) return some(k.alt);
    if (mods.ctrl) return some(k.ctrl);
    if (mods.shift) return some(k.shift);
    return some(k.normal);
  }
  return std::nullopt;
}

std::optional<uint16_t> key_word_from_name(std::string_view name) {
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
      return std::nullopt;
    }
    rest = rest.substr(plus + 1);
  }
  const auto usage = usage_of_name(rest);
  if (!usage) return std::nullopt;
  return bios_key_word(*usage, mods);
}

std::string key_name_summary() {
  return "Escape, Enter, Space, Tab, Backspace, A-Z, 0-9, F1-F12, Up, Down, Left, Right, Home, "
         "End, PageUp, PageDown, Insert, Delete, with Shift+, Ctrl+ or Alt+ in front, or a "
         "BIOS word such as 0x011B";
}

}  // namespace platform::host
