// The canvas's pixels kept up to date from the refreshes: only rows that changed since
// the picture on it are turned into R, G, B, 255 and handed to the canvas, which is
// most of the page's own work per frame. Four pixels at a time with WebAssembly's
// vectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "platform/pc/refresh.hpp"

namespace platform::host::web {

// Rows `first` up to `last` (exclusive) were written; first == last: none.
struct RowRange {
  int first = 0;
  int last = 0;
};

inline bool same_row(const uint8_t* a, const uint8_t* b, size_t bytes) {
  size_t i = 0;
#if defined(__wasm_simd128__)
  for (; i + 16 <= bytes; i += 16)
    if (!wasm_i8x16_all_true(wasm_i8x16_eq(wasm_v128_load(a + i), wasm_v128_load(b + i))))
      return false;
#endif
  return std::memcmp(a + i, b + i, bytes - i) == 0;
}

inline void row_to_rgba(const uint8_t* rgb, int pixels, uint8_t* rgba) {
  int x = 0;
#if defined(__wasm_simd128__)
  // Twelve bytes in, sixteen out; the load reads four bytes past the twelve, so the last
  // few pixels of the row go one by one.
  const v128_t opaque = wasm_i8x16_splat(-1);
  for (; x + 6 <= pixels; x += 4) {
    const v128_t in = wasm_v128_load(rgb + 3 * x);
    wasm_v128_store(rgba + 4 * x, wasm_i8x16_shuffle(in, opaque, 0, 1, 2, 16, 3, 4, 5, 16, 6, 7, 8,
                                                     16, 9, 10, 11, 16));
  }
#endif
  for (; x < pixels; ++x) {
    rgba[4 * x] = rgb[3 * x];
    rgba[4 * x + 1] = rgb[3 * x + 1];
    rgba[4 * x + 2] = rgb[3 * x + 2];
    rgba[4 * x + 3] = 0xFF;
  }
}

// `rgba` holds `shown` (null: nothing known) as R, G, B, 255; brings it up to `now`,
// which has the same size as `shown`.
inline RowRange update_rgba(const pc::Refresh& now, const pc::Refresh* shown, uint8_t* rgba) {
  const size_t row_bytes = static_cast<size_t>(now.width) * 3;
  RowRange changed{now.height, 0};
  for (int y = 0; y < now.height; ++y) {
    const size_t at = static_cast<size_t>(y) * row_bytes;
    if (shown != nullptr && same_row(now.rgb.data() + at, shown->rgb.data() + at, row_bytes))
      continue;
    row_to_rgba(now.rgb.data() + at, now.width, rgba + static_cast<size_t>(y) * now.width * 4);
    if (y < changed.first) changed.first = y;
    changed.last = y + 1;
  }
  if (changed.last == 0) changed.first = 0;
  return changed;
}

}  // namespace platform::host::web
