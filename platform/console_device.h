// The half of the console each platform writes itself. The other half,
// platform/console_text.cpp, is the same everywhere: it keeps the text
// until it is due, puts in the platform's newline, and sends standard
// output to standard error once it is lost.
#pragma once

#include <cstddef>

#include "platform/platform.h"
#include "platform_console.h"  // per platform: crlf_newlines, pending_size

namespace platform::device {

// Writes all of it to the stream; false when the write failed or fell
// short (a full disk, a closed pipe, a device that gave up).
bool write_all(Stream s, const char* data, size_t length);

// Standard output shows each text at once (a terminal, the console): it
// is written at the end of every write, not only at a newline, so that a
// prompt is on the screen before we wait.
bool out_shown_at_once();

}  // namespace platform::device
