// The script writer: turns our machine's bus trace into the operations REPLAY.COM
// performs on another PC (see replay.asm for the format), and keeps, for every value
// that the replay will read back, what our machine read at the same point.
//
// What is replayed and what is left out:
// - port writes and reads as they are, except that a status poll (a read of 0x3DA
//   right after another one) is dropped: where our machine began a vertical retrace the
//   script waits for one instead (`retrace`), which is what those polls were for;
// - memory writes to video memory (A0000-BFFFF) and reads of the graphics window, the
//   reads for the latches they load; reads elsewhere (the ROM font) change nothing;
// - int 10h with all its registers; int 16h is left out, since the keyboard buffer of
//   the other PC holds nothing the replay relies on.
// Runs of neighbouring byte writes, moves (read a, write b, read a + 1, write b + 1,
// ...) and writes to one port are joined into one operation; each byte still goes over
// the bus on its own, in the same order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/machine.hpp"

namespace crosscheck {

// A value that the replay reads back, and what our machine read there.
struct ExpectedRead {
  bool port = false;
  uint32_t address = 0;  // port, or linear address
  uint8_t value = 0;
  // For messages and rules: the index last written before a read of a data port, and
  // the graphics controller's mode, colour compare and colour don't care before a read
  // of memory, as the script set them.
  uint8_t index = 0;
  std::array<uint8_t, 3> read_setting{};
  const char* rule = nullptr;  // the named rule the program put this read under
};

class ScriptWriter {
 public:
  // Events in the order the machine recorded them.
  void add(const platform::pc::BusEvent& e);
  void add(const std::vector<platform::pc::BusEvent>& events);
  // Our machine began a vertical retrace here.
  void retrace();
  // The replay stops here for snapshot `n` (one after the other from 0).
  void snapshot();
  // Reads from now on are left out of the comparison by the named rule (nullptr: none).
  void set_read_rule(const char* rule) { read_rule_ = rule; }
  // Ends the script; `bytes` is complete after this.
  void end();

  const std::vector<uint8_t>& bytes() const { return out_; }
  const std::vector<ExpectedRead>& reads() const { return reads_; }
  int snapshots() const { return snapshots_; }

 private:
  enum class Run { none, write, move, outs };

  void flush();
  void op(uint8_t code) { out_.push_back(code); }
  void word(uint32_t w);
  void memory_write(uint32_t linear, uint8_t value);
  void memory_read(uint32_t linear, uint8_t value);
  void port_write(uint16_t port, uint8_t value);

  void expect(bool port, uint32_t address, uint8_t value);
  void note_port_write(uint16_t port, uint8_t value);

  std::vector<uint8_t> out_;
  // The index ports' last index and what the script wrote to each register, to say
  // what a read read.
  std::array<std::array<uint8_t, 256>, 3> written_{};
  std::array<uint8_t, 3> index_{};
  const char* read_rule_ = nullptr;
  std::vector<ExpectedRead> reads_;
  int snapshots_ = 0;
  bool last_was_status_read_ = false;
  // The run being gathered.
  Run run_ = Run::none;
  uint32_t run_from_ = 0, run_to_ = 0;  // linear addresses, or the port
  std::vector<uint8_t> run_data_;
  bool move_wants_write_ = false;  // a move's read is in, its write not yet
};

}  // namespace crosscheck
