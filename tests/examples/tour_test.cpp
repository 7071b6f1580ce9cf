// The tour, run headless: its picture against pixels worked out here from each
// routine's rule, its fades against the fade rule, its pan against the window that the
// composed refreshes show, and its way out through the text screen.
#include "examples/tour/tour.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "examples/tour/program.hpp"
#include "graphics/modex.hpp"
#include "platform/pc/bios_data_area.hpp"
#include "platform/pc/machine.hpp"
#include "tests/support/intro_harness.hpp"

namespace {

using platform::pc::Machine;
using platform::pc::Refresh;
using Dac = std::array<uint8_t, 768>;

// Runs the tour on `m` until it ends or `stop` says so after a refresh; true if it ended.
bool run_tour(Machine& m, const std::function<bool(const Refresh&)>& stop) {
  test_support::HeadlessRun run;
  run.on_refresh = [&](const Refresh& r, Machine&) {
    if (stop(r)) throw platform::pc::StopRun{};
  };
  return test_support::run_headless(tour::kProgram, m, run).finished;
}

// The virtual screen as this test works it out, one palette index a pixel.
struct Screen {
  std::vector<uint8_t> px = std::vector<uint8_t>(tour::kWidth * tour::kHeight);
  uint8_t& at(int x, int y) { return px[static_cast<size_t>(y * tour::kWidth + x)]; }
};

// What the machine's planes hold, by the addressing rule: plane x mod 4, byte
// y * width / 4 + x / 4.
Screen planes_of(const Machine& m) {
  Screen s;
  for (int y = 0; y < tour::kHeight; ++y)
    for (int x = 0; x < tour::kWidth; ++x)
      s.at(x, y) = m.vga().plane(x & 3)[y * (tour::kWidth / 4) + x / 4];
  return s;
}

// A line as the rule draws it: from the end with the smaller Y, a 16-bit fraction that
// starts at one half and moves the minor axis on each carry.
void rule_line(Screen& s, int x1, int y1, int x2, int y2, uint8_t c) {
  if (y2 < y1 || (y1 == y2 && x2 < x1)) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (x1 == x2 || y1 == y2) {
    for (int y = y1; y <= y2; ++y)
      for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) s.at(x, y) = c;
    return;
  }
  const int dx = std::abs(x2 - x1), dy = y2 - y1, sx = x2 > x1 ? 1 : -1;
  const bool shallow = dx >= dy;
  const uint32_t step =
      shallow ? uint32_t(dy) * 65535 / uint32_t(dx) : uint32_t(dx) * 65536 / uint32_t(dy);
  uint32_t acc = 0x8000;
  int x = x1, y = y1;
  for (int i = 0; i <= std::max(dx, dy); ++i) {
    s.at(x, y) = c;
    acc += step;
    const bool carry = acc > 0xFFFF;
    acc &= 0xFFFF;
    if (shallow) {
      y += carry;
      x += sx;
    } else {
      x += carry ? sx : 0;
      ++y;
    }
  }
}

void rule_fill(Screen& s, int x1, int y1, int x2, int y2, uint8_t c) {
  for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) s.at(x, y) = c;
}

// Glyph bit 7 - k of row r sets pixel (x + k, y + r) to colour + r; clear bits leave it.
void rule_text(Screen& s, Machine& m, const std::vector<uint8_t>& chars, int x, int y, int colour) {
  const platform::FarPtr low = modex::DISPLAY_STATE.CHARSET_LOW;
  const platform::FarPtr high = modex::DISPLAY_STATE.CHARSET_HI;
  for (uint8_t ch : chars) {
    const platform::FarPtr table = ch < 128 ? low : high;
    const uint8_t* glyph = m.ram() + table.segment * 16 + table.offset + (ch & 127) * 8;
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 8; ++k)
        if (glyph[r] & (0x80 >> k)) s.at(x + k, y + r) = static_cast<uint8_t>(colour + r);
    x += 8;
  }
}

std::vector<uint8_t> bytes(const char* text) {
  return std::vector<uint8_t>(text, text + std::strlen(text));
}

