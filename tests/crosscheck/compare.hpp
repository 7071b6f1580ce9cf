// Our picture against a peer's picture of the same state, pixel for pixel.
//
// Two things differ by rule, not by fault, and are undone here:
// - size: both peers show 256-colour modes with every pixel doubled in both directions
//   (640 x 400 for a 320 x 200 picture); any whole multiple is accepted, each of their
//   pixels compared with the one of ours it enlarges;
// - colour: each widens the DAC's 6 bits to 8 in its own way. Our 8-bit value c gives
//   back the DAC's v = c >> 2, so each of our pixels maps to the colour the peer shows:
//   - DOSBox shows colours through 16-bit RGB (5 bits red and blue, 6 green): green as
//     (v << 2) | (v >> 4), exactly as we do, red and blue as (r << 3) | (r >> 2) with
//     r = v >> 1;
//   - QEMU shows (v << 2) | ((v & 1) * 3): the low bit repeated into the two new ones.
// Nothing else is forgiven; a difference that is a peer's own is excluded by a named
// rule of the case that shows it (see README.md), never here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/refresh.hpp"
#include "tests/crosscheck/peer.hpp"
#include "tests/host/support.hpp"

namespace crosscheck {

// What `peer` shows for one of our 8-bit components; `channel` 0 red, 1 green, 2 blue.
uint8_t as_shown(Peer peer, uint8_t ours, int channel);

struct Comparison {
  bool same_size = false;
  int scale_x = 0, scale_y = 0;
  long differing = 0;  // of our pixels
  long excluded = 0;   // of our pixels, by the case's rules
  std::string first;   // where the first difference is and what both show there

  bool equal() const { return same_size && differing == 0; }
  std::string describe() const;
};

// `excluded(x, y)`: pixels of ours that a named rule leaves out; none when empty.
Comparison compare(Peer peer, const platform::pc::Refresh& ours, const host_test::Image& theirs,
                   const std::function<bool(int, int)>& excluded = {});

// Writes both pictures as PNG files next to `stem` (stem.ours.png, stem.dosbox.png or
// stem.qemu.png) for a look at a difference.
void save_pair(const std::string& stem, Peer peer, const platform::pc::Refresh& ours,
               const host_test::Image& theirs);

}  // namespace crosscheck
