// Console on the Linux host: "\n" newlines, standard output buffered and
// flushed at every newline, before standard error and before input.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

namespace {

// A reader that goes away must not kill us in the middle of an install:
// a write to a closed pipe fails (EPIPE) like any other lost output, for
// the whole run, before main runs.
[[gnu::constructor]] void ignore_broken_pipes() { ::signal(SIGPIPE, SIG_IGN); }

char out_buffer[4096];
size_t out_used = 0;
int out_is_terminal = -1;  // decided at the first write

bool write_all(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Once standard output is lost (a full disk, a closed pipe), its text goes
// to standard error, where the user may still see it.
void flush_out() {
  if (out_used == 0) return;
  const size_t used = out_used;
  out_used = 0;
  if (output_lost() || !write_all(1, out_buffer, used)) {
    if (!output_lost()) standard_output_failed();
    write_all(2, out_buffer, used);
  }
}

bool out_terminal() {
  if (out_is_terminal < 0) out_is_terminal = ::isatty(1) ? 1 : 0;
  return out_is_terminal == 1;
}

}  // namespace

void write(Stream s, const char* text, size_t length) {
  if (s == Stream::err) {
    flush_out();
    write_all(2, text, length);
    return;
  }
  bool newline = false;
  for (size_t i = 0; i < length; ++i) {
    if (out_used == sizeof out_buffer) flush_out();
    out_buffer[out_used++] = text[i];
    if (text[i] == '\n') newline = true;
  }
  if (newline || out_terminal()) flush_out();
}

void flush(Stream s) {
  if (s == Stream::out) flush_out();
}

int read_char() {
  flush_out();
  for (;;) {
    unsigned char c;
    ssize_t n = ::read(0, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return end_of_input;
  }
}

// Signals reach a host program whatever it is doing.
void allow_break() {}
void discard_typed_keys() {}

namespace {

// The signals that would end the program from outside; each one the user
// has not chosen to ignore (nohup's SIGHUP), nor blocked before we ran, is
// held during an install.
constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
sigset_t held;
sigset_t mask_before;
bool holding = false;

}  // namespace

void hold_interrupts() {
  sigset_t blocked_now;
  if (::sigprocmask(SIG_BLOCK, nullptr, &blocked_now) != 0) return;
  sigemptyset(&held);
  for (const int s : interrupts) {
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
  flush_out();
  std::exit(status);
}

}  // namespace platform
