// The console of the fault platform: the real standard streams with "\n"
// newlines, buffered as on the host; the menu's wait is where the script
// lets another program change a file. The exit writes the folder back.
#include <cstdlib>
#include <cstring>

#include "platform/console_device.h"
#include "platform/fault/folder.h"
#include "platform/fault/script.h"
#include "platform/install_section.h"
#include "platform/platform.h"
#include "platform/posix/streams.h"

namespace platform {

namespace {

bool holding = false;  // the install holds interrupts
bool held = false;     // one arrived meanwhile

}  // namespace

// A write_out rule fails a write to standard output as a full disk or a
// closed pipe would.
bool device::write_all(Stream s, const char* data, size_t length) {
  if (s == Stream::err) return posix::write_all(2, data, length);
  if (fault::fault_for(fault::Call::write_out, "").action != fault::Action::none) return false;
  return posix::write_all(1, data, length);
}

// As a redirected stream on the host: standard output waits for a newline.
bool device::out_shown_at_once() { return false; }

int read_char() {
  flush(Stream::out);
  if (fault::any_file_open()) {
    const char* const text = "fault platform: a file is open while the user is asked\n";
    posix::write_all(2, text, std::strlen(text));
    fault::write_back();
    std::_Exit(98);
  }
  const fault::Verdict v = fault::fault_for(fault::Call::read_char, "");
  if (v.action == fault::Action::fail) return end_of_input;
  if (v.action == fault::Action::replace)
    fault::find_entry(v.dest.c_str())->bytes = fault::find_entry(v.source.c_str())->bytes;
  const int c = posix::read_byte(0);
  return c < 0 ? end_of_input : c;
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
  flush(Stream::out);
  flush(Stream::err);
  write_back();
  std::_Exit(130);
}

}  // namespace fault

void exit(int status) {
  flush(Stream::out);
  flush(Stream::err);
  fault::write_back();
  fault::report_unused_rules();
  std::exit(status);
}

}  // namespace platform
