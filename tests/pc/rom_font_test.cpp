#include "platform/pc/rom_font.hpp"

#include <gtest/gtest.h>

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace {

using platform::pc::kRomFont8x8;

int Row(int code, int row) {
  return kRomFont8x8[static_cast<std::size_t>(code) * 8 + static_cast<std::size_t>(row)];
}

bool Blank(int code) {
  for (int r = 0; r < 8; ++r) {
    if (Row(code, r) != 0) return false;
  }
  return true;
}

int Ink(int code) {
  int n = 0;
  for (int r = 0; r < 8; ++r)
    n += static_cast<int>(std::bitset<8>(static_cast<unsigned>(Row(code, r))).count());
  return n;
}

std::string Glyph(int code) {
  std::string s;
  for (int r = 0; r < 8; ++r)
    s += std::bitset<8>(static_cast<unsigned>(Row(code, r))).to_string('.', '#') + "\n";
  return s;
}

TEST(RomFont, CodesWithoutADrawingAreBlank) {
  for (int code = 0; code < 256; ++code) {
    const bool drawn = (code > 32 && code < 128) || (code >= 176 && code <= 223);
    if (!drawn) {
      EXPECT_TRUE(Blank(code)) << "code " << code << "\n" << Glyph(code);
    }
  }
}

TEST(RomFont, PrintableAsciiIsInkedDistinctAndKeepsTheLetterGap) {
  std::set<std::string> seen;
  for (int code = 33; code <= 126; ++code) {
    EXPECT_FALSE(Blank(code)) << "code " << code;
    EXPECT_TRUE(seen.insert(Glyph(code)).second)
        << "'" << static_cast<char>(code) << "' repeats another glyph";
    for (int r = 0; r < 8; ++r) {
      EXPECT_EQ(Row(code, r) & 0x01, 0)
          << "'" << static_cast<char>(code) << "' row " << r << " touches column 7";
    }
  }
}

TEST(RomFont, OnlyDescendersReachTheBottomRow) {
  const std::string descenders = "gjpqy";
  for (int code = 'a'; code <= 'z'; ++code) {
    const bool descends = descenders.find(static_cast<char>(code)) != std::string::npos;
    EXPECT_EQ(Row(code, 7) != 0, descends) << "'" << static_cast<char>(code) << "'";
  }
  for (int code = 'A'; code <= 'Z'; ++code) EXPECT_EQ(Row(code, 7), 0) << static_cast<char>(code);
  for (int code = '0'; code <= '9'; ++code) EXPECT_EQ(Row(code, 7), 0) << static_cast<char>(code);
}

// Arms of a box-drawing piece: 0 none, 1 single line, 2 double line.
struct Box {
  int code, up, down, left, right;
};

// The pixels an arm leaves on the cell edge it crosses, as a byte whose bit 7 is column 0
// (top and bottom edges) or row 0 (left and right edges): a single line at index 3, a
// double line at 2 and 4. Fixed positions are what make neighbouring pieces meet.
int Arm(int weight) {
  return weight == 0 ? 0x00 : weight == 1 ? 0x10 : 0x28;
}

// Column c of a glyph as a byte: bit 7 is row 0.
int Column(int code, int c) {
  int bits = 0;
  for (int r = 0; r < 8; ++r) bits = (bits << 1) | ((Row(code, r) >> (7 - c)) & 1);
  return bits;
}

TEST(RomFont, BoxDrawingArmsMeetAtTheCellEdges) {
  const Box kBoxes[] = {
      {179, 1, 1, 0, 0}, {180, 1, 1, 1, 0}, {181, 1, 1, 2, 0}, {182, 2, 2, 1, 0}, {183, 0, 2, 1, 0},
      {184, 0, 1, 2, 0}, {185, 2, 2, 2, 0}, {186, 2, 2, 0, 0}, {187, 0, 2, 2, 0}, {188, 2, 0, 2, 0},
      {189, 2, 0, 1, 0}, {190, 1, 0, 2, 0}, {191, 0, 1, 1, 0}, {192, 1, 0, 0, 1}, {193, 1, 0, 1, 1},
      {194, 0, 1, 1, 1}, {195, 1, 1, 0, 1}, {196, 0, 0, 1, 1}, {197, 1, 1, 1, 1}, {198, 1, 1, 0, 2},
      {199, 2, 2, 0, 1}, {200, 2, 0, 0, 2}, {201, 0, 2, 0, 2}, {202, 2, 0, 2, 2}, {203, 0, 2, 2, 2},
      {204, 2, 2, 0, 2}, {205, 0, 0, 2, 2}, {206, 2, 2, 2, 2}, {207, 1, 0, 2, 2}, {208, 2, 0, 1, 1},
      {209, 0, 1, 2, 2}, {210, 0, 2, 1, 1}, {211, 2, 0, 0, 1}, {212, 1, 0, 0, 2}, {213, 0, 1, 0, 2},
      {214, 0, 2, 0, 1}, {215, 2, 2, 1, 1}, {216, 1, 1, 2, 2}, {217, 1, 0, 1, 0}, {218, 0, 1, 0, 1},
  };
  for (const Box& b : kBoxes) {
    SCOPED_TRACE("code " + std::to_string(b.code) + "\n" + Glyph(b.code));
    EXPECT_EQ(Row(b.code, 0), Arm(b.up));
    EXPECT_EQ(Row(b.code, 7), Arm(b.down));
    EXPECT_EQ(Column(b.code, 0), Arm(b.left));
    EXPECT_EQ(Column(b.code, 7), Arm(b.right));
  }
}

TEST(RomFont, BlocksAndShades) {
  for (int r = 0; r < 8; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(Row(219, r), 0xFF);
    EXPECT_EQ(Row(220, r), r < 4 ? 0x00 : 0xFF);
    EXPECT_EQ(Row(221, r), 0xF0);
    EXPECT_EQ(Row(222, r), 0x0F);
    EXPECT_EQ(Row(223, r), r < 4 ? 0xFF : 0x00);
  }
  // Light, medium and dark: each darker than the one before, none solid or empty.
  EXPECT_GT(Ink(176), 0);
  EXPECT_LT(Ink(176), Ink(177));
  EXPECT_LT(Ink(177), Ink(178));
  EXPECT_LT(Ink(178), 64);
}

}  // namespace
