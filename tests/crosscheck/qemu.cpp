/*
 * Builds raw boot disks, runs them headless in qemu-system-i386 and collects what the guest
 * reports and what its screen shows. The disk builders patch counts and options into the boot
 * program's first sector and put the payload behind it. The run functions write the image into a
 * run folder, start the machine and then follow the guest's letters on the debug port one at a
 * time. Where the guest is held, the picture is taken before the key is sent, since the key lets
 * it move on. Failures inside a run stop the process first, so that its error output lands in the
 * exception.
 */
#include "tests/crosscheck/qemu.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/host/record/child_process.hpp"
#include "tests/crosscheck/paths.hpp"

namespace crosscheck {

using host_test::Image;

namespace {

// Where the boot disks hold what (boot_replay.asm, dos_loader.asm).
constexpr size_t kSector = 512;
constexpr size_t kPayloadSector = 32;
// boot_disk writes four bytes here, 0x1F8 to 0x1FB, which end short of the boot signature at
// 0x1FE.
constexpr size_t kScriptSectorsAt = 0x1F8;
constexpr size_t kExeSectorsAt = 0x1F8;
constexpr size_t kTailAt = 0x1B8;
constexpr size_t kEscapeAt = 0x1A0;  // then the count of holds and up to 10 of them
// Ten words from 0x1A4 on end at 0x1B8, exactly where the tail begins; an eleventh would overwrite
// its count.
constexpr size_t kMaxHolds = 10;
// At 62 characters the carriage return lands on 0x1B8 + 1 + 62 = 0x1F7, the last byte before the
// sector count at 0x1F8.
constexpr size_t kTailMax = 62;  // with its count and carriage return in 64 bytes

// The replayer's news on the debug port: 0xFF and a letter.
constexpr uint8_t kEscape = 0xFF;

using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it when destroyed; -1 means it holds none.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  // The swap leaves the old descriptor with the source, which closes it when it is destroyed; for
  // the temporaries assigned in Qemu::start that is at the end of the statement.
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd_, o.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Milliseconds left to `deadline`, for poll().
int left_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // A negative timeout would make poll() wait for ever, so a deadline that has passed becomes 0,
  // which looks once and returns.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until `fd` can be read; false at the deadline.
bool readable(int fd, Clock::time_point deadline) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&p, 1, left_ms(deadline));
    // A hang-up counts as ready too, so it is the read that follows which finds the connection
    // closed.
    if (n >= 0) return n > 0;
    // After a signal the wait goes on with the time that is left, not with the whole of it; any
    // other error is reported like a timeout.
    if (errno != EINTR) return false;
  }
}

// The path must not exist yet, or bind() fails; each run therefore needs a folder without old
// socket files.
Fd listen_on(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The terminating zero has to fit as well, so a path exactly as long as sun_path is refused.
  if (path.size() >= sizeof a.sun_path) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0 || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(fd.get(), 1) != 0)
    throw std::runtime_error("cannot listen on " + path + ": " + std::strerror(errno));
  return fd;
}

// QEMU on boot disks in `root` (the first boots, the next is the BIOS's drive 81h),
// with the two sockets, for one run.
class Qemu {
 public:
  Qemu(std::string root, double step_timeout_s, std::vector<std::string> disks = {"disk.img"})
      : root_(std::move(root)), step_timeout_s_(step_timeout_s), disks_(std::move(disks)) {}
  // Ends QEMU also when an exception leaves a run half way; after an earlier stop() it does
  // nothing.
  ~Qemu() { stop(); }

