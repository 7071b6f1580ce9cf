/*
 * Maps each of our pixels to the colour the peer would show, then checks it against the whole
 * block of peer pixels that enlarges it. compare() takes the scale from the two sizes, calls
 * as_shown() per component and keeps counts plus a text for the first mismatch, which describe()
 * turns into a message. save_pair() works apart from this and writes both pictures unconverted, so
 * their colours can differ even where compare() finds them equal.
 */
#include "tests/crosscheck/compare.hpp"

#include <cstdio>

#include "tools/png_io.hpp"

namespace crosscheck {

// For ours = 134, v is 33: QEMU gives 135, DOSBox 134 in green but 132 in red and blue.
uint8_t as_shown(Peer peer, uint8_t ours, int channel) {
  const int v = ours >> 2;
  if (peer == Peer::qemu) return static_cast<uint8_t>((v << 2) | ((v & 1) * 3));
  if (channel == 1) return static_cast<uint8_t>((v << 2) | (v >> 4));
  // Drops the lowest DAC bit, so v = 32 and v = 33 both give 132 and cannot be told apart here.
  const int r = v >> 1;
  return static_cast<uint8_t>((r << 3) | (r >> 2));
}

std::string Comparison::describe() const {
  if (!same_size) return first;
  if (differing == 0) return "equal";
  return std::to_string(differing) + " pixels differ (" + std::to_string(excluded) +
         " excluded); first " + first;
}

Comparison compare(Peer peer, const platform::pc::Refresh& ours, const host_test::Image& theirs,
                   const std::function<bool(int, int)>& excluded) {
  Comparison c;
  // The tests for zero come first because they guard the divisions by our size.
  if (ours.width <= 0 || ours.height <= 0 || theirs.width % ours.width != 0 ||
      theirs.height % ours.height != 0) {
    c.first = "sizes differ: ours " + std::to_string(ours.width) + "x" +
              std::to_string(ours.height) + ", " + peer_name(peer) + "'s " +
              std::to_string(theirs.width) + "x" + std::to_string(theirs.height);
    return c;
  }
  c.same_size = true;
  c.scale_x = theirs.width / ours.width;
  c.scale_y = theirs.height / ours.height;
  for (int y = 0; y < ours.height; ++y) {
    for (int x = 0; x < ours.width; ++x) {
      if (excluded && excluded(x, y)) {
        ++c.excluded;
        continue;
      }
      const uint8_t* p = ours.pixel(x, y);
      const uint8_t want[3] = {as_shown(peer, p[0], 0), as_shown(peer, p[1], 1),
                               as_shown(peer, p[2], 2)};
      bool same = true;
      const uint8_t* seen = nullptr;
      // Stops at the first mismatch, which leaves `seen` on the offending pixel for the message; a
      // block counts once however many of its pixels differ.
      for (int dy = 0; dy < c.scale_y && same; ++dy) {
        for (int dx = 0; dx < c.scale_x && same; ++dx) {
          const size_t at = (static_cast<size_t>(y * c.scale_y + dy) * theirs.width +
                             static_cast<size_t>(x * c.scale_x + dx)) *
                            3;
          seen = theirs.rgb.data() + at;
          same = seen[0] == want[0] && seen[1] == want[1] && seen[2] == want[2];
        }
      }
      if (same) continue;
      if (c.differing++ == 0) {
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "at (%d, %d): ours (%d, %d, %d), shown by %s as (%d, %d, %d), "
                      "%s's (%d, %d, %d)",
                      x, y, p[0], p[1], p[2], peer_name(peer), want[0], want[1], want[2],
                      peer_name(peer), seen[0], seen[1], seen[2]);
        c.first = buf;
      }
    }
  }
  return c;
}

void save_pair(const std::string& stem, Peer peer, const platform::pc::Refresh& ours,
               const host_test::Image& theirs) {
  std::string error;
  tools::write_rgb_png(stem + ".ours.png", ours.width, ours.height, ours.rgb, error);
  tools::write_rgb_png(stem + (peer == Peer::dosbox ? ".dosbox.png" : ".qemu.png"), theirs.width,
                       theirs.height, theirs.rgb, error);
}

}  // namespace crosscheck
