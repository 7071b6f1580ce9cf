/*
 * Encodes a recorded stream of port, memory and interrupt events as a compact byte script, and
 * lists the value expected for each read that the script reports. Neighbouring byte events are
 * held back in one pending run, which grows while the next event continues it and becomes bytes in
 * flush(). Other operations flush before they append their own bytes, which keeps the script in
 * the order of the events. Port writes are also mirrored in tables, from which an expected read
 * takes its context. end() has to come last, since it writes out the pending run and the closing
 * opcode.
 */
#include "tests/crosscheck/script.hpp"

#include <algorithm>
#include <stdexcept>

namespace crosscheck {

using platform::pc::BusEvent;

namespace {

enum Op : uint8_t {
  kEnd = 0x00,
  kOut = 0x01,
  kOutWord = 0x02,
  kIn = 0x03,
  kWrite = 0x04,
  kFill = 0x05,
  kRead = 0x06,
  kMove = 0x07,
  kInt10 = 0x08,
  kRetrace = 0x09,
  kSnapshot = 0x0A,
  kOutString = 0x0B,
};

// The replayer's longest operation must fit its refill margin.
constexpr size_t kMaxRun = 4096;
constexpr uint16_t kStatusPort = 0x3DA;

struct Place {
  uint16_t segment;
  uint32_t base;
  uint32_t size;
};
constexpr Place kGraphics{0xA000, 0xA0000, 0x10000};
constexpr Place kText{0xB800, 0xB8000, 0x8000};

const Place* place_of(uint32_t linear) {
  // The subtraction is unsigned, so one comparison checks both ends: 0x9FFFF - 0xA0000 wraps to
  // 0xFFFFFFFF and is too large. Addresses from 0xB0000 to 0xB7FFF lie in neither place and give
  // nullptr.
  for (const Place* p : {&kGraphics, &kText})
    if (linear - p->base < p->size) return p;
  return nullptr;
}

// Index ports whose registers the writer follows: sequencer, graphics controller, CRTC.
constexpr uint16_t kIndexPorts[3] = {0x3C4, 0x3CE, 0x3D4};

// The data port is the one above its index port: 0x3CF gives block 1 with *data true. When the
// result is -1, *data is left as it was.
int indexed_block(uint16_t port, bool* data) {
  for (int b = 0; b < 3; ++b) {
    if (port == kIndexPorts[b] || port == kIndexPorts[b] + 1) {
      *data = port != kIndexPorts[b];
      return b;
    }
  }
  return -1;
}

}  // namespace

void ScriptWriter::note_port_write(uint16_t port, uint8_t value) {
  bool data = false;
  const int b = indexed_block(port, &data);
  if (b < 0) return;
  if (data) {
    written_[static_cast<size_t>(b)][index_[static_cast<size_t>(b)]] = value;
  } else {
    index_[static_cast<size_t>(b)] = value;
  }
}

void ScriptWriter::expect(bool port, uint32_t address, uint8_t value) {
  ExpectedRead r{port, address, value, 0, {}, read_rule_};
  bool data = false;
  const int b = port ? indexed_block(static_cast<uint16_t>(address), &data) : -1;
  if (b >= 0 && data) r.index = index_[static_cast<size_t>(b)];
  // Block 1 is the graphics controller at 0x3CE; its registers 5, 2 and 7 are stored in that
  // order.
  if (!port) r.read_setting = {written_[1][0x05], written_[1][0x02], written_[1][0x07]};
  reads_.push_back(r);
}

// Keeps the low 16 bits, low byte first: 0x12345 becomes 45 23.
void ScriptWriter::word(uint32_t w) {
  out_.push_back(static_cast<uint8_t>(w));
  out_.push_back(static_cast<uint8_t>(w >> 8));
}

void ScriptWriter::add(const std::vector<BusEvent>& events) {
  for (const BusEvent& e : events) add(e);
}

void ScriptWriter::add(const BusEvent& e) {
  const bool status_read = e.kind == BusEvent::Kind::port_read && e.address == kStatusPort;
  // Of several status reads in a row only the first is scripted; any other event, a retrace or a
  // snapshot starts a new row.
  const bool poll = status_read && last_was_status_read_;
  last_was_status_read_ = status_read;
  switch (e.kind) {
    case BusEvent::Kind::port_write:
      note_port_write(static_cast<uint16_t>(e.address), static_cast<uint8_t>(e.value));
      port_write(static_cast<uint16_t>(e.address), static_cast<uint8_t>(e.value));
      break;
    case BusEvent::Kind::port_write_word:
      note_port_write(static_cast<uint16_t>(e.address), static_cast<uint8_t>(e.value));
      note_port_write(static_cast<uint16_t>(e.address + 1), static_cast<uint8_t>(e.value >> 8));
      flush();
      op(kOutWord);
      word(e.address);
      word(e.value);
      break;
    case BusEvent::Kind::port_read:
      if (poll) break;
      flush();
      op(kIn);
      word(e.address);
      expect(true, e.address, static_cast<uint8_t>(e.value));
      break;
    case BusEvent::Kind::memory_write:
      memory_write(e.address, static_cast<uint8_t>(e.value));
      break;
    case BusEvent::Kind::memory_read:
      memory_read(e.address, static_cast<uint8_t>(e.value));
      break;
    case BusEvent::Kind::interrupt:
      if (e.address == 0x16) break;
      if (e.address != 0x10)
        throw std::invalid_argument("the replay cannot call interrupt " +
                                    std::to_string(e.address));
      flush();
      op(kInt10);
      for (uint16_t r :
           {e.regs.ax, e.regs.bx, e.regs.cx, e.regs.dx, e.regs.si, e.regs.di, e.regs.bp, e.regs.es})
        word(r);
      break;
  }
}

void ScriptWriter::port_write(uint16_t port, uint8_t value) {
  if (!(run_ == Run::outs && run_from_ == port && run_data_.size() < kMaxRun)) {
    flush();
    run_ = Run::outs;
    run_from_ = port;
  }
  run_data_.push_back(value);
}

void ScriptWriter::memory_write(uint32_t linear, uint8_t value) {
  const Place* place = place_of(linear);
  if (place == nullptr)
    throw std::invalid_argument("the replay writes video memory only, not " +
                                std::to_string(linear));
  // A move writes what it read.
  if (run_ == Run::move && move_wants_write_ && value == run_data_.back()) {
    // The last entry of run_data_ is the read that this write completes, so one less than its size
    // is the number of finished pairs.
    const size_t pairs = run_data_.size() - 1;
    // The first write may go anywhere in video memory; later ones must follow on directly in the
    // same place. The count is stored as a word, hence the limit of 0xFFFF.
    if (pairs == 0 || (linear == run_to_ && place_of(run_to_ - 1) == place && pairs < 0xFFFF)) {
      if (pairs == 0) run_to_ = linear;
      ++run_to_;
      move_wants_write_ = false;
      return;
    }
  }
  if (run_ == Run::write && linear == run_to_ && place_of(run_to_) == place &&
      run_data_.size() < kMaxRun) {
    ++run_to_;
    run_data_.push_back(value);
    return;
  }
  flush();
  run_ = Run::write;
  run_from_ = linear;
  run_to_ = linear + 1;
  run_data_.assign(1, value);
}

void ScriptWriter::memory_read(uint32_t linear, uint8_t value) {
  if (place_of(linear) != &kGraphics) return;
  // A move's source address runs in `run_from_`, its count in run_data_ (the values
  // read, for the one read that may be left without its write).
  if (run_ == Run::move && !move_wants_write_ && linear == run_from_ + run_data_.size() &&
      run_data_.size() < 0xFFFF) {
    run_data_.push_back(value);
    move_wants_write_ = true;
    return;
  }
  flush();
  run_ = Run::move;
  run_from_ = linear;
  run_data_.assign(1, value);
  move_wants_write_ = true;
}

void ScriptWriter::flush() {
  const Run run = run_;
  run_ = Run::none;
  if (run == Run::none) return;
  if (run == Run::outs) {
    if (run_data_.size() == 1) {
      op(kOut);
      word(run_from_);
      out_.push_back(run_data_[0]);
    } else {
      op(kOutString);
      word(run_from_);
      word(static_cast<uint32_t>(run_data_.size()));
      out_.insert(out_.end(), run_data_.begin(), run_data_.end());
    }
  } else if (run == Run::write) {
    const Place* place = place_of(run_from_);
    const bool one_value = std::all_of(run_data_.begin(), run_data_.end(),
                                       [&](uint8_t v) { return v == run_data_[0]; });
    // A fill of 4096 equal bytes takes 8 bytes of script: the opcode, three words and the value. A
    // single byte would gain nothing, as its write takes 8 too.
    op(one_value && run_data_.size() > 1 ? kFill : kWrite);
    word(place->segment);
    word(run_from_ - place->base);
    word(static_cast<uint32_t>(run_data_.size()));
    if (one_value && run_data_.size() > 1) {
      out_.push_back(run_data_[0]);
    } else {
      out_.insert(out_.end(), run_data_.begin(), run_data_.end());
    }
  } else {
    // Pairs first, then the read that found no write, if any.
    const size_t pairs = run_data_.size() - (move_wants_write_ ? 1 : 0);
    if (pairs > 0) {
      // run_to_ is one past the last write and may lie outside the window, so the byte before it
      // is looked up.
      const Place* to = place_of(run_to_ - 1);
      op(kMove);
      word(kGraphics.segment);
      word(run_from_ - kGraphics.base);
      word(to->segment);
      // Going back by the pairs finds the first destination: three writes from 0xA0100 leave
      // run_to_ at 0xA0103, which gives offset 0x100.
      word(run_to_ - static_cast<uint32_t>(pairs) - to->base);
      word(static_cast<uint32_t>(pairs));
    }
    if (move_wants_write_) {
      const uint32_t at = run_from_ + static_cast<uint32_t>(pairs);
      op(kRead);
      word(kGraphics.segment);
      word(at - kGraphics.base);
      word(1);
      // Only this lone read gets an expected value; the reads inside a move are not listed.
      expect(false, at, run_data_.back());
    }
  }
  run_data_.clear();
  move_wants_write_ = false;
}

void ScriptWriter::retrace() {
  flush();
  last_was_status_read_ = false;
  op(kRetrace);
}

void ScriptWriter::snapshot() {
  flush();
  last_was_status_read_ = false;
  op(kSnapshot);
  // Stored as a word, so the number wraps at 65536, as replay_in_qemu expects.
  word(static_cast<uint32_t>(snapshots_++));
}

void ScriptWriter::end() {
  flush();
  op(kEnd);
}

}  // namespace crosscheck
