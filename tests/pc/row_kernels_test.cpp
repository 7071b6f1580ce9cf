// The scan-out's vector forms against the plain one: the same bytes from random planes
// and palettes, for every length, and not one byte past the end.
#include "platform/pc/vga/row_kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/pc/machine.hpp"
#include "platform/seam/dos.hpp"
#include "tests/pc/modex_setup.hpp"

namespace {

using platform::pc::ColourTable;
using platform::pc::RowKernels;

constexpr uint8_t kGuard = 0xA5;

ColourTable random_table(std::mt19937& random) {
  ColourTable t;
  for (int v = 0; v < 256; ++v)
    t.set(v, static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
          static_cast<uint8_t>(random()));
  return t;
}

TEST(RowKernels, EveryFormConvertsAsThePlainOneDoes) {
  const auto forms = platform::pc::usable_row_kernels();
  ASSERT_EQ(std::string(forms.front()->name), "plain");
  std::mt19937 random(11);
  for (int round = 0; round < 4; ++round) {
    const ColourTable table = random_table(random);
    std::vector<uint8_t> values(2000);
    for (uint8_t& v : values) v = static_cast<uint8_t>(random());
    // Runs of one value, which the plain form copies whole.
    if (round & 1)
      for (size_t i = 0; i < values.size(); ++i) values[i] = values[i & ~size_t{15}];
    for (int count = 0; count <= 1600; count += count < 200 ? 1 : 97) {
      std::vector<uint8_t> want(3 * static_cast<size_t>(count) + 64, kGuard);
      forms.front()->convert(table, values.data() + round, count, want.data());
      for (const RowKernels* form : forms) {
        SCOPED_TRACE(std::string(form->name) + ", " + std::to_string(count) + " pixels");
        std::vector<uint8_t> got(want.size(), kGuard);
        form->convert(table, values.data() + round, count, got.data());
        ASSERT_EQ(got, want);
      }
    }
  }
}

// The table built anew over an older one: every colour from its entry, and the values
// whose colour changed marked and counted. A full DAC range (0 and 63 included), an index
// that repeats entries, and a DAC with only a few entries changed.
TEST(RowKernels, EveryFormBuildsTheColourTableAsThePlainOneDoes) {
  const auto forms = platform::pc::usable_row_kernels();
  std::mt19937 random(15);
  std::array<uint8_t, 768> dac{};
  for (int round = 0; round < 6; ++round) {
    const ColourTable older = random_table(random);
    std::array<uint8_t, 768> was = dac;
    if (round % 3 == 2) {
      for (int k = 0; k < 5; ++k) dac[random() % 768] = static_cast<uint8_t>(random() & 63);
    } else {
      for (uint8_t& level : dac) level = static_cast<uint8_t>(random() & 63);
      dac[0] = 0;
      dac[767] = 63;
    }
    std::array<uint8_t, 256> index{};
    for (size_t v = 0; v < 256; ++v) index[v] = static_cast<uint8_t>(round & 1 ? random() : v);
    ColourTable want = older;
    if (round % 3 == 2)  // the older table shows the DAC before the change
      for (size_t v = 0; v < 256; ++v) want.show(static_cast<int>(v), &was[index[v] * 3u]);
    const ColourTable before = want;
    std::array<uint8_t, 256> want_marks{};
    const int want_count = forms.front()->build(want, dac, index, want_marks);
    for (size_t v = 0; v < 256; ++v) {
      const uint8_t* e = &dac[index[v] * 3u];
      ASSERT_EQ(want.rgb[v], uint32_t{platform::pc::dac_to_8bit(e[0])} |
                                 uint32_t{platform::pc::dac_to_8bit(e[1])} << 8 |
                                 uint32_t{platform::pc::dac_to_8bit(e[2])} << 16);
      ASSERT_EQ(want_marks[v] != 0, want.rgb[v] != before.rgb[v]);
    }
    for (const RowKernels* form : forms) {
      SCOPED_TRACE(std::string(form->name) + ", round " + std::to_string(round));
      ColourTable got = before;
      std::array<uint8_t, 256> marks;
      marks.fill(kGuard);
      EXPECT_EQ(form->build(got, dac, index, marks), want_count);
      EXPECT_EQ(marks, want_marks);
      EXPECT_EQ(got.rgb, want.rgb);
      EXPECT_EQ(got.red, want.red);
      EXPECT_EQ(got.green, want.green);
      EXPECT_EQ(got.blue, want.blue);
    }
  }
}

// Over RGB in older colours, every pixel of a recoloured value ends in its new colour;
// the others may be left as they were, and nothing past the end is touched.
TEST(RowKernels, EveryFormRecoloursEveryPixelWhoseColourChanged) {
  const auto forms = platform::pc::usable_row_kernels();
  std::mt19937 random(16);
  const ColourTable older = random_table(random);
  for (const int marked : {0, 1, 9, 256}) {
    ColourTable colours = older;
    std::array<uint8_t, 256> recoloured{};
    for (int k = 0; k < marked; ++k) {
      const int v = marked == 256 ? k : static_cast<int>(random() % 256);
      colours.set(v, static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), 3);
      recoloured[static_cast<size_t>(v)] = 0xFF;
    }
    for (const int count : {0, 63, 64, 200, 1000}) {
      std::vector<uint8_t> values(static_cast<size_t>(count));
      for (uint8_t& v : values) v = static_cast<uint8_t>(random());
      std::vector<uint8_t> want(3 * values.size() + 64, kGuard);
      forms.front()->convert(colours, values.data(), count, want.data());
      for (const RowKernels* form : forms) {
        SCOPED_TRACE(std::string(form->name) + ", " + std::to_string(marked) + " marked, " +
                     std::to_string(count) + " pixels");
        std::vector<uint8_t> got(want.size(), kGuard);
        forms.front()->convert(older, values.data(), count, got.data());
        form->recolour(colours, values.data(), count, got.data(), recoloured);
        EXPECT_EQ(got, want);
      }
    }
  }
}

