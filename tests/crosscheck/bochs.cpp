// TAV.EXE on Bochs through the DOS loader. Bochs enforces the limits of real-mode
// segments, which QEMU and DOSBox do not: a program whose data segments were not given
// 4 GiB limits before it reaches past 64 KiB faults there. The run holds the same frames
// as the QEMU test (tav_exe_test.cpp), where the loader reports the planes and the DAC
// (Bochs's picture cannot be taken from its window under an X server of our own), and
// Escape ends it; each state and the exit status must be ours.
//
//   crosscheck_bochs      run by tests/crosscheck/run --bochs
//
// Exit status 0 when everything equals, 1 otherwise or when the run fails. Bochs runs
// 60 to 100 s for it, too long for the suite.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/record/child_process.hpp"
#include "tests/crosscheck/qemu.hpp"
#include "tests/crosscheck/tav_exe.hpp"
#include "tests/crosscheck/tav_exe_ours.hpp"
#include "tests/host/support.hpp"

namespace {

using crosscheck::VgaState;

constexpr size_t kCylinder = 16 * 63 * 512;  // the disk's geometry below
constexpr size_t kStateBytes = 4 * 65536 + 768;

std::string config(const std::string& disk, size_t cylinders, const std::string& log) {
  return "megs: 16\n"
         "romimage: file=/usr/share/bochs/BIOS-bochs-latest\n"
         "vgaromimage: file=/usr/share/vgabios/vgabios.bin\n"
         "ata0-master: type=disk, path=" +
         disk + ", mode=flat, cylinders=" + std::to_string(cylinders) +
         ", heads=16, spt=63\n"
         "boot: disk\n"
         "display_library: x\n"
         "port_e9_hack: enabled=1\n"
         "log: " +
         log +
         "\n"
         "panic: action=fatal\n"
         "error: action=report\n"
         "info: action=ignore\n"
         "debug: action=ignore\n"
         "cpu: count=1, ips=50000000\n"
         "clock: sync=none\n";
}

// The loader's report as it grows in `path` (Bochs writes the debug port to its
// standard output, behind its own start-up lines).
class Report {
 public:
  explicit Report(std::string path) : path_(std::move(path)) {}
  // The next byte, waiting while Bochs runs; -1 at the deadline.
  int byte(host_test::Process& bochs) {
    if (at_ == data_.size()) {
      const bool more = host_test::wait_until(
          [&] {
            data_ = host_test::read_file(path_);
            return at_ < data_.size() || !bochs.running();
          },
          600);
      if (!more || at_ == data_.size()) return -1;
    }
    return static_cast<uint8_t>(data_[at_++]);
  }

 private:
  std::string path_;
  std::string data_;
  size_t at_ = 0;
};

}  // namespace

