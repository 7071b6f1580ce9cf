#include "platform/host/look/look.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::host {

namespace {

// The beam's width (standard deviation, in scan-line pitches) for black and for full
// intensity: a dark line leaves a clear gap, a white one nearly fills it.
constexpr double kBeamDark = 0.24;
constexpr double kBeamBright = 0.46;
// How far a colour's gain may rise to make up for what its dark edges lose: more would
// flatten bright lines entirely. Where that is not enough for the colour to keep
// kFloor of its brightness (white, with scan lines too far apart for its beam), it
// rises as far as needed for that.
constexpr double kMaxGain = 1.3;
constexpr double kFloor = 0.94;
// The dot mask: a component on its own triad column, and on the other two. Their mean
// is 1, so the mask moves light around without dimming it.
constexpr double kMaskOwn = 1.10;
constexpr double kMaskOther = 0.95;
// The blend across a pixel edge spans this fraction of a pixel, half on either side.
constexpr double kEdge = 0.5;

}  // namespace

void VgaLook::build(const pc::Refresh& r, int width, int height) {
  source_width_ = r.width;
  source_height_ = r.height;
  scan_lines_ = std::max(1, r.scan_lines);
  width_ = width;
  height_ = height;
  build_columns(r.width, width);
  build_levels(build_rows(r.height, height), height);
  blended_.assign(static_cast<size_t>(width) * 3, 0);
}

void VgaLook::build_columns(int source_width, int width) {
  // Columns: each output column is sampled across its width; the blend lets a pixel
  // take in its neighbour near their common edge.
  columns_.assign(static_cast<size_t>(width), {});
  constexpr int kSamples = 16;
  for (int x = 0; x < width; ++x) {
    const int centre = static_cast<int>((2L * x + 1) * source_width / (2L * width));
    double weight[3] = {0, 0, 0};  // pixels centre - 1, centre, centre + 1
    for (int s = 0; s < kSamples; ++s) {
      const double u = (x + (s + 0.5) / kSamples) * source_width / width;
      const int i = std::clamp(static_cast<int>(std::floor(u)), centre - 1, centre + 1);
      const double f = u - std::floor(u);
      double left = 0, right = 0;
      if (f < kEdge / 2) left = 0.5 - f / kEdge;
      if (f > 1 - kEdge / 2) right = 0.5 - (1 - f) / kEdge;
      const int k = i - centre + 1;
      weight[k] += 1 - left - right;
      if (k > 0) weight[k - 1] += left;
      if (k < 2) weight[k + 1] += right;
    }
    int main = 1;
    for (int k = 0; k < 3; ++k)
      if (weight[k] > weight[main]) main = k;
    const int neighbour = main == 1 ? (weight[0] > weight[2] ? 0 : 2) : 1;
    const auto source = [&](int k) {
      return static_cast<uint16_t>(std::clamp(centre + k - 1, 0, source_width - 1));
    };
    Column& c = columns_[static_cast<size_t>(x)];
    c.main = source(main);
    c.neighbour = source(neighbour);
    const double sum = weight[main] + weight[neighbour];
    c.weight = static_cast<uint16_t>(std::lround(256 * weight[neighbour] / sum));
  }
}

std::vector<long> VgaLook::build_rows(int source_height, int height) {
  // Rows: every output row belongs to the scan line whose beam centre is nearest. A
  // centre sits on the row at or just above the line's true middle.
  const long lines = static_cast<long>(source_height) * scan_lines_;
  const auto beam_row = [&](long line) {
    return ((2 * line + 1) * height + 2 * lines - 1) / (2 * lines) - 1;
  };
  rows_.assign(static_cast<size_t>(height), {});
  std::vector<long> count(kDistances, 0);
  for (int y = 0; y < height; ++y) {
    const long own = (2L * y + 1) * lines / (2L * height);
    long line = own;
    long best = std::labs(y - beam_row(own));
    for (long j : {own - 1, own + 1}) {
      if (j < 0 || j >= lines) continue;
      const long d = std::labs(y - beam_row(j));
      if (d < best) best = d, line = j;
    }
    Row& row = rows_[static_cast<size_t>(y)];
    row.source = static_cast<int>(std::min<long>(source_height - 1, line / scan_lines_));
    row.distance = static_cast<uint8_t>(
        std::min<long>(kDistances - 1, (best * lines * kDistances + height / 2) / height));
    row.stagger = static_cast<uint8_t>(line & 1);
    ++count[row.distance];
  }
  return count;
}

