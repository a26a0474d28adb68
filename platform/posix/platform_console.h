// What the shared console half needs to know of this platform's streams.
#pragma once

#include <cstddef>

namespace platform::device {

constexpr bool crlf_newlines = false;  // "\n" ends a line
constexpr size_t pending_size = 4096;  // bytes a stream keeps before it writes

}  // namespace platform::device
