// The emulators the cross-check replays our machine's traffic on, and what a replay
// brings back from either.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/host/support.hpp"

namespace crosscheck {

enum class Peer : uint8_t { dosbox, qemu };
inline constexpr Peer kPeers[] = {Peer::dosbox, Peer::qemu};

inline const char* peer_name(Peer p) {
  return p == Peer::dosbox ? "DOSBox" : "QEMU";
}

struct Replay {
  std::vector<host_test::Image> snapshots;  // as the peer showed them
  std::vector<uint8_t> reads;               // every value the replay read, in order
};

// The size of our picture at each snapshot; a peer's picture is a whole multiple of it.
struct PictureSize {
  int width, height;
};

}  // namespace crosscheck
