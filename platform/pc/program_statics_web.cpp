#include "platform/pc/program_statics.hpp"

namespace platform::pc {

// Made for the program by tav_add_program; absent in a page built otherwise.
extern const StaticsEntry kProgramStatics[] __attribute__((weak));

bool program_statics_known() {
  return kProgramStatics != nullptr;
}

const std::vector<StaticsSpan>& program_statics() {
  static const std::vector<StaticsSpan> spans = [] {
    std::vector<StaticsSpan> v;
    if (!program_statics_known()) return v;
    for (const StaticsEntry* e = kProgramStatics; e->size > 0; ++e)
      if (e->begin) v.push_back({e->begin, e->begin + e->size});
    return v;
  }();
  return spans;
}

}  // namespace platform::pc
