// GRAPH: thin helpers over the video and keyboard BIOS, the retrace bit, the colour
// text screen, and whole-palette operations on the DAC. Nothing here checks its
// arguments or reports an error; the few cases where a bad argument could reach
// outside text memory are tamed instead (see graph.cpp).
#pragma once

#include "bios/types.hpp"

namespace graph {

// Keyboard, video mode and retrace.

// Switches to video mode MODE (its low 8 bits) through the video BIOS, which loads the
// mode's palette and font; with bit 7 clear it also clears the screen.
void BIOSMode(int MODE);
// Returns just after the next vertical retrace has begun; called during a retrace,
// it lets that one end first.
void WaitVert();
// The scan code of the oldest waiting keystroke, left in the buffer; 0 when none
// waits. Never waits.
Byte GetKey();
// Waits for a keystroke, takes it from the buffer and returns its scan code.
Byte Getch();

// The colour text screen (mode 3, first page at B800:0000, 80 x 25 cells of
// character byte then attribute byte).

// Where PutCh writes next: a byte offset into text memory.
extern Word ADDRESS;

void ClearScreen(Byte CHAR, Byte COLOR);
// Copies LEN bytes from offset AD1 to offset AD2 of text memory, a word at a time,
// lowest offsets first: an overlapping copy upwards repeats the head of the source.
void Copy(Word AD1, Word LEN, Word AD2);
void SetCursPos(Byte X, Byte Y);
// Moves the visible cursor of page 0; ADDRESS stays.
void BIOSPos(Byte X, Byte Y);
void PutCh(Byte CHAR, Byte COL);
// Cursor from scan line START (bits 0-4 only, so it is never switched off) to STOP.
void SetCursor(Byte START, Byte STOP);

// Palette utilities. Entry numbers use their low 8 bits.

void SetCol(int Color, Byte Red, Byte Green, Byte Blue);
void GetCol(int Color, Byte* Red, Byte* Green, Byte* Blue);
void GetPal(PalType& Pal);
void SetPal(const PalType& Pal);
// Fades the DAC from black up to Pal2 over 64 retraces; Pal2 is only read.
void FadeIn(const PalType& Pal2);
// Fades Pal, in place, and the DAC with it down to black over 64 retraces.
void FadeOut(PalType& Pal);
// Destination first.
void CopyPal(PalType& Pal2, const PalType& Pal1);

}  // namespace graph
