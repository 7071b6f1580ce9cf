// Composing one refresh from fixed video memory and DAC contents, against a plain
// memcpy of as many bytes as the composed picture has, so that one run gives both
// figures and their ratio.
//
// Two pictures of the unchained 320 x 240 mode: random pixels and a random DAC, the
// dearest to compose (no row repeats another, every look-up differs), and the intro's
// own screen in the middle of its colour cycle. "Changed" rewrites every DAC entry
// before each composition, as a fade does, so that every pixel shows a new colour;
// "OneColour" rewrites one entry, as a colour cycle does, so that the pixels showing it
// change. "PageFlip" shows the other half of the screen each time, as the intro's frame
// loop does (the random picture's two halves differ everywhere); "Unchanged" composes
// with nothing changed in between.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/support.hpp"
#include "graphics/modex.hpp"
#include "intro/facts.hpp"
#include "platform/seam/dos.hpp"
#include "platform/pc/machine.hpp"
#include "platform/pc/rom_font.hpp"
#include "platform/pc/vga/row_kernels.hpp"

namespace {

using platform::pc::Machine;
using platform::pc::MachineScope;
using platform::pc::Refresh;

constexpr size_t kUnchainedBytes = 320u * 240u * 3u;
constexpr size_t kTextBytes = 720u * 400u * 3u;

enum Picture { kRandom, kIntro };

void fill_random(Machine& m) {
  modex::SET_VGA_MODEX(0, 320, 240, 1);
  std::mt19937 rng(1234);
  for (int p = 0; p < 4; ++p) {
    uint8_t* plane = m.vga().plane_for_writing(p);
    for (uint32_t i = 0; i < platform::pc::Vga::kPlaneSize; ++i)
      plane[i] = static_cast<uint8_t>(rng());
  }
  platform::outp(0x3C8, 0);
  for (int i = 0; i < 768; ++i) platform::outp(0x3C9, static_cast<uint8_t>(rng() & 0x3F));
}

// The machine as it stands when frame 700 of the loop waits for its retrace: bars,
// scroller, logo, rule lines, in the colours of the cycle's second still phase.
void run_intro_to_frame_700(Machine& m) {
  test_support::HeadlessRun run;
  run.max_refreshes = tav::kFirstFrameRefresh + tav::kRefreshesPerFrame * 700 + 1;
  test_support::run_intro_headless(m, run);
}

void set_up(Machine& m, Picture picture) {
  if (picture == kRandom) {
    fill_random(m);
  } else {
    run_intro_to_frame_700(m);
  }
}

void compose(Machine& m, Refresh& r) {
  m.vga().compose(r, m.text_memory(), platform::pc::kRomFont8x8.data(), 0);
  benchmark::DoNotOptimize(r.rgb.data());
  benchmark::ClobberMemory();
}

void count_bytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// Every DAC entry a step brighter each time, written straight into the DAC so that the
// figure is the composing alone.
void compose_changed(benchmark::State& state, Picture picture) {
  Machine m;
  MachineScope scope(m);
  set_up(m, picture);
  Refresh r;
  compose(m, r);
  auto& entries = m.vga().dac.entries;
  for (auto _ : state) {
    for (uint8_t& e : entries) e = static_cast<uint8_t>((e + 1) & 0x3F);
    compose(m, r);
  }
  count_bytes(state, r.rgb.size());
}
void BM_ComposeChanged(benchmark::State& state) {
  compose_changed(state, static_cast<Picture>(state.range(0)));
}
BENCHMARK(BM_ComposeChanged)->ArgName("intro")->Arg(kRandom)->Arg(kIntro);

// The random picture again with each form of the scan-out's inner loops forced: the
// plain one and AVX-512 VBMI, where this processor has it.
constexpr const char* kForms[] = {"plain", "avx512vbmi"};

void BM_ComposeChangedForm(benchmark::State& state) {
  const platform::pc::RowKernels* form = nullptr;
  for (const platform::pc::RowKernels* f : platform::pc::usable_row_kernels())
    if (std::string(f->name) == kForms[state.range(0)]) form = f;
  if (form == nullptr) {
    state.SkipWithError("this processor does not run this form");
    return;
  }
  platform::pc::force_row_kernels(form);
  compose_changed(state, kRandom);
  platform::pc::force_row_kernels(nullptr);
}
BENCHMARK(BM_ComposeChangedForm)->ArgName("form")->DenseRange(0, 1);

void BM_ComposeOneColour(benchmark::State& state) {
  Machine m;
  MachineScope scope(m);
  set_up(m, static_cast<Picture>(state.range(0)));
  Refresh r;
  compose(m, r);
  // One of the bars' colours, which the intro's colour windows change; any entry of the
  // random picture.
  const uint8_t entry = state.range(0) == kIntro ? 196 : 255;
  uint8_t level = 0;
  for (auto _ : state) {
    platform::outp(0x3C8, entry);
    platform::outp(0x3C9, level);
    platform::outp(0x3C9, level);
    platform::outp(0x3C9, level);
    level = static_cast<uint8_t>((level + 1) & 0x3F);
    compose(m, r);
  }
  count_bytes(state, r.rgb.size());
}
BENCHMARK(BM_ComposeOneColour)->ArgName("intro")->Arg(kRandom)->Arg(kIntro);

void BM_ComposePageFlip(benchmark::State& state) {
  Machine m;
  MachineScope scope(m);
  const Picture picture = static_cast<Picture>(state.range(0));
  set_up(m, picture);
  Refresh r;
  // The intro's virtual screen is 512 pixels wide, the random one 320.
  const uint16_t starts[2] = {0, static_cast<uint16_t>(picture == kIntro ? 240 * 128 : 240 * 80)};
  int half = 0;
  for (auto _ : state) {
    platform::outpw(0x3D4, static_cast<uint16_t>(0x0C | (starts[half] & 0xFF00)));
    platform::outpw(0x3D4, static_cast<uint16_t>(0x0D | ((starts[half] & 0xFF) << 8)));
    m.vga().latch_start_address();
    half ^= 1;
    compose(m, r);
  }
  count_bytes(state, r.rgb.size());
}
BENCHMARK(BM_ComposePageFlip)->ArgName("intro")->Arg(kRandom)->Arg(kIntro);

void BM_ComposeUnchanged(benchmark::State& state) {
  Machine m;
  MachineScope scope(m);
  set_up(m, kIntro);
  Refresh r;
  for (auto _ : state) compose(m, r);
  count_bytes(state, r.rgb.size());
}
BENCHMARK(BM_ComposeUnchanged);

void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> from(bytes), to(bytes);
  std::mt19937 rng(99);
  for (uint8_t& b : from) b = static_cast<uint8_t>(rng());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  count_bytes(state, bytes);
}
BENCHMARK(BM_Memcpy)->ArgName("bytes")->Arg(kUnchainedBytes)->Arg(kTextBytes);

// 80 x 25 colour text, every cell a random character and attribute, the refresh index
// stepping so that the blink and cursor phases change as on the real display.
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
  count_bytes(state, r.rgb.size());
}
BENCHMARK(BM_ComposeText);

}  // namespace

BENCHMARK_MAIN();