  void start() {
    // Both sockets must be listening before the process starts, since QEMU connects to them while
    // it sets itself up.
    Fd qmp_listener = listen_on(root_ + "/qmp.sock");
    Fd debug_listener = listen_on(root_ + "/debug.sock");
    host_test::ProcessLaunch launch;
    // With -S the guest stays halted until the `cont` below, and with -no-reboot a guest that
    // resets ends QEMU instead of booting again.
    launch.argv = {"qemu-system-i386",
                   "-nodefaults",
                   "-display",
                   "none",
                   "-vga",
                   "std",
                   "-m",
                   "16",
                   "-no-reboot",
                   "-S",
                   "-chardev",
                   "socket,id=qmp,path=" + root_ + "/qmp.sock",
                   "-mon",
                   "chardev=qmp,mode=control",
                   "-chardev",
                   "socket,id=debug,path=" + root_ + "/debug.sock",
                   "-device",
                   "isa-debugcon,iobase=0xe9,chardev=debug"};
    // A disk's place in the list is its IDE index: with the monitor put in front, disk.img moves
    // from index 0 to index 1.
    for (size_t k = 0; k < disks_.size(); ++k) {
      launch.argv.push_back("-drive");
      launch.argv.push_back("file=" + root_ + "/" + disks_[k] +
                            ",format=raw,if=ide,index=" + std::to_string(k));
    }
    qemu_ = std::make_unique<host_test::Process>(launch);
    // The other connection can wait in its listener's backlog meanwhile, so it does not matter
    // which one QEMU makes first.
    qmp_ = accept_from(qmp_listener, "its machine protocol");
    debug_ = accept_from(debug_listener, "its debug port");
    // The greeting comes unasked and is no "return" line, so it is read without the check in
    // answered(). QMP takes other commands only after qmp_capabilities.
    qmp_reply("its greeting");
    qmp("{\"execute\": \"qmp_capabilities\"}");
    // Only now: a guest that fills the debug port's socket while nobody reads it stops
    // QEMU's monitor too, and the greeting would never come.
    qmp("{\"execute\": \"cont\"}");
  }

  // Hands out one byte of a buffer that is refilled only when used up. Each refill gets a new
  // deadline, so the limit is on the silence between bytes and not on the length of the report.
  uint8_t debug_byte(const std::string& what = "the report on the debug port was cut short") {
    if (debug_at_ == debug_in_.size()) {
      debug_in_.clear();
      debug_at_ = 0;
      receive(debug_, debug_in_, deadline(), what);
    }
    return static_cast<uint8_t>(debug_in_[debug_at_++]);
  }

  // A little-endian word of the news.
  uint16_t debug_word() {
    // Read in a statement of its own, since the operands of | have no fixed order; the bytes 34 12
    // give 0x1234.
    const uint8_t low = debug_byte();
    return static_cast<uint16_t>(low | debug_byte() << 8);
  }

  // The bytes on the debug port up to the next news (0xFF and a letter), unescaped into
  // `bytes`; the letter.
  uint8_t next_news(std::vector<uint8_t>& bytes, const std::string& what) {
    // A data byte 0xFF arrives doubled: 41 FF FF 42 FF 52 appends 41 FF 42 and returns 52, the
    // letter R. `bytes` is never cleared here, so callers can gather over several calls.
    for (;;) {
      const uint8_t b = debug_byte(what);
      if (b != kEscape) {
        bytes.push_back(b);
        continue;
      }
      const uint8_t news = debug_byte(what);
      if (news != kEscape) return news;
      bytes.push_back(kEscape);
    }
  }

  // QEMU's picture of the screen now; kept as `path` unless the run's folder goes.
  Image screendump(const std::string& path, bool keep) {
    // qmp() returns only when QEMU has answered, so the file is not opened before that.
    qmp("{\"execute\": \"screendump\", \"arguments\": {\"filename\": \"" + path +
        "\", \"format\": \"png\"}}");
    Image image;
    std::string error;
    if (!host_test::read_png(path, image, error)) fail("picture " + path + ": " + error);
    if (!keep) std::filesystem::remove(path);
    return image;
  }

  // The key lets the guest go on, and it may fill the debug port's socket before QEMU
  // answers: the answer is taken before the next command, while the guest is held again.
  void press_key() {
    send(
        "{\"execute\": \"send-key\", \"arguments\": {\"keys\": [{\"type\": \"qcode\", "
        "\"data\": \"spc\"}], \"hold-time\": 1}}");
    ++unanswered_;
  }
  // Asks QEMU to quit, waits for it and adds its error output to log_. Resetting qemu_ makes a
  // second call return at once.
  void stop() {
    if (!qemu_) return;
    if (qemu_->running() && qmp_.get() >= 0) {
      // Written directly and not through send(), whose failure path would call stop() again.
      const std::string quit = "{\"execute\": \"quit\"}\n";
      if (::write(qmp_.get(), quit.data(), quit.size()) < 0) {
        // QEMU is gone already; the wait below reaps it.
      }
    }
    const host_test::Result said = qemu_->wait(20);
    log_ += said.err;
    qemu_.reset();
  }

