#include "platform/host/record/png_writer.hpp"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/host/record/record_error.hpp"

namespace platform::host {

namespace {

struct Sink {
  std::FILE* file;
  int error;  // errno of the first failed write
};

void write_bytes(png_structp png, png_bytep data, size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, sink->file) != length) {
    sink->error = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

void flush_bytes(png_structp png) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (std::fflush(sink->file) != 0) {
    sink->error = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

// libpng's own handlers print to stderr; the failure is reported once, by the caller,
// as one line.
[[noreturn]] void quiet_error(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void quiet_warning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: nothing with a destructor may live in this frame.
// Returns libpng's message, or nullptr when the picture was written.
const char* encode(Sink* sink, const pc::Refresh* r) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (png == nullptr) return "out of memory";
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return "out of memory";
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "PNG encoding failed";
  }
  png_set_write_fn(png, sink, write_bytes, flush_bytes);
  // Flat areas of pixel art compress well at any level; a low one keeps a headless
  // recording close to the speed of the machine.
  png_set_compression_level(png, 3);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(r->width), static_cast<png_uint_32>(r->height),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(r->width) * 3;
  for (int y = 0; y < r->height; ++y) png_write_row(png, r->rgb.data() + stride * y);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return nullptr;
}

std::string describe(int error) {
  return std::strerror(error);
}

}  // namespace

std::string temporary_name_for(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + base + ".part";
}

std::string write_png_temporary(const std::string& path, const pc::Refresh& refresh) {
  if (refresh.width <= 0 || refresh.height <= 0 ||
      refresh.rgb.size() != static_cast<size_t>(refresh.width) * refresh.height * 3)
    throw RecordError("cannot write " + path + ": the refresh has no picture");
  const std::string temp = temporary_name_for(path);
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (file == nullptr) throw RecordError("cannot write " + path + ": " + describe(errno));
  Sink sink{file, 0};
  const char* failure = encode(&sink, &refresh);
  int error = sink.error;
  if (failure == nullptr && std::fflush(file) != 0) error = errno;
  if (std::fclose(file) != 0 && error == 0 && failure == nullptr) error = errno;
  if (failure != nullptr || error != 0) {
    std::remove(temp.c_str());
    throw RecordError("cannot write " + path + ": " + (error != 0 ? describe(error) : failure));
  }
  return temp;
}

void commit_png(const std::string& temp, const std::string& path) {
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    std::remove(temp.c_str());
    throw RecordError("cannot write " + path + ": " + describe(error));
  }
}

void write_png_file(const std::string& path, const pc::Refresh& refresh) {
  commit_png(write_png_temporary(path, refresh), path);
}

void write_new_png_file(const std::string& path, const pc::Refresh& refresh) {
  const std::string temp = write_png_temporary(path, refresh);
  // A hard link, unlike a rename, fails where the name is taken.
  const int error = link(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
  std::remove(temp.c_str());
  if (error == EEXIST) throw RecordError("cannot write " + path + ": it exists already");
  if (error != 0) throw RecordError("cannot write " + path + ": " + describe(error));
}

}  // namespace platform::host
