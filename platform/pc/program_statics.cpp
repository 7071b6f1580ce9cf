/*
 * Gives the address ranges of the program's static variables, initialised data first and then bss,
 * as marked by linker symbols; without the symbols the list is empty.
 */
#include "platform/pc/program_statics.hpp"

// Defined by the linker script that tav_keep_program_state adds; absent otherwise.
extern "C" {
extern unsigned char __tav_state_data_start[] __attribute__((weak));
extern unsigned char __tav_state_data_end[] __attribute__((weak));
extern unsigned char __tav_state_bss_start[] __attribute__((weak));
extern unsigned char __tav_state_bss_end[] __attribute__((weak));
}

namespace platform::pc {

bool program_statics_known() {
  // A weak symbol that nothing defines has a null address.
  return __tav_state_data_start != nullptr && __tav_state_bss_start != nullptr;
}

// Built once, on the first call.
const std::vector<StaticsSpan>& program_statics() {
  static const std::vector<StaticsSpan> spans = [] {
    std::vector<StaticsSpan> v;
    if (program_statics_known()) {
      v.push_back({__tav_state_data_start, __tav_state_data_end});
      v.push_back({__tav_state_bss_start, __tav_state_bss_end});
    }
    return v;
  }();
  return spans;
}

}  // namespace platform::pc
