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

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// A boot disk: `boot_program` in its first 32 sectors, `payload` from sector 32 on,
// the payload's length in sectors written into the boot sector at `length_at`.
std::string boot_disk(const std::string& boot_program, const std::string& payload,
                      size_t length_at);

// A DOS .EXE program run on QEMU through the boot loader (dos_loader.asm), which gives
// it the few DOS services it may use.
struct DosRunOptions {
  std::string tail;        // the command tail, without the leading count
  double timeout_s = 120;  // longest wait for the start, a hold and the end
  std::string keep_in;     // as in QemuOptions, the folder dos-run/
  // For a program that checks the keyboard once a frame: the checks (counted from 1)
  // before which it is held for a picture, ascending, at most 10; and the one before
  // which Escape is typed, or 0.
  std::vector<uint16_t> holds;
  uint16_t escape_at = 0;
  // A hold reports the VGA's planes and DAC and goes on, for an emulator whose picture
  // cannot be taken (the loader's `hold_dumps`).
  bool hold_dumps = false;
  // Runs the loader's disk under the virtual-8086 monitor (v86_monitor.asm) instead of
  // booting it: the program's interrupts are reported, and a fault ends the run.
  bool v86 = false;
};
// Under the monitor: a software interrupt the program raised.
struct ProgramInterrupt {
  uint8_t vector;
  uint16_t ax, bx;
  bool operator==(const ProgramInterrupt&) const = default;
};
// Under the monitor: the exception it stopped the machine on.
struct MonitorStop {
  uint16_t vector, error, cs, ip;
  std::array<uint8_t, 4> code;  // the first bytes at CS:IP
  std::string describe() const;
};
struct DosRun {
  std::string output;                        // what it wrote to standard output and error
  std::vector<uint16_t> refused;             // the AX of each DOS call the loader refused
  std::vector<host_test::Image> held;        // the screen at each hold
  int status = -1;                           // its exit status (-1 when the monitor stopped it)
  host_test::Image last_picture;             // the screen as the program left it
  std::vector<ProgramInterrupt> interrupts;  // under the monitor, in order
  std::optional<MonitorStop> stopped;        // under the monitor: it ended the run
};
DosRun run_dos_program(const std::string& exe, const DosRunOptions& options = {});

// The boot disk of the loader with `exe` and what `options` ask for.
std::string dos_disk(const std::string& exe, const DosRunOptions& options);

// False with the missing program's name when qemu-system-i386 is not on PATH.
bool qemu_available(std::string& missing);

}  // namespace crosscheck
