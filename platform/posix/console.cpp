// Console on a POSIX system: file descriptors 0, 1 and 2, "\n" newlines;
// standard output is shown at every write when it is a terminal. Which
// signals an install holds, and how, is the system's own
// (platform/linux/signals.cpp).
#include <unistd.h>
#include <csignal>
#include <cstdlib>

#include "platform/console_device.h"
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

// Signals reach a POSIX program whatever it is doing.
void allow_break() {}
void discard_typed_keys() {}

void exit(int status) {
  flush(Stream::out);
  flush(Stream::err);
  std::exit(status);
}

}  // namespace platform
