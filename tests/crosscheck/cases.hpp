// The cases of the cross-check and the named rules that exclude what is DOSBox's own
// (README.md lists each with the case that shows it).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/pc/refresh.hpp"
#include "tests/crosscheck/script.hpp"
#include "tests/crosscheck/session.hpp"

namespace crosscheck {

// Every snapshot the cases, the intro and the differential fuzzer take, in order.
std::vector<std::string> planned_shots();

// The register-level cases, one machine after the other into `session`.
void record_cases(Session& session);
// The intro's own traffic, with snapshots at chosen refreshes up to its return to text
// mode.
void record_intro(Session& session);
// The cases, the intro and the suite's fuzzing programs; only the fuzzing programs
// when the environment asks for a fuzzing run (fuzz.hpp).
void record_all(Session& session);

// The rule that leaves a read out of the comparison, or empty.
std::string read_rule(const ExpectedRead& read);
// The snapshot that follows read `k`, for messages.
std::string where_read(const std::vector<Shot>& shots, size_t k);

}  // namespace crosscheck
