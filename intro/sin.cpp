#include "intro/sin.hpp"

#include <cmath>

namespace tav {

namespace {

std::array<int16_t, 360> make_sin() {
  std::array<int16_t, 360> table{};
  const long double pi = 3.141592653589793238462643383279502884L;
  for (int i = 0; i < 360; ++i) {
    const long double v = 128.0L * std::sin(static_cast<long double>(i) * pi / 180.0L);
    // sin(30 degrees) comes out a hair below one half; where the true value is a whole
    // number (0, 30, 90, 150, ... degrees) take that number instead of truncating the
    // rounding error away.
    const long double nearest = std::round(v);
    table[static_cast<size_t>(i)] =
        static_cast<int16_t>(std::fabs(v - nearest) < 1e-9L ? nearest : std::trunc(v));
  }
  // -63, not -64: the bars pass through this angle (a bar at phase 240 rests on row 29,
  // not 30), and their paths are kept exactly as the intro has always drawn them.
  table[330] = -63;
  return table;
}

}  // namespace

const std::array<int16_t, 360> Sin = make_sin();

}  // namespace tav
