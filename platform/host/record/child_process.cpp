/*
 * Finds and spawns a helper program with a pipe as its input, and reaps it. The constructor
 * gathers the pipe, the error file and the spawn settings, and only a successful spawn sets pid_
 * and input_. From then on pid_ marks a child not yet reaped: both waits reset it to -1, and the
 * destructor and signal() check it before acting. A child that reads to the end of its input ends
 * only after close_input(), so that call must come before a blocking wait().
 */
#include "platform/host/record/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/host/run/pacer.hpp"

extern char** environ;

namespace platform::host {

std::string find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  const std::string_view dirs = path;
  size_t start = 0;
  for (;;) {
    const size_t colon = dirs.find(':', start);
    const std::string_view dir = dirs.substr(
        start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    // An empty entry is the current directory, as the shell reads it.
    std::string candidate(dir.empty() ? std::string_view(".") : dir);
    candidate += '/';
    candidate += program;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return {};
    start = colon + 1;
  }
}

namespace {

[[noreturn]] void throw_errno(int error) {
  throw std::system_error(error, std::generic_category());
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args) {
  int fds[2];
  // Close-on-exec keeps the write end out of the child, which would otherwise hold its own input
  // open and never see it end; the copies that dup2 makes below do not carry the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) throw_errno(errno);
  errors_ = std::tmpfile();
  if (errors_ == nullptr) {
    const int e = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    throw_errno(e);
  }
  fcntl(fileno(errors_), F_SETFD, FD_CLOEXEC);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fileno(errors_), 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
  sigemptyset(&none);
  // A signal ignored here would stay ignored across exec, so these four are reset explicitly.
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns its error number rather than setting errno, and does not search PATH.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[0]);
  // The destructor does not run when a constructor throws, so what was opened so far is released
  // here.
  if (rc != 0) {
    ::close(fds[1]);
    std::fclose(errors_);
    errors_ = nullptr;
    throw_errno(rc);
  }
  pid_ = pid;
  input_ = fds[1];
  // A descriptor that becomes readable when the child ends lets a bounded wait sleep
  // in poll(); without one (an old kernel) the wait looks every few milliseconds.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

ChildProcess::~ChildProcess() {
  close_input();
  if (pid_ > 0) wait();
  if (pidfd_ >= 0) ::close(pidfd_);
  if (errors_ != nullptr) std::fclose(errors_);
}

void ChildProcess::close_input() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

int ChildProcess::wait() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // A reaped pid may be reused; forgetting it keeps signal() from hitting another process.
  pid_ = -1;
  return status;
}

std::optional<int> ChildProcess::wait_until(int64_t deadline_ns) {
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) {
      pid_ = -1;
      return status;
    }
    const int64_t left_ns = deadline_ns - monotonic_ns();
    if (left_ns <= 0) return std::nullopt;
    if (pidfd_ >= 0) {
      // The timeout below is rounded up: with 1 ns left, 0 ms would make poll() return at once and
      // the loop spin, while 1 ms sleeps.
      pollfd p{pidfd_, POLLIN, 0};
      // A signal ends the wait early: the caller may want to act on it.
      if (poll(&p, 1, static_cast<int>((left_ns + 999'999) / 1'000'000)) < 0 && errno == EINTR)
        return std::nullopt;
    } else {
      const timespec step{0, std::min<int64_t>(left_ns, 5'000'000)};
      if (nanosleep(&step, nullptr) != 0 && errno == EINTR) return std::nullopt;
    }
  }
}

void ChildProcess::signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

std::string ChildProcess::last_error_line() const {
  std::string text;
  if (errors_ != nullptr) {
    std::fflush(errors_);
    // The child writes through a duplicate of this descriptor and so shares its file offset, which
    // its writes have moved forward.
    std::rewind(errors_);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, errors_)) > 0) {
      text.append(buf, n);
      // Keeps memory bounded: three full reads make 12288 bytes, cut to the last 4096, so a very
      // long last line loses its start.
      if (text.size() > 8192) text.erase(0, text.size() - 4096);
    }
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  // With trailing whitespace gone, "a\nb\n" gives "b" rather than an empty line.
  const size_t nl = text.rfind('\n');
  return nl == std::string::npos ? text : text.substr(nl + 1);
}

}  // namespace platform::host
