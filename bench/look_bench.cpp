// The VGA monitor's look against sharp pixels, both drawn as the window draws them
// into its 32-bit surface, at 4x the intro's 320 x 240 (1280 x 960, the window on a
// 1080-line screen).
//
// "Whole" draws one picture of the intro's frame loop from scratch every time: the
// cost of a refresh in which every row changed. "Intro" draws a stretch of the intro's
// own refreshes in order, each over the one before it, as the window does (only
// changed rows are drawn): the figure per refresh that sets the window's processor
// time with the look on, at 59.71 refreshes a second.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support.hpp"
#include "intro/facts.hpp"
#include "platform/host/look/layout.hpp"
#include "platform/host/look/look.hpp"

namespace {

using platform::host::VgaLook;
using platform::pc::Refresh;

constexpr int kScale = 4;

// Refreshes `first` .. `first + count - 1` of the intro.
const std::vector<Refresh>& intro_refreshes() {
  static const std::vector<Refresh> kept = [] {
    constexpr uint64_t first = tav::kFirstFrameRefresh + 1000, count = 240;
    std::vector<Refresh> out;
    test_support::HeadlessRun run;
    run.max_refreshes = first + count;
    run.on_refresh = [&](const Refresh& r, platform::pc::Machine&) {
      if (r.index >= first) out.push_back(r);
    };
    test_support::run_intro_headless(run);
    return out;
  }();
  return kept;
}

struct Surface {
  int width = 320 * kScale, height = 240 * kScale;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(width) * height);
};

void draw(bool vga, VgaLook& look, const Refresh& r, const Refresh* shown, Surface& s) {
  if (vga)
    look.draw(r, shown, platform::host::kXrgb8888, s.pixels.data(), s.width * 4, s.width, s.height);
  else
    platform::host::draw_letterboxed(r, shown, s.pixels.data(), s.width * 4, s.width, s.height);
  benchmark::DoNotOptimize(s.pixels.data());
  benchmark::ClobberMemory();
}

void BM_DrawWhole(benchmark::State& state) {
  const Refresh& r = intro_refreshes().front();
  Surface s;
  VgaLook look;
  for (auto _ : state) draw(state.range(0) != 0, look, r, nullptr, s);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * s.width * s.height);
}
BENCHMARK(BM_DrawWhole)->ArgName("vga")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DrawIntro(benchmark::State& state) {
  const std::vector<Refresh>& refreshes = intro_refreshes();
  Surface s;
  VgaLook look;
  const bool vga = state.range(0) != 0;
  draw(vga, look, refreshes.front(), nullptr, s);
  size_t i = 1;
  for (auto _ : state) {
    draw(vga, look, refreshes[i], &refreshes[i - 1], s);
    if (++i == refreshes.size()) {
      state.PauseTiming();
      draw(vga, look, refreshes.front(), nullptr, s);
      i = 1;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_DrawIntro)->ArgName("vga")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
