// Draws the desktop icon from the intro's own logo and palette, at the sizes of the
// hicolor icon theme:
//
//   make_icons OUTPUT_DIR        writes OUTPUT_DIR/NxN/apps/tav.png for each size
//
// The icon is the logo on a black, rounded screen: the logo's darkest shades are near
// black, and on a dark desktop they would vanish without it. Each icon pixel averages
// 8 x 8 samples of the nearest logo pixels in linear light, so small sizes keep the
// letters' metal sheen instead of aliasing it away.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "intro/assets.hpp"
#include "tools/png_io.hpp"

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int kSamples = 8;

// Only these rows of the logo are ever on the screen.
constexpr int kFirstSeenRow = 4;
constexpr int kLastSeenRow = 118;

struct Box {
  int x0, y0, x1, y1;  // half-open
};

// The part of the seen rows that holds any picture.
Box picture_box() {
  Box b{tav::LogoWidth, tav::LogoHeight, 0, 0};
  for (int y = kFirstSeenRow; y <= kLastSeenRow; ++y)
    for (int x = 0; x < tav::LogoWidth; ++x)
      if (tav::Logo[y * tav::LogoWidth + x] != 0) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x + 1);
        b.y1 = std::max(b.y1, y + 1);
      }
  return b;
}

double to_linear(double c) {
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double to_srgb(double c) {
  return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

// A palette entry in linear light; the DAC widens its 6-bit components the same way.
struct Linear {
  double r, g, b;
};
Linear colour(int index) {
  const auto widen = [](int v) { return to_linear(((v << 2) | (v >> 4)) / 255.0); };
  return {widen(tav::Pal[3 * index]), widen(tav::Pal[3 * index + 1]),
          widen(tav::Pal[3 * index + 2])};
}

// Inside a square of side `size` with corners rounded to `radius`.
bool in_rounded_square(double x, double y, double size, double radius) {
  const double cx = std::clamp(x, radius, size - radius);
  const double cy = std::clamp(y, radius, size - radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

std::vector<uint8_t> draw(int size, const Box& box) {
  const double margin = std::max(1.0, size / 16.0);
  const double scale = (size - 2 * margin) / (box.x1 - box.x0);  // icon pixels per logo pixel
  const double left = margin;
  const double top = (size - scale * (box.y1 - box.y0)) / 2;
  const double radius = size / 6.0;
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0;
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const double px = x + (sx + 0.5) / kSamples, py = y + (sy + 0.5) / kSamples;
          if (!in_rounded_square(px, py, size, radius)) continue;
          ++covered;
          const int lx = box.x0 + static_cast<int>(std::floor((px - left) / scale));
          const int ly = box.y0 + static_cast<int>(std::floor((py - top) / scale));
          if (lx < box.x0 || lx >= box.x1 || ly < box.y0 || ly >= box.y1) continue;
          const Linear c = colour(tav::Logo[ly * tav::LogoWidth + lx]);
          r += c.r;
          g += c.g;
          b += c.b;
        }
      uint8_t* out = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      if (covered == 0) continue;  // transparent
      const auto component = [&](double sum) {
        return static_cast<uint8_t>(std::lround(255 * to_srgb(sum / covered)));
      };
      out[0] = component(r);
      out[1] = component(g);
      out[2] = component(b);
      out[3] =
          static_cast<uint8_t>((covered * 255 + kSamples * kSamples / 2) / (kSamples * kSamples));
    }
  return rgba;
}

bool make_directory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return true;
  std::fprintf(stderr, "make_icons: cannot create %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons OUTPUT_DIR\n");
    return 2;
  }
  const std::string out = argv[1];
  const Box box = picture_box();
  if (box.x1 <= box.x0) {
    std::fprintf(stderr, "make_icons: the logo is empty\n");
    return 1;
  }
  if (!make_directory(out)) return 1;
  for (int size : kSizes) {
    const std::string dir = out + "/" + std::to_string(size) + "x" + std::to_string(size);
    if (!make_directory(dir) || !make_directory(dir + "/apps")) return 1;
    std::string error;
    if (!tools::write_rgba_png(dir + "/apps/tav.png", size, size, draw(size, box), error)) {
      std::fprintf(stderr, "make_icons: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
