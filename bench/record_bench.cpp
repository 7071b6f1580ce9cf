// The whole intro headless with every refresh written as a PNG file, through the
// host's recorder, into a temporary directory that is removed after each run; and the
// conversion of a refresh into the picture a video recording hands to ffmpeg.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support.hpp"
#include "platform/host/record/recorder.hpp"
#include "platform/host/record/video_frame.hpp"

namespace {

std::string make_temporary_directory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tav-bench-XXXXXX";
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

void BM_IntroHeadlessPng(benchmark::State& state) {
  test_support::HeadlessRun options;
  options.keys = {{bench::kFullCycleKeyRetrace, tav::kEscapeKey}};
  uint64_t refreshes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string dir = make_temporary_directory();
    if (dir.empty()) {
      state.SkipWithError("no temporary directory");
      break;
    }
    std::unique_ptr<platform::host::Recorder> recorder = platform::host::open_recorder(dir, {});
    state.ResumeTiming();
    options.on_refresh = [&](const platform::pc::Refresh& r, platform::pc::Machine& m) {
      const platform::pc::FrameTiming& t = m.timing();
      recorder->write(r, platform::host::FrameRate::reduced(t.dot_clock_hz, t.frame_dots()));
    };
    const test_support::HeadlessResult result = test_support::run_intro_headless(options);
    recorder->finish();
    state.PauseTiming();
    if (!result.finished || recorder->frames() != result.refreshes)
      state.SkipWithError("the intro did not end, or not every refresh was written");
    refreshes = result.refreshes;
    recorder.reset();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  const double total = static_cast<double>(refreshes) * static_cast<double>(state.iterations());
  state.counters["refreshes"] = static_cast<double>(refreshes);
  state.counters["refreshes_per_s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
  state.counters["x_real_time"] =
      benchmark::Counter(total / bench::kUnchainedRateHz, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IntroHeadlessPng)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pictures of the intro from all its parts: the drop-in, the frame loop with its
// colour cycle, the fade-out.
const std::vector<platform::pc::Refresh>& intro_pictures() {
  static const std::vector<platform::pc::Refresh> pictures = [] {
    std::vector<platform::pc::Refresh> kept;
    test_support::HeadlessRun options;
    options.keys = {{bench::kFullCycleKeyRetrace, tav::kEscapeKey}};
    options.on_refresh = [&](const platform::pc::Refresh& r, platform::pc::Machine&) {
      if (r.index % 97 == 0) kept.push_back(r);
    };
    test_support::run_intro_headless(options);
    return kept;
  }();
  return pictures;
}

void BM_VideoFrame(benchmark::State& state) {
  const auto& pictures = intro_pictures();
  std::vector<uint8_t> yuv;
  size_t i = 0;
  for (auto _ : state) {
    platform::host::to_video_frame(pictures[i], yuv);
    benchmark::DoNotOptimize(yuv.data());
    i = (i + 1) % pictures.size();
  }
  state.counters["pictures"] = static_cast<double>(pictures.size());
}
BENCHMARK(BM_VideoFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