TEST(RowKernels, EveryFormInterleavesAsThePlainOneDoes) {
  const auto forms = platform::pc::usable_row_kernels();
  std::mt19937 random(12);
  std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(65536));
  for (auto& plane : planes)
    for (uint8_t& b : plane) b = static_cast<uint8_t>(random());
  const std::array<const uint8_t*, 4> p = {planes[0].data(), planes[1].data(), planes[2].data(),
                                           planes[3].data()};
  struct Case {
    uint32_t base;
    int columns;
  };
  std::vector<Case> cases = {{0, 0}, {0, 80}, {65536 - 80, 80}, {65535, 1}, {12345, 180}};
  for (int columns = 1; columns <= 70; ++columns)
    cases.push_back({static_cast<uint32_t>(columns * 7), columns});
  for (const Case& c : cases) {
    std::vector<uint8_t> want(4 * static_cast<size_t>(c.columns) + 64, kGuard);
    forms.front()->interleave(p, c.base, c.columns, want.data());
    for (const RowKernels* form : forms) {
      SCOPED_TRACE(std::string(form->name) + ", " + std::to_string(c.columns) + " columns at " +
                   std::to_string(c.base));
      std::vector<uint8_t> got(want.size(), kGuard);
      form->interleave(p, c.base, c.columns, got.data());
      ASSERT_EQ(got, want);
    }
  }
}

