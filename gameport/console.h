// Where the calibration dialogue goes: standard output in the programs, a
// recording in the tests.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace gameport {

// A console type C provides write(const char*) and write_unsigned(uint32_t);
// a newline written to it is flushed at once. allow_break() is called over
// and over while the calibration waits for a button that may never come:
// it lets the user stop the program from the keyboard.
template <class C>
concept CalibrationConsole = requires(C& console, const char* text, uint32_t n) {
  console.write(text);
  console.write_unsigned(n);
  console.allow_break();
};

// Standard output through the platform, which flushes every newline; the
// break keys as the platform knows them.
struct StandardOutput {
  void write(const char* text) { platform::write(platform::Stream::out, text); }
  void write_unsigned(uint32_t value) { platform::write_unsigned(platform::Stream::out, value); }
  void allow_break() { platform::allow_break(); }
};

}  // namespace gameport
