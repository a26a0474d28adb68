// DOS paths on the host: "\\" becomes "/", and each component is found
// regardless of case, an exact match first.
#pragma once

#include <cstddef>

namespace platform::host {

// Writes the native path for dos_path into out; false when it does not fit.
bool native_path(const char* dos_path, char* out, size_t capacity);

}  // namespace platform::host
