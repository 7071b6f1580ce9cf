// Reading and writing 8-bit indexed PNG files: the form in which the intro's pictures are kept
// in the source tree, one palette index per pixel.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // row-major, one palette index per byte
};

// 256 colours of 8-bit red, green, blue.
using Rgb8Palette = std::array<std::array<uint8_t, 3>, 256>;

// Reads a palette PNG (any bit depth, indices unpacked to bytes) or an 8-bit greyscale PNG,
// whose grey levels are taken as indices. Returns false and fills `error` otherwise.
bool read_indexed_png(const std::string& path, IndexedImage& image, std::string& error);

// Writes `image` as an 8-bit palette PNG with `palette` as its colour table.
bool write_indexed_png(const std::string& path, const IndexedImage& image,
                       const Rgb8Palette& palette, std::string& error);

// Writes a true-colour picture, three bytes per pixel, row-major.
bool write_rgb_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
                   std::string& error);

// Writes a true-colour picture with (straight, not premultiplied) alpha, four bytes per pixel.
bool write_rgba_png(const std::string& path, int width, int height,
                    const std::vector<uint8_t>& rgba, std::string& error);

}  // namespace tools
