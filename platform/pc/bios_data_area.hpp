// The BIOS data area at 0040:0000: the offsets of the fields this PC's BIOS keeps, for
// Machine::bda_byte and bda_word, as the video and keyboard BIOS write them and a
// program (or a test) may read them.
//
// References: IBM, "IBM Personal System/2 and Personal Computer BIOS Interface
// Technical Reference"; Ralf Brown's Interrupt List; Frank van Gilluwe, "The
// Undocumented PC".
#pragma once

#include <cstdint>

namespace platform::pc::bda {

// Where the area lies: segment 0x40, offset 0, in the real-mode address space.
inline constexpr uint16_t kSegment = 0x40;
inline constexpr uint32_t kLinear = uint32_t{kSegment} << 4;

// Keyboard: the type-ahead buffer and its pointers, each an offset within segment 0x40.
inline constexpr uint16_t kKeyHead = 0x1A;         // word: the oldest keystroke
inline constexpr uint16_t kKeyTail = 0x1C;         // word: where the next one goes
inline constexpr uint16_t kKeyBuffer = 0x1E;       // 16 words of keystrokes
inline constexpr uint16_t kKeyBufferBytes = 32;    //
inline constexpr uint16_t kKeyBufferStart = 0x80;  // word: where the buffer begins
inline constexpr uint16_t kKeyBufferEnd = 0x82;    // word: one past its end

// Video.
inline constexpr uint16_t kVideoMode = 0x49;        // byte
inline constexpr uint16_t kColumns = 0x4A;          // word: text columns
inline constexpr uint16_t kPageSize = 0x4C;         // word: bytes of one display page
inline constexpr uint16_t kPageOffset = 0x4E;       // word: start of the active page
inline constexpr uint16_t kCursorPositions = 0x50;  // 8 words, one a page: row high, column low
inline constexpr uint16_t kCursorShape = 0x60;      // word: start line high, end line low
inline constexpr uint16_t kActivePage = 0x62;       // byte
inline constexpr uint16_t kCrtcPort = 0x63;         // word: 0x3D4 (colour) or 0x3B4
inline constexpr uint16_t kRowsMinusOne = 0x84;     // byte: text rows - 1
inline constexpr uint16_t kCharacterHeight = 0x85;  // word: scan lines per character

}  // namespace platform::pc::bda
