#include "platform/host/keys/keys.hpp"

#include <gtest/gtest.h>

namespace platform::host {
namespace {

// HID usage ids not named in keys.hpp.
constexpr int kQ = 20, kM = 16, kDigit2 = 31, kBackspace = 42, kTab = 43, kSlash = 56, kF10 = 67,
              kF12 = 69, kUp = 82, kKeypad5 = 93, kKeypad7 = 95, kLeftShift = 225, kCapsLock = 57;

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

struct Case {
  int usage;
  Modifiers mods;
  std::optional<uint16_t> word;
};

TEST(Keys, HostKeysBecomeBiosWords) {
  const std::vector<Case> cases = {
      {hid::escape, {}, 0x011B},
      {hid::a, {}, 0x1E61},
      {hid::a, shift(), 0x1E41},
      {hid::a, ctrl(), 0x1E01},
      {hid::a, alt(), 0x1E00},
      {hid::a, caps(), 0x1E41},
      {hid::a, {true, false, false, true, false}, 0x1E61},  // Shift undoes Caps Lock
      {hid::z, {}, 0x2C7A},
      {kQ, {}, 0x1071},
      {kM, ctrl(), 0x320D},
      {hid::f1, {}, 0x3B00},
      {hid::f1, shift(), 0x5400},
      {hid::f1, ctrl(), 0x5E00},
      {hid::f1, alt(), 0x6800},
      {kF10, {}, 0x4400},
      {kF12, {}, 0x8600},
      {hid::enter, {}, 0x1C0D},
      {hid::enter, ctrl(), 0x1C0A},
      {hid::keypad_enter, {}, 0x1C0D},
      {hid::space, {}, 0x3920},
      {hid::digit_1, {}, 0x0231},
      {hid::digit_1, shift(), 0x0221},
      {hid::digit_0, {}, 0x0B30},
      {kDigit2, shift(), 0x0340},
      {kDigit2, alt(), 0x7900},
      {kBackspace, {}, 0x0E08},
      {kTab, {}, 0x0F09},
      {kTab, shift(), 0x0F00},
      {kSlash, shift(), 0x353F},
      {kUp, {}, 0x4800},
      {kKeypad7, num(), 0x4737},
      {kKeypad7, {}, 0x4700},
      // No keystroke at all: a modifier alone, the centre pad key without Num Lock,
      // combinations that only the extended BIOS function reports.
      {kLeftShift, {}, std::nullopt},
      {kCapsLock, {}, std::nullopt},
      {kKeypad5, {}, std::nullopt},
      {hid::digit_1, ctrl(), std::nullopt},
      {kUp, alt(), std::nullopt},
      {0, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "usage " << c.usage << " shift " << c.mods.shift << " ctrl "
                                    << c.mods.ctrl << " alt " << c.mods.alt);
    EXPECT_EQ(bios_key_word(c.usage, c.mods), c.word);
  }
}

TEST(Keys, NamesOnTheCommandLine) {
  const std::vector<std::pair<std::string, std::optional<uint16_t>>> cases = {
      {"Escape", 0x011B},
      {"esc", 0x011B},
      {"ENTER", 0x1C0D},
      {"Return", 0x1C0D},
      {"space", 0x3920},
      {"a", 0x1E61},
      {"Shift+A", 0x1E41},
      {"ctrl+a", 0x1E01},
      {"Alt+F4", 0x6B00},
      {"F1", 0x3B00},
      {"f10", 0x4400},
      {"F12", 0x8600},
      {"7", 0x0837},
      {"PageDown", 0x5100},
      {"0x1E61", 0x1E61},
      {"Ctrl+Alt+Q", 0x1000},
      {"Foo", std::nullopt},
      {"F13", std::nullopt},
      {"F0", std::nullopt},
      {"Hyper+A", std::nullopt},
      {"", std::nullopt},
      {"Shift+", std::nullopt},
      {"0x0000", std::nullopt},
      {"0xZZ", std::nullopt},
      {"0x12345", std::nullopt},
      {"Ctrl+1", std::nullopt},
  };
  for (const auto& [name, word] : cases) EXPECT_EQ(key_word_from_name(name), word) << name;
}

}  // namespace
}  // namespace platform::host
