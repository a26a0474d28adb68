// Judging a name the directory search delivered, as DOS would have had
// it: which names DOS could never have delivered, and how a name passed
// over is shown so that it cannot act on the terminal.
#pragma once

#include "platform/platform.h"
#include "platform_names.h"  // per platform: names_in_utf8

namespace tools {

// Internal to tools/walk.cpp, its one includer: each function is inlined
// into its one caller, as in a file of its own it would cost the DOS
// programs calls.
namespace {

using platform::Stream;

// Where names are shown as UTF-8 (Linux, Windows), a byte from 0x80 on is
// shown as it is only inside a well-formed sequence of a character that
// neither controls the terminal (C1 controls, U+0080 to U+009F: 0x9B
// starts an escape sequence on some) nor turns the text's direction (the
// bidirectional marks, embeddings, overrides and isolates). On DOS, and on
// a Windows whose code page is not UTF-8, such bytes are the code page's
// letters.
enum class Bytes : uint8_t { shown, control, malformed };

// How the bytes at c are shown; length: how many bytes that covers.
Bytes judge(const char* c, uint16_t& length) {
  const auto b = [c](uint16_t i) { return static_cast<unsigned char>(c[i]); };
  length = 1;
  if (platform::is_control_byte(*c)) return Bytes::control;
  if (!platform::names_in_utf8() || b(0) < 0x80) return Bytes::shown;
  uint16_t n = 0;
  uint32_t code = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (b(0) >= 0xC2 && b(0) <= 0xDF) {
    n = 2, code = b(0) & 0x1F;
  } else if (b(0) >= 0xE0 && b(0) <= 0xEF) {
    n = 3, code = b(0) & 0x0F;
    if (b(0) == 0xE0) low = 0xA0;   // no overlong form
    if (b(0) == 0xED) high = 0x9F;  // no surrogate
  } else if (b(0) >= 0xF0 && b(0) <= 0xF4) {
    n = 4, code = b(0) & 0x07;
    if (b(0) == 0xF0) low = 0x90;
    if (b(0) == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return Bytes::malformed;
  }
  for (uint16_t i = 1; i < n; ++i) {
    const unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
    if (b(i) < lo || b(i) > hi) return Bytes::malformed;
    code = code << 6 | (b(i) & 0x3F);
  }
  length = n;
  const bool controls = (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E ||
                        code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
                        (code >= 0x2066 && code <= 0x2069);
  return controls ? Bytes::control : Bytes::shown;
}

// One byte as an escape (\n, \r, \t, \xHH).
void write_escape(unsigned char b) {
  static constexpr char hex[] = "0123456789abcdef";
  if (b == '\n') {
    platform::write(Stream::err, "\\n");
  } else if (b == '\r') {
    platform::write(Stream::err, "\\r");
  } else if (b == '\t') {
    platform::write(Stream::err, "\\t");
  } else {
    const char escape[] = {'\\', 'x', hex[b >> 4], hex[b & 15], '\0'};
    platform::write(Stream::err, escape);
  }
}

// A name whose bytes are no characters where names are UTF-8, as the judge
// finds it or as the platform marks a name it could not convert.
constexpr const char* text_not_utf8 = "\nFile name is not valid UTF-8";

// Why DOS could never have delivered this name, or nullptr: a path
// character would make the DOS path name another file, a control byte
// or character would reach the screen as it is, and so would bytes that
// are no characters.
const char* odd_name(const char* name) {
  const char* why = nullptr;
  uint16_t length;
  for (const char* c = name; *c != '\0'; c += length) {
    const Bytes bytes = judge(c, length);
    if (bytes == Bytes::control) return "\nFile name holds a control character";
    if (bytes == Bytes::malformed && why == nullptr) why = text_not_utf8;
    if (why != nullptr) continue;
    if (*c == '\\')
      why = "\nFile name holds a backslash";
    else if (*c == '/')
      why = "\nFile name holds a slash";
    else if (*c == ':')
      why = "\nFile name holds a colon";
  }
  return why;
}

// The name with every control byte or character, and every byte that is
// no character, written as escapes, so that it cannot move the cursor,
// forge a line or turn the text around.
void write_escaped(const char* name) {
  uint16_t length;
  for (const char* c = name; *c != '\0'; c += length) {
    if (judge(c, length) == Bytes::shown) {
      platform::write(Stream::err, c, length);
      continue;
    }
    for (uint16_t i = 0; i < length; ++i) write_escape(static_cast<unsigned char>(c[i]));
  }
}

}  // namespace
}  // namespace tools
