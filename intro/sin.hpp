// The intro's sine table: 360 whole degrees, scaled by 128.
#pragma once

#include <array>
#include <cstdint>

namespace tav {

// Entry i is 128 * sin(i degrees) truncated toward zero, except entry 330, which
// holds -63. Sin[(t + 90) mod 360] serves as 128 * cos(t).
extern const std::array<int16_t, 360> Sin;

}  // namespace tav
