// libpng and zlib, opened the first time a PNG is written rather than by the loader at
// start-up: most runs write none, and loading the two cost about a quarter of a
// millisecond of every start. They stay the system's shared libraries, and so keep its
// security updates.
//
// The functions the recorders call are defined here under the libraries' own names,
// each looking up the library's function once and handing its arguments on. The
// declarations come from the libraries' headers, so a signature that differed would not
// compile. tav exports none of these names, so the libraries' own calls go straight to
// each other; a program that exports every name (linked with --export-dynamic) has
// theirs land here too, and handed on the same way.
#include <dlfcn.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

#define TAV_STRING(x) #x
#define TAV_STRING_OF(x) TAV_STRING(x)

// The names the loader would have looked for: the major versions the headers are of.
constexpr char kPngName[] =
    "libpng" TAV_STRING_OF(PNG_LIBPNG_VER_DLLNUM) ".so." TAV_STRING_OF(PNG_LIBPNG_VER_SONUM);
constexpr char kZlibName[] = "libz.so." TAV_STRING_OF(ZLIB_VER_MAJOR);

// Without the library no PNG can be written, and what is being recorded would be
// broken: the program ends at once, in the loader's words, as it would have at start-up.
[[noreturn]] void missing() {
  std::fprintf(stderr, "tav: %s\n", dlerror());
  std::_Exit(127);
}

void* open_library(const char* name) {
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) missing();
  return library;
}
void* png_library() {
  static void* const library = open_library(kPngName);
  return library;
}
void* zlib_library() {
  static void* const library = open_library(kZlibName);
  return library;
}

void* symbol(void* library, const char* name) {
  void* function = dlsym(library, name);
  if (function == nullptr) missing();
  return function;
}

}  // namespace

// Defines NAME(PARAMS) calling the library's NAME with ARGS.
#define TAV_FORWARD(library, result, name, params, args)                                  \
  result name params {                                                                    \
    static const auto real = reinterpret_cast<decltype(&name)>(symbol(library(), #name)); \
    return real args;                                                                     \
  }

extern "C" {

TAV_FORWARD(png_library, png_structp, png_create_write_struct,
            (png_const_charp version, png_voidp error, png_error_ptr on_error,
             png_error_ptr on_warning),
            (version, error, on_error, on_warning))
TAV_FORWARD(png_library, png_infop, png_create_info_struct, (png_const_structrp png), (png))
TAV_FORWARD(png_library, void, png_destroy_write_struct, (png_structpp png, png_infopp info),
            (png, info))
TAV_FORWARD(png_library, png_voidp, png_get_io_ptr, (png_const_structrp png), (png))
TAV_FORWARD(png_library, jmp_buf*, png_set_longjmp_fn,
            (png_structrp png, png_longjmp_ptr jump, size_t size), (png, jump, size))
TAV_FORWARD(png_library, void, png_set_write_fn,
            (png_structrp png, png_voidp io, png_rw_ptr write, png_flush_ptr flush),
            (png, io, write, flush))
TAV_FORWARD(png_library, void, png_set_IHDR,
            (png_const_structrp png, png_inforp info, png_uint_32 width, png_uint_32 height,
             int bit_depth, int colour_type, int interlace, int compression, int filter),
            (png, info, width, height, bit_depth, colour_type, interlace, compression, filter))
TAV_FORWARD(png_library, void, png_set_compression_level, (png_structrp png, int level),
            (png, level))
TAV_FORWARD(png_library, void, png_set_filter, (png_structrp png, int method, int filters),
            (png, method, filters))
TAV_FORWARD(png_library, void, png_write_info, (png_structrp png, png_const_inforp info),
            (png, info))
TAV_FORWARD(png_library, void, png_write_row, (png_structrp png, png_const_bytep row), (png, row))
TAV_FORWARD(png_library, void, png_write_end, (png_structrp png, png_inforp info), (png, info))

// These two never return: the library's jumps back to the writer's setjmp.
void png_error(png_const_structrp png, png_const_charp message) {
  static const auto real =
      reinterpret_cast<decltype(&png_error)>(symbol(png_library(), "png_error"));
  real(png, message);
  std::abort();
}
void png_longjmp(png_const_structrp png, int value) {
  static const auto real =
      reinterpret_cast<decltype(&png_longjmp)>(symbol(png_library(), "png_longjmp"));
  real(png, value);
  std::abort();
}

TAV_FORWARD(zlib_library, uLong, crc32, (uLong crc, const Bytef* bytes, uInt length),
            (crc, bytes, length))
TAV_FORWARD(zlib_library, uLong, compressBound, (uLong length), (length))
TAV_FORWARD(zlib_library, int, compress2,
            (Bytef * dest, uLongf* dest_length, const Bytef* source, uLong length, int level),
            (dest, dest_length, source, length, level))

}  // extern "C"
