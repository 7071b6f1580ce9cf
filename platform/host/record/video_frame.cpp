#include "platform/host/record/video_frame.hpp"

#include <algorithm>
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

// BT.709 in the limited range, as video_colour, in integers: per component value its
// share of Y' and of the two colour differences, in 1/65536 steps.
struct Shares {
  std::array<int32_t, 256> y[3], cb[3], cr[3];
};

const Shares& shares() {
  static const Shares s = [] {
    Shares t;
    const double k[3] = {0.2126, 0.7152, 0.0722};
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < 256; ++v) {
        const double unit = 65536.0 * v / 255.0;
        // B' - Y' and R' - Y', scaled to their ranges.
        const double b = ((c == 2 ? 1.0 : 0.0) - k[c]) / 1.8556;
        const double r = ((c == 0 ? 1.0 : 0.0) - k[c]) / 1.5748;
        t.y[c][static_cast<size_t>(v)] = static_cast<int32_t>(std::lround(unit * 219.0 * k[c]));
        t.cb[c][static_cast<size_t>(v)] = static_cast<int32_t>(std::lround(unit * 224.0 * b));
        t.cr[c][static_cast<size_t>(v)] = static_cast<int32_t>(std::lround(unit * 224.0 * r));
      }
    return t;
  }();
  return s;
}

// Rows [first, last) of an XRGB picture of the video's size into `yuv`, and the colour
// rows of every pair of rows they touch.
void convert_rows(const uint32_t* pixels, int first, int last, std::vector<uint8_t>& yuv) {
  constexpr int W = kVideoWidth, H = kVideoHeight, CW = W / 2;
  const Shares& t = shares();
  const auto red = [](uint32_t p) { return (p >> 16) & 0xFF; };
  const auto green = [](uint32_t p) { return (p >> 8) & 0xFF; };
  const auto blue = [](uint32_t p) { return p & 0xFF; };
  first &= ~1;
  last = std::min(H, (last + 1) & ~1);
  uint8_t* Y = yuv.data();
  uint8_t* U = Y + static_cast<size_t>(W) * H;
  uint8_t* V = U + static_cast<size_t>(CW) * (H / 2);
  for (int y = first; y < last; ++y) {
    const uint32_t* in = pixels + static_cast<size_t>(y) * W;
    uint8_t* out = Y + static_cast<size_t>(y) * W;
    for (int x = 0; x < W; ++x) {
      const uint32_t p = in[x];
      out[x] = static_cast<uint8_t>(
          ((16 << 16) + t.y[0][red(p)] + t.y[1][green(p)] + t.y[2][blue(p)] + 32768) >> 16);
    }
  }
  for (int y = first; y < last; y += 2) {
    const uint32_t* top = pixels + static_cast<size_t>(y) * W;
    const uint32_t* bottom = top + W;
    const size_t o = static_cast<size_t>(y / 2) * CW;
    for (int x = 0; x < CW; ++x) {
      int32_t u = 4 * (128 << 16) + 2 * 65536, v = u;
      for (const uint32_t p : {top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]}) {
        u += t.cb[0][red(p)] + t.cb[1][green(p)] + t.cb[2][blue(p)];
        v += t.cr[0][red(p)] + t.cr[1][green(p)] + t.cr[2][blue(p)];
      }
      U[o + static_cast<size_t>(x)] = static_cast<uint8_t>(u >> 18);
      V[o + static_cast<size_t>(x)] = static_cast<uint8_t>(v >> 18);
    }
  }
}

}  // namespace

void VgaVideoFrames::operator()(const pc::Refresh& r, std::vector<uint8_t>& yuv) {
  constexpr int W = kVideoWidth, H = kVideoHeight;
  if (!VgaLook::fits(r, W, H)) {
    to_video_frame(r, yuv);
    drawn_ = false;
    return;
  }
  if (!drawn_) {
    pixels_.assign(static_cast<size_t>(W) * H, 0);
    yuv.resize(static_cast<size_t>(W) * H * 3 / 2);
  }
  for (const RowSpan& s :
       look_.draw(r, drawn_ ? &shown_ : nullptr, kXrgb8888, pixels_.data(), W * 4, W, H))
    convert_rows(pixels_.data(), s.first, s.last, yuv);
  shown_.width = r.width;
  shown_.height = r.height;
  shown_.scan_lines = r.scan_lines;
  shown_.rgb = r.rgb;
  drawn_ = true;
}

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
  // A row pair that comes from the same emulated rows as the one before repeats it.
  std::array<uint8_t, CW> u_row, v_row;
  for (int y = 0; y < CH; ++y) {
    const size_t top = row[2 * y], bottom = row[2 * y + 1];
    if (y == 0 || top != row[2 * y - 2] || bottom != row[2 * y - 1]) {
      for (int x = 0; x < CW; ++x) {
        const size_t left = col[2 * x], right = col[2 * x + 1];
        const int32_t u = cb[top + left] + cb[top + right] + cb[bottom + left] + cb[bottom + right];
        const int32_t v = cr[top + left] + cr[top + right] + cr[bottom + left] + cr[bottom + right];
        u_row[x] = static_cast<uint8_t>((u + 128) / 256);
        v_row[x] = static_cast<uint8_t>((v + 128) / 256);
      }
    }
    std::memcpy(U + static_cast<size_t>(y) * CW, u_row.data(), CW);
    std::memcpy(V + static_cast<size_t>(y) * CW, v_row.data(), CW);
  }
}

}  // namespace platform::host