// Rows composed over an older picture: whatever `redo` lets a form spare, the rows end
// as the values and colours they show now, and nothing around them is touched.
TEST(RowKernels, EveryFormComposesRowsOverAnOlderPictureToTheNewOne) {
  using platform::pc::Redo;
  const auto forms = platform::pc::usable_row_kernels();
  std::mt19937 random(14);
  std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(65536));
  for (auto& plane : planes)
    for (uint8_t& b : plane) b = static_cast<uint8_t>(random());
  const std::array<const uint8_t*, 4> p = {planes[0].data(), planes[1].data(), planes[2].data(),
                                           planes[3].data()};
  const ColourTable old_colours = random_table(random);
  struct Case {
    Redo redo;
    int columns, rows;
    uint32_t pitch;
  };
  const Case cases[] = {
      {Redo::all, 80, 6, 80},  // rows that follow each other, as a 320-pixel screen's
      {Redo::all, 17, 3, 40},
      {Redo::changed_values, 80, 6, 128},
      {Redo::changed_values, 90, 4, 90},
      {Redo::changed_values, 5, 3, 7},
      {Redo::changed_values_or_colours, 80, 6, 80},
      {Redo::changed_values_or_colours, 33, 5, 64},
  };
  for (const Case& c : cases) {
    // The last row ends at the end of the planes.
    const uint32_t base = 65536 - static_cast<uint32_t>((c.rows - 1) * c.pitch + c.columns);
    const size_t values = 4 * static_cast<size_t>(c.columns * c.rows);
    // The new picture: some stretches as shown before, some values in new colours.
    std::vector<uint8_t> want_values(values);
    for (int r = 0; r < c.rows; ++r)
      forms.front()->interleave(p, base + static_cast<uint32_t>(r) * c.pitch, c.columns,
                                want_values.data() + 4 * static_cast<size_t>(r * c.columns));
    std::vector<uint8_t> old_values = want_values;
    for (size_t i = 0; i < values; i += 1 + random() % 90) old_values[i] ^= 1 + random() % 255;
    ColourTable colours = old_colours;
    std::array<uint8_t, 256> recoloured{};
    if (c.redo == Redo::changed_values_or_colours)
      for (int k = 0; k < 6; ++k) {
        const int v = static_cast<int>(random() % 256);
        colours.set(v, static_cast<uint8_t>(random()), 1, 2);
        recoloured[static_cast<size_t>(v)] = 0xFF;
      }
    std::vector<uint8_t> want_rgb(3 * values);
    forms.front()->convert(colours, want_values.data(), static_cast<int>(values), want_rgb.data());
    for (const RowKernels* form : forms) {
      SCOPED_TRACE(std::string(form->name) + ", " + std::to_string(c.columns) + " columns, redo " +
                   std::to_string(static_cast<int>(c.redo)));
      // The older picture, with guards after it.
      std::vector<uint8_t> shown = old_values, rgb(3 * values);
      forms.front()->convert(c.redo == Redo::all ? colours : old_colours, old_values.data(),
                             static_cast<int>(values), rgb.data());
      if (c.redo == Redo::all) std::fill(rgb.begin(), rgb.end(), 0);
      shown.resize(values + 64, kGuard);
      rgb.resize(3 * values + 64, kGuard);
      form->compose(colours, p, {base, c.pitch, c.rows, c.columns, shown.data(), rgb.data()},
                    c.redo, recoloured);
      EXPECT_TRUE(std::equal(want_values.begin(), want_values.end(), shown.begin()));
      EXPECT_TRUE(std::equal(want_rgb.begin(), want_rgb.end(), rgb.begin()));
      EXPECT_TRUE(std::all_of(shown.begin() + static_cast<long>(values), shown.end(),
                              [](uint8_t b) { return b == kGuard; }));
      EXPECT_TRUE(std::all_of(rgb.begin() + static_cast<long>(3 * values), rgb.end(),
                              [](uint8_t b) { return b == kGuard; }));
    }
  }
}

// Whole pictures, random planes and palette, with each form forced in turn.
TEST(RowKernels, EveryFormComposesThePictureThePlainOneComposes) {
  using namespace platform;
  pc::Machine m;
  pc::MachineScope scope(m);
  test_support::set_unchained_320x240();
  std::mt19937 random(13);
  for (int p = 0; p < 4; ++p) {
    uint8_t* plane = m.vga().plane_for_writing(p);
    for (int i = 0; i < 65536; ++i) plane[i] = static_cast<uint8_t>(random());
  }
  outp(0x3C8, 0);
  for (int i = 0; i < 768; ++i) outp(0x3C9, static_cast<uint8_t>(random() & 63));
  outpw(0x3D4, 0x330C);  // a start address with odd columns
  m.wait_for_retrace();
  const auto forms = pc::usable_row_kernels();
  pc::force_row_kernels(forms.front());
  const pc::Refresh want = m.compose_now();
  for (const pc::RowKernels* form : forms) {
    SCOPED_TRACE(form->name);
    pc::force_row_kernels(form);
    EXPECT_EQ(m.compose_now().rgb, want.rgb);
  }
  pc::force_row_kernels(nullptr);
}

}  // namespace
