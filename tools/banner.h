// The banner both tools open with.
#pragma once

#include "platform/platform.h"

namespace tools {

// Title and credits come without line ends: one is added after the title, and a blank line follows
// the credits and the closing notice.
inline void print_banner(const char* title, const char* credits) {
  using platform::Stream;
  platform::write(Stream::out, title);
  platform::write(Stream::out, "\n");
  platform::write(Stream::out, credits);
  platform::write(Stream::out, "\n\n");
  platform::write(Stream::out, "THIS PATCH IS NOT SUPPORTED BY VX!!\n");
  platform::write(Stream::out, "Read the manual file before using this patch!\n\n");
}

}  // namespace tools
