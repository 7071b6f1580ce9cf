#include "bios/graph.hpp"

#include "platform/seam/dos.hpp"

namespace graph {

namespace {

using platform::Regs;

constexpr uint8_t kVideoBios = 0x10;
constexpr uint8_t kKeyboardBios = 0x16;
constexpr uint16_t kInputStatus = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;

// Colour text memory is the 32 KiB from B800:0000; B800:8000 on is C000:0000, the video
// BIOS ROM. Offsets are used as given, as on the PC: a position past the end (a
// SetCursPos beyond the page, a Copy that runs off) writes into the ROM, which keeps
// what it holds, and reads the ROM's bytes. A word at offset FFFF has its high byte at
// offset 0, as the 8086 wraps it within the segment.
constexpr uint16_t kTextSegment = 0xB800;
constexpr int kCells = 80 * 25;

// A keystroke whose scan code is 0 (a character typed as its code on the keypad with
// Alt held) would read as "no key" to a caller that tests for non-zero. It is reported
// as 0xFF instead, a value that scan code set 1 never gives a key, so that such a
// keystroke still ends the intro. GetKey and Getch agree on it, so Getch returns what
// GetKey showed for the same keystroke.
constexpr Byte kScanlessKey = 0xFF;

Byte scan_code_of(const Regs& r) {
  Byte scan = r.ah();
  return scan != 0 ? scan : kScanlessKey;
}

uint16_t cell(Byte character, Byte attribute) {
  return static_cast<uint16_t>((attribute << 8) | character);
}

}  // namespace

Word ADDRESS = 0;

void BIOSMode(int MODE) {
  Regs r;
  r.ah(0x00);
  r.al(static_cast<uint8_t>(MODE));
  platform::int86(kVideoBios, r);
}

void WaitVert() {
  while (platform::inp(kInputStatus) & kVerticalRetrace) {
  }
  while (!(platform::inp(kInputStatus) & kVerticalRetrace)) {
  }
}

Byte GetKey() {
  Regs r;
  r.ah(0x01);
  platform::int86(kKeyboardBios, r);
  if (r.zf) return 0;
  return scan_code_of(r);
}

Byte Getch() {
  Regs r;
  r.ah(0x00);
  platform::int86(kKeyboardBios, r);
  return scan_code_of(r);
}

void ClearScreen(Byte CHAR, Byte COLOR) {
  // The page as it is to look, written out in one block from offset 0 up. Not on the
  // stack: a DOS program's is 4,096 bytes, and the page alone takes 4,000.
  static Byte page[kCells * 2];
  for (int i = 0; i < kCells; ++i) {
    page[2 * i] = CHAR;
    page[2 * i + 1] = COLOR;
  }
  platform::movedata(page, kTextSegment, 0, sizeof page);
}

// LEN 0 copies nothing. An odd LEN copies its last byte on its own, so that exactly
// LEN bytes are written and never one beyond the run the caller named.
void Copy(Word AD1, Word LEN, Word AD2) {
  // Runs apart from each other and not wrapping round the segment come out the same
  // byte by byte as word by word: one block move. Overlapping or wrapping runs keep the
  // word loop, whose result there depends on its order.
  const bool unwrapped = AD1 + uint32_t{LEN} <= 0x10000u && AD2 + uint32_t{LEN} <= 0x10000u;
  if (unwrapped && (AD1 + uint32_t{LEN} <= AD2 || AD2 + uint32_t{LEN} <= AD1)) {
    platform::movedata(kTextSegment, AD1, kTextSegment, AD2, LEN);
    return;
  }
  uint32_t k = 0;
  for (; k + 2 <= LEN; k += 2) {
    const uint16_t from = static_cast<uint16_t>(AD1 + k), to = static_cast<uint16_t>(AD2 + k);
    platform::pokew(kTextSegment, to, platform::peekw(kTextSegment, from));
  }
  if (k < LEN)
    platform::pokeb(kTextSegment, static_cast<uint16_t>(AD2 + k),
                    platform::peekb(kTextSegment, static_cast<uint16_t>(AD1 + k)));
}

void SetCursPos(Byte X, Byte Y) {
  ADDRESS = static_cast<Word>(Y * 160 + X * 2);
}

void BIOSPos(Byte X, Byte Y) {
  Regs r;
  r.ah(0x02);
  r.bh(0);
  r.dh(Y);
  r.dl(X);
  platform::int86(kVideoBios, r);
}

// ADDRESS counts on as a plain 16-bit offset, past the end of text memory too.
void PutCh(Byte CHAR, Byte COL) {
  platform::pokew(kTextSegment, ADDRESS, cell(CHAR, COL));
  ADDRESS = static_cast<Word>(ADDRESS + 2);
}

void SetCursor(Byte START, Byte STOP) {
  Regs r;
  r.ah(0x01);
  r.ch(START & 0x1F);
  r.cl(STOP);
  platform::int86(kVideoBios, r);
}

void SetCol(int Color, Byte Red, Byte Green, Byte Blue) {
  platform::outp(kDacWriteIndex, static_cast<uint8_t>(Color));
  platform::outp(kDacData, Red);
  platform::outp(kDacData, Green);
  platform::outp(kDacData, Blue);
}

void GetCol(int Color, Byte* Red, Byte* Green, Byte* Blue) {
  platform::outp(kDacReadIndex, static_cast<uint8_t>(Color));
  const Byte r = platform::inp(kDacData);
  const Byte g = platform::inp(kDacData);
  const Byte b = platform::inp(kDacData);
  *Red = r;
  *Green = g;
  *Blue = b;
}

void GetPal(PalType& Pal) {
  for (int col = 0; col < 256; ++col)
    GetCol(col, &Pal[col * 3], &Pal[col * 3 + 1], &Pal[col * 3 + 2]);
}

void SetPal(const PalType& Pal) {
  for (int col = 0; col < 256; ++col) SetCol(col, Pal[col * 3], Pal[col * 3 + 1], Pal[col * 3 + 2]);
}

void FadeIn(const PalType& Pal2) {
  PalType Pal = {};
  for (int i = 0; i < 64; ++i) {
    for (int col = 0; col < 768; ++col) {
      if (Pal[col] < Pal2[col]) ++Pal[col];
    }
    SetPal(Pal);
    WaitVert();
  }
}

void FadeOut(PalType& Pal) {
  for (int i = 0; i < 64; ++i) {
    for (int col = 0; col < 768; ++col) {
      if (Pal[col] != 0) --Pal[col];
    }
    SetPal(Pal);
    WaitVert();
  }
}

void CopyPal(PalType& Pal2, const PalType& Pal1) {
  for (int i = 0; i < 768; ++i) Pal2[i] = Pal1[i];
}

}  // namespace graph
