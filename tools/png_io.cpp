/*
 * Moves pixel buffers to and from PNG files through libpng, reporting failure as a false return
 * plus a message that starts with the path. Reading checks the header before it sizes any buffer,
 * and hands the picture to the caller only once the whole file has been decoded. The public
 * writers each build a table of row pointers into the caller's pixels and meet in write_png, which
 * owns the file and the libpng structs. In both directions libpng errors jump back to a setjmp,
 * where the structs are destroyed and the saved message is turned into the error text.
 */
#include "tools/png_io.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace tools {
namespace {

// libpng reports errors by longjmp. Every C++ object that lives across the setjmp below is
// constructed before it, so the jump skips no destructor; the message is kept here.
struct ErrorSink {
  char message[256] = {};
};

// libpng requires that an error handler never return, so this ends in a jump to the setjmp of the
// running read or write. Messages longer than 255 characters are cut.
void on_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(png, 1);
}

// Passing an empty handler keeps warnings quiet; with a null one libpng would print them to
// stderr.
void on_warning(png_structp, png_const_charp) {}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool read_indexed_png(const std::string& path, IndexedImage& image, std::string& error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = path + ": cannot open";
    return false;
  }
  ErrorSink sink;
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // This one test covers both failed allocations, since info is null whenever png is, and libpng's
  // destroy call accepts a null struct.
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = path + ": out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + ": " + sink.message;
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colour_type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool palette = colour_type == PNG_COLOR_TYPE_PALETTE;
  const bool grey = colour_type == PNG_COLOR_TYPE_GRAY && depth == 8;
  if ((!palette && !grey) || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + ": not a non-interlaced palette (or 8-bit greyscale) PNG";
    return false;
  }
  // The bound limits the pixel buffer to 4096 x 4096 bytes, 16 MiB, and keeps both sizes within
  // int for the casts below.
  if (width == 0 || height == 0 || width > 4096 || height > 4096) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = path + ": unreasonable size";
    return false;
  }
  // Must precede png_read_update_info, which fixes the row layout. With 4-bit indices, a file byte
  // 0x3A becomes the two bytes 3 and 10, so a row fills exactly `width` bytes.
  if (depth < 8) png_set_packing(png);  // one index per byte, values kept as they are
  png_read_update_info(png, info);
  pixels.resize(static_cast<size_t>(width) * height);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * width;
  png_read_image(png, rows.data());
  // Reads on to the end chunk, so a file damaged after its picture data is also refused.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  // `image` is first touched here, so a failed read leaves the caller's picture as it was.
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels = std::move(pixels);
  return true;
}

namespace {

// Shared by both writers: `rows` already points into the caller's pixels.
bool write_png(const std::string& path, int width, int height, int colour_type,
               const Rgb8Palette* palette, const std::vector<png_bytep>& rows, std::string& error) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = path + ": cannot create";
    return false;
  }
  ErrorSink sink;
  png_color colours[256];
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = path + ": out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = path + ": " + sink.message;
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Null for true colour. All 256 entries are written, so every possible pixel byte has a colour.
  if (palette) {
    for (int i = 0; i < 256; ++i) {
      colours[i].red = (*palette)[i][0];
      colours[i].green = (*palette)[i][1];
      colours[i].blue = (*palette)[i][2];
    }
    png_set_PLTE(png, info, colours, 256);
  }
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Pushes out what stdio still buffers, so that a full disk is reported here; FileCloser ignores
  // the result of fclose.
  if (std::fflush(file.get()) != 0) {
    error = path + ": write failed";
    return false;
  }
  return true;
}

}  // namespace

// `image.pixels` must hold at least width x height bytes, because the row pointers are computed
// from the sizes alone.
bool write_indexed_png(const std::string& path, const IndexedImage& image,
                       const Rgb8Palette& palette, std::string& error) {
  std::vector<png_bytep> rows(static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    rows[static_cast<size_t>(y)] =
        const_cast<png_bytep>(image.pixels.data()) + static_cast<size_t>(y) * image.width;
  return write_png(path, image.width, image.height, PNG_COLOR_TYPE_PALETTE, &palette, rows, error);
}

namespace {

// Rows are packed without padding: at width 16 with 4 channels, row 2 starts at byte 128.
bool write_true_colour(const std::string& path, int width, int height, int channels,
                       const std::vector<uint8_t>& pixels, std::string& error) {
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<size_t>(y)] =
        const_cast<png_bytep>(pixels.data()) + static_cast<size_t>(y) * width * channels;
  return write_png(path, width, height, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                   nullptr, rows, error);
}

}  // namespace

bool write_rgb_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
                   std::string& error) {
  return write_true_colour(path, width, height, 3, rgb, error);
}

bool write_rgba_png(const std::string& path, int width, int height,
                    const std::vector<uint8_t>& rgba, std::string& error) {
  return write_true_colour(path, width, height, 4, rgba, error);
}

}  // namespace tools
