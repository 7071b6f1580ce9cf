/*
 * Starts programs as child processes and turns what they leave behind (exit status, captured text,
 * PNG files, raw video) into values a test can compare. Nearly everything external goes through
 * Process: its constructor forks with output sent to files in a private scratch directory or to a
 * pseudo-terminal, and wait() collects both into a Result. run() wraps that pair for one-shot
 * commands, and run_tav, probe_video and decode_frames build on it, while XServer holds a Process
 * open for its own lifetime. The flag reaped_ ties running(), wait() and the destructor together:
 * once the child has been waited for, its pid must not be used again.
 */
#include "tests/host/support.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/host/record/child_process.hpp"
#include "tests/host/paths.hpp"

extern char** environ;

namespace host_test {

TempDir::TempDir() {
  // An empty TMPDIR counts as unset, since it would otherwise put the directory at the filesystem
  // root.
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tav-host-test-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy of the
  // pattern.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

namespace {

// libpng reports by longjmp: nothing with a destructor lives in this frame.
const char* decode(std::FILE* f, int* width, int* height, std::vector<uint8_t>* rgb) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers installed, libpng's default one jumps back here on damaged data met in
  // any call below. The pixel vector belongs to the caller, so the jump skips no destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return "damaged PNG";
  }
  png_init_io(png, f);
  png_read_info(png, info);
  // No conversions are requested below, so this check is what guarantees three bytes per pixel and
  // a single pass over the rows. A palette or 16-bit image is refused, not converted.
  if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB ||
      png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    png_destroy_read_struct(&png, &info, nullptr);
    return "not an 8-bit RGB PNG";
  }
  *width = static_cast<int>(png_get_image_width(png, info));
  *height = static_cast<int>(png_get_image_height(png, info));
  rgb->resize(static_cast<size_t>(*width) * *height * 3);
  for (int y = 0; y < *height; ++y)
    png_read_row(png, rgb->data() + static_cast<size_t>(y) * *width * 3, nullptr);
  // Reads on through the end chunk, which leaves the file position right behind the PNG for the
  // caller's trailing-byte check.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return nullptr;
}

// Follows the shell's convention: exit(2) gives 2, and death by SIGKILL (9) gives 128 + 9 = 137.
int status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

std::string resolve(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const std::string found = platform::host::find_on_path(program);
  if (found.empty()) throw std::runtime_error(program + " is not on PATH");
  return found;
}

}  // namespace

// On failure the image may already hold a size and some rows, so callers should use it only after
// true.
bool read_png(const std::string& path, Image& image, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, 8, f) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    std::fclose(f);
    error = "not a PNG";
    return false;
  }
  // decode() expects to read the signature itself, so the eight bytes consumed above are given
  // back.
  std::rewind(f);
  const char* failure = decode(f, &image.width, &image.height, &image.rgb);
  // Anything after the end chunk would be a sign of a frame written twice.
  const bool trailing = failure == nullptr && std::fgetc(f) != EOF;
  std::fclose(f);
  if (failure != nullptr) error = failure;
  if (trailing) error = "bytes after the PNG's end";
  return failure == nullptr && !trailing;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// lstat does not follow links, so a dangling symbolic link counts as existing.
bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A directory that cannot be opened gives an empty list. Sorting is needed because readdir
// promises no order.
std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Path, arguments and environment are all built before the fork, so the child has only system
// calls left to make before execve.
Process::Process(const ProcessLaunch& launch) {
  const std::string path = resolve(launch.argv.at(0));
  std::vector<char*> argv;
  for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> env_strings;
  // Inherited variables named in launch.env are dropped here and those with a value are added back
  // below. A pair with nullopt is therefore simply absent from the child, and no name appears
  // twice because of an override.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [n, v] : launch.env) replaced = replaced || n == name;
    if (!replaced) env_strings.push_back(entry);
  }
  for (const auto& [n, v] : launch.env)
    if (v) env_strings.push_back(n + "=" + *v);
  // Pointers are taken only once env_strings is complete, as a growing vector would move its
  // strings and leave them dangling.
  std::vector<char*> envp;
  for (const std::string& s : env_strings) envp.push_back(const_cast<char*>(s.c_str()));
  envp.push_back(nullptr);

  out_path_ = dir_ / "stdout";
  err_path_ = dir_ / "stderr";
  // dup2 does not copy the close-on-exec flag, so the child keeps descriptors 0 to 2 and loses
  // these originals at execve.
  const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || err < 0 || in < 0) throw std::runtime_error("cannot set up the child's files");

  // forkpty has already attached the child's three standard streams to the terminal; stdin is then
  // replaced by /dev/null in both cases.
  pid_ = launch.terminal_stderr ? forkpty(&pty_, nullptr, nullptr, nullptr) : fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(in, 0);
    if (!launch.terminal_stderr) {
      dup2(out, 1);
      dup2(err, 2);
    }
    // An ignored signal stays ignored across execve, so the dispositions are reset whatever the
    // test process had set.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    // The ignored SIGXFSZ also survives execve: a write past the limit then fails with EFBIG and
    // does not kill the program.
    if (launch.file_size_limit) {
      const rlimit limit{*launch.file_size_limit, *launch.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, SIG_IGN);
    }
    execve(path.c_str(), argv.data(), envp.data());
    // _exit skips the exit handlers and stdio buffers copied from the test process; 127 is the
    // shell's status for a command that could not be run.
    _exit(127);
  }
  close(out);
  close(err);
  close(in);
}

