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
bool holding = false;  // the install holds interrupts
bool held = false;     // one arrived meanwhile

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

// A write_out rule fails the flush as a full disk or a closed pipe would;
// once standard output is lost, its text goes to standard error.
void flush_out() {
  if (out_used == 0) return;
  const size_t used = out_used;
  out_used = 0;
  if (output_lost()) {
    write_all(2, out_buffer, used);
    return;
  }
  if (fault::fault_for(fault::Call::write_out, "").action != fault::Action::none) {
    standard_output_failed();
    write_all(2, out_buffer, used);
    return;
  }
  write_all(1, out_buffer, used);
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
  if (fault::any_file_open()) {
    write_all(2, "fault platform: a file is open while the user is asked\n", 55);
    fault::write_back();
    std::_Exit(98);
  }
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
void discard_typed_keys() {}

void hold_interrupts() { holding = true; }

bool release_interrupts() {
  holding = false;
  const bool arrived = held;
  held = false;
  return arrived;
}

namespace fault {

void signal_arrives() {
  if (holding) {
    held = true;
    return;
  }
  flush_out();
  write_back();
  std::_Exit(130);
}

}  // namespace fault

void exit(int status) {
  flush_out();
  fault::write_back();
  fault::report_unused_rules();
  std::exit(status);
}

}  // namespace platform
