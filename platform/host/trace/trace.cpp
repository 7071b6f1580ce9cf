/*
 * Writes a run's bus events to a text file, one refresh at a time. The constructor creates the
 * file and its heading, write_refresh() merges events and routine calls by time and adds the
 * refresh's totals, and finish() closes the file and reports late errors. They share `file_`,
 * which is null after finish() or a failed write. No refresh may be written once it is null, while
 * finish() and the destructor may still run.
 */
#include "platform/host/trace/trace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/record/record_error.hpp"
#include "platform/pc/routines.hpp"

namespace platform::host {

namespace {

// Microseconds with six decimals: whole picoseconds, so no rounding can differ.
int time_text(char* out, size_t size, int64_t ps) {
  // 7583410187500 ps splits into 7583410 and 187500, printed as 7583410.187500; %06 keeps leading
  // zeros, so 5 ps is 0.000005. The returned length lets line() append after it.
  return std::snprintf(out, size, "%lld.%06lld", static_cast<long long>(ps / 1'000'000),
                       static_cast<long long>(ps % 1'000'000));
}

}  // namespace

TraceFile::TraceFile(const std::string& path, bool force, bool memory_lines)
    : path_(path), memory_lines_(memory_lines) {
  if (path.empty()) throw RecordError("cannot write a trace to an empty path");
  struct stat st {};
  // Tested first because O_EXCL would report a directory as an existing file, and the message
  // would then suggest --force, which cannot help.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw RecordError("cannot write the trace to " + path + ": it is a directory");
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (force ? O_TRUNC : O_EXCL), 0666);
  if (fd < 0) {
    if (errno == EEXIST) throw RecordError(path + " exists; use --force to overwrite it");
    throw RecordError("cannot write the trace to " + path + ": " + std::strerror(errno));
  }
  // Remembered for finish(), which may remove a regular file but must leave a FIFO or a device in
  // place.
  regular_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  file_ = fdopen(fd, "w");
  // fdopen() takes over the descriptor only when it succeeds; after a failure it still has to be
  // closed here.
  if (file_ == nullptr) {
    ::close(fd);
    throw RecordError("cannot write the trace to " + path + ": " + std::strerror(errno));
  }
  std::fputs("# tav bus trace (refresh, virtual time in microseconds, event)\n", file_);
}

TraceFile::~TraceFile() {
  if (file_ != nullptr) std::fclose(file_);
}

std::string TraceFile::line(uint64_t index, const pc::BusEvent& e) {
  char buf[160];
  int n = std::snprintf(buf, sizeof buf, "%llu ", static_cast<unsigned long long>(index));
  n += time_text(buf + n, sizeof buf - static_cast<size_t>(n), e.time_ps);
  char* rest = buf + n;
  const size_t left = sizeof buf - static_cast<size_t>(n);
  using Kind = pc::BusEvent::Kind;
  switch (e.kind) {
    case Kind::port_read:
      std::snprintf(rest, left, " in %04X %02X", e.address, e.value);
      break;
    case Kind::port_write:
      std::snprintf(rest, left, " out %04X %02X", e.address, e.value);
      break;
    case Kind::port_write_word:
      std::snprintf(rest, left, " outw %04X %04X", e.address, e.value);
      break;
    case Kind::memory_read:
      std::snprintf(rest, left, " read %05X %02X", e.address, e.value);
      break;
    case Kind::memory_write:
      std::snprintf(rest, left, " write %05X %02X", e.address, e.value);
      break;
    case Kind::interrupt: {
      const Regs& r = e.regs;
      std::snprintf(rest, left,
                    " int %02X ax=%04X bx=%04X cx=%04X dx=%04X si=%04X di=%04X bp=%04X es=%04X",
                    e.address, r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.es);
      break;
    }
  }
  return buf;
}

void TraceFile::write_refresh(uint64_t index, int64_t retrace_ps,
                              const std::vector<pc::BusEvent>& events,
                              const std::vector<pc::RoutineCall>& calls, const pc::Activity& counts,
                              uint16_t shown_start) {
  using Kind = pc::BusEvent::Kind;
  // A call begins at the time the access before it took effect, and before the first
  // access of its own (which takes effect a microsecond later).
  auto call = calls.begin();
  const auto calls_until = [&](int64_t ps) {
    // `call` keeps its place from one use to the next, so `calls` must be in time order. The
    // strict < puts a call with the same time as an access after that access and before the next
    // one.
    for (; call != calls.end() && call->time_ps < ps; ++call) {
      char t[40];
      time_text(t, sizeof t, call->time_ps);
      std::fprintf(file_, "%llu %s call %s\n", static_cast<unsigned long long>(index), t,
                   pc::routine_name(call->routine));
    }
  };
  for (const pc::BusEvent& e : events) {
    if (e.kind == Kind::memory_read || (e.kind == Kind::memory_write && !memory_lines_)) continue;
    calls_until(e.time_ps);
    std::fputs(line(index, e).c_str(), file_);
    std::fputc('\n', file_);
  }
  // The + 1 lets the strict comparison take in a call begun exactly at the retrace.
  calls_until(retrace_ps + 1);
  char t[40];
  time_text(t, sizeof t, retrace_ps);
  const auto& p = counts.plane_bytes;
  std::fprintf(file_, "%llu %s memory writes %u reads %u, planes %u %u %u %u\n",
               static_cast<unsigned long long>(index), t, counts.memory_writes, counts.memory_reads,
               p[0], p[1], p[2], p[3]);
  std::fprintf(file_, "%llu %s refresh %llu shown from 0x%04X\n",
               static_cast<unsigned long long>(index), t, static_cast<unsigned long long>(index),
               shown_start);
  ++refreshes_;
  if (std::ferror(file_)) {
    // Saved before fclose(), which may change errno.
    const int error = errno;
    std::fclose(file_);
    file_ = nullptr;
    throw RecordError("cannot write the trace to " + path_ + ": " + std::strerror(error));
  }
}

void TraceFile::finish() {
  std::FILE* f = file_;
  // Cleared first, so that a second finish() or the destructor cannot close the stream again, even
  // when this one throws.
  file_ = nullptr;
  if (f == nullptr) return;
  const bool failed = std::ferror(f) != 0;
  // fclose() writes out what is still buffered, so a full disk may show only here.
  const bool closed = std::fclose(f) == 0;
  const int error = errno;
  if (refreshes_ == 0 && regular_) unlink(path_.c_str());
  if (!closed || failed)
    throw RecordError("cannot write the trace to " + path_ + ": " + std::strerror(error));
}

}  // namespace platform::host
