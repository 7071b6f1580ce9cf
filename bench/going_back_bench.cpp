// Going back in a long run of the intro, as the inside view does it: a run that has
// reached refresh N (every refresh composed, as the window shows them), one refresh
// back (Left) and one second back (Page Up), each landing on a composed refresh with
// its counts. The counter `checkpoint_MiB` is the memory the run keeps for going back
// at N; `step_back_ms` the time of one step, as the status line would give it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "intro/tav.hpp"
#include "platform/pc/stepped_run.hpp"

namespace {

using platform::pc::SteppedRun;

// One run reaching N, kept across the benchmark's passes: reaching 36,000 takes long.
std::unique_ptr<SteppedRun> run_to(uint64_t n) {
  auto run = std::make_unique<SteppedRun>(tav::main, [](platform::pc::Machine& m) {
    m.set_counting(true);
    m.set_touch_tracking(true);
  });
  for (uint64_t i = 0; i <= n; ++i) {
    run->next();
    run->machine().activity() = {};
    run->machine().touched()->clear();
  }
  return run;
}

void going_back(benchmark::State& state, uint64_t back) {
  const auto n = static_cast<uint64_t>(state.range(0));
  const auto run = run_to(n);
  // Alternating between N - back and N: each pass is one step back from N, and one
  // forward again, which is timed apart.
  double back_s = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(run->go_to(n - back));
    const auto t1 = std::chrono::steady_clock::now();
    back_s += std::chrono::duration<double>(t1 - t0).count();
    state.PauseTiming();
    run->go_to(n);
    state.ResumeTiming();
  }
  state.counters["step_back_ms"] = back_s * 1e3 / static_cast<double>(state.iterations());
  state.counters["checkpoint_MiB"] = static_cast<double>(run->checkpoint_bytes()) / (1 << 20);
  state.counters["checkpoints"] = static_cast<double>(run->checkpoint_count());
}

void BM_StepBack(benchmark::State& state) {
  going_back(state, 1);
}
void BM_SecondBack(benchmark::State& state) {
  going_back(state, 60);
}

BENCHMARK(BM_StepBack)->Arg(500)->Arg(3000)->Arg(14000)->Arg(36000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondBack)
    ->Arg(500)
    ->Arg(3000)
    ->Arg(14000)
    ->Arg(36000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
