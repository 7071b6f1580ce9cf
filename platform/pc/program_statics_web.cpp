#include "platform/pc/program_statics.hpp"

// The table made for the program by program_statics_table.cjs, which writes the same
// declarations; absent in a page built otherwise. It ends with an entry of null; a
// static the link left out (its unit not used) is null too.
extern "C" {
struct TavStaticsEntry {
  unsigned char* begin;
  std::size_t size;
};
extern const TavStaticsEntry tav_program_statics[] __attribute__((weak));
}

namespace platform::pc {

bool program_statics_known() {
  return tav_program_statics != nullptr;
}

const std::vector<StaticsSpan>& program_statics() {
  static const std::vector<StaticsSpan> spans = [] {
    std::vector<StaticsSpan> v;
    if (!program_statics_known()) return v;
    for (const TavStaticsEntry* e = tav_program_statics; e->size > 0; ++e)
      if (e->begin) v.push_back({e->begin, e->begin + e->size});
    return v;
  }();
  return spans;
}

}  // namespace platform::pc
