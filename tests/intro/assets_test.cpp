// The rules the built-in data must keep so that the intro's effects work on it: a bad edit of
// the asset files should fail here rather than on the screen.
#include "intro/assets.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Entries 192..255, which the bars, rule lines, glyphs and colour cycle are built around.
// Typed out here again rather than shared with the generator, so that an edit of
// palette.txt cannot pass by changing both.
constexpr int EffectRamps[64][3] = {
    {20, 0, 0},   {31, 0, 0},   {42, 0, 0},   {52, 0, 0},   {63, 0, 0},   {63, 13, 13},
    {63, 25, 25}, {63, 38, 38}, {63, 50, 50}, {63, 63, 63}, {50, 50, 63}, {38, 38, 63},
    {25, 25, 63}, {13, 13, 63}, {0, 0, 63},   {0, 0, 54},   {0, 0, 46},   {0, 0, 37},
    {0, 0, 29},   {0, 0, 20},   {19, 0, 19},  {28, 0, 28},  {37, 0, 37},  {45, 0, 45},
    {54, 0, 54},  {63, 0, 63},  {63, 13, 63}, {63, 25, 63}, {63, 38, 63}, {63, 50, 63},
    {63, 63, 63}, {50, 63, 50}, {38, 63, 38}, {25, 63, 25}, {13, 63, 13}, {0, 63, 0},
    {0, 54, 0},   {0, 45, 0},   {0, 35, 0},   {0, 26, 0},   {0, 17, 0},   {15, 15, 0},
    {25, 25, 0},  {34, 34, 0},  {44, 44, 0},  {53, 53, 0},  {63, 63, 0},  {63, 63, 13},
    {63, 63, 25}, {63, 63, 38}, {63, 63, 50}, {63, 63, 63}, {50, 63, 63}, {38, 63, 63},
    {25, 63, 63}, {13, 63, 63}, {0, 63, 63},  {0, 54, 54},  {0, 45, 45},  {0, 35, 35},
    {0, 26, 26},  {0, 17, 17},  {0, 0, 33},   {0, 0, 43},
};

int component(int entry, int channel) {
  return tav::Pal[3 * entry + channel];
}
int brightness(int entry) {
  return component(entry, 0) + component(entry, 1) + component(entry, 2);
}

TEST(AssetPalette, BlackBackgroundAndTheEffectsTable) {
  static_assert(sizeof tav::Pal == 768);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(component(0, c), 0) << "channel " << c;
  for (int e = 192; e < 256; ++e)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(component(e, c), EffectRamps[e - 192][c]) << "entry " << e << " channel " << c;
  for (int i = 0; i < 768; ++i) EXPECT_LE(tav::Pal[i], 63) << "byte " << i;
}

TEST(AssetPalette, LogoRampRisesFromNearBlackWithinLimits) {
  for (int e = 1; e <= 191; ++e)
    for (int c = 0; c < 3; ++c) EXPECT_LE(component(e, c), 57) << "entry " << e;
  EXPECT_EQ(component(191, 0), 6);
  EXPECT_EQ(component(191, 1), 6);
  EXPECT_EQ(component(191, 2), 12);
  // Roughly rising: from near-black to light, never dropping by more than a hair between
  // neighbours (191, the navy, stands apart).
  EXPECT_LE(brightness(1), 12);
  EXPECT_GE(brightness(190), 120);
  for (int e = 2; e <= 190; ++e) EXPECT_GE(brightness(e), brightness(e - 1) - 3) << "entry " << e;
}

graph::Byte logo(int x, int y) {
  return tav::Logo[y * tav::LogoWidth + x];
}

TEST(AssetLogo, RampColoursAndFourIsolatedGlints) {
  static_assert(sizeof tav::Logo == 245 * 125);
  int glints = 0;
  for (int y = 0; y < tav::LogoHeight; ++y)
    for (int x = 0; x < tav::LogoWidth; ++x) {
      const int c = logo(x, y);
      EXPECT_TRUE(c <= 191 || c == 252) << "colour " << c << " at " << x << "," << y;
      if (c != 252) continue;
      ++glints;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if ((dx || dy) && nx >= 0 && ny >= 0 && nx < tav::LogoWidth && ny < tav::LogoHeight) {
            EXPECT_NE(logo(nx, ny), 252) << "glints touch at " << x << "," << y;
          }
        }
    }
  EXPECT_EQ(glints, 4);
}

TEST(AssetLogo, PictureKeepsToTheRowsThatAreShown) {
  // Rows 0..3 are blanked by the intro as soon as they are drawn, rows 119..124 are never
  // drawn: anything there would be art that no one sees, or a picture drawn too high or low.
  for (int x = 0; x < tav::LogoWidth; ++x) {
    for (int y = 0; y < 4; ++y) EXPECT_EQ(logo(x, y), 0) << x << "," << y;
    for (int y = 119; y < tav::LogoHeight; ++y) EXPECT_EQ(logo(x, y), 0) << x << "," << y;
  }
  int drawn = 0;
  for (int y = 4; y < 119; ++y)
    for (int x = 0; x < tav::LogoWidth; ++x) drawn += logo(x, y) != 0;
  EXPECT_GT(drawn, tav::LogoWidth * 115 / 10) << "hardly any logo";
}

TEST(AssetFont, MagentaRampsOnlyAndEveryGlyphDrawnAndDistinct) {
  static_assert(sizeof tav::Font == 54 * 600);
  for (int k = 0; k < tav::GlyphCount; ++k) {
    const graph::Byte* glyph = tav::Font + k * tav::GlyphSize;
    int drawn = 0;
    for (int i = 0; i < tav::GlyphSize; ++i) {
      const int c = glyph[i];
      EXPECT_TRUE(c == 0 || (c >= 213 && c <= 216) || (c >= 218 && c <= 221))
          << "glyph " << k << " pixel " << i << " colour " << c;
      drawn += c != 0;
    }
    EXPECT_GT(drawn, 0) << "glyph " << k << " is empty";
    // A glyph equal to another one means the sheet was cut or edited wrongly.
    for (int j = 0; j < k; ++j)
      EXPECT_NE(std::memcmp(glyph, tav::Font + j * tav::GlyphSize, tav::GlyphSize), 0)
          << "glyphs " << j << " and " << k << " are the same";
  }
}

TEST(AssetMessage, LengthCharactersAndTheEightSpaceGap) {
  static_assert(sizeof tav::Message == 426);
  EXPECT_EQ(tav::Message[425], '\0');
  ASSERT_EQ(std::strlen(tav::Message), 425u);
  const std::string allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789.,:'!()";
  for (int i = 0; i < 425; ++i)
    EXPECT_NE(allowed.find(tav::Message[i]), std::string::npos)
        << "character " << i << " '" << tav::Message[i] << "' has no glyph";
  for (int i = 417; i < 425; ++i) EXPECT_EQ(tav::Message[i], ' ') << "character " << i;
  EXPECT_NE(tav::Message[416], ' ') << "more than eight spaces at the end";
}

}  // namespace