int main() {
  for (const char* program : {"bochs", "Xvfb"}) {
    if (platform::host::find_on_path(program).empty()) {
      std::fprintf(stderr,
                   "crosscheck_bochs: %s is not installed (apt-get install bochs bochsbios "
                   "vgabios bochs-x xvfb)\n",
                   program);
      return 2;
    }
  }
  const std::string exe = host_test::read_file(crosscheck::kTavExe);
  if (exe.empty()) {
    std::fprintf(stderr, "crosscheck_bochs: cannot read %s\n", crosscheck::kTavExe);
    return 2;
  }
  host_test::TempDir dir;
  crosscheck::DosRunOptions options;
  options.holds.assign(std::begin(crosscheck::kTavHeldFrames),
                       std::end(crosscheck::kTavHeldFrames));
  for (uint16_t& h : options.holds) ++h;
  options.escape_at = crosscheck::kTavEscapeAt;
  options.hold_dumps = true;
  std::string disk = crosscheck::dos_disk(exe, options);
  const size_t cylinders = (disk.size() + kCylinder - 1) / kCylinder;
  disk.resize(cylinders * kCylinder);
  host_test::write_file(dir / "disk.img", disk);
  host_test::write_file(dir / "bochsrc", config(dir / "disk.img", cylinders, dir / "bochs.log"));
  host_test::write_file(dir / "commands", "c\n");

  std::printf("our machine: running the intro\n");
  const crosscheck::TavRun ours = crosscheck::run_tav_on_our_machine();

  std::printf("Bochs: running TAV.EXE through the loader\n");
  const auto started = std::chrono::steady_clock::now();
  host_test::XServer x(1024, 768);
  host_test::ProcessLaunch launch;
  launch.argv = {"sh",
                 "-c",
                 "exec bochs -q -f \"$1\" -rc \"$2\" >\"$3\"",
                 "bochs",
                 dir / "bochsrc",
                 dir / "commands",
                 dir / "report"};
  launch.env = {{"DISPLAY", x.display()}};
  host_test::Process bochs(launch);
  Report report(dir / "report");
  const auto fail = [&](const std::string& what) {
    if (bochs.running()) kill(bochs.pid(), SIGTERM);
    const host_test::Result said = bochs.wait(20);
    std::fprintf(stderr, "crosscheck_bochs: %s\n%s%s\n", what.c_str(), said.err.c_str(),
                 host_test::read_file(dir / "bochs.log").c_str());
    return 1;
  };
  // Bochs's own lines come first; the loader's news starts with 0xFF 'L'.
  for (int previous = -1, b = report.byte(bochs);; previous = b, b = report.byte(bochs)) {
    if (b < 0) return fail("the loader did not start the program");
    if (previous == 0xFF && b == 'L') break;
  }
  std::vector<VgaState> states;
  std::string output;
  int status = -1;
  const auto unescaped = [&]() -> int {
    const int b = report.byte(bochs);
    if (b != 0xFF) return b;
    return report.byte(bochs) == 0xFF ? 0xFF : -2;
  };
  while (status < 0) {
    const int b = report.byte(bochs);
    if (b < 0) return fail("the program did not end");
    if (b != 0xFF) {
      output += static_cast<char>(b);
      continue;
    }
    const int news = report.byte(bochs);
    if (news == 0xFF) {
      output += '\xFF';
    } else if (news == 'D') {
      report.byte(bochs);
      report.byte(bochs);
      std::vector<uint8_t> bytes;
      while (bytes.size() < kStateBytes) {
        const int v = unescaped();
        if (v < 0) return fail("a state was cut short");
        bytes.push_back(static_cast<uint8_t>(v));
      }
      VgaState s;
      for (size_t p = 0; p < 4; ++p)
        s.planes[p].assign(bytes.begin() + static_cast<long>(p * 65536),
                           bytes.begin() + static_cast<long>((p + 1) * 65536));
      std::copy(bytes.end() - 768, bytes.end(), s.dac.begin());
      states.push_back(std::move(s));
    } else if (news == 'X') {
      status = report.byte(bochs);
    } else if (news == '?') {
      const int low = report.byte(bochs), high = report.byte(bochs);
      std::printf("Bochs: DOS call AX=%04X refused\n", (high << 8) | low);
    } else {
      return fail("the loader said " + std::to_string(news));
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  kill(bochs.pid(), SIGTERM);
  bochs.wait(20);

  int failures = 0;
  std::printf("Bochs: TAV.EXE ended with status %d after %.1f s\n", status, seconds);
  if (status != 0 || !output.empty()) {
    std::printf("  not the end of ours (status 0, nothing written): it wrote \"%s\"\n",
                output.c_str());
    ++failures;
  }
  if (states.size() != ours.states.size()) {
    std::printf("  %zu held frames, ours %zu\n", states.size(), ours.states.size());
    return 1;
  }
  for (size_t k = 0; k < states.size(); ++k) {
    long planes = 0, dac = 0;
    for (size_t p = 0; p < 4; ++p)
      for (size_t i = 0; i < 65536; ++i)
        planes += states[k].planes[p][i] != ours.states[k].planes[p][i];
    for (size_t i = 0; i < 768; ++i) dac += states[k].dac[i] != ours.states[k].dac[i];
    std::printf("  frame %u: %ld plane bytes and %ld DAC values differ from ours\n",
                crosscheck::kTavHeldFrames[k], planes, dac);
    failures += planes != 0 || dac != 0;
  }
  return failures == 0 ? 0 : 1;
}
