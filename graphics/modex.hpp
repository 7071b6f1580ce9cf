// MODEX: the planar ("unchained") 256-colour VGA layer.
//
// In the unchained mode every byte address of the A000 window stands for four bytes,
// one in each of the VGA's four planes. Pixel x of a row lives in plane x mod 4, at
// byte x div 4 of that row; which planes a processor write reaches is chosen by the
// sequencer's Map Mask, an I/O register. So every routine here is built around the
// masks: whole byte columns are written with all four planes enabled (four pixels for
// one byte write), the ragged ends of a run with only the planes that lie inside it,
// and bitmaps plane by plane so that the mask changes four times per picture instead
// of once per pixel.
//
// Pixel (x, y) of the active page is the byte at CURRENT_PAGE + y * SCREEN_WIDTH +
// x div 4 in plane x mod 4. All offsets are 16-bit and wrap at 65,536, as they do in
// a real-mode segment: nothing here clips, and nothing here can reach past a plane.
//
// Every argument is a 16-bit word; colours, DAC indices and colour components travel
// in the low byte. Rectangles and line end points include their bounds.
#pragma once

#include "bios/types.hpp"
#include "platform/seam/dos.hpp"

namespace modex {

using graph::Byte;
using graph::Word;

// The display state record. SET_VGA_MODEX fills it; afterwards only SET_WINDOW changes
// it (DISPLAY_PAGE and CURRENT_MOFFSET). The fields keep the order the drawing code
// was written against: CURRENT_PAGE and CURRENT_SEGMENT side by side form the far
// address of the active page.
struct DisplayState {
  Word SCREEN_WIDTH;             // bytes per row in each plane: virtual width / 4
  Word SCREEN_HEIGHT;            // rows of the virtual screen
  Word LAST_PAGE;                // number of pages
  Word PAGE_ADDR[4];             // offset within a plane of each page's first byte
  Word PAGE_SIZE;                // bytes per plane of one page, modulo 65,536
  Word DISPLAY_PAGE;             // page last shown
  Word ACTIVE_PAGE;              // page drawn to
  Word CURRENT_PAGE;             // offset within a plane of the active page's first byte
  Word CURRENT_SEGMENT;          // segment of the video window, 0xA000
  Word CURRENT_XOFFSET;          // horizontal window offset (kept at 0)
  Word CURRENT_YOFFSET;          // vertical window offset (kept at 0)
  Word CURRENT_MOFFSET;          // offset of the window's top-left byte within the shown page
  Word MAX_XOFFSET;              // virtual width less 320
  Word MAX_YOFFSET;              // virtual height less 240
  platform::FarPtr CHARSET_LOW;  // ROM 8x8 font, characters 0-127
  platform::FarPtr CHARSET_HI;   // ROM 8x8 font, characters 128-255
};

// The one record, owned by this unit; all zero until SET_VGA_MODEX runs. Callers read
// it, only the unit writes it.
extern const DisplayState& DISPLAY_STATE;

// Planes of a byte column that a run covers only in part, indexed by x mod 4 of its
// leftmost pixel (planes x mod 4 .. 3) or of its rightmost pixel (planes 0 .. x mod 4).
inline constexpr Byte LEFT_CLIP_MASK[4] = {0x0F, 0x0E, 0x0C, 0x08};
inline constexpr Byte RIGHT_CLIP_MASK[4] = {0x01, 0x03, 0x07, 0x0F};

// Four glyph pixels, leftmost in the most significant bit, turned into the Map Mask
// that enables their planes, leftmost pixel in plane 0: each entry is its index with
// the four bits reversed.
inline constexpr Byte CHAR_PLANE_DATA[16] = {0x00, 0x08, 0x04, 0x0C, 0x02, 0x0A, 0x06, 0x0E,
                                             0x01, 0x09, 0x05, 0x0D, 0x03, 0x0B, 0x07, 0x0F};

// --- Display control -------------------------------------------------------------

// Unchained 256 colours, 320 x 240 shown (480 scan lines, each row twice), on a
// virtual screen of SVM_XSIZE x SVM_YSIZE pixels holding SVM_PAGES pages. SVM_MODE is
// accepted and ignored: there is one timing set. Clears all four planes whole and
// fetches the ROM font's addresses. Returns 0xFFFF (-1) always.
Word SET_VGA_MODEX(Word SVM_MODE, Word SVM_XSIZE, Word SVM_YSIZE, Word SVM_PAGES);

// Fills the active page, all four planes, with the colour. A page of 65,536 bytes per
// plane has PAGE_SIZE 0 and is left alone.
void CLEAR_VGA_SCREEN(Word CVS_COLOR);

// One DAC entry, no retrace wait.
void SET_DAC_REGISTER(Word SDR_REGISTER, Word SDR_RED, Word SDR_GREEN, Word SDR_BLUE);

// DAC entries LDR_STARTREG .. LDR_ENDREG from LDR_PALDATA, whose first three bytes
// belong to LDR_STARTREG; waits for the start of a retrace first if LDR_SYNC is not 0.
void LOAD_DAC_REGISTERS(const Byte* LDR_PALDATA, Word LDR_STARTREG, Word LDR_ENDREG, Word LDR_SYNC);

// Shows the 320 x 240 window whose top-left pixel is (SW_XPOS, SW_YPOS) of page
// SW_PAGE, to the pixel. Returns at the start of a vertical retrace.
void SET_WINDOW(Word SW_PAGE, Word SW_XPOS, Word SW_YPOS);

// Returns at the start of the next vertical retrace; during one, lets it end first.
void SYNC_DISPLAY();

// --- Block fill and line drawing ---------------------------------------------------

// The rectangle between the two corners, given in any order, in one colour.
void FILL_BLOCK(Word FB_XPOS1, Word FB_YPOS1, Word FB_XPOS2, Word FB_YPOS2, Word FB_COLOR);

// A straight line between the two points, both drawn, in one colour. The first pixel
// drawn is always the end with the smaller Y, so the order of the points does not
// change the pixels.
void DRAW_LINE(Word DL_XPOS1, Word DL_YPOS1, Word DL_XPOS2, Word DL_YPOS2, Word DL_COLORF);

// --- Bitmap blits -------------------------------------------------------------------

// A linear bitmap (one byte per pixel, rows from the top, no header; DB_WIDTH x
// DB_HEIGHT bytes) with its top-left pixel at (DB_XPOS, DB_YPOS) of the active page.
void DRAW_BITMAP(const Byte* DB_IMAGE, Word DB_XPOS, Word DB_YPOS, Word DB_WIDTH, Word DB_HEIGHT);

// As DRAW_BITMAP, except that pixels of colour 0 leave the screen as it was.
void TDRAW_BITMAP(const Byte* TB_IMAGE, Word TB_XPOS, Word TB_YPOS, Word TB_WIDTH, Word TB_HEIGHT);

// --- Video-memory block copy ----------------------------------------------------------

// Copies the rectangle (CB_X1, CB_Y1)-(CB_X2, CB_Y2) of page CB_SOURCEP to
// (CB_DESTX1, CB_DESTY1) of page CB_DESTP through the VGA's latches. Source and
// destination must start in the same plane ((CB_X1 xor CB_DESTX1) mod 4 = 0): any
// other copy is refused with the result 0 and touches nothing. Otherwise non-zero.
Word COPY_BITMAP(Word CB_SOURCEP, Word CB_X1, Word CB_Y1, Word CB_X2, Word CB_Y2, Word CB_DESTP,
                 Word CB_DESTX1, Word CB_DESTY1);

// --- Points and ROM-font text ----------------------------------------------------------

// Pixel (X, Y) of the active page <- low byte of SETP_COLOR.
void SET_POINT(Word SETP_XPOS, Word SETP_YPOS, Word SETP_COLOR);

// Pixel (X, Y) of the active page <- (its value + low byte of INCP_INC) mod 256.
void INC_POINT(Word INCP_XPOS, Word INCP_YPOS, Word INCP_INC);

// Character TGP_CHAR (low byte) of the ROM 8x8 font with its top-left pixel at
// (TGP_XPOS, TGP_YPOS); only its set pixels are drawn, glyph row r in colour
// (TGP_COLORF + r) mod 256.
void TGPRINTC(Word TGP_CHAR, Word TGP_XPOS, Word TGP_YPOS, Word TGP_COLORF);

// At most TPS_LEN characters of TPS_TEXT, up to its first NUL, side by side 8 pixels
// apart from (TPS_XPOS, TPS_YPOS), each drawn by TGPRINTC in TPS_COLORF.
void TPRINT_STR(const Byte* TPS_TEXT, Word TPS_LEN, Word TPS_XPOS, Word TPS_YPOS, Word TPS_COLORF);

}  // namespace modex
