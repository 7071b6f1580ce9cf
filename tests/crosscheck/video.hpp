// DOSBox's video capture against our refreshes, frame by frame: each picture reduced to
// a hash of the 5-6-5 bits the capture stores (ours brought there the same way), and the
// two sequences aligned once and then compared in step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/refresh.hpp"

namespace crosscheck {

// Our refresh as DOSBox's capture would hold it; with `rows`, also each of its rows.
uint64_t video_hash(const platform::pc::Refresh& r, std::vector<uint64_t>* rows = nullptr);

// The frames of a capture (decoded with ffmpeg), each sampled at our size, and with
// `rows` each frame's rows. False with a reason when it cannot be read or its size is
// no whole multiple of ours.
bool video_hashes(const std::string& path, int width, int height, std::vector<uint64_t>& out,
                  std::string& error, std::vector<std::vector<uint64_t>>* rows = nullptr);

struct InStep {
  long offset = 0;              // DOSBox's frame j shows our refresh j - offset
  long overlap = 0;             // frames that have a refresh of ours at that place
  long in_step = 0;             // of those, equal to it
  size_t distinct = 0;          // different pictures among ours
  std::vector<long> differing;  // our indices that differ, the first ten
};

// Aligned at the offset where most frames agree, then every frame of the overlap.
InStep in_step(const std::vector<uint64_t>& ours, const std::vector<uint64_t>& theirs);

}  // namespace crosscheck
