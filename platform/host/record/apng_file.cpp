#include "platform/host/record/apng_file.hpp"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform::host {

uint16_t ApngDelays::next(FrameRate rate) {
  if (rate.num != rate_.num || rate.den != rate_.den) {
    base_ += emitted_;
    emitted_ = quotient_ = remainder_ = 0;
    rate_ = rate;
  }
  // After this frame, the exact time is (frames * den / num) s = (frames * den * kDen /
  // num) units; kept as quotient and remainder so that nothing overflows.
  const auto num = static_cast<uint64_t>(rate.num);
  remainder_ += static_cast<uint64_t>(rate.den) * kDen;
  quotient_ += remainder_ / num;
  remainder_ %= num;
  const uint64_t target = quotient_ + (2 * remainder_ >= num ? 1 : 0);
  const uint64_t delay = target - emitted_;
  emitted_ = target;
  return static_cast<uint16_t>(delay > 0xFFFF ? 0xFFFF : delay);
}

namespace {

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Appends a chunk: length, type, data, and the CRC of type and data.
void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out,
        static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Where acTL's frame count and CRC lie: after the signature and the 25 bytes of IHDR.
constexpr off_t kActl = 8 + 25;
constexpr off_t kActlFrames = kActl + 8;
constexpr off_t kActlCrc = kActl + 16;

class ApngFile final : public Recorder {
 public:
  ApngFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~ApngFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  void write(const pc::Refresh& r, FrameRate rate) override {
    if (fd_ < 0) throw RecordError("the recording of " + path_ + " has already ended");
    if (frames_ == 0) {
      width_ = r.width;
      height_ = r.height;
      start();
    } else if (r.width != width_ || r.height != height_) {
      fail("the picture changed from " + size_text(width_, height_) + " to " +
           size_text(r.width, r.height) + ", and an animated PNG holds one size");
    }
    std::vector<uint8_t> chunks;
    std::vector<uint8_t> control;
    put32(control, sequence_++);
    put32(control, static_cast<uint32_t>(width_));
    put32(control, static_cast<uint32_t>(height_));
    put32(control, 0);
    put32(control, 0);
    put16(control, delays_.next(rate));
    put16(control, ApngDelays::kDen);
    control.push_back(0);  // dispose: none; every frame covers the whole canvas
    control.push_back(0);  // blend: source
    put_chunk(chunks, "fcTL", control);
    std::vector<uint8_t> data;
    if (frames_ > 0) put32(data, sequence_++);
    compress(r, data);
    put_chunk(chunks, frames_ == 0 ? "IDAT" : "fdAT", data);
    // The frame goes where IEND was, and IEND after it: the file is a whole animation
    // after every frame, so an interrupted recording plays up to its last frame.
    const size_t frame_bytes = chunks.size();
    put_chunk(chunks, "IEND", {});
    if (!put(chunks, end_)) {
      const int error = errno;
      restore_end();
      fail(std::strerror(error));
    }
    end_ += static_cast<off_t>(frame_bytes);
    ++frames_;
    std::vector<uint8_t> count;
    put32(count, static_cast<uint32_t>(frames_));
    const uint32_t crc = actl_crc(static_cast<uint32_t>(frames_));
    std::vector<uint8_t> crc_bytes;
    put32(crc_bytes, crc);
    if (!put(count, kActlFrames) || !put(crc_bytes, kActlCrc)) fail(std::strerror(errno));
  }

  void finish() override {
    if (fd_ < 0) return;
    const bool ok = ::close(fd_) == 0;
    const int error = errno;
    fd_ = -1;
    // Nothing was composed: leave no empty file where an animation was expected.
    if (frames_ == 0) unlink(path_.c_str());
    if (!ok) throw RecordError("cannot write " + path_ + ": " + std::strerror(error));
  }

 private:
  static std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

  // Signature, IHDR (8-bit RGB), acTL (frames counted as they come, played once), IEND.
  void start() {
    std::vector<uint8_t> out(std::begin(kSignature), std::end(kSignature));
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(width_));
    put32(header, static_cast<uint32_t>(height_));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    put_chunk(out, "IHDR", header);
    std::vector<uint8_t> animation;
    put32(animation, 0);
    put32(animation, 1);
    put_chunk(out, "acTL", animation);
    end_ = static_cast<off_t>(out.size());
    put_chunk(out, "IEND", {});
    if (!put(out, 0)) fail(std::strerror(errno));
  }

  uint32_t actl_crc(uint32_t frames) const {
    std::vector<uint8_t> body = {'a', 'c', 'T', 'L'};
    put32(body, frames);
    put32(body, 1);
    return static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
  }

  // Rows with the Sub filter (pixel art's flat runs become runs of zeros), deflated.
  void compress(const pc::Refresh& r, std::vector<uint8_t>& out) const {
    const size_t stride = static_cast<size_t>(width_) * 3;
    std::vector<uint8_t> raw((stride + 1) * static_cast<size_t>(height_));
    for (int y = 0; y < height_; ++y) {
      uint8_t* row = &raw[(stride + 1) * static_cast<size_t>(y)];
      const uint8_t* in = r.pixel(0, y);
      row[0] = 1;
      for (size_t i = 0; i < stride; ++i)
        row[1 + i] = static_cast<uint8_t>(in[i] - (i >= 3 ? in[i - 3] : 0));
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    const size_t at = out.size();
    out.resize(at + size);
    if (compress2(out.data() + at, &size, raw.data(), static_cast<uLong>(raw.size()), 3) != Z_OK)
      throw RecordError("cannot write " + path_ + ": out of memory");
    out.resize(at + size);
  }

  bool put(const std::vector<uint8_t>& bytes, off_t at) const {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          pwrite(fd_, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = ENOSPC;
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // After a failed frame: the file ends with the last whole frame again. Cutting it
  // back gives the space that a full disk needs for the 12 bytes of IEND.
  void restore_end() {
    if (ftruncate(fd_, end_) != 0) return;
    std::vector<uint8_t> iend;
    put_chunk(iend, "IEND", {});
    put(iend, end_);
  }

  [[noreturn]] void fail(const std::string& why) {
    ::close(fd_);
    fd_ = -1;
    if (frames_ == 0) unlink(path_.c_str());
    throw RecordError("cannot write " + path_ + ": " + why +
                      (frames_ > 0
                           ? "; it keeps the " + std::to_string(frames_) + " frames written before"
                           : ""));
  }

  std::string path_;
  int fd_;
  int width_ = 0, height_ = 0;
  off_t end_ = 0;  // where IEND begins
  uint32_t sequence_ = 0;
  ApngDelays delays_;
};

}  // namespace

std::unique_ptr<Recorder> open_apng_file(const std::string& path, const RecordRequest& request) {
  return std::make_unique<ApngFile>(path, create_record_file(path, request.force));
}

}  // namespace platform::host
