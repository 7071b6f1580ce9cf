// The differential fuzzer: random bus programs, each from a mode set on, made of the
// operations the machine fuzzer knows, limited to what a VGA defines and both
// emulators claim: no palette registers or odd pel panning in 256-colour modes, the
// 256-colour shift bit kept, a split only where a row begins, no text mode (the fonts
// differ); and, for each peer's programs, around what that peer does otherwise
// (README.md). For DOSBox: the overflow register written unprotected, the DAC in whole
// entries, no map mask under chain-4. For QEMU: no pel mask or pel panning, and in mode
// 13h no start address, offset or row height that takes the window past its first 16
// KiB. For both: no graphics controller, copies or reads under chain-4. Each program
// ends in a snapshot; the values it reads back are compared too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/crosscheck/session.hpp"

namespace crosscheck {

struct FuzzPlan {
  uint32_t seed = 1;
  int programs = 0;
  int operations = 0;  // per program
};

// The suite's plan, or the one TAV_CROSSCHECK_FUZZ ("SEED,PROGRAMS,OPERATIONS") asks
// for; `only` is set when the environment asks for a fuzzing run alone.
FuzzPlan fuzz_plan(bool* only = nullptr);

std::string fuzz_shot_name(const FuzzPlan& plan, int program);

void record_fuzz(Session& session, const FuzzPlan& plan);

}  // namespace crosscheck
