// The scan-out's inner loops: four planes' bytes interleaved into a row of pixel
// values, the colour table built from the DAC, and pixel values turned into RGB through
// it. Each comes in a plain form (whose interleave uses SSE2, or WebAssembly's 128-bit
// vectors in the browser build) and in an AVX-512 VBMI form, which row_kernels() picks
// on a processor that has it. Every form leaves exactly the bytes the plain one leaves,
// and touches nothing past them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc/vga/dac_level.hpp"

namespace platform::pc {

// What a pixel value shows, in the shapes the forms want.
struct ColourTable {
  // One byte per channel and value: the vector forms look colours up 64 at a time.
  alignas(64) std::array<uint8_t, 256> red{};
  alignas(64) std::array<uint8_t, 256> green{};
  alignas(64) std::array<uint8_t, 256> blue{};
  // R in bits 0-7, G in 8-15, B in 16-23: a pixel in one load.
  std::array<uint32_t, 256> rgb{};

  // True when the value showed another colour before.
  bool set(int value, uint8_t r, uint8_t g, uint8_t b) {
    const auto v = static_cast<std::size_t>(value & 0xFF);
    const uint32_t c = r | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
    const bool changed = rgb[v] != c;
    red[v] = r;
    green[v] = g;
    blue[v] = b;
    rgb[v] = c;
    return changed;
  }
  // The colour of a DAC entry's three 6-bit components.
  bool show(int value, const uint8_t* entry) {
    return set(value, dac_to_8bit(entry[0]), dac_to_8bit(entry[1]), dac_to_8bit(entry[2]));
  }
};

// Graphics rows whose addresses run straight: row r shows 4 * columns pixel values
// from plane offset base + r * pitch on, and none runs past the end of the planes.
// `shown` and `rgb` hold the rows one after the other, 4 and 12 bytes per column.
struct StraightRows {
  uint32_t base = 0;
  uint32_t pitch = 0;
  int rows = 0;
  int columns = 0;
  uint8_t* shown = nullptr;
  uint8_t* rgb = nullptr;
};

// How much of the rows to make again, when `shown` and `rgb` hold the last picture.
enum class Redo : uint8_t {
  all,                        // every value stored and converted
  changed_values,             // only stretches of values that differ from those shown
  changed_values_or_colours,  // those, and stretches with a value whose colour changed
};

struct RowKernels {
  const char* name;
  // Pixel values 4c .. 4c + 3 from planes 0 .. 3 at offset base + c, for c below
  // `columns`; base + columns is at most the plane size.
  void (*interleave)(const std::array<const uint8_t*, 4>& planes, uint32_t base, int columns,
                     uint8_t* dst);
  // Every value's colour anew: value v shows the DAC's entry index[v] (`dac` holds 256
  // entries of R, G, B). Marks in `recoloured` with 0xFF each value whose colour changed
  // and 0 the others; returns how many changed.
  int (*build)(ColourTable& table, const std::array<uint8_t, 768>& dac,
               const std::array<uint8_t, 256>& index, std::array<uint8_t, 256>& recoloured);
  // `count` pixel values to count * 3 bytes of R, G, B.
  void (*convert)(const ColourTable& table, const uint8_t* values, int count, uint8_t* dst);
  // The same over RGB that shows `values` in older colours: at least every pixel whose
  // value `recoloured` marks with a non-zero byte.
  void (*recolour)(const ColourTable& table, const uint8_t* values, int count, uint8_t* dst,
                   const std::array<uint8_t, 256>& recoloured);
  // The rows' values from the planes into `shown` and their colours into `rgb`, all or
  // (comparing 64 values at a time with those shown) what `redo` says; `recoloured`
  // marks with a non-zero byte each value whose colour changed.
  void (*compose)(const ColourTable& table, const std::array<const uint8_t*, 4>& planes,
                  const StraightRows& rows, Redo redo, const std::array<uint8_t, 256>& recoloured);
};

// Every form this build has and this processor can run, the plain one first.
std::vector<const RowKernels*> usable_row_kernels();
// The fastest of them (AVX-512 VBMI, else the plain form), or the one forced.
const RowKernels& row_kernels();
// Benchmarks and tests: compose with `forms` from now on; null goes back to the fastest.
void force_row_kernels(const RowKernels* forms);

}  // namespace platform::pc
