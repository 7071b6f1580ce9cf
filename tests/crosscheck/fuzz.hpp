// The differential fuzzer: random bus programs, each from a mode set on, made of the
// operations the machine fuzzer knows, limited to what a VGA defines and both
// emulators claim: no palette registers or odd pel panning in 256-colour modes, the
// 256-colour shift bit kept, a split only where a row begins, no text mode (the fonts
// differ); and around what DOSBox does otherwise (README.md): the overflow register
// written unprotected, the DAC in whole entries, no read mode 1 under chain-4. Each
// program ends in a snapshot; the values it reads back are compared too.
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