  // The message is put together after stop(), because log_ receives QEMU's error output only
  // there.
  [[noreturn]] void fail(const std::string& what) {
    stop();
    throw std::runtime_error("crosscheck: " + what + " (run folder " + root_ + ")\n" + log_);
  }

 private:
  // QEMU connects at its start, or fails to start: it is looked at every 100 ms.
  Fd accept_from(const Fd& listener, const char* what) {
    const auto until = deadline();
    bool connected = false;
    while (!connected && Clock::now() < until) {
      // Short slices let a QEMU that has exited be noticed at the next look instead of after the
      // whole step timeout.
      connected =
          readable(listener.get(), std::min(until, Clock::now() + std::chrono::milliseconds(100)));
      if (!connected && !qemu_->running())
        fail(std::string("QEMU ended before it connected to ") + what);
    }
    if (!connected) fail(std::string("QEMU did not connect to ") + what);
    Fd fd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (fd.get() < 0) fail(std::string("accept: ") + std::strerror(errno));
    return fd;
  }

  // Counted from the moment of the call, so a loop has to take it once and keep the result, or
  // every round would start the time anew.
  Clock::time_point deadline() const {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(step_timeout_s_));
  }

  // Reads what `fd` has into `into`, waiting until something comes.
  void receive(const Fd& fd, std::string& into, Clock::time_point until, const std::string& what) {
    if (!readable(fd.get(), until)) fail(what + " (no answer in time)");
    char buf[4096];
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    // Zero means that the other end closed the connection, a negative count that the read failed;
    // both end the run.
    if (n <= 0) fail(what + " (QEMU went away)");
    into.append(buf, static_cast<size_t>(n));
  }

  // One line of QMP that answers `command`; events between are passed over.
  std::string qmp_reply(const std::string& command) {
    const auto until = deadline();
    for (;;) {
      // One read may bring part of a line or several lines; what follows the first newline stays
      // in qmp_in_ for the next call.
      const size_t end = qmp_in_.find('\n');
      if (end == std::string::npos) {
        receive(qmp_, qmp_in_, until, "QEMU's machine protocol, for " + command);
        continue;
      }
      std::string line = qmp_in_.substr(0, end);
      qmp_in_.erase(0, end + 1);
      if (line.find("\"event\"") == std::string::npos) return line;
    }
  }

  void send(const std::string& command) {
    const std::string line = command + "\n";
    // A short write is a failure as well, since QEMU would be left with half a command.
    if (::write(qmp_.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      fail("cannot write to QEMU's machine protocol");
  }

  void answered(const std::string& command) {
    const std::string reply = qmp_reply(command);
    // With position 0 rfind is a test of the prefix, so an error reply does not pass even if it
    // quotes the word further in.
    if (reply.rfind("{\"return\"", 0) != 0) fail("QEMU refused " + command + ": " + reply);
  }

  void qmp(const std::string& command) {
    // Answers come in the order of the commands. After one press_key() two lines are due here, and
    // without this loop a screendump would take the key's answer for its own.
    for (; unanswered_ > 0; --unanswered_) answered("a key");
    send(command);
    answered(command);
  }

  std::string root_;
  double step_timeout_s_;
  std::vector<std::string> disks_;
  std::unique_ptr<host_test::Process> qemu_;
  Fd qmp_, debug_;
  std::string qmp_in_, debug_in_;
  // The next unread byte of debug_in_; equal to its size when everything has been handed out.
  size_t debug_at_ = 0;
  int unanswered_ = 0;  // keys sent whose answer is still to be read
  std::string log_;
};

// The run's folder: a temporary one, or `keep_in`/`name` made anew.
class Folder {
 public:
  Folder(const std::string& keep_in, const char* name) {
    if (keep_in.empty()) {
      temp_ = std::make_unique<host_test::TempDir>();
      path_ = temp_->path();
    } else {
      path_ = keep_in + "/" + name;
      // Emptied first, as old pictures would mix with the new ones and left socket files would
      // make bind() fail.
      std::filesystem::remove_all(path_);
      std::filesystem::create_directories(path_);
    }
  }
  const std::string& path() const { return path_; }
  bool kept() const { return temp_ == nullptr; }

 private:
  // Null exactly when the folder is kept. The run functions declare their Folder before the Qemu,
  // so QEMU is stopped before this goes.
  std::unique_ptr<host_test::TempDir> temp_;
  std::string path_;
};

// Expects news `letter` next, the bytes before it into `bytes`.
void expect_news(Qemu& m, std::vector<uint8_t>& bytes, char letter, const std::string& what) {
  const uint8_t news = m.next_news(bytes, what);
  // Looked at before the awaited letter, so that a failure the guest reports itself gets its own
  // message.
  if (news == 'F') m.fail("the boot disk's program failed");
  if (news != static_cast<uint8_t>(letter))
    m.fail(what + std::string(" (the disk said '") + static_cast<char>(news) + "')");
}

}  // namespace

