// Console on the Linux host: file descriptors 0, 1 and 2, "\n" newlines;
// standard output is shown at every write when it is a terminal.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <unistd.h>

#include "platform/console_device.h"
#include "platform/install_section.h"
#include "platform/platform.h"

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

// A stream that a caller left non-blocking (O_NONBLOCK, common with an
// event loop's pipes) answers EAGAIN when it has nothing yet, or no room:
// that is no end and no failure, the stream is waited for. False when
// the error is another one.
bool waited_for(int fd, short event) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  struct pollfd p = {fd, event, 0};
  while (::poll(&p, 1, -1) < 0)
    if (errno != EINTR) return false;
  return true;
}

}  // namespace

bool device::write_all(Stream s, const char* data, size_t length) {
  const int fd = s == Stream::out ? 1 : 2;
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR || waited_for(fd, POLLOUT)) continue;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool device::out_shown_at_once() {
  if (out_is_terminal < 0) out_is_terminal = ::isatty(1) ? 1 : 0;
  return out_is_terminal == 1;
}

int read_char() {
  flush(Stream::out);
  for (;;) {
    unsigned char c;
    ssize_t n = ::read(0, &c, 1);
    if (n == 1) return c;
    if (n < 0 && (errno == EINTR || waited_for(0, POLLIN))) continue;
    return end_of_input;
  }
}

// Signals reach a host program whatever it is doing.
void allow_break() {}
void discard_typed_keys() {}

namespace {

// The signals whose default action does not end the program: a stop, a
// continue, or nothing. Every other one (SIGINT, SIGTERM, SIGUSR1, SIGALRM,
// SIGXCPU, SIGIO, SIGPWR, the real-time signals ...) would end it from
// outside; each one the user has not chosen to ignore (nohup's SIGHUP),
// nor blocked before we ran, is held during an install. SIGKILL and
// SIGSTOP cannot be held.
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
    if (::sigaction(s, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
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
