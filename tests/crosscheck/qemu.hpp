// The harness for QEMU: runs a replay script on qemu-system-i386 from a boot disk made
// of BOOT.BIN (boot_replay.asm) and the script, headless, and brings back QEMU's own
// picture of every snapshot and the values the replay read.
//
// QEMU is driven over two Unix sockets that the harness listens on and QEMU connects
// to: its machine protocol (QMP), for `screendump`, `send-key` and `quit`, and its
// debug port 0xE9, on which the replayer reports every value it reads and where it is.
// At a snapshot the replayer waits for a key; the harness takes the picture and sends
// it one. Every wait is on a socket, with a deadline; nothing is polled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/crosscheck/peer.hpp"

namespace crosscheck {

struct QemuOptions {
  // Longest wait for any one step (the start, a snapshot, the end), in seconds.
  double step_timeout_s = 120;
  // Where to keep the run's folder, as qemu-run/ (the disk image, every picture as
  // snapshot-N.png), replacing one kept before; empty: a temporary one.
  std::string keep_in;
};

// Throws std::runtime_error, with what QEMU said, when the run fails.
Replay replay_in_qemu(const std::vector<uint8_t>& script, const std::vector<PictureSize>& sizes,
                      const QemuOptions& options = {});

// False with the missing program's name when qemu-system-i386 is not on PATH.
bool qemu_available(std::string& missing);

}  // namespace crosscheck
