// The whole intro, run headless on the emulated machine.
//
// IntroFrame: the emulated drawing of one frame of the loop (bars, scroller, palette)
// with nothing composed. A machine without a refresh sink composes nothing, but then
// nothing reports the frames either, so each pass runs the intro twice, sink-less:
// once with the key seen in frame 100 and once with it seen in frame 1301. Start-up,
// drop-in and the 64-frame fade-out are the same in both (the key falls where `count`
// is between 64 and 1337), so the difference of the two times is the cost of frames
// 100 to 1300, which the pass reports as its time; the counter `frame_s` divides it
// by the 1,201 frames: a frame with the mix of still and palette-changing frames of a
// whole cycle.
//
// IntroHeadless: drop-in, one full colour cycle and the fade-out, every refresh
// composed into 8-bit RGB, as `tav --headless` runs it; IntroHeadlessNoCompose is
// the same run without a sink, for the share of composing.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/support.hpp"

namespace {

using Clock = std::chrono::steady_clock;

void set_refresh_counters(benchmark::State& state, uint64_t refreshes_per_run) {
  const double total =
      static_cast<double>(refreshes_per_run) * static_cast<double>(state.iterations());
  state.counters["refreshes"] = static_cast<double>(refreshes_per_run);
  state.counters["refreshes_per_s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
  state.counters["x_real_time"] =
      benchmark::Counter(total / bench::kUnchainedRateHz, benchmark::Counter::kIsRate);
}

void BM_IntroFrame(benchmark::State& state) {
  constexpr uint64_t kFirst = 100, kLast = 1301;
  test_support::HeadlessRun early, late;
  early.compose = late.compose = false;
  early.keys = {{tav::key_poll_retrace(kFirst), tav::kEscapeKey}};
  late.keys = {{tav::key_poll_retrace(kLast), tav::kEscapeKey}};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(test_support::run_intro_headless(early));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(test_support::run_intro_headless(late));
    const auto t2 = Clock::now();
    const std::chrono::duration<double> frames = (t2 - t1) - (t1 - t0);
    state.SetIterationTime(frames.count());
  }
  state.counters["frame_s"] = benchmark::Counter(
      static_cast<double>(kLast - kFirst) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IntroFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole intro to its end, the key pressed after one colour cycle.
void run_whole_intro(benchmark::State& state, bool compose) {
  test_support::HeadlessRun options;
  options.keys = {{bench::kFullCycleKeyRetrace, tav::kEscapeKey}};
  options.compose = compose;
  uint64_t refreshes = 0;
  for (auto _ : state) {
    const test_support::HeadlessResult r = test_support::run_intro_headless(options);
    if (!r.finished) state.SkipWithError("the intro did not end");
    refreshes = r.refreshes;
  }
  set_refresh_counters(state, refreshes);
}

void BM_IntroHeadless(benchmark::State& state) {
  run_whole_intro(state, true);
}
BENCHMARK(BM_IntroHeadless)->Unit(benchmark::kMillisecond);

void BM_IntroHeadlessNoCompose(benchmark::State& state) {
  run_whole_intro(state, false);
}
BENCHMARK(BM_IntroHeadlessNoCompose)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
