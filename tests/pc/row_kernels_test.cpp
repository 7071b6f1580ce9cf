// The scan-out's vector forms against the plain one: the same bytes from random planes
// and palettes, for every length, and not one byte past the end.
#include "platform/pc/vga/row_kernels.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/seam/dos.hpp"
#include "platform/pc/machine.hpp"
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

TEST(RowKernels, EveryFormInterleavesAndConvertsInOnePassAsThePlainOneDoes) {
  const auto forms = platform::pc::usable_row_kernels();
  std::mt19937 random(14);
  const ColourTable table = random_table(random);
  std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(65536));
  for (auto& plane : planes)
    for (uint8_t& b : plane) b = static_cast<uint8_t>(random());
  const std::array<const uint8_t*, 4> p = {planes[0].data(), planes[1].data(), planes[2].data(),
                                           planes[3].data()};
  for (int columns : {0, 1, 15, 16, 17, 80, 90, 180}) {
    const uint32_t base = static_cast<uint32_t>(65536 - columns - (columns & 3));
    std::vector<uint8_t> values(4 * static_cast<size_t>(columns) + 64, kGuard);
    std::vector<uint8_t> rgb(12 * static_cast<size_t>(columns) + 64, kGuard);
    forms.front()->interleave_convert(table, p, base, columns, values.data(), rgb.data());
    for (const RowKernels* form : forms) {
      SCOPED_TRACE(std::string(form->name) + ", " + std::to_string(columns) + " columns");
      std::vector<uint8_t> got_values(values.size(), kGuard), got_rgb(rgb.size(), kGuard);
      form->interleave_convert(table, p, base, columns, got_values.data(), got_rgb.data());
      ASSERT_EQ(got_values, values);
      ASSERT_EQ(got_rgb, rgb);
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
