// The console of the fault platform: the real standard streams with "\n"
// newlines, buffered as on the host; the menu's wait is where the script
// lets another program change a file. The exit writes the folder back.
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "platform/fault/folder.h"
#include "platform/platform.h"
#include "platform/fault/script.h"

namespace platform {

namespace {

char out_buffer[4096];
size_t out_used = 0;

void write_all(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void flush_out() {
  write_all(1, out_buffer, out_used);
  out_used = 0;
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
  if (newline) flush_out();
}

void flush(Stream s) {
  if (s == Stream::out) flush_out();
}

int read_char() {
  flush_out();
  const fault::Verdict v = fault::fault_for(fault::Call::read_char, "");
  if (v.action == fault::Action::fail) return end_of_input;
  if (v.action == fault::Action::replace)
    fault::find_entry(v.dest.c_str())->bytes = fault::find_entry(v.source.c_str())->bytes;
  for (;;) {
    unsigned char c;
    ssize_t n = ::read(0, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return end_of_input;
  }
}

void allow_break() {}

void exit(int status) {
  flush_out();
  fault::write_back();
  fault::report_unused_rules();
  std::exit(status);
}

}  // namespace platform