TEST(Tour, PictureIsWhatEachRoutinesRuleDraws) {
  using namespace tour;
  Machine m;
  // Stop while the finished picture is held.
  run_tour(m, [](const Refresh& r) { return r.index == kFadeSteps + 2; });
  const Screen got = planes_of(m);
  Screen want;

  const int left = kFanX - kFanRadius, right = kFanX + kFanRadius;
  const int top = kFanY - kFanRadius, bottom = kFanY + kFanRadius;
  int colour = 1;
  for (int d = 0; d < 2 * kFanRadius; d += kFanSpacing, colour += 2) {
    // Given in the other order from the tour's: the rule draws the same pixels.
    rule_line(want, kFanX, kFanY, left + d, top, uint8_t(colour));
    rule_line(want, kFanX, kFanY, right, top + d, uint8_t(colour + 32));
    rule_line(want, right - d, bottom, kFanX, kFanY, uint8_t(colour + 64));
    rule_line(want, left, bottom - d, kFanX, kFanY, uint8_t(colour + 96));
  }
  const uint8_t frame = kGreys + 63;
  rule_line(want, left, top, right, top, frame);
  rule_line(want, left, bottom, right, bottom, frame);
  rule_line(want, left, top, left, bottom, frame);
  rule_line(want, right, top, right, bottom, frame);

  for (const Fill& f : kFills)
    rule_fill(want, f.x1, f.y, f.x2, f.y + kFillHeight - 1, uint8_t(f.colour));

  for (int y = kGroundY1; y <= kGroundY2; ++y)
    for (int x = kGroundX1; x <= kGroundX2; ++x) {
      const bool dark = ((x - kGroundX1) / kSquare + (y - kGroundY1) / kSquare) % 2 == 0;
      want.at(x, y) = dark ? kGreys + 12 : kGreys + 24;
    }
  // The ball is the tour's own art: taken from where it was drawn opaque, and held to
  // its shape, a disc with colour 0 around it.
  std::vector<uint8_t> ball;
  for (int y = 0; y < kBallHeight; ++y)
    for (int x = 0; x < kBallWidth; ++x) {
      const uint8_t v = got.px[size_t((kOpaqueBallY + y) * kWidth + kOpaqueBallX + x)];
      const int dx = x - kBallWidth / 2, dy = y - kBallHeight / 2;
      const bool outside = dx * dx + dy * dy > (kBallWidth / 2) * (kBallWidth / 2);
      ASSERT_EQ(v == 0, outside) << "ball pixel " << x << ", " << y;
      ball.push_back(v);
      want.at(kOpaqueBallX + x, kOpaqueBallY + y) = v;
    }
  for (int i = 0; i < 4; ++i)
    for (int y = 0; y < kBallHeight; ++y)
      for (int x = 0; x < kBallWidth; ++x)
        if (const uint8_t v = ball[size_t(y * kBallWidth + x)]; v != 0)
          want.at(kBallsX[i] + x, kBallsY[i] + y) = v;

  // Latched copies move pixels as they stand; neither source is written by a copy.
  Screen before_copies = want;
  for (int y = kGroundY1; y <= kGroundY2; ++y)
    for (int x = kGroundX1; x <= kGroundX2 - kCopyShift; ++x)
      want.at(x + kCopyShift, kCopyY + y - kGroundY1) = before_copies.at(x, y);
  for (int y = kStripY1; y <= kStripY2; ++y)
    for (int x = kStripX1; x <= kStripX2; ++x)
      want.at(kStripToX + x - kStripX1, kStripToY + y - kStripY1) = before_copies.at(x, y);
  rule_text(want, m, bytes("refused: the planes differ"), kRefusedToX, kRefusedToY, kGreys + 40);

  rule_text(want, m, bytes("Mode X: 320 x 240 of a 640 x 400 screen"), kTitleX, kTitleY,
            kTextColour);
  for (int r = 0; r < kCharsetRows; ++r) {
    std::vector<uint8_t> row;
    for (int c = std::max(1, r * kCharsetPerRow); c < (r + 1) * kCharsetPerRow; ++c)
      row.push_back(uint8_t(c));
    rule_text(want, m, row, r == 0 ? kCharsetX + 8 : kCharsetX, kCharsetY + 10 * r,
              kTextColour + 16 * r);
  }
  for (int i = 0; i < kRampLength; ++i) {
    want.at(kRampX + i, kRampY) = uint8_t(i);
    want.at(kRampX + i, kIncY) = uint8_t(2 * i);
  }

  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (got.px[size_t(y * kWidth + x)] != want.at(x, y) && ++wrong <= 10)
        ADD_FAILURE() << "pixel " << x << ", " << y << ": " << int(got.px[size_t(y * kWidth + x)])
                      << ", want " << int(want.at(x, y));
  EXPECT_EQ(wrong, 0);
}

uint8_t eight_bit(uint8_t v) {
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// The DAC of every refresh until the tour stops, and the pan's pictures checked as they
// come: each shows the window the pan set in the step before it.
struct FadesAndPan {
  std::vector<Dac> dac;
  int pan_refreshes_checked = 0;
  int pan_pixels_wrong = 0;
};

FadesAndPan watch(Machine& m, uint64_t key_at = ~uint64_t{0}) {
  using namespace tour;
  FadesAndPan out;
  if (key_at != ~uint64_t{0}) m.schedule_key(key_at, 0x011B);
  run_tour(m, [&](const Refresh& r) {
    out.dac.push_back(m.vga().dac.entries);
    const int n = static_cast<int>(r.index) - static_cast<int>(kFirstPanRetrace) - 1;
    // Every pel panning value, then a sample of the rest.
    const bool sampled = n < 8 || n % 16 == 0 || n == static_cast<int>(kPanRetraces) - 1;
    if (n >= 0 && n < static_cast<int>(kPanRetraces) && r.index <= key_at && sampled) {
      const Window at = pan_window(n);
      ++out.pan_refreshes_checked;
      for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
          const int vx = at.x + x, vy = at.y + y;
          const uint8_t index = m.vga().plane(vx & 3)[vy * (kWidth / 4) + vx / 4];
          const uint8_t* rgb = r.pixel(x, y);
          for (int c = 0; c < 3; ++c)
            out.pan_pixels_wrong += rgb[c] != eight_bit(m.vga().dac.entries[index * 3u + c]);
        }
    }
    return r.width == 720;  // the text screen
  });
  return out;
}

