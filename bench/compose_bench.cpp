// Composing one refresh from fixed video memory and DAC contents, against a plain
// memcpy of as many bytes as the composed picture has, so that one run gives both
// figures and their ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/modex.hpp"
#include "platform/pc/dos.hpp"
#include "platform/pc/machine.hpp"
#include "platform/pc/rom_font.hpp"

namespace {

using platform::pc::Machine;
using platform::pc::MachineScope;
using platform::pc::Refresh;

constexpr size_t kUnchainedBytes = 320u * 240u * 3u;

// Every pixel and every DAC entry random, so that no row repeats another and every
// look-up is a different colour: the dearest picture to compose.
void fill_unchained(Machine& m) {
  modex::SET_VGA_MODEX(0, 320, 240, 1);
  std::mt19937 rng(1234);
  for (int p = 0; p < 4; ++p) {
    uint8_t* plane = m.vga().plane(p);
    for (uint32_t i = 0; i < platform::pc::Vga::kPlaneSize; ++i)
      plane[i] = static_cast<uint8_t>(rng());
  }
  platform::outp(0x3C8, 0);
  for (int i = 0; i < 768; ++i) platform::outp(0x3C9, static_cast<uint8_t>(rng() & 0x3F));
}

// A changed refresh: each pass writes one pixel inside the shown rows through the
// graphics window, as a program would, before the picture is composed again.
void BM_ComposeUnchained(benchmark::State& state) {
  Machine m;
  MachineScope scope(m);
  fill_unchained(m);
  Refresh r;
  uint16_t offset = 0;
  uint8_t value = 0;
  for (auto _ : state) {
    platform::outpw(0x3C4, 0x0F02);
    platform::pokeb(0xA000, offset, ++value);
    offset = static_cast<uint16_t>((offset + 97) % (80 * 240));
    m.vga().compose(r, m.text_memory(), platform::pc::kRomFont8x8.data(), 0);
    benchmark::DoNotOptimize(r.rgb.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(r.rgb.size()));
}
BENCHMARK(BM_ComposeUnchained);

// Nothing the picture depends on changes between two refreshes.
void BM_ComposeUnchainedUnchanged(benchmark::State& state) {
  Machine m;
  MachineScope scope(m);
  fill_unchained(m);
  Refresh r;
  for (auto _ : state) {
    m.vga().compose(r, m.text_memory(), platform::pc::kRomFont8x8.data(), 0);
    benchmark::DoNotOptimize(r.rgb.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(r.rgb.size()));
}
BENCHMARK(BM_ComposeUnchainedUnchanged);

void BM_MemcpyReference(benchmark::State& state) {
  std::vector<uint8_t> from(kUnchainedBytes), to(kUnchainedBytes);
  std::mt19937 rng(99);
  for (uint8_t& b : from) b = static_cast<uint8_t>(rng());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kUnchainedBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(kUnchainedBytes));
}
BENCHMARK(BM_MemcpyReference);

// 80 x 25 colour text, every cell a random character and attribute, refresh index
// stepping so the blink and cursor phases change as on the real display.
void BM_ComposeText(benchmark::State& state) {
  Machine m;
  MachineScope scope(m);
  std::mt19937 rng(7);
  uint8_t* text = m.text_memory();
  for (int i = 0; i < 80 * 25 * 2; ++i) text[i] = static_cast<uint8_t>(rng());
  Refresh r;
  uint64_t index = 0;
  for (auto _ : state) {
    m.vga().compose(r, text, platform::pc::kRomFont8x8.data(), index++);
    benchmark::DoNotOptimize(r.rgb.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(r.rgb.size()));
}
BENCHMARK(BM_ComposeText);

}  // namespace

BENCHMARK_MAIN();
