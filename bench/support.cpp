/*
 * Picks the process's two memory figures out of the kernel's status text, line by line.
 */
#include "bench/support.hpp"

#include <cstdio>
#include <cstring>

namespace bench {

Memory process_memory() {
  Memory mem;
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return mem;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    long v = 0;
    // A result of 1 needs both label and number, so other lines change nothing.
    if (std::sscanf(line, "VmHWM: %ld kB", &v) == 1) mem.peak_kib = v;
    if (std::sscanf(line, "VmRSS: %ld kB", &v) == 1) mem.current_kib = v;
  }
  std::fclose(f);
  return mem;
}

}  // namespace bench
