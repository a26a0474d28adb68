// Console on the Linux host: "\n" newlines, standard output buffered and
// flushed at every newline, before standard error and before input.
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {

namespace {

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

void hold_interrupts() {}
bool release_interrupts() { return false; }

void exit(int status) {
  flush_out();
  std::exit(status);
}

}  // namespace platform
