// Text and decimal numbers on the console, the same on every platform:
// each platform supplies only write(stream, text, length).
#include "platform/platform.h"

namespace platform {

void write(Stream s, const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  write(s, text, length);
}

void write(Stream s, const char* before, const char* name, const char* after) {
  write(s, before);
  write(s, name);
  write(s, after);
}

void write_char(Stream s, char c) { write(s, &c, 1); }

void write_unsigned(Stream s, uint32_t value) {
  char digits[10];
  size_t n = 0;
  do {
    digits[sizeof digits - 1 - n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  write(s, digits + sizeof digits - n, n);
}

void write_signed(Stream s, int32_t value) {
  if (value < 0) {
    write_char(s, '-');
    write_unsigned(s, 0u - static_cast<uint32_t>(value));
  } else {
    write_unsigned(s, static_cast<uint32_t>(value));
  }
}

}  // namespace platform

namespace platform {

namespace {

constinit bool in_install = false;
constinit bool stdout_lost = false;

constexpr char text_output_lost[] = "\nUnable to write to standard output; the program ends\n";
constexpr char text_interrupted[] = "\nInterrupted; the program ends\n";

}  // namespace

void standard_output_failed() {
  const bool first = !stdout_lost;
  stdout_lost = true;
  if (in_install) return;
  if (first) write(Stream::err, text_output_lost);
  exit(2);
}

bool output_lost() { return stdout_lost; }

void begin_install() {
  hold_interrupts();
  in_install = true;
}

void end_install() {
  in_install = false;
  const bool interrupted = release_interrupts();
  if (stdout_lost) {
    write(Stream::err, text_output_lost);
    exit(2);
  }
  if (interrupted) {
    write(Stream::err, text_interrupted);
    exit(2);
  }
}

}  // namespace platform
