// The pictures of a video recording: each refresh scaled up and turned into the
// Y'CbCr that video encoders take.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/refresh.hpp"

namespace platform::host {

// The size of the pictures a video holds: 4:3, each pixel of the intro's 320x240 mode
// four by four. Four is an even factor, so every 2x2 block of the 4:2:0 colour planes
// lies inside one emulated pixel and the colours stay as sharp as the brightness.
inline constexpr int kVideoScale = 4;
inline constexpr int kVideoWidth = 320 * kVideoScale;
inline constexpr int kVideoHeight = 240 * kVideoScale;

// `refresh` scaled to kVideoWidth x kVideoHeight, nearest neighbour, as planar 4:2:0
// Y'CbCr with BT.709 coefficients in the limited (16-235) range.
void to_video_frame(const pc::Refresh& refresh, std::vector<uint8_t>& yuv);

}  // namespace platform::host
