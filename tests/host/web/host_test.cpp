// The web host's two pure parts: the browser's keys as BIOS key words, and the mapping
// of virtual time onto the page's clock.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/host/web/keymap.hpp"
#include "platform/host/web/pacer.hpp"

using namespace platform::host::web;

namespace {

struct KeyCase {
  const char* code;
  unsigned modifiers;
  uint16_t word;
};

TEST(KeyMap, WordsAsFunction00hReturnsThem) {
  const KeyCase cases[] = {
      {"Escape", 0, 0x011B},
      {"Enter", 0, 0x1C0D},
      {"Space", 0, 0x3920},
      {"KeyA", 0, 0x1E61},
      {"KeyA", kShift, 0x1E41},
      {"KeyA", kCapsLock, 0x1E41},
      {"KeyA", kCapsLock | kShift, 0x1E61},
      {"KeyA", kCtrl, 0x1E01},
      {"KeyA", kAlt, 0x1E00},
      {"KeyZ", kCtrl | kShift, 0x2C1A},
      {"KeyQ", 0, 0x1071},
      {"KeyM", kShift, 0x324D},
      {"Digit1", 0, 0x0231},
      {"Digit1", kShift, 0x0221},
      {"Digit1", kCapsLock, 0x0231},  // Caps Lock leaves everything but letters alone
      {"Digit2", kShift, 0x0340},
      {"Digit2", kCtrl, 0x0300},
      {"Digit6", kCtrl, 0x071E},
      {"Digit0", kAlt, 0x8100},
      {"Minus", kShift, 0x0C5F},
      {"Equal", kAlt, 0x8300},
      {"Backquote", kShift, 0x297E},
      {"Quote", 0, 0x2827},
      {"Backslash", kCtrl, 0x2B1C},
      {"Slash", kShift, 0x353F},
      {"Backspace", 0, 0x0E08},
      {"Tab", 0, 0x0F09},
      {"Tab", kShift, 0x0F00},
      {"Enter", kCtrl, 0x1C0A},
      {"NumpadEnter", 0, 0x1C0D},
      {"F1", 0, 0x3B00},
      {"F10", 0, 0x4400},
      {"F1", kShift, 0x5400},
      {"F10", kCtrl, 0x6700},
      {"F5", kAlt, 0x6C00},
      {"ArrowUp", 0, 0x4800},
      {"ArrowLeft", kCtrl, 0x7300},
      {"PageDown", kCtrl, 0x7600},
      {"Delete", 0, 0x5300},
      {"Numpad8", 0, 0x4800},
      {"Numpad8", kNumLock, 0x4838},
      {"Numpad8", kNumLock | kShift, 0x4800},
      {"Numpad8", kShift, 0x4838},
      {"NumpadDecimal", kNumLock, 0x532E},
      {"NumpadAdd", 0, 0x4E2B},
      {"NumpadMultiply", 0, 0x372A},
  };
  for (const KeyCase& c : cases)
    EXPECT_EQ(bios_key_word(c.code, c.modifiers), c.word)
        << c.code << " with modifiers " << c.modifiers;
}

TEST(KeyMap, KeysWithoutAKeystroke) {
  for (const char* code :
       {"ShiftLeft", "ControlRight", "AltLeft", "CapsLock", "NumLock", "MetaLeft", "F11", "F12",
        "F0", "F13", "F1x", "", "Unidentified", "Semicolon\n"})
    EXPECT_EQ(bios_key_word(code, 0), 0) << code;
  EXPECT_EQ(bios_key_word("Semicolon", kAlt), 0);
}

constexpr int64_t kMs = 1'000'000'000;  // picoseconds

TEST(PagePacer, RefreshIsDueAtItsVirtualTimeFromTheAnchor) {
  PagePacer p;
  p.anchor(5 * kMs, 1000.0);
  EXPECT_DOUBLE_EQ(p.due_ms(5 * kMs), 1000.0);
  EXPECT_DOUBLE_EQ(p.due_ms(5 * kMs + 16'748'000'000), 1016.748);
  EXPECT_TRUE(p.is_due(21 * kMs, 1016.0));
  EXPECT_FALSE(p.is_due(21 * kMs, 1015.9));
}

TEST(PagePacer, ALagBeyondTheLimitIsDroppedNotCaughtUp) {
  PagePacer p;
  p.anchor(0, 0.0);
  // Within the limit the machine catches up: nothing moves.
  EXPECT_FALSE(p.drop_lag(100 * kMs, 100.0 + PagePacer::kMaxLagMs));
  EXPECT_DOUBLE_EQ(p.due_ms(100 * kMs), 100.0);
  // A tab hidden for ten seconds: the next refresh is due now, the ones after it at
  // their spacing from it.
  EXPECT_TRUE(p.drop_lag(116 * kMs, 10'000.0));
  EXPECT_DOUBLE_EQ(p.due_ms(116 * kMs), 10'000.0);
  EXPECT_DOUBLE_EQ(p.due_ms(132 * kMs), 10'016.0);
  // Ahead of the clock is never a lag.
  EXPECT_FALSE(p.drop_lag(200 * kMs, 10'020.0));
}

}  // namespace