// The body runs before dir_ is destroyed, so the child is gone before its output files are
// removed.
Process::~Process() {
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
  }
  if (pty_ >= 0) close(pty_);
}

// Also reaps: the first call that finds the child ended stores its status, and later calls answer
// from reaped_ without another waitpid.
bool Process::running() {
  if (reaped_) return false;
  int st = 0;
  if (waitpid(pid_, &st, WNOHANG) == pid_) {
    reaped_ = true;
    status_ = status_of(st);
    return false;
  }
  return true;
}

Result Process::wait(double timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(timeout_s * 1000));
  for (;;) {
    // The terminal is drained on every round because its buffer is small: a child blocked writing
    // to a full one would never exit.
    if (pty_ >= 0) {
      pollfd p{pty_, POLLIN, 0};
      while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        char buf[4096];
        const ssize_t n = read(pty_, buf, sizeof buf);
        if (n <= 0) break;
        pty_text_.append(buf, static_cast<size_t>(n));
      }
    }
    if (!running()) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      int st = 0;
      waitpid(pid_, &st, 0);
      reaped_ = true;
      status_ = status_of(st);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Result r;
  r.status = status_;
  r.out = read_file(out_path_);
  // On a pseudo-terminal stdout and stderr arrive mixed in err, and out stays empty.
  r.err = pty_ >= 0 ? pty_text_ : read_file(err_path_);
  return r;
}

std::string Process::err_so_far() const {
  return read_file(err_path_);
}

Result run(const ProcessLaunch& launch, double timeout_s) {
  Process p(launch);
  return p.wait(timeout_s);
}

XServer::XServer(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  ProcessLaunch launch;
  launch.argv = {
      "Xvfb",      "-displayfd", std::to_string(fds[1]),
      "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
      "-nolisten", "tcp"};
  // The write end must survive into Xvfb: no close-on-exec on it.
  process_ = std::make_unique<Process>(launch);
  // With the parent's copy closed, an Xvfb that dies early makes the read below return end of file
  // instead of waiting out the timeout.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Xvfb writes its display number and a newline once it is ready, so "7\n" yields ":7". The 20 s
  // limit applies to each byte.
  while (poll(&p, 1, 20000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  display_ = ":" + number;
}

// SIGTERM lets the server remove its lock file and socket; wait() kills it if it has not ended
// after 10 s.
XServer::~XServer() {
  kill(process_->pid(), SIGTERM);
  process_->wait(10);
}

std::string tav() {
  return kTavProgram;
}

Result run_tav(const std::vector<std::string>& args,
               std::vector<std::pair<std::string, std::optional<std::string>>> env) {
  ProcessLaunch launch;
  launch.argv = {tav()};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.env = std::move(env);
  return run(launch);
}

bool wait_until(const std::function<bool()>& condition, double timeout_s) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(timeout_s * 1000));
  for (;;) {
    // Tested before the deadline, so the condition runs at least once even with a zero timeout.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::map<std::string, std::string> probe_video(const std::string& path) {
  ProcessLaunch launch;
  launch.argv = {"ffprobe",
                 "-v",
                 "error",
                 "-select_streams",
                 "v:0",
                 "-count_frames",
                 "-show_entries",
                 "stream=width,height,r_frame_rate,nb_read_frames,pix_fmt,color_space",
                 "-of",
                 "default=noprint_wrappers=1",
                 path};
  const Result r = run(launch);
  std::map<std::string, std::string> fields;
  // Each line is key=value, split at the first equals sign; if ffprobe prints nothing, the map is
  // empty.
  for (const std::string& line : lines(r.out)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

std::vector<std::vector<uint8_t>> decode_frames(const std::string& path, int width, int height,
                                                const std::string& scratch) {
  ProcessLaunch decode;
  decode.argv = {"ffmpeg", "-v",       "error",    "-i",    path, "-fps_mode", "passthrough",
                 "-f",     "rawvideo", "-pix_fmt", "rgb24", "-y", scratch};
  if (run(decode).status != 0) return {};
  const std::string raw = read_file(scratch);
  const size_t size = static_cast<size_t>(width) * height * 3;
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at + size <= raw.size(); at += size)
    frames.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(at),
                        raw.begin() + static_cast<std::ptrdiff_t>(at + size));
  // Leftover bytes mean the frames are not of the size asked for, so none are returned. At 320 x
  // 200 a frame is 192,000 bytes, and 384,001 bytes give an empty result, not two frames.
  if (raw.size() % size != 0) frames.clear();
  return frames;
}

// "30000/1001" gives about 29.97, a plain "25" gives 25, and a zero denominator, as in "0/0",
// gives 0.
double parse_rate(const std::string& fraction) {
  const size_t slash = fraction.find('/');
  if (slash == std::string::npos) return std::atof(fraction.c_str());
  const double den = std::atof(fraction.c_str() + slash + 1);
  return den == 0 ? 0 : std::atof(fraction.substr(0, slash).c_str()) / den;
}

}  // namespace host_test
