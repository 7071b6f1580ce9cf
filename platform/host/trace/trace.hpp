// trace/: the bus trace, this one writer.
//
// The bus activity of a run as plain text (--trace FILE), for those who study the
// intro with other tools: one line per port access and BIOS call, memory writes
// summarised per refresh (one line each with --trace-memory), every line with its
// refresh index and virtual time. The same run gives the same file, byte for byte.
//
//   # tav bus trace (refresh, virtual time in microseconds, event)
//   453 7569930.000000 in 03DA 01         port read: port, byte read
//   453 7569931.000000 out 03D4 0D        port write: port, byte
//   453 7569932.000000 outw 03C4 0F02     word write: port, word (low byte to the port)
//   453 7569933.000000 int 10 ax=0013 bx=0000 cx=0000 dx=0000 si=0000 di=0000 bp=0000 es=0000
//   453 7569934.000000 write A1E00 3F     memory write (--trace-memory): linear address, byte
//   453 7569935.000000 call FILL_BLOCK    a call of the library (--trace-calls): its name
//   453 7583410.187500 memory writes 11520 reads 0, planes 2880 2880 2880 2880
//   453 7583410.187500 refresh 453 shown from 0x1E00
//
// An event belongs to refresh n when it happens while refresh n is being displayed,
// before retrace n begins; the last two lines of a refresh are written as retrace n
// begins: the memory summary, then the refresh with the start address it showed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc/activity.hpp"
#include "platform/pc/bus_event.hpp"

namespace platform::host {

class TraceFile {
 public:
  // Creates `path`, which must not exist unless `force` (and never a directory); throws
  // RecordError.
  TraceFile(const std::string& path, bool force, bool memory_lines);
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // The events of refresh `index` (all of them, in order), the routine calls begun in
  // it, its counts and the start address it was shown from; written as retrace `index`
  // begins. Throws RecordError when the file cannot be written.
  void write_refresh(uint64_t index, int64_t retrace_ps, const std::vector<pc::BusEvent>& events,
                     const std::vector<pc::RoutineCall>& calls, const pc::Activity& counts,
                     uint16_t shown_start);
  // Closes the file; throws RecordError if what was written did not reach it (unless a
  // write said so already). A file made here that holds no refresh is removed: where a
  // trace was expected, no empty one is left.
  void finish();

  // One event as a line (without the newline).
  static std::string line(uint64_t index, const pc::BusEvent& event);

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  bool memory_lines_;
  bool regular_ = false;  // a file, not a FIFO or a device
  uint64_t refreshes_ = 0;
};

}  // namespace platform::host
