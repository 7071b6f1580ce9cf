// The VGA's I/O ports by name. The CRTC and input status 1 sit at 0x3Dx or 0x3Bx as
// the miscellaneous output's bit 0 says (GeneralRegisters); the rest never move.
#pragma once

#include <cstdint>

namespace platform::pc::vga_port {

inline constexpr uint16_t kFirst = 0x3B0, kLast = 0x3DF;  // the adapter's whole range

inline constexpr uint16_t kCrtcIndexMono = 0x3B4;
inline constexpr uint16_t kStatusMono = 0x3BA;
inline constexpr uint16_t kAttribute = 0x3C0;      // index and data writes, alternating
inline constexpr uint16_t kAttributeRead = 0x3C1;  // data read
inline constexpr uint16_t kMiscWrite = 0x3C2;      // writes; reads give input status 0
inline constexpr uint16_t kSequencerIndex = 0x3C4;
inline constexpr uint16_t kSequencerData = 0x3C5;
inline constexpr uint16_t kPelMask = 0x3C6;
inline constexpr uint16_t kDacReadIndex = 0x3C7;  // reads give the DAC's state
inline constexpr uint16_t kDacWriteIndex = 0x3C8;
inline constexpr uint16_t kDacData = 0x3C9;
inline constexpr uint16_t kMiscRead = 0x3CC;
inline constexpr uint16_t kGraphicsIndex = 0x3CE;
inline constexpr uint16_t kGraphicsData = 0x3CF;
inline constexpr uint16_t kCrtcIndexColour = 0x3D4;
inline constexpr uint16_t kCrtcDataColour = 0x3D5;
inline constexpr uint16_t kStatusColour = 0x3DA;

}  // namespace platform::pc::vga_port
