// The scan-out's two inner loops: four planes' bytes interleaved into a row of pixel
// values, and pixel values turned into RGB through the colour table. Each comes in a
// plain form and in vector forms for the processors that have them (AVX-512 with
// VBMI, AVX2; WebAssembly SIMD in the browser build); the one chosen, once, at the
// first picture is the fastest measured (see row_kernels()). Every form writes exactly the bytes
// the plain one writes, and nothing past them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace platform::pc {

// What a pixel value shows, in the shapes the forms want.
struct ColourTable {
  // One byte per channel and value: the vector forms look colours up 64 at a time.
  alignas(64) std::array<uint8_t, 256> red{};
  alignas(64) std::array<uint8_t, 256> green{};
  alignas(64) std::array<uint8_t, 256> blue{};
  // R in bits 0-7, G in 8-15, B in 16-23: a pixel in one load.
  std::array<uint32_t, 256> rgb{};
  // Eight pixels of one colour, R G B R G B ...: a run in one copy.
  std::array<std::array<uint8_t, 24>, 256> run8{};

  void set(int value, uint8_t r, uint8_t g, uint8_t b);
};

struct RowKernels {
  const char* name;
  // Pixel values 4c .. 4c + 3 from planes 0 .. 3 at offset base + c, for c below
  // `columns`; base + columns is at most the plane size.
  void (*interleave)(const std::array<const uint8_t*, 4>& planes, uint32_t base, int columns,
                     uint8_t* dst);
  // `count` pixel values to count * 3 bytes of R, G, B.
  void (*convert)(const ColourTable& table, const uint8_t* values, int count, uint8_t* dst);
  // The two in one pass: 4 * columns values to `values` and 12 * columns bytes to `rgb`.
  void (*interleave_convert)(const ColourTable& table, const std::array<const uint8_t*, 4>& planes,
                             uint32_t base, int columns, uint8_t* values, uint8_t* rgb);
};

// Every form this build has and this processor can run, the plain one first.
std::vector<const RowKernels*> usable_row_kernels();
// The fastest of them, or the one forced: AVX-512 VBMI, else the plain form.
const RowKernels& row_kernels();
// Benchmarks and tests: compose with `forms` from now on; null goes back to the fastest.
void force_row_kernels(const RowKernels* forms);

}  // namespace platform::pc