std::string boot_disk(const std::string& boot_program, const std::string& payload,
                      size_t length_at) {
  std::string disk = host_test::read_file(boot_program);
  if (disk.size() < kSector || disk.size() > kPayloadSector * kSector)
    throw std::runtime_error("crosscheck: bad boot program " + boot_program);
  disk.resize(kPayloadSector * kSector);
  // Rounded up: 1025 bytes make (1025 + 511) / 512 = 3 sectors, and an empty payload makes 0.
  const size_t sectors = (payload.size() + kSector - 1) / kSector;
  for (size_t k = 0; k < 4; ++k)
    disk[length_at + k] = static_cast<char>(static_cast<uint8_t>(sectors >> (8 * k)));
  disk += payload;
  // Fills the last sector with zeros; 3 payload sectors give an image of 35 * 512 = 17920 bytes.
  disk.resize((kPayloadSector + sectors) * kSector);
  return disk;
}

// Expects R, then S with a number for each entry of `sizes`, then E, while the bytes between these
// letters gather in replay.reads. `sizes` needs one entry for each snapshot of the script: with
// one too few, an S comes where E is due and the run fails.
Replay replay_in_qemu(const std::vector<uint8_t>& script, const std::vector<PictureSize>& sizes,
                      const QemuOptions& options) {
  const Folder folder(options.keep_in, "qemu-run");
  host_test::write_file(
      folder.path() + "/disk.img",
      boot_disk(kBootReplayer, std::string(script.begin(), script.end()), kScriptSectorsAt));
  Qemu m(folder.path(), options.step_timeout_s);
  m.start();
  Replay replay;
  expect_news(m, replay.reads, 'R', "the replayer did not start");
  for (size_t n = 0; n < sizes.size(); ++n) {
    const std::string what = "snapshot " + std::to_string(n);
    expect_news(m, replay.reads, 'S', what + " did not come");
    const int seen = m.debug_word();
    // The number travels as a word, so snapshot 65536 has to come as 0.
    if (seen != static_cast<int>(n & 0xFFFF)) m.fail(what + " came as " + std::to_string(seen));
    Image image =
        m.screendump(folder.path() + "/snapshot-" + std::to_string(n) + ".png", folder.kept());
    const PictureSize size = sizes[n];
    // A whole multiple is accepted: 640x400 passes for 320x200, but 720x400 does not, as 720 % 320
    // is 80. Neither side of `size` may be 0.
    if (image.width % size.width != 0 || image.height % size.height != 0)
      m.fail(what + " is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
             " for our " + std::to_string(size.width) + "x" + std::to_string(size.height));
    replay.snapshots.push_back(std::move(image));
    m.press_key();
  }
  expect_news(m, replay.reads, 'E', "the replay did not end");
  m.stop();
  return replay;
}

