#include "platform/host/look/layout.hpp"

#include <gtest/gtest.h>

namespace platform::host {
namespace {

TEST(Layout, LetterboxKeepsFourByThree) {
  const struct {
    int w, h;
    Rect box;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},    {1280, 720, {160, 0, 960, 720}},
      {800, 1000, {0, 200, 800, 600}}, {1920, 1200, {160, 0, 1600, 1200}},
      {641, 480, {0, 0, 640, 480}},    {0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(letterbox_4x3(c.w, c.h), c.box) << c.w << "x" << c.h;
}

TEST(Layout, DefaultScaleIsTheLargestThatFitsComfortably) {
  const struct {
    int w, h, scale;
  } cases[] = {
      {1280, 720, 2},  {1920, 1080, 4}, {1024, 768, 2}, {3840, 2160, 8},
      {2560, 1440, 5}, {640, 480, 1},   {320, 240, 1},  {100, 100, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(default_window_scale(c.w, c.h), c.scale) << c.w << "x" << c.h;
}

pc::Refresh picture(int w, int h) {
  pc::Refresh r;
  r.width = w;
  r.height = h;
  r.rgb.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = r.rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
      p[0] = static_cast<uint8_t>(10 + x);
      p[1] = static_cast<uint8_t>(20 + y);
      p[2] = 0x80;
    }
  return r;
}

uint32_t xrgb(const pc::Refresh& r, int x, int y) {
  const uint8_t* p = r.pixel(x, y);
  return 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2];
}

TEST(Layout, DrawingScalesByNearestNeighbourInsideBlackBars) {
  // 4x3 emulated pixels into 12x6: a 8x6 box at x = 2, two output pixels per pixel.
  const pc::Refresh r = picture(4, 3);
  constexpr int W = 12, H = 6, pitch = W * 4 + 8;  // rows padded, as surfaces may be
  std::vector<uint32_t> out(pitch / 4 * H, 0xDEADBEEF);
  const auto spans = draw_letterboxed(r, nullptr, out.data(), pitch, W, H);
  EXPECT_EQ(spans, (std::vector<RowSpan>{{0, H}}));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint32_t got = out[static_cast<size_t>(y) * (pitch / 4) + x];
      const uint32_t want = (x < 2 || x >= 10) ? 0u : xrgb(r, (x - 2) / 2, y / 2);
      EXPECT_EQ(got, want) << x << "," << y;
    }
  // The padding after each row is not the picture's to touch.
  EXPECT_EQ(out[W], 0xDEADBEEF);
}

TEST(Layout, TextModeSizesStretchToFourByThree) {
  // 720x400 text is wider than 4:3 in pixels: 9x5 stands in for it, into 8x6.
  const pc::Refresh r = picture(9, 5);
  std::vector<uint32_t> out(8 * 6);
  draw_letterboxed(r, nullptr, out.data(), 8 * 4, 8, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(out[y * 8 + x], xrgb(r, x * 9 / 8, y * 5 / 6));
}

TEST(Layout, OnlyChangedRowsAreDrawnAgain) {
  const pc::Refresh before = picture(4, 3);
  pc::Refresh after = before;
  after.rgb[(1 * 4 + 2) * 3] = 0xEE;  // one pixel of row 1
  std::vector<uint32_t> out(8 * 6);
  draw_letterboxed(before, nullptr, out.data(), 8 * 4, 8, 6);
  const auto spans = draw_letterboxed(after, &before, out.data(), 8 * 4, 8, 6);
  EXPECT_EQ(spans, (std::vector<RowSpan>{{2, 4}}));
  std::vector<uint32_t> fresh(8 * 6);
  draw_letterboxed(after, nullptr, fresh.data(), 8 * 4, 8, 6);
  EXPECT_EQ(out, fresh);

  // A refresh of another size is drawn whole.
  const pc::Refresh other = picture(8, 6);
  EXPECT_EQ(draw_letterboxed(other, &after, out.data(), 8 * 4, 8, 6),
            (std::vector<RowSpan>{{0, 6}}));
}

// A window may be resized to anything down to one pixel, with any part of the picture
// changed: what is drawn is the part of each rectangle inside the window, and nothing
// outside it is touched. The inside view's canvas, here 16 x 9, and the plain view's
// picture at sizes around theirs.
TEST(Layout, EveryWindowSizeFromOnePixelClipsWhatIsDrawn) {
  constexpr uint32_t kUntouched = 0x12345678;
  Canvas canvas{16, 9, {}, {}};
  for (int i = 0; i < 16 * 9; ++i) canvas.pixels.push_back(0xFF000000u | static_cast<uint32_t>(i));
  const Rect rects[] = {{0, 0, 16, 9}, {10, 0, 6, 9}, {15, 8, 1, 1}, {4, 3, 5, 2}};
  const struct {
    int w, h;
  } sizes[] = {{1, 1},  {1, 9},   {16, 1},  {8, 4},   {15, 8},
               {16, 9}, {17, 10}, {32, 18}, {33, 19}, {100, 3}};
  for (const auto& size : sizes) {
    const int w = size.w, h = size.h;
    const Placement p = place_canvas(canvas.width, canvas.height, w, h);
    for (const Rect& r : rects) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << ", rectangle at " << r.x << "," << r.y);
      std::vector<uint32_t> out(static_cast<size_t>(w) * h, kUntouched);
      draw_canvas_rect(canvas, r, p, out.data(), w * 4, w, h);
      const Rect o = clipped(p.out(r), w, h);
      ASSERT_TRUE(o.x >= 0 && o.y >= 0 && o.x + o.w <= w && o.y + o.h <= h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const bool inside = x >= o.x && x < o.x + o.w && y >= o.y && y < o.y + o.h;
          const uint32_t want =
              inside ? canvas.pixels[static_cast<size_t>(p.canvas_y(y) * 16 + p.canvas_x(x))]
                     : kUntouched;
          ASSERT_EQ(out[static_cast<size_t>(y) * w + x], want) << "at " << x << "," << y;
        }
    }
    // The plain view, drawn whole and then with a changed row.
    pc::Refresh a = picture(16, 12), b = a;
    b.rgb[5 * 16 * 3] ^= 0xFF;
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    const pc::Refresh* before[] = {nullptr, &a};
    for (const pc::Refresh* shown : before)
      for (const RowSpan& s : draw_letterboxed(b, shown, out.data(), w * 4, w, h))
        EXPECT_TRUE(s.first >= 0 && s.first < s.last && s.last <= h) << w << "x" << h;
  }
}

}  // namespace
}  // namespace platform::host
