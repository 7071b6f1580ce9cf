#include "platform/host/video_frame.hpp"

#include <array>
#include <cmath>
#include <cstring>

namespace platform::host {

namespace {

// One colour in the video's terms: Y' as stored, and the colour differences in 1/64
// steps so that four of them average without drifting.
struct VideoColour {
  uint8_t y;
  int32_t cb, cr;
};

VideoColour video_colour(const uint8_t* rgb) {
  const float R = rgb[0] / 255.0f, G = rgb[1] / 255.0f, B = rgb[2] / 255.0f;
  const float y = 0.2126f * R + 0.7152f * G + 0.0722f * B;
  return {static_cast<uint8_t>(std::lround(16.0f + 219.0f * y)),
          static_cast<int32_t>(std::lround(64.0f * (128.0f + 224.0f * (B - y) / 1.8556f))),
          static_cast<int32_t>(std::lround(64.0f * (128.0f + 224.0f * (R - y) / 1.5748f)))};
}

// Each colour of a picture converted once. The emulated display shows at most 256 at a
// time, one per DAC entry, so a picture fills a quarter of the table at most; one with
// more (made by hand) has the colours beyond half of it converted pixel by pixel.
class ColourTable {
 public:
  VideoColour operator()(const uint8_t* rgb) {
    const uint32_t key = (uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2]) + 1;
    size_t slot = (key * 0x9E3779B1u) >> (32 - kBits);
    for (; keys_[slot] != 0; slot = (slot + 1) & (kSlots - 1))
      if (keys_[slot] == key) return colours_[slot];
    const VideoColour c = video_colour(rgb);
    if (used_ < kSlots / 2) {
      keys_[slot] = key;
      colours_[slot] = c;
      ++used_;
    }
    return c;
  }

 private:
  static constexpr int kBits = 10;
  static constexpr size_t kSlots = size_t{1} << kBits;
  std::array<uint32_t, kSlots> keys_{};  // the colour plus one, 0 for a free slot
  std::array<VideoColour, kSlots> colours_;
  size_t used_ = 0;
};

}  // namespace

void to_video_frame(const pc::Refresh& r, std::vector<uint8_t>& yuv) {
  constexpr int W = kVideoWidth, H = kVideoHeight;
  if (r.width <= 0 || r.height <= 0) {
    yuv.assign(static_cast<size_t>(W) * H * 3 / 2, 0);
    return;
  }
  // Every byte is written below.
  yuv.resize(static_cast<size_t>(W) * H * 3 / 2);
  const size_t n = static_cast<size_t>(r.width) * r.height;
  std::vector<uint8_t> luma(n);
  std::vector<int32_t> cb(n), cr(n);
  ColourTable table;
  for (size_t i = 0; i < n; ++i) {
    const VideoColour c = table(&r.rgb[3 * i]);
    luma[i] = c.y;
    cb[i] = c.cb;
    cr[i] = c.cr;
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