void VgaLook::build_levels(const std::vector<long>& rows_at_distance, int height) {
  // Levels: per colour value, the beam's profile over the distances that occur,
  // normalised to a mean of 1, then the gain that brings the clipped mean back to the
  // value itself, within kMaxGain.
  levels_.assign(static_cast<size_t>(kDistances) * 512, 0);
  std::vector<double> profile(kDistances);
  for (int v = 1; v < 256; ++v) {
    const double sigma = kBeamDark + (kBeamBright - kBeamDark) * v / 255.0;
    double mean = 0;
    for (int p = 0; p < kDistances; ++p) {
      const double d = static_cast<double>(p) / kDistances;
      profile[static_cast<size_t>(p)] = std::exp(-d * d / (2 * sigma * sigma));
      mean += static_cast<double>(rows_at_distance[static_cast<size_t>(p)]) *
              profile[static_cast<size_t>(p)];
    }
    mean /= height;
    const auto level = [&](int p, double gain, double mask) {
      return std::min(255.0, gain * v * mask * profile[static_cast<size_t>(p)] / mean);
    };
    const auto shown_mean = [&](double gain) {
      double sum = 0;
      for (int p = 0; p < kDistances; ++p)
        if (rows_at_distance[static_cast<size_t>(p)] != 0)
          sum += static_cast<double>(rows_at_distance[static_cast<size_t>(p)]) *
                 (level(p, gain, kMaskOwn) + 2 * level(p, gain, kMaskOther));
      return sum / (3.0 * height);
    };
    // Nothing clips at a gain of 1: the least gain at which the mean reaches `target`,
    // or `upper`.
    const auto least_gain = [&](double target, double upper) {
      double low = 1, gain = upper;
      while (gain - low > 1e-6 && shown_mean(gain) >= target) {
        const double mid = (low + gain) / 2;
        (shown_mean(mid) < target ? low : gain) = mid;
      }
      return gain;
    };
    double gain = least_gain(v, kMaxGain);
    if (shown_mean(gain) < kFloor * v) {
      // At the most, the gain that lights the darkest row fully.
      int farthest = 0;
      for (int p = 0; p < kDistances; ++p)
        if (rows_at_distance[static_cast<size_t>(p)] != 0) farthest = p;
      gain = least_gain(kFloor * v,
                        255.0 * mean / (v * kMaskOther * profile[static_cast<size_t>(farthest)]));
    }
    for (int p = 0; p < kDistances; ++p) {
      uint8_t* l = &levels_[static_cast<size_t>(p) * 512];
      l[v] = static_cast<uint8_t>(std::lround(level(p, gain, kMaskOwn)));
      l[256 + v] = static_cast<uint8_t>(std::lround(level(p, gain, kMaskOther)));
    }
  }
}

std::vector<RowSpan> VgaLook::draw(const pc::Refresh& r, const pc::Refresh* shown,
                                   PixelFormat format, uint32_t* pixels, std::ptrdiff_t pitch,
                                   int width, int height) {
  if (r.width != source_width_ || r.height != source_height_ ||
      std::max(1, r.scan_lines) != scan_lines_ || width != width_ || height != height_) {
    build(r, width, height);
    shown = nullptr;
  }
  if (shown != nullptr &&
      (shown->width != r.width || shown->height != r.height || shown->scan_lines != r.scan_lines))
    shown = nullptr;
  const size_t source_bytes = static_cast<size_t>(r.width) * 3;
  const auto row_at = [&](int y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                       static_cast<std::ptrdiff_t>(y) * pitch);
  };

  std::vector<RowSpan> drawn;
  int blended_source = -1;
  int first_of_source = 0;  // the first output row of the current pixel row
  for (int y = 0; y < height; ++y) {
    const Row& row = rows_[static_cast<size_t>(y)];
    if (y == 0 || row.source != rows_[static_cast<size_t>(y) - 1].source) first_of_source = y;
    if (shown != nullptr &&
        std::memcmp(r.pixel(0, row.source), shown->pixel(0, row.source), source_bytes) == 0)
      continue;
    if (!drawn.empty() && drawn.back().last == y)
      ++drawn.back().last;
    else
      drawn.push_back({y, y + 1});
    uint32_t* out = row_at(y);

    // A row like one drawn above it for the same pixel row is its copy.
    int same = -1;
    for (int above = first_of_source; above < y; ++above) {
      const Row& a = rows_[static_cast<size_t>(above)];
      if (a.distance == row.distance && a.stagger == row.stagger) same = above;
    }
    if (same >= 0) {
      std::memcpy(out, row_at(same), static_cast<size_t>(width) * 4);
      continue;
    }

    if (row.source != blended_source) {
      blended_source = row.source;
      const uint8_t* in = r.pixel(0, row.source);
      uint8_t* b = blended_.data();
      for (const Column& c : columns_) {
        const uint8_t* p = in + 3 * c.main;
        const uint8_t* q = in + 3 * c.neighbour;
        const unsigned w = c.weight, keep = 256 - w;
        b[0] = static_cast<uint8_t>((p[0] * keep + q[0] * w + 128) >> 8);
        b[1] = static_cast<uint8_t>((p[1] * keep + q[1] * w + 128) >> 8);
        b[2] = static_cast<uint8_t>((p[2] * keep + q[2] * w + 128) >> 8);
        b += 3;
      }
    }

    // Component t of every triad column t is on its own phosphor.
    const uint8_t* own = &levels_[static_cast<size_t>(row.distance) * 512];
    const uint8_t* other = own + 256;
    const int rs = format.red_shift, gs = format.green_shift, bs = format.blue_shift;
    const uint32_t fill = format.fill;
    const auto pack = [&](const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                          const uint8_t* b) {
      return fill | uint32_t{red[b[0]]} << rs | uint32_t{green[b[1]]} << gs |
             uint32_t{blue[b[2]]} << bs;
    };
    const uint8_t* b = blended_.data();
    int x = 0;
    for (int t = row.stagger; t != 0 && x < width; t = (t + 1) % 3, ++x, b += 3)
      out[x] = t == 1 ? pack(other, own, other, b) : pack(other, other, own, b);
    for (; x + 3 <= width; x += 3, b += 9) {
      out[x] = pack(own, other, other, b);
      out[x + 1] = pack(other, own, other, b + 3);
      out[x + 2] = pack(other, other, own, b + 6);
    }
    if (x < width) out[x] = pack(own, other, other, b);
    if (x + 1 < width) out[x + 1] = pack(other, own, other, b + 3);
  }
  if (shown == nullptr) drawn.assign(1, {0, height});
  return drawn;
}

}  // namespace platform::host
