// Pictures that tav itself turns into the Y'CbCr video encoders take: those of videos
// with the VGA monitor's look. Sharp videos leave the scaling and the conversion to
// ffmpeg (video_file.cpp), which yields the same planes up to rounding.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/look/look.hpp"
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

// The pictures of a video with the VGA monitor's look: each refresh drawn at
// kVideoWidth x kVideoHeight and converted to the same Y'CbCr. From one picture to the
// next only the rows of changed pixel rows are drawn and converted again. A refresh the
// look does not fit (a blank one) is scaled as to_video_frame does.
class VgaVideoFrames {
 public:
  // `yuv` must be what the last call left in it.
  void operator()(const pc::Refresh& refresh, std::vector<uint8_t>& yuv);

 private:
  VgaLook look_;
  pc::Refresh shown_;  // the refresh the pixels show, if `drawn_`
  bool drawn_ = false;
  std::vector<uint32_t> pixels_;  // XRGB
};

}  // namespace platform::host
