// The harness: runs a replay script in DOSBox, on an X server of its own, and brings
// back DOSBox's own screenshot of every snapshot and the values the replay read.
//
// DOSBox gets a configuration written here (a VGA without SVGA extensions, no sound,
// no scaler, captures into the run's folder) and a home directory of the run's own, so
// that nothing of the user's DOSBox set-up takes part or is touched. Keys do not reach
// the DOS program under an X server without a window manager, so the replayer and the
// harness talk through files on the mounted drive: the replayer creates Snnnn.FLG when
// snapshot n is on screen, the harness sends DOSBox's capture key (Ctrl+F5, with
// xdotool), waits for the PNG and creates Gnnnn.FLG to let it go on. At the end DOSBox
// is ended by its process id. Every wait is on a file or a process, with a deadline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/crosscheck/peer.hpp"
#include "tests/host/support.hpp"

namespace crosscheck {

struct ReplayOptions {
  // DOSBox's [cpu] cycles setting.
  std::string cycles = "max";
  // Longest wait for any one step (the start, a snapshot, the end), in seconds.
  double step_timeout_s = 300;
  // Where to keep the run's folder, as dosbox-run/ (the script, DOSBox's configuration,
  // the captures), replacing one kept before; empty: a temporary one, removed afterwards.
  std::string keep_in;
  // Records DOSBox's video capture (Ctrl+Alt+F5) from the first snapshot to the last
  // and moves it here; those two snapshots take no screenshot then.
  std::string video_to;
};

// A capture whose size is no whole multiple of the snapshot's is taken again: DOSBox
// puts a new mode on screen some time after the mode set. Throws std::runtime_error, with what
// DOSBox said, when the run fails.
Replay replay_in_dosbox(const std::vector<uint8_t>& script, const std::vector<PictureSize>& sizes,
                        const ReplayOptions& options = {});

// False with a reason when a program the harness needs is not on PATH.
// The configuration every DOSBox run here gets: a VGA without SVGA extensions, no sound,
// no scaler, captures into `captures`, drive C: mounted on `drive` and made current,
// then the `autoexec` commands.
std::string dosbox_config(const std::string& drive, const std::string& captures,
                          const std::string& cycles, const std::vector<std::string>& autoexec);

bool dosbox_available(std::string& missing);

}  // namespace crosscheck
