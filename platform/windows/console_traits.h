// What the shared console half needs to know of this platform's streams.
#pragma once

#include <cstddef>

namespace platform::device {

constexpr bool crlf_newlines = true;   // the program writes "\r\n" itself, as on DOS
constexpr size_t pending_size = 4096;  // bytes a stream keeps before it writes

// Names come from the A functions in the ANSI code page: UTF-8 where the
// programs' manifest could set it (Windows 10 version 1903 on, wine), else
// the system's own (1252 and the like), whose bytes from 0x80 are letters.
bool names_in_utf8();

}  // namespace platform::device
