// Console on the Linux host: file descriptors 0, 1 and 2, "\n" newlines;
// standard output is shown at every write when it is a terminal.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "platform/console_device.h"
#include "platform/install_section.h"
#include "platform/platform.h"
#include "platform/posix/streams.h"

namespace platform {

namespace {

// Signals our own writes raise must not kill us in the middle of an
// install: a write to a closed pipe fails (EPIPE) like any other lost
// output, and a write past the file-size limit (ulimit -f) fails (EFBIG),
// so that the install puts the old block back; for the whole run, before
// main runs.
[[gnu::constructor]] void ignore_signals_of_our_writes() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

int out_is_terminal = -1;  // decided at the first write

}  // namespace

bool device::write_all(Stream s, const char* data, size_t length) {
  return posix::write_all(s == Stream::out ? 1 : 2, data, length);
}

bool device::out_shown_at_once() {
  if (out_is_terminal < 0) out_is_terminal = ::isatty(1) ? 1 : 0;
  return out_is_terminal == 1;
}

int read_char() {
  flush(Stream::out);
  const int c = posix::read_byte(0);
  return c < 0 ? end_of_input : c;
}

// Signals reach a host program whatever it is doing.
void allow_break() {}
void discard_typed_keys() {}

namespace {

// The signals whose default action does not end the program: a stop, a
// continue, or nothing. Every other one (SIGINT, SIGTERM, SIGUSR1, SIGALRM,
// SIGXCPU, SIGIO, SIGPWR, the real-time signals ...) would end it from
// outside; each one that still has its default action, neither ignored
// (nohup's SIGHUP) nor handled by someone in the process (a profiler's
// timer, a sanitizer's runtime: its handler is to run, and it ends
// nothing), nor blocked before we ran, is held during an install. SIGKILL
// and SIGSTOP cannot be held.
constexpr int harmless[] = {SIGCHLD, SIGCONT, SIGURG, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU};

bool ends_the_program(int s) {
  if (s == SIGKILL || s == SIGSTOP) return false;
  for (const int h : harmless)
    if (s == h) return false;
  return true;
}

sigset_t held;
sigset_t mask_before;
bool holding = false;

}  // namespace

void hold_interrupts() {
  sigset_t blocked_now;
  if (::sigprocmask(SIG_BLOCK, nullptr, &blocked_now) != 0) return;
  sigemptyset(&held);
  for (int s = 1; s <= SIGRTMAX; ++s) {
    if (!ends_the_program(s)) continue;
    struct sigaction action;
    if (::sigaction(s, nullptr, &action) != 0 || (action.sa_flags & SA_SIGINFO) != 0 ||
        action.sa_handler != SIG_DFL)
      continue;
    if (sigismember(&blocked_now, s) == 1) continue;
    sigaddset(&held, s);
  }
  holding = ::sigprocmask(SIG_BLOCK, &held, &mask_before) == 0;
}

// Takes every held signal that arrived (it would otherwise act the moment
// it is unblocked), then lets the signals through again.
bool release_interrupts() {
  if (!holding) return false;
  holding = false;
  bool arrived = false;
  const struct timespec now = {0, 0};
  for (;;) {
    const int s = ::sigtimedwait(&held, nullptr, &now);
    if (s > 0) {
      arrived = true;
      continue;
    }
    if (errno == EINTR) continue;
    break;
  }
  ::sigprocmask(SIG_SETMASK, &mask_before, nullptr);
  return arrived;
}

void exit(int status) {
  flush(Stream::out);
  flush(Stream::err);
  std::exit(status);
}

}  // namespace platform