std::string dos_disk(const std::string& exe, const DosRunOptions& options) {
  std::string disk = boot_disk(kDosLoader, exe, kExeSectorsAt);
  if (options.tail.size() > kTailMax) throw std::invalid_argument("command tail too long");
  // The count leaves out the carriage return: a tail of three characters stores 3, the characters
  // and then 0D.
  disk[kTailAt] = static_cast<char>(options.tail.size());
  disk.replace(kTailAt + 1, options.tail.size(), options.tail);
  disk[kTailAt + 1 + options.tail.size()] = '\r';
  if (options.holds.size() > kMaxHolds) throw std::invalid_argument("too many holds");
  const auto put_word = [&](size_t at, uint16_t w) {
    disk[at] = static_cast<char>(w & 0xFF);
    disk[at + 1] = static_cast<char>(w >> 8);
  };
  // This word lies just below the escape word, at 0x19E.
  put_word(kEscapeAt - 2, options.hold_dumps ? 1 : 0);
  put_word(kEscapeAt, options.escape_at);
  // Two holds put 2 at 0x1A2 and their check numbers at 0x1A4 and 0x1A6.
  put_word(kEscapeAt + 2, static_cast<uint16_t>(options.holds.size()));
  for (size_t k = 0; k < options.holds.size(); ++k)
    put_word(kEscapeAt + 4 + 2 * k, options.holds[k]);
  return disk;
}

DosRun run_dos_program(const std::string& exe, const DosRunOptions& options) {
  // Built before the folder, so options that do not fit throw before a kept run is replaced.
  const std::string disk = dos_disk(exe, options);
  const Folder folder(options.keep_in, "dos-run");
  host_test::write_file(folder.path() + "/disk.img", disk);
  std::vector<std::string> disks{"disk.img"};
  if (options.v86) {
    host_test::write_file(folder.path() + "/monitor.img", host_test::read_file(kV86Monitor));
    disks.insert(disks.begin(), "monitor.img");
  }
  Qemu m(folder.path(), options.timeout_s, disks);
  m.start();
  DosRun run;
  // Gathers the program's output over the whole run, since the letters come in between it.
  std::vector<uint8_t> bytes;
  if (options.v86) expect_news(m, bytes, 'V', "the monitor did not start the loader");
  expect_news(m, bytes, 'L', "the loader did not start the program");
  for (;;) {
    const uint8_t news = m.next_news(bytes, "the program did not end");
    if (news == 'I' && options.v86) {
      const auto vector = static_cast<uint8_t>(m.debug_word());
      const uint16_t ax = m.debug_word();
      // The vector and AX are read in statements before this one, so the word taken here is the
      // third, BX.
      run.interrupts.push_back({vector, ax, m.debug_word()});
      continue;
    }
    if (news == 'T' && options.v86) {
      // The fields are filled in the order they arrive, so these reads must not be rearranged.
      // This way out takes no last picture and leaves the status at -1.
      MonitorStop& s = run.stopped.emplace();
      s.vector = m.debug_word();
      s.error = m.debug_word();
      s.cs = m.debug_word();
      s.ip = m.debug_word();
      for (uint8_t& b : s.code) b = m.debug_byte();
      run.output.assign(bytes.begin(), bytes.end());
      m.stop();
      return run;
    }
    if (news == '?') {
      run.refused.push_back(m.debug_word());
      continue;
    }
    if (news == 'P') {
      const int check = m.debug_word();
      run.held.push_back(
          m.screendump(folder.path() + "/hold-" + std::to_string(check) + ".png", folder.kept()));
      m.press_key();
      continue;
    }
    if (news == 'F') m.fail("the loader failed");
    if (news != 'X') m.fail(std::string("the loader said '") + static_cast<char>(news) + "'");
    // One byte, so a real exit status is 0 to 255 and cannot be mistaken for the initial -1.
    run.status = m.debug_byte();
    break;
  }
  run.output.assign(bytes.begin(), bytes.end());
  run.last_picture = m.screendump(folder.path() + "/exit.png", folder.kept());
  m.press_key();
  m.stop();
  return run;
}

std::string MonitorStop::describe() const {
  // The longest text, with a five-digit vector, has 59 characters and fits.
  char text[96];
  std::snprintf(text, sizeof text,
                "exception %u (error %04x) at %04x:%04x, code %02x %02x %02x %02x", vector, error,
                cs, ip, code[0], code[1], code[2], code[3]);
  return text;
}

// `missing` is written only when the result is false.
bool qemu_available(std::string& missing) {
  if (!platform::host::find_on_path("qemu-system-i386").empty()) return true;
  missing = "qemu-system-i386";
  return false;
}

}  // namespace crosscheck
