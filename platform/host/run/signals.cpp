#include "platform/host/run/signals.hpp"

#include <signal.h>

#include <initializer_list>

namespace platform::host {

namespace {

volatile sig_atomic_t g_stop_signal = 0;

void note(int signal) {
  if (g_stop_signal == 0) g_stop_signal = signal;
}

}  // namespace

void install_stop_signals() {
  struct sigaction sa {};
  sa.sa_handler = note;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  // A closed terminal or a dropped ssh session is a request to stop like any other.
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int pending_stop_signal() {
  return g_stop_signal;
}

void clear_stop_signal() {
  g_stop_signal = 0;
}

}  // namespace platform::host
