// Draws the intro's built-in art and writes the files the build converts:
//
//   make_art OUTPUT_DIR [--preview DIR]
//
// OUTPUT_DIR receives palette.txt, logo.png, glyphs.png and message.txt (normally
// intro/assets/). With --preview, true-colour pictures of the logo, the glyph sheet and a
// mock-up of the screen go to DIR for looking at. The output depends on nothing but this
// file: run it again and the same files come out.
//
// Everything is drawn from geometry, not from any font: shapes are signed distance fields
// (negative inside), the logo's chrome and bevels are lit from the distance gradient and
// antialiased by supersampling into the grey-blue ramp, the glyphs are thresholded at the
// pixel and then coloured by row through the magenta ramp.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "intro/glyph_map.hpp"
#include "tools/glyph_sheet.hpp"
#include "tools/png_io.hpp"

namespace {

using tav::GlyphHeight;
using tav::GlyphWidth;
using tav::LogoHeight;
using tav::LogoWidth;

// ---------------------------------------------------------------------------------------
// Geometry

struct V2 {
  double x, y;
};
V2 operator+(V2 a, V2 b) {
  return {a.x + b.x, a.y + b.y};
}
V2 operator-(V2 a, V2 b) {
  return {a.x - b.x, a.y - b.y};
}
V2 operator*(V2 a, double s) {
  return {a.x * s, a.y * s};
}
double dot(V2 a, V2 b) {
  return a.x * b.x + a.y * b.y;
}
double length(V2 a) {
  return std::sqrt(dot(a, a));
}

using Shape = std::function<double(V2)>;

// Exact distance to a simple polygon (any winding), negative inside.
double polygon_distance(const std::vector<V2>& v, V2 p) {
  double d = dot(p - v[0], p - v[0]);
  double s = 1.0;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    const V2 e = v[j] - v[i];
    const V2 w = p - v[i];
    const V2 b = w - e * std::clamp(dot(w, e) / dot(e, e), 0.0, 1.0);
    d = std::min(d, dot(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}

Shape polygon(std::vector<V2> v) {
  return [v = std::move(v)](V2 p) { return polygon_distance(v, p); };
}

// Rounded box from (x0, y0) to (x1, y1) with its own radius at each corner: top left, top
// right, bottom right, bottom left (y grows downwards).
Shape rbox(double x0, double y0, double x1, double y1, double tl = 0, double tr = 0, double br = 0,
           double bl = 0) {
  return [=](V2 p) {
    const V2 c{(x0 + x1) / 2, (y0 + y1) / 2};
    const V2 h{(x1 - x0) / 2, (y1 - y0) / 2};
    const V2 q0 = p - c;
    const double r = q0.x < 0 ? (q0.y < 0 ? tl : bl) : (q0.y < 0 ? tr : br);
    const V2 q{std::abs(q0.x) - h.x + r, std::abs(q0.y) - h.y + r};
    const V2 outside{std::max(q.x, 0.0), std::max(q.y, 0.0)};
    return std::min(std::max(q.x, q.y), 0.0) + length(outside) - r;
  };
}

Shape box(double x0, double y0, double x1, double y1) {
  return rbox(x0, y0, x1, y1);
}

// A stroke of width w from a to b with square ends flush with the end points.
Shape stroke(V2 a, V2 b, double w) {
  return [=](V2 p) {
    const V2 axis = (b - a) * (1.0 / length(b - a));
    const V2 normal{-axis.y, axis.x};
    const V2 mid = (a + b) * 0.5;
    const V2 q{std::abs(dot(p - mid, axis)) - length(b - a) / 2,
               std::abs(dot(p - mid, normal)) - w / 2};
    const V2 outside{std::max(q.x, 0.0), std::max(q.y, 0.0)};
    return std::min(std::max(q.x, q.y), 0.0) + length(outside);
  };
}

Shape join(std::vector<Shape> parts) {
  return [parts = std::move(parts)](V2 p) {
    double d = 1e9;
    for (const Shape& s : parts) d = std::min(d, s(p));
    return d;
  };
}
Shape cut(Shape a, Shape b) {
  return [=](V2 p) { return std::max(a(p), -b(p)); };
}
Shape clip(Shape a, Shape b) {
  return [=](V2 p) { return std::max(a(p), b(p)); };
}
Shape mirror(Shape a, double axis) {
  return [=](V2 p) { return a(V2{2 * axis - p.x, p.y}); };
}
Shape rotate180(Shape a, V2 centre) {
  return [=](V2 p) { return a(centre * 2 - p); };
}

// ---------------------------------------------------------------------------------------
// Palette

using Rgb = std::array<int, 3>;
using Palette = std::array<Rgb, 256>;

// The effects' ramps, entries 192 to 255, as the frame loop expects them.
constexpr std::array<Rgb, 64> EffectRamps = {{
    {20, 0, 0},   {31, 0, 0},   {42, 0, 0},   {52, 0, 0},   {63, 0, 0},   {63, 13, 13},
    {63, 25, 25}, {63, 38, 38}, {63, 50, 50}, {63, 63, 63}, {50, 50, 63}, {38, 38, 63},
    {25, 25, 63}, {13, 13, 63}, {0, 0, 63},   {0, 0, 54},   {0, 0, 46},   {0, 0, 37},
    {0, 0, 29},   {0, 0, 20},   {19, 0, 19},  {28, 0, 28},  {37, 0, 37},  {45, 0, 45},
    {54, 0, 54},  {63, 0, 63},  {63, 13, 63}, {63, 25, 63}, {63, 38, 63}, {63, 50, 63},
    {63, 63, 63}, {50, 63, 50}, {38, 63, 38}, {25, 63, 25}, {13, 63, 13}, {0, 63, 0},
    {0, 54, 0},   {0, 45, 0},   {0, 35, 0},   {0, 26, 0},   {0, 17, 0},   {15, 15, 0},
    {25, 25, 0},  {34, 34, 0},  {44, 44, 0},  {53, 53, 0},  {63, 63, 0},  {63, 63, 13},
    {63, 63, 25}, {63, 63, 38}, {63, 63, 50}, {63, 63, 63}, {50, 63, 63}, {38, 63, 63},
    {25, 63, 63}, {13, 63, 63}, {0, 63, 63},  {0, 54, 54},  {0, 45, 45},  {0, 35, 35},
    {0, 26, 26},  {0, 17, 17},  {0, 0, 33},   {0, 0, 43},
}};

// The logo's ramp: entries 1..RampTop rise from near-black to a light blue-grey, so that a
// shade (and the antialiasing against the black background) is just an index.
constexpr int RampTop = 190;
// The logo's one flat colour outside the ramp: the deep navy of the extruded sides.
constexpr int Navy = 191;
constexpr int Glint = 252;

Palette make_palette() {
  Palette pal{};
  for (int i = 1; i <= RampTop; ++i) {
    const double t = (i - 1) / double(RampTop - 1);
    pal[i] = {int(std::lround(1 + 49 * std::pow(t, 1.18))),
              int(std::lround(1 + 53 * std::pow(t, 1.06))),
              int(std::lround(3 + 54 * std::pow(t, 0.90)))};
  }
  pal[Navy] = {6, 6, 12};
  for (int i = 0; i < 64; ++i) pal[192 + i] = EffectRamps[i];
  return pal;
}

tools::Rgb8Palette to_rgb8(const Palette& pal) {
  tools::Rgb8Palette out{};
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) {
      const int v = pal[i][c];
      out[i][c] = uint8_t((v << 2) | (v >> 4));
    }
  return out;
}

// ---------------------------------------------------------------------------------------
// Logo

// The wordmark: bold slanted capitals T, A, V with a chrome face, rounded bevels lit from
// the upper left, sides extruded towards the lower right in navy and dark ramp shades, a
// chrome bar beneath, and four cyan glints on the brightest corners. The picture keeps to
// rows 4..118, the part of the bitmap that ever reaches the screen.

struct LogoGeometry {
  Shape face;          // letters and bar, the chrome surface
  double top, bottom;  // rows between which the chrome's horizon runs
  std::array<V2, 4> glints;
};

constexpr double Slant = 0.24;   // italic shear, pixels right per pixel up
constexpr double Bevel = 4.0;    // width of the rounded bevel
constexpr V2 Extrude{3.0, 4.0};  // depth of the extruded sides
constexpr V2 Shadow{6.0, 6.0};   // offset of the cast shadow
// The intro puts the bitmap's column 0 at screen column 30, so the artwork is centred on
// this column of the bitmap to sit in the middle of the screen.
constexpr double Centre = 130;

LogoGeometry logo_geometry() {
  // Letters are drawn upright in design units (cap height 76) and then scaled, slanted and
  // placed; the strokes' outer edges of A and V run parallel, so the gaps are even.
  const double cap = 76;
  const std::vector<V2> t = {{0, 0},   {64, 0},  {64, 20}, {42, 20},
                             {42, 76}, {22, 76}, {22, 20}, {0, 20}};
  const std::vector<V2> a = {{0, 76},  {24, 0},    {46, 0},    {70, 76},
                             {51, 76}, {45.3, 58}, {24.7, 58}, {19, 76}};
  const std::vector<V2> a_counter = {{29.1, 44}, {35, 25.3}, {40.9, 44}};
  const std::vector<V2> v = {{0, 0}, {20, 0}, {35, 52}, {50, 0}, {70, 0}, {46, 76}, {24, 76}};

  const double scale = 1.12;
  const double top = 9;
  const double a_at = 52, v_at = 104;
  const double width = (v_at + 70 + Slant * cap) * scale + Extrude.x;
  const double left = std::floor(Centre - width / 2);
  auto place = [&](const std::vector<V2>& pts, double dx) {
    std::vector<V2> out;
    for (V2 p : pts)
      out.push_back({left + (p.x + dx + Slant * (cap - p.y)) * scale, top + p.y * scale});
    return out;
  };
  const double bottom = top + cap * scale;

  // The bar under the letters, slanted like them, running out to the left in dashes.
  const double bar_top = bottom + 8, bar_bottom = bar_top + 9;
  auto bar = [&](double x0, double x1) {
    auto at = [&](double x, double y) { return V2{x + Slant * (bottom - y), y}; };
    return polygon({at(x0, bar_top), at(x1, bar_top), at(x1 - 9 * Slant, bar_bottom),
                    at(x0 - 9 * Slant, bar_bottom)});
  };
  const double bar_right = left + width - 6;
  Shape bars = join({bar(left - 12, left - 8), bar(left - 4, left + 4), bar(left + 8, bar_right)});

  Shape letters =
      join({polygon(place(t, 0)), cut(polygon(place(a, a_at)), polygon(place(a_counter, a_at))),
            polygon(place(v, v_at))});
  auto rounded = [](Shape s, double r) { return [=](V2 p) { return s(p) - r; }; };

  const std::vector<V2> t_at = place(t, 0), a_at_pts = place(a, a_at), v_at_pts = place(v, v_at);
  // On the corners, where the bevels catch the light.
  const std::array<V2, 4> glints = {t_at[0] + V2{0.5, 0.5}, a_at_pts[1] + V2{0.8, 0.5},
                                    v_at_pts[4] + V2{-0.8, 0.5},
                                    V2{bar_right - 0.5, bar_top + 0.5}};
  return {join({rounded(letters, 1.0), rounded(bars, 0.5)}), top, bar_bottom, glints};
}

V2 gradient(const Shape& s, V2 p) {
  const double h = 0.35;
  V2 g{s({p.x + h, p.y}) - s({p.x - h, p.y}), s({p.x, p.y + h}) - s({p.x, p.y - h})};
  const double l = length(g);
  return l > 1e-9 ? g * (1 / l) : V2{0, 0};
}

// What one sample of the logo shows: nothing, a shade of the ramp (0..1), or the navy.
struct Sample {
  enum Kind { Empty, Ramp, Side } kind = Empty;
  double shade = 0;
};

double smoothstep(double a, double b, double x) {
  const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The chrome's reflected world by height: sky brightening towards a hard dark horizon just
// below the middle, then the ground rising again.
double environment(double v) {
  if (v < 0.54) return 0.22 + 0.78 * std::pow(std::clamp(v / 0.54, 0.0, 1.0), 2.0);
  return 0.06 + 0.60 * smoothstep(0.54, 1.05, v);
}

Sample shade_logo(const LogoGeometry& g, V2 p) {
  const double d = g.face(p);
  if (d < 0) {
    const double depth = -d;
    double nx = 0, ny = 0, nz = 1;
    if (depth < Bevel) {
      // A rounded bevel: steep at the rim, flattening into the face.
      const V2 grad = gradient(g.face, p);
      const double slope = 1.6 * (1 - depth / Bevel);
      nx = grad.x * slope;
      ny = grad.y * slope;
      const double l = std::sqrt(nx * nx + ny * ny + 1);
      nx /= l, ny /= l, nz = 1 / l;
    }
    const double v = (p.y - g.top) / (g.bottom - g.top);
    const double lx = -0.55, ly = -0.65, lz = 0.52;
    const double ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    const double diffuse = std::max(0.0, (nx * lx + ny * ly + nz * lz) / ll);
    // Half vector of the light and the viewer (straight on).
    double hx = lx / ll, hy = ly / ll, hz = lz / ll + 1;
    const double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
    hx /= hl, hy /= hl, hz /= hl;
    const double specular = std::pow(std::max(0.0, nx * hx + ny * hy + nz * hz), 24);
    const double chrome = environment(v + 0.55 * ny);
    const double shade = 0.80 * chrome + 0.22 * diffuse + 0.50 * specular;
    return {Sample::Ramp, std::clamp(shade, 0.0, 1.0)};
  }
  // The extruded sides: the nearest copy of the face pushed back along Extrude.
  for (int i = 1; i <= 24; ++i) {
    const double t = i / 24.0;
    const V2 q = p - Extrude * t;
    if (g.face(q) < 0) {
      const V2 n = gradient(g.face, q);
      // Sides facing down catch a little light from below; the deep end fades into navy.
      const double lit = 0.06 + 0.26 * std::max(0.0, n.y) * (1 - 0.6 * t);
      if (lit < 0.08) return {Sample::Side, 0};
      return {Sample::Ramp, lit};
    }
  }
  // A faint navy shadow cast on the black behind.
  if (g.face(p - Shadow) < 0) return {Sample::Side, 0};
  return {};
}

tools::IndexedImage make_logo() {
  const LogoGeometry g = logo_geometry();
  tools::IndexedImage img{LogoWidth, LogoHeight, std::vector<uint8_t>(LogoWidth * LogoHeight)};
  constexpr int N = 5;  // N x N samples per pixel
  for (int y = 0; y < LogoHeight; ++y)
    for (int x = 0; x < LogoWidth; ++x) {
      double sum = 0;
      int side = 0;
      for (int sy = 0; sy < N; ++sy)
        for (int sx = 0; sx < N; ++sx) {
          const Sample s = shade_logo(g, {x + (sx + 0.5) / N, y + (sy + 0.5) / N});
          if (s.kind == Sample::Side) ++side;
          sum += s.shade;
        }
      const size_t i = size_t(y) * LogoWidth + x;
      if (side > N * N / 2 && sum < 0.05 * N * N) {
        img.pixels[i] = Navy;
        continue;
      }
      const double shade = sum / (N * N);
      const int index = int(std::lround(shade * (RampTop - 1))) + 1;
      img.pixels[i] = uint8_t(shade * (RampTop - 1) < 0.5 ? 0 : std::min(index, RampTop));
    }
  // Glints: a four-pointed star of ramp shades around one cyan pixel.
  for (V2 at : g.glints) {
    const int gx = int(at.x), gy = int(at.y);
    for (int r = 1; r <= 7; ++r) {
      const int level = int((RampTop - 1) * (0.92 - 0.11 * r)) + 1;
      const int pts[4][2] = {
          {gx - r, gy}, {gx + r, gy}, {gx, gy - r * 2 / 3}, {gx, gy + r * 2 / 3}};
      for (const auto& pt : pts) {
        if (pt[0] < 0 || pt[0] >= LogoWidth || pt[1] < 4 || pt[1] > 118) continue;
        uint8_t& c = img.pixels[size_t(pt[1]) * LogoWidth + pt[0]];
        if (c == Navy || c < level) c = uint8_t(level);
      }
    }
    img.pixels[size_t(gy) * LogoWidth + gx] = Glint;
  }
  return img;
}

// ---------------------------------------------------------------------------------------
// Glyphs

// The glyphs: bold rounded-square capitals on a 20 x 21 body (columns 1..20, rows 1..21 of
// the 25 x 24 cell), leaving the columns that the scroller's 24-pixel spacing overlaps
// free. Vertical strokes are 5 pixels, horizontal ones 4.

constexpr double L = 1, R = 21, T = 1, B = 22;  // edges of the body
constexpr double SW = 5, BH = 4;                // stem width, bar height
constexpr double M = (T + B) / 2;               // middle row
constexpr double CX = (L + R) / 2;              // middle column
constexpr double RO = 6, RI = 2;                // outer and inner corner radii

const Shape Body = box(L, T, R, B);
const Shape Cell = box(0, 0, GlyphWidth, GlyphHeight);

Shape ring(double x0, double y0, double x1, double y1, double ro = RO, double ri = RI) {
  return cut(rbox(x0, y0, x1, y1, ro, ro, ro, ro),
             rbox(x0 + SW, y0 + BH, x1 - SW, y1 - BH, ri, ri, ri, ri));
}
Shape stem(double x0, double y0 = T, double y1 = B) {
  return box(x0, y0, x0 + SW, y1);
}
Shape bar(double y0, double x0 = L, double x1 = R) {
  return box(x0, y0, x1, y0 + BH);
}
// A diagonal stroke, cut off square by the body's edges.
Shape diagonal(V2 a, V2 b, double w = 6) {
  return clip(stroke(a, b, w), Body);
}
Shape dot(double y0) {
  return rbox(CX - 2.5, y0, CX + 2.5, y0 + 5, 1, 1, 1, 1);
}

// An S in the box (x0, y0)-(x1, y1): two rings sharing the middle bar, each opened on the
// side where the other one goes on.
Shape letter_s(double x0, double y0, double x1, double y1) {
  const double m = (y0 + y1) / 2;
  Shape upper = cut(ring(x0, y0, x1, m + 2), box(x1 - SW - 1, y0 + BH + 2, x1 + 1, m - 1));
  Shape lower = cut(ring(x0, m - 2, x1, y1), box(x0 - 1, m + 1, x0 + SW + 1, y1 - BH - 2));
  return join({upper, lower});
}

const Shape O = ring(L, T, R, B);
const Shape P_bowl =
    cut(rbox(L, T, R, M + 2, 0, RO, RO, 0), rbox(L + SW, T + BH, R - SW, M - 2, 0, RI, RI, 0));

std::vector<Shape> glyph_shapes() {
  std::vector<Shape> g;
  // A: an arch with its crossbar.
  g.push_back(
      join({cut(rbox(L, T, R, B, 8, 8, 0, 0), rbox(L + SW, T + BH, R - SW, B + 1, 3, 3)), bar(M)}));
  // B
  g.push_back(join({cut(rbox(L, T, R - 1, M + 2, 0, RO, RO, 0),
                        rbox(L + SW, T + BH, R - 1 - SW, M - 2, 0, RI, RI, 0)),
                    cut(rbox(L, M - 2, R, B, 0, RO, RO, 0),
                        rbox(L + SW, M + 2, R - SW, B - BH, 0, RI, RI, 0))}));
  // C
  g.push_back(cut(O, box(R - SW - 1, T + BH + 3, R + 1, B - BH - 3)));
  // D
  g.push_back(cut(rbox(L, T, R, B, 0, 9, 9, 0), rbox(L + SW, T + BH, R - SW, B - BH, 0, 4, 4, 0)));
  // E, F
  g.push_back(join({stem(L), bar(T), bar(M - 2, L, R - 3), bar(B - BH)}));
  g.push_back(join({stem(L), bar(T), bar(M - 2, L, R - 3)}));
  // G: a C with a spur into the middle.
  g.push_back(join({cut(O, box(R - SW - 1, T + BH + 3, R + 1, M - 1)), bar(M - 1, CX, R)}));
  // H
  g.push_back(join({stem(L), stem(R - SW), bar(M - 2)}));
  // I
  g.push_back(join({stem(CX - SW / 2), bar(T, L + 4, R - 4), bar(B - BH, L + 4, R - 4)}));
  // J: a hook; the top is all the right stem.
  g.push_back(cut(clip(cut(rbox(L, T - 12, R, B, 0, 0, RO, RO),
                           rbox(L + SW, T - 13, R - SW, B - BH, 0, 0, RI, RI)),
                       Body),
                  box(L - 1, T - 1, L + SW + 1, M + 1)));
  // K
  g.push_back(join({stem(L), diagonal({L + SW - 1, M + 2}, {R + 1, T - 3}),
                    diagonal({L + SW + 2, M - 2}, {R + 1, B + 3})}));
  // L
  g.push_back(join({stem(L), bar(B - BH)}));
  // M
  g.push_back(join({stem(L), stem(R - SW), diagonal({L + 1, T - 1}, {CX, M + 3}, 5.5),
                    diagonal({R - 1, T - 1}, {CX, M + 3}, 5.5)}));
  // N
  g.push_back(join({stem(L), stem(R - SW), diagonal({L + 2, T - 2}, {R - 2, B + 2}, 6)}));
  // O
  g.push_back(O);
  // P
  g.push_back(join({stem(L), P_bowl}));
  // Q: an O with its tail across the lower right.
  g.push_back(join({O, clip(stroke({CX + 1, M + 3}, {R + 2, B + 2}, 5), box(L, T, R + 2, B + 1))}));
  // R
  g.push_back(join({stem(L), P_bowl, diagonal({CX - 1, M}, {R + 1, B + 3}, 6)}));
  // S
  g.push_back(letter_s(L, T, R, B));
  // T
  g.push_back(join({bar(T), stem(CX - SW / 2)}));
  // U
  g.push_back(
      clip(cut(rbox(L, T - 12, R, B, 0, 0, 8, 8), rbox(L + SW, T - 13, R - SW, B - BH, 0, 0, 3, 3)),
           Body));
  // V
  g.push_back(polygon({{L, T},
                       {L + SW + 0.5, T},
                       {CX, B - 8},
                       {R - SW - 0.5, T},
                       {R, T},
                       {CX + 2.5, B},
                       {CX - 2.5, B}}));
  // W: a U with a middle stem.
  g.push_back(join({clip(cut(rbox(L, T - 12, R, B, 0, 0, 6, 6),
                             rbox(L + SW, T - 13, R - SW, B - BH, 0, 0, 1, 1)),
                         Body),
                    box(CX - 2, T + 6, CX + 2, B)}));
  // X
  g.push_back(join({diagonal({L, T - 1}, {R, B + 1}, 6), diagonal({R, T - 1}, {L, B + 1}, 6)}));
  // Y
  g.push_back(join({diagonal({L, T - 2}, {CX, M + 1}, 6), diagonal({R, T - 2}, {CX, M + 1}, 6),
                    box(CX - 2.5, M, CX + 2.5, B)}));
  // Z
  g.push_back(join({bar(T), bar(B - BH), diagonal({R - 2, T + BH - 1}, {L + 2, B - BH + 1}, 6)}));
  // apostrophe
  g.push_back(polygon({{CX - 2.5, T}, {CX + 2.5, T}, {CX + 1, T + 8}, {CX - 2.5, T + 8}}));
  // 1
  g.push_back(join({box(CX - 1.5, T, CX + 3.5, B), diagonal({L + 4, T + 6}, {CX + 1, T}, 5),
                    bar(B - BH, L + 4, R - 3)}));
  // 2
  g.push_back(join(
      {cut(rbox(L, T, R, M + 2, RO, RO, RO, 0), rbox(L - 1, T + BH, R - SW, M - 2, 0, RI, RI, 0)),
       stem(L, M - 2, B), bar(B - BH)}));
  // 3
  g.push_back(join({cut(rbox(L, T, R, B, 0, RO, RO, 0), box(L - 1, T + BH, R - SW, B - BH)),
                    bar(M - 2, L + 5, R)}));
  // 4
  g.push_back(join({stem(L, T, M + 3), bar(M - 1), stem(R - SW - 2, T + 3, B)}));
  // 5
  g.push_back(join(
      {bar(T), stem(L, T, M + 2),
       cut(rbox(L, M - 2, R, B, 0, RO, RO, 0), rbox(L - 1, M + 2, R - SW, B - BH, 0, RI, RI, 0))}));
  // 6
  g.push_back(cut(rbox(L, T, R, B, RO, RO, RO, RO),
                  join({rbox(L + SW, M + 2, R - SW, B - BH, RI, RI, RI, RI),
                        box(L + SW, T + BH, R + 1, M - 2)})));
  // 7
  g.push_back(join({bar(T), diagonal({R - 3, T}, {CX - 2, B + 2}, 6)}));
  // 8: two counters, pinched at the waist.
  g.push_back(cut(rbox(L, T, R, B, RO, RO, RO, RO),
                  join({rbox(L + SW + 1, T + BH, R - SW - 1, M - 2, RI, RI, RI, RI),
                        rbox(L + SW, M + 2, R - SW, B - BH, RI, RI, RI, RI),
                        box(L - 1, M - 1, L + 1, M + 1), box(R - 1, M - 1, R + 1, M + 1)})));
  // 9: the 6 turned round.
  g.push_back(rotate180(g[g.size() - 3], {CX, (T + B) / 2}));
  // 0: narrower than the O.
  g.push_back(ring(L + 2, T, R - 2, B, RO, RI));
  // . , ; :
  g.push_back(dot(B - 5));
  const Shape comma =
      join({dot(B - 6), clip(stroke({CX + 1.5, B - 3}, {CX - 3, B + 2}, 3.5), Cell)});
  g.push_back(comma);
  g.push_back(join({dot(T + 5), comma}));
  g.push_back(join({dot(T + 5), dot(B - 5)}));
  // [ ] { }
  const Shape open_square =
      join({box(CX - 4, T, CX + 1, B), bar(T, CX - 4, CX + 5), bar(B - BH, CX - 4, CX + 5)});
  g.push_back(open_square);
  g.push_back(mirror(open_square, CX));
  const Shape open_curly = polygon({{CX + 6, T},
                                    {CX + 6, T + BH},
                                    {CX + 3, T + BH},
                                    {CX + 3, M - 2.5},
                                    {CX + 0.5, M},
                                    {CX + 3, M + 2.5},
                                    {CX + 3, B - BH},
                                    {CX + 6, B - BH},
                                    {CX + 6, B},
                                    {CX + 1, B},
                                    {CX - 1, B - 2},
                                    {CX - 1, M + 2.5},
                                    {CX - 5, M + 1.5},
                                    {CX - 5, M - 1.5},
                                    {CX - 1, M - 2.5},
                                    {CX - 1, T + 2},
                                    {CX + 1, T}});
  g.push_back(open_curly);
  g.push_back(mirror(open_curly, CX));
  // ? / !
  g.push_back(
      join({cut(cut(rbox(L, T, R, M + 3, RO, RO, RO, RO), box(L - 1, T + BH, R - SW, M - 1)),
                box(L - 1, M - 2, CX - 2.5, M + 4)),
            box(CX - 2.5, M - 1, CX + 2.5, M + 5), dot(B - 5)}));
  g.push_back(diagonal({R - 2, T - 2}, {L + 2, B + 2}, 6));
  g.push_back(
      join({polygon({{CX - 3, T}, {CX + 3, T}, {CX + 2, B - 8}, {CX - 2, B - 8}}), dot(B - 5)}));
  // $ % & *
  g.push_back(
      join({letter_s(L + 1, T + 2, R - 1, B - 2), box(CX - 1.5, 0, CX + 1.5, GlyphHeight)}));
  g.push_back(join({rbox(L, T, L + 8, T + 8, 3, 3, 3, 3), rbox(R - 8, B - 8, R, B, 3, 3, 3, 3),
                    diagonal({R - 1, T - 1}, {L + 1, B + 1}, 4.5)}));
  g.back() =
      cut(g.back(), join({box(L + 3, T + 3, L + 5, T + 5), box(R - 5, B - 5, R - 3, B - 3)}));
  g.push_back(join(
      {cut(rbox(L + 2, T, R - 5, M + 1, RO, RO, RO, RO),
           rbox(L + 6, T + 4, R - 9, M - 3, 1, 1, 1, 1)),
       cut(rbox(L, M - 2, R - 3, B, RO, 2, RO, RO), rbox(L + 5, M + 2, R - 8, B - BH, 1, 1, 1, 1)),
       diagonal({CX - 3, M - 3}, {R + 2, B + 2}, 5), box(R - 6, M + 1, R, M + 4)}));
  g.push_back(join({box(CX - 2, T + 1, CX + 2, T + 15), stroke({L + 3, T + 3}, {R - 3, T + 13}, 4),
                    stroke({R - 3, T + 3}, {L + 3, T + 13}, 4)}));
  // ( )
  const Shape open_round = clip(
      cut(rbox(CX - 5, T, CX + 16, B, 10, 10, 10, 10), rbox(CX, T + 3, CX + 16, B - 3, 6, 6, 6, 6)),
      box(CX - 5, T, CX + 4, B));
  g.push_back(open_round);
  g.push_back(mirror(open_round, CX));
  return g;
}

// The colours a glyph may use, dark to bright (217 belongs to the rule lines).
constexpr int GlyphRamp[8] = {213, 214, 215, 216, 218, 219, 220, 221};

// One glyph: the shape thresholded at the pixel (4 x 4 samples, more than half inside), then
// coloured: a vertical gradient through the magenta ramp, bright at the top, with the rim one
// step darker on the edges that face the light and three steps on those that do not.
std::array<uint8_t, tav::GlyphSize> render_glyph(const Shape& s) {
  bool on[GlyphHeight][GlyphWidth] = {};
  for (int y = 0; y < GlyphHeight; ++y)
    for (int x = 0; x < GlyphWidth; ++x) {
      int inside = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          if (s({x + (sx + 0.5) / 4, y + (sy + 0.5) / 4}) < 0) ++inside;
      on[y][x] = inside > 8;
    }
  auto lit = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < GlyphWidth && y < GlyphHeight && on[y][x];
  };
  std::array<uint8_t, tav::GlyphSize> out{};
  for (int y = 0; y < GlyphHeight; ++y)
    for (int x = 0; x < GlyphWidth; ++x) {
      if (!on[y][x]) continue;
      const double v = std::clamp((y - T) / (B - T - 1), 0.0, 1.0);
      int level = 7 - int(std::lround(v * 6));  // 7 at the top down to 1
      if (!lit(x, y + 1) || !lit(x + 1, y))
        level -= 3;
      else if (!lit(x, y - 1) || !lit(x - 1, y))
        level -= 1;
      out[size_t(y) * GlyphWidth + x] = uint8_t(GlyphRamp[std::max(level, 0)]);
    }
  return out;
}

tools::IndexedImage make_glyph_sheet() {
  tools::IndexedImage sheet{tools::SheetWidth, tools::SheetHeight,
                            std::vector<uint8_t>(tools::SheetWidth * tools::SheetHeight)};
  const std::vector<Shape> shapes = glyph_shapes();
  for (int k = 0; k < tav::GlyphCount; ++k) {
    const auto glyph = render_glyph(shapes[size_t(k)]);
    for (int y = 0; y < GlyphHeight; ++y)
      for (int x = 0; x < GlyphWidth; ++x)
        sheet.pixels[size_t(tools::sheet_y(k) + y) * tools::SheetWidth + tools::sheet_x(k) + x] =
            glyph[size_t(y) * GlyphWidth + x];
  }
  return sheet;
}

// The intro's screen at rest, roughly: bars, rule lines, the first glyphs of the message
// scrolling in, and the logo. Only for looking at.
tools::IndexedImage make_screen_mockup(const tools::IndexedImage& logo,
                                       const tools::IndexedImage& sheet, const std::string& text) {
  tools::IndexedImage screen{320, 240, std::vector<uint8_t>(320 * 240)};
  auto put = [&](int x, int y, uint8_t c) {
    if (x >= 0 && x < 320 && y >= 0 && y < 240) screen.pixels[size_t(y) * 320 + x] = c;
  };
  const uint8_t bar[9] = {193, 194, 196, 198, 200, 198, 196, 194, 193};
  for (int b = 0; b < 4; ++b)
    for (int r = 0; r < 9; ++r)
      for (int x = 0; x < 320; ++x) put(x, 3 + b * 11 + r, bar[r]);
  // The intro draws the group above the scroller and copies it below in the same order.
  const uint8_t rules[4] = {222, 220, 220, 217};
  for (int r = 0; r < 4; ++r)
    for (int x = 0; x < 320; ++x) {
      put(x, 56 + r, rules[r]);
      put(x, 91 + r, rules[r]);
    }
  for (size_t i = 0; i < text.size() && 4 + 24 * int(i) < 320; ++i) {
    if (text[i] == ' ') continue;
    const int k = tav::glyph_of(static_cast<signed char>(text[i]));
    if (k < 0) continue;
    for (int y = 0; y < GlyphHeight; ++y)
      for (int x = 0; x < GlyphWidth; ++x) {
        const uint8_t c =
            sheet.pixels[size_t(tools::sheet_y(k) + y) * tools::SheetWidth + tools::sheet_x(k) + x];
        if (c) put(4 + 24 * int(i) + x, 62 + y, c);
      }
  }
  for (int y = 4; y < 119; ++y)
    for (int x = 0; x < LogoWidth; ++x)
      put(30 + x, 110 + y, logo.pixels[size_t(y) * LogoWidth + x]);
  return screen;
}

// ---------------------------------------------------------------------------------------
// Message

// The scroll text: 417 characters of greetings and boasting, then eight spaces that leave a
// gap before it comes round again. Only capitals, digits, spaces and . , : ' ! ( ) have
// glyphs in the scroller's selection.
std::string make_message() {
  std::string text =
      "WELCOME TO TAV, A LITTLE INTRO FROM NOWHERE IN PARTICULAR! "
      "THE CODE: PLANAR VGA AT 320X240 ON A 512X512 VIRTUAL SCREEN, RASTER BARS COPIED "
      "THROUGH THE LATCHES FOUR PIXELS AT ONCE, A SCROLLER THAT NEVER REDRAWS ITSELF AND "
      "NOT ONE TIMER INTERRUPT... "
      "GREETINGS TO THE VELVET ABACUS, QUARTZ BADGERS, NOCTURNE LOGIC, MAGENTA "
      "TURTLE AND THE TIDEPOOL CREW (SEE YOU AT THE PARTY). "
      "PRESS A KEY TO FADE OUT AND GET BACK TO DOS!";
  return text + std::string(8, ' ');
}

// ---------------------------------------------------------------------------------------
// Output

bool write_text(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

std::string palette_text(const Palette& pal) {
  std::string out =
      "# The intro's palette: 256 lines of red, green, blue, each 0..63 (entry 0 first).\n"
      "# 1..190 the logo's ramp, 191 its navy, 192..255 the effects' ramps.\n";
  for (const Rgb& c : pal)
    out += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
  return out;
}

// True colour, each pixel blown up to a scale x scale block.
bool write_preview(const std::string& path, const tools::IndexedImage& image,
                   const tools::Rgb8Palette& pal, int scale) {
  std::vector<uint8_t> rgb(size_t(image.width) * image.height * scale * scale * 3);
  for (int y = 0; y < image.height * scale; ++y)
    for (int x = 0; x < image.width * scale; ++x) {
      const uint8_t index = image.pixels[size_t(y / scale) * image.width + x / scale];
      uint8_t* out = &rgb[(size_t(y) * image.width * scale + x) * 3];
      for (int c = 0; c < 3; ++c) out[c] = pal[index][c];
    }
  std::string error;
  if (!tools::write_rgb_png(path, image.width * scale, image.height * scale, rgb, error)) {
    std::fprintf(stderr, "make_art: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out_dir, preview_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--preview" && i + 1 < argc)
      preview_dir = argv[++i];
    else if (out_dir.empty() && !arg.starts_with("--"))
      out_dir = arg;
    else {
      std::fprintf(stderr, "usage: make_art OUTPUT_DIR [--preview DIR]\n");
      return 2;
    }
  }
  if (out_dir.empty()) {
    std::fprintf(stderr, "usage: make_art OUTPUT_DIR [--preview DIR]\n");
    return 2;
  }

  const Palette pal = make_palette();
  const tools::Rgb8Palette pal8 = to_rgb8(pal);
  const tools::IndexedImage logo = make_logo();
  const tools::IndexedImage sheet = make_glyph_sheet();
  const std::string message = make_message();
  if (message.size() != size_t(tav::MessageLength)) {
    std::fprintf(stderr, "make_art: the message has %zu characters, %d wanted\n", message.size(),
                 tav::MessageLength);
    return 1;
  }

  std::string error;
  if (!write_text(out_dir + "/palette.txt", palette_text(pal)) ||
      !write_text(out_dir + "/message.txt", message + "\n") ||
      !tools::write_indexed_png(out_dir + "/logo.png", logo, pal8, error) ||
      !tools::write_indexed_png(out_dir + "/glyphs.png", sheet, pal8, error)) {
    std::fprintf(stderr, "make_art: cannot write to %s %s\n", out_dir.c_str(), error.c_str());
    return 1;
  }

  if (!preview_dir.empty()) {
    const tools::IndexedImage screen = make_screen_mockup(logo, sheet, message);
    if (!write_preview(preview_dir + "/tav_logo.png", logo, pal8, 3) ||
        !write_preview(preview_dir + "/tav_glyphs.png", sheet, pal8, 3) ||
        !write_preview(preview_dir + "/tav_screen.png", screen, pal8, 2))
      return 1;
  }
  return 0;
}
