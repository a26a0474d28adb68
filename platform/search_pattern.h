// A directory search's pattern ("flight\\*.exe") in its two parts, the
// folder and the name pattern, as the host's, Windows' and the fault
// platform's Find First take it apart.
#pragma once

#include <cstddef>

namespace platform {

struct PatternParts {
  size_t folder_length;  // the folder with its last separator ("flight\\"); 0: none
  const char* wildcard;  // the name pattern, what follows it ("*.exe")
};

// The separators are a backslash and a slash, and on Windows also a
// drive's colon (with_colon).
constexpr PatternParts split_pattern(const char* pattern, bool with_colon = false) {
  const char* last = pattern;
  for (const char* c = pattern; *c != '\0'; ++c)
    if (*c == '\\' || *c == '/' || (with_colon && *c == ':')) last = c + 1;
  return {static_cast<size_t>(last - pattern), last};
}

}  // namespace platform
