#include "platform/host/video_frame.hpp"

#include <cmath>
#include <cstring>

namespace platform::host {

void to_video_frame(const pc::Refresh& r, std::vector<uint8_t>& yuv) {
  constexpr int W = kVideoWidth, H = kVideoHeight;
  yuv.assign(static_cast<size_t>(W) * H * 3 / 2, 0);
  if (r.width <= 0 || r.height <= 0) return;
  // Per emulated pixel: Y' as stored, and the colour differences in 1/64 steps so that
  // four of them average without drifting.
  const size_t n = static_cast<size_t>(r.width) * r.height;
  std::vector<uint8_t> luma(n);
  std::vector<int32_t> cb(n), cr(n);
  for (size_t i = 0; i < n; ++i) {
    const float R = r.rgb[3 * i] / 255.0f, G = r.rgb[3 * i + 1] / 255.0f,
                B = r.rgb[3 * i + 2] / 255.0f;
    const float y = 0.2126f * R + 0.7152f * G + 0.0722f * B;
    luma[i] = static_cast<uint8_t>(std::lround(16.0f + 219.0f * y));
    cb[i] = static_cast<int32_t>(std::lround(64.0f * (128.0f + 224.0f * (B - y) / 1.8556f)));
    cr[i] = static_cast<int32_t>(std::lround(64.0f * (128.0f + 224.0f * (R - y) / 1.5748f)));
  }
  std::vector<size_t> col(W), row(H);
  for (int x = 0; x < W; ++x) col[x] = static_cast<size_t>(x) * r.width / W;
  for (int y = 0; y < H; ++y) row[y] = static_cast<size_t>(y) * r.height / H * r.width;

  // Output rows that come from the same emulated row are copies of the one before.
  uint8_t* Y = yuv.data();
  for (int y = 0; y < H; ++y) {
    uint8_t* out = Y + static_cast<size_t>(y) * W;
    if (y > 0 && row[y] == row[y - 1]) {
      std::memcpy(out, out - W, W);
      continue;
    }
    const uint8_t* in = luma.data() + row[y];
    for (int x = 0; x < W; ++x) out[x] = in[col[x]];
  }
  constexpr int CW = W / 2, CH = H / 2;
  uint8_t* U = Y + static_cast<size_t>(W) * H;
  uint8_t* V = U + static_cast<size_t>(CW) * CH;
  for (int y = 0; y < CH; ++y) {
    const size_t o = static_cast<size_t>(y) * CW;
    if (y > 0 && row[2 * y] == row[2 * y - 2] && row[2 * y + 1] == row[2 * y - 1]) {
      std::memcpy(U + o, U + o - CW, CW);
      std::memcpy(V + o, V + o - CW, CW);
      continue;
    }
    const size_t top = row[2 * y], bottom = row[2 * y + 1];
    for (int x = 0; x < CW; ++x) {
      const size_t left = col[2 * x], right = col[2 * x + 1];
      const int32_t u = cb[top + left] + cb[top + right] + cb[bottom + left] + cb[bottom + right];
      const int32_t v = cr[top + left] + cr[top + right] + cr[bottom + left] + cr[bottom + right];
      U[o + x] = static_cast<uint8_t>((u + 128) / 256);
      V[o + x] = static_cast<uint8_t>((v + 128) / 256);
    }
  }
}

}  // namespace platform::host
