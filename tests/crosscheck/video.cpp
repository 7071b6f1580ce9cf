/*
 * Reduces our refreshes and a capture's frames to hashes of the same 16-bit pixels, then lines up
 * the two sequences. video_hash() and video_hashes() must start from the same value and feed
 * pixels in the same order, row by row from the top, or equal pictures would no longer hash alike.
 * in_step() sees only the hashes.
 */
#include "tests/crosscheck/video.hpp"

#include <cstdio>
#include <map>

#include "tests/host/support.hpp"

namespace crosscheck {

namespace {

uint64_t fnv(uint64_t h, uint16_t v) {
  h = (h ^ (v & 0xFF)) * 1099511628211ull;
  return (h ^ (v >> 8)) * 1099511628211ull;
}

constexpr uint64_t kFnvStart = 1469598103934665603ull;

host_test::Result run(std::vector<std::string> argv) {
  host_test::ProcessLaunch launch;
  launch.argv = std::move(argv);
  return host_test::run(launch);
}

}  // namespace

uint64_t video_hash(const platform::pc::Refresh& r, std::vector<uint64_t>* rows) {
  uint64_t h = kFnvStart, row = kFnvStart;
  const size_t row_bytes = static_cast<size_t>(r.width) * 3;
  for (size_t i = 0; i < r.rgb.size(); i += 3) {
    // Dropping the low bits matches the capture's pixel format: 255, 128, 8 becomes 31, 32, 1,
    // packed as 0xFC01.
    const int red = r.rgb[i] >> 3, green = r.rgb[i + 1] >> 2, blue = r.rgb[i + 2] >> 3;
    const auto v = static_cast<uint16_t>(red << 11 | green << 5 | blue);
    h = fnv(h, v);
    row = fnv(row, v);
    // The row hash restarts after the last pixel of a row: at width 320 a row has 960 bytes, so
    // the first ends at i = 957.
    if (rows != nullptr && (i + 3) % row_bytes == 0) {
      rows->push_back(row);
      row = kFnvStart;
    }
  }
  return h;
}

bool video_hashes(const std::string& path, int width, int height, std::vector<uint64_t>& out,
                  std::string& error, std::vector<std::vector<uint64_t>>* rows) {
  const host_test::Result probe =
      run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
           "stream=width,height", "-of", "csv=p=0", path});
  int video_width = 0, video_height = 0;
  // The sizes are tested for zero before the remainders divide by them; width and height are still
  // 0 if the caller recorded no refresh.
  if (std::sscanf(probe.out.c_str(), "%d,%d", &video_width, &video_height) != 2 || width <= 0 ||
      height <= 0 || video_width % width != 0 || video_height % height != 0) {
    error = "the video is " + probe.out + probe.err + ", our refreshes " + std::to_string(width) +
            "x" + std::to_string(height);
    return false;
  }
  host_test::TempDir dir;
  const std::string raw = dir / "frames.raw";
  const host_test::Result decoded =
      run({"ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb565le", raw});
  if (decoded.status != 0) {
    error = "ffmpeg: " + decoded.err;
    return false;
  }
  std::FILE* f = std::fopen(raw.c_str(), "rb");
  if (f == nullptr) {
    error = "ffmpeg wrote no frames";
    return false;
  }
  const int sx = video_width / width, sy = video_height / height;
  std::vector<uint8_t> frame(static_cast<size_t>(video_width) * video_height * 2);
  // A short read ends the loop, so an incomplete last frame is not hashed.
  while (std::fread(frame.data(), 1, frame.size(), f) == frame.size()) {
    uint64_t h = kFnvStart;
    std::vector<uint64_t> frame_rows;
    for (int y = 0; y < height; ++y) {
      uint64_t row = kFnvStart;
      for (int x = 0; x < width; ++x) {
        // Takes the top left pixel of each sx by sy block: for 320x200 in a 640x400 video, pixel
        // (1, 1) is read at byte (2 * 640 + 2) * 2 = 2564.
        const size_t at = (static_cast<size_t>(y * sy) * video_width + x * sx) * 2;
        const auto v = static_cast<uint16_t>(frame[at] | frame[at + 1] << 8);
        h = fnv(h, v);
        row = fnv(row, v);
      }
      frame_rows.push_back(row);
    }
    out.push_back(h);
    if (rows != nullptr) rows->push_back(std::move(frame_rows));
  }
  std::fclose(f);
  return true;
}

InStep in_step(const std::vector<uint64_t>& ours, const std::vector<uint64_t>& theirs) {
  InStep s;
  std::map<long, long> agree;
  std::map<uint64_t, std::vector<long>> where;
  for (size_t k = 0; k < ours.size(); ++k) where[ours[k]].push_back(static_cast<long>(k));
  s.distinct = where.size();
  // Each pair of equal pictures votes for the offset j - k. Ours A, B, C against X, A, B, C gives
  // offset 1 three votes; a picture that repeats votes for several offsets, and the longer run of
  // agreement outweighs them.
  for (size_t j = 0; j < theirs.size(); ++j)
    if (const auto found = where.find(theirs[j]); found != where.end())
      for (long k : found->second) ++agree[static_cast<long>(j) - k];
  long best_count = -1;
  // Offsets come in ascending order and only a higher count replaces the best, so a tie goes to
  // the smallest. With no votes the offset stays 0.
  for (const auto& [offset, count] : agree)
    if (count > best_count) s.offset = offset, best_count = count;
  for (size_t k = 0; k < ours.size(); ++k) {
    const long j = static_cast<long>(k) + s.offset;
    // Refreshes before the capture's first frame or past its last count neither as overlap nor as
    // differing.
    if (j < 0 || j >= static_cast<long>(theirs.size())) continue;
    ++s.overlap;
    if (theirs[static_cast<size_t>(j)] == ours[k]) {
      ++s.in_step;
    } else if (s.differing.size() < 10) {
      s.differing.push_back(static_cast<long>(k));
    }
  }
  return s;
}

}  // namespace crosscheck
