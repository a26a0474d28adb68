// The console's half that is the same on every platform: text waits in a
// buffer per stream until it is due, newlines become the platform's, a
// lost standard output goes on to standard error, and decimal numbers. Each
// platform writes the bytes (platform/console_device.h).
#include <type_traits>

#include "platform/console_device.h"
#include "platform/install_section.h"
#include "platform/platform.h"

namespace platform {

namespace {

// Zero at start, so they cost no bytes in a DOS program's file.
struct Pending {
  std::remove_const_t<decltype(device::pending_size)> used;  // the platform's own width
  char data[device::pending_size];
};

constinit Pending pending_out = {};
constinit Pending pending_err = {};

Pending& pending(Stream s) { return s == Stream::out ? pending_out : pending_err; }

// Writes what the stream holds. Once standard output is lost, its text goes
// to standard error, where the user may still see it. Nowhere is left to
// report a failed write to standard error.
void drain(Pending& p) {
  if (p.used == 0) return;
  const auto used = p.used;
  p.used = 0;
  const bool to_out = &p == &pending_out && !output_lost();
  if (device::write_all(to_out ? Stream::out : Stream::err, p.data, used) || !to_out) return;
  standard_output_failed();
  device::write_all(Stream::err, p.data, used);
}

void put(Pending& p, char c) {
  if (p.used == sizeof p.data) drain(p);
  p.data[p.used++] = c;
}

}  // namespace

// Standard output waits for a newline, or for the end of the write where
// it is shown at once; it is written before anything reaches standard
// error, which never waits.
void write(Stream s, const char* text, size_t length) {
  if (s == Stream::err) drain(pending_out);
  Pending& p = pending(s);
  bool newline = false;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') {
      if (device::crlf_newlines) put(p, '\r');
      newline = true;
    }
    put(p, text[i]);
  }
  if (s == Stream::err || newline || device::out_shown_at_once()) drain(p);
}

void flush(Stream s) { drain(pending(s)); }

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