TEST(Tour, FadesStepEveryComponentOnceARefreshAndThePanShowsEachWindow) {
  using namespace tour;
  Machine m;
  const FadesAndPan run = watch(m);
  ASSERT_GT(run.dac.size(), kFirstFadeOutRetrace + kFadeSteps);
  const Dac& target = run.dac[kFadeSteps];
  EXPECT_EQ(*std::max_element(target.begin(), target.end()), 63);
  EXPECT_EQ(run.dac[0], Dac{});
  for (int k = 1; k <= kFadeSteps; ++k) {
    Dac in, out;
    for (size_t i = 0; i < 768; ++i) {
      in[i] = std::min<uint8_t>(target[i], uint8_t(k));
      out[i] = static_cast<uint8_t>(std::max(0, target[i] - k));
    }
    EXPECT_EQ(run.dac[size_t(k)], in) << "fade-in step " << k;
    EXPECT_EQ(run.dac[kFirstFadeOutRetrace + size_t(k) - 1], out) << "fade-out step " << k;
  }
  EXPECT_EQ(run.dac[kFirstFadeOutRetrace - 1], target);
  EXPECT_EQ(run.pan_refreshes_checked, 8 + static_cast<int>(kPanRetraces) / 16);
  EXPECT_EQ(run.pan_pixels_wrong, 0);
}

uint16_t text_word(Machine& m, int offset) {
  return static_cast<uint16_t>(m.text_memory()[offset] | m.text_memory()[offset + 1] << 8);
}

TEST(Tour, AKeySkipsToTheFadeOutAndTheTextScreenSaysGoodbye) {
  using namespace tour;
  const uint64_t key = kFirstPanRetrace + 100;
  Machine m;
  const FadesAndPan run = watch(m, key);
  const Dac& target = run.dac[kFadeSteps];
  Dac one_down;
  for (size_t i = 0; i < 768; ++i) one_down[i] = static_cast<uint8_t>(std::max(0, target[i] - 1));
  EXPECT_EQ(run.dac[key], target);
  EXPECT_EQ(run.dac[key + 1], one_down);
  EXPECT_EQ(run.dac[key + kFadeSteps], Dac{});
  ASSERT_EQ(run.dac.size(), key + kFadeSteps + 2) << "the text screen right after the fade";
  EXPECT_EQ(m.keys_buffered(), 0u) << "the key was taken";

  // A rule across rows 1 and 23, grown from one cell by an overlapping copy.
  for (int col = 0; col < 80; ++col) {
    EXPECT_EQ(text_word(m, 160 + 2 * col), 0x1ECD) << col;
    EXPECT_EQ(text_word(m, 23 * 160 + 2 * col), 0x1ECD) << col;
  }
  std::string line;
  for (int col = 4; col < 22; ++col) line += static_cast<char>(text_word(m, 3 * 160 + 2 * col));
  EXPECT_EQ(line, "That was the tour.");
  EXPECT_EQ(text_word(m, 0), 0x1F20);
  namespace bda = platform::pc::bda;
  EXPECT_EQ(m.bda_byte(bda::kCursorPositions), 17);
  EXPECT_EQ(m.bda_byte(bda::kCursorPositions + 1), 20);
  EXPECT_EQ(m.bda_byte(bda::kCursorShape + 1), 0);
  EXPECT_EQ(m.bda_byte(bda::kCursorShape), 7);
}

TEST(Tour, EndsOnItsOwnOrAtAKeyOnTheTextScreenWithTheScreenCleared) {
  using namespace tour;
  for (const bool key : {false, true}) {
    SCOPED_TRACE(key ? "a key on the text screen" : "no key");
    const uint64_t text_screen = kFirstFadeOutRetrace + kFadeSteps;
    Machine m;
    if (key) m.schedule_key(text_screen + 30, 0x1E61);
    ASSERT_TRUE(run_tour(m, [](const Refresh&) { return false; }));
    EXPECT_EQ(m.retraces_begun(), text_screen + (key ? 31 : kTextScreenRefreshes));
    EXPECT_EQ(m.keys_buffered(), 0u);
    for (int cell = 0; cell < 2000; ++cell) ASSERT_EQ(text_word(m, 2 * cell), 0x0720) << cell;
    EXPECT_EQ(m.bda_byte(platform::pc::bda::kCursorPositions), 0);
  }
}

}  // namespace
