// The intro headless for a long time, every refresh composed, with the process's
// memory read at the start and at the end: a run of any length must not grow.
//
//   intro_soak [--refreshes N]   N refreshes (1,000,000 by default), the key never
//                                pressed: the frame loop runs on and on
//   intro_soak --full-intro      drop-in, one full colour cycle, fade-out, text mode:
//                                what `tav --headless` runs, for measuring its peak
//
// Prints key=value lines; a soak exits 1 when the peak memory grew between its start
// (refresh 1,000) and its last refresh.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/support.hpp"

namespace {

constexpr uint64_t kStartAt = 1000;  // the frame loop has run a while: all is allocated

int usage() {
  std::fprintf(stderr, "usage: intro_soak [--refreshes N | --full-intro]\n");
  return 2;
}

void progress(uint64_t seen) {
  const bench::Memory m = bench::process_memory();
  std::fprintf(stderr, "intro_soak: %llu refreshes, peak %ld KiB, resident %ld KiB\n",
               static_cast<unsigned long long>(seen), m.peak_kib, m.current_kib);
}

void print_memory(const char* when, const bench::Memory& m) {
  std::printf("%s_peak_kib=%ld\n%s_resident_kib=%ld\n", when, m.peak_kib, when, m.current_kib);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t refreshes = 1'000'000;
  bool full_intro = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--full-intro") == 0) {
      full_intro = true;
    } else if (std::strcmp(argv[i], "--refreshes") == 0 && i + 1 < argc) {
      char* end = nullptr;
      refreshes = std::strtoull(argv[++i], &end, 10);
      if (!end || *end || refreshes <= kStartAt) return usage();
    } else {
      return usage();
    }
  }

  test_support::HeadlessRun options;
  if (full_intro) {
    options.keys = {{bench::kFullCycleKeyRetrace, tav::kEscapeKey}};
  } else {
    options.max_refreshes = refreshes;
  }
  bench::Memory start, end;
  uint64_t seen = 0;
  options.on_refresh = [&](const platform::pc::Refresh&, platform::pc::Machine&) {
    if (++seen == kStartAt) {
      // A progress line first, from where the later ones come: its stack is then in
      // use already.
      if (!full_intro) progress(seen);
      start = bench::process_memory();
    }
    // The last refresh, with the machine still running: ending the run afterwards
    // unwinds the stack, which maps in pages of unwind tables that have nothing to
    // do with a long run.
    if (seen == refreshes) end = bench::process_memory();
    if (!full_intro && seen % 100'000 == 0) progress(seen);
  };
  // The first read of /proc and the first line printed allocate stdio's buffers: let
  // that happen before the start figure, not between it and the end.
  std::printf("mode=%s\n", full_intro ? "full-intro" : "soak");
  std::fflush(stdout);
  const auto t0 = std::chrono::steady_clock::now();
  const test_support::HeadlessResult result = test_support::run_intro_headless(options);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
  if (full_intro) end = bench::process_memory();

  std::printf("refreshes=%llu\nfinished=%d\nseconds=%.3f\nrefreshes_per_s=%.0f\nx_real_time=%.1f\n",
              static_cast<unsigned long long>(result.refreshes), result.finished ? 1 : 0,
              took.count(), static_cast<double>(result.refreshes) / took.count(),
              static_cast<double>(result.refreshes) / bench::kUnchainedRateHz / took.count());
  print_memory("start", start);
  print_memory("end", end);
  // The full intro ends in text mode, whose refreshes are larger: only a soak is
  // held to its starting figure.
  const bool grew = !full_intro && end.peak_kib > start.peak_kib;
  if (!full_intro) std::printf("memory_grew=%d\n", grew ? 1 : 0);
  return grew ? 1 : 0;
}
