// The types the units share, as the intro's era spelled them.
#pragma once

#include <cstdint>

namespace graph {

using Byte = uint8_t;
using Word = uint16_t;
// 256 entries of red, green, blue, each 0..63; entry c is bytes 3c..3c+2.
using PalType = Byte[768];

}  // namespace graph
