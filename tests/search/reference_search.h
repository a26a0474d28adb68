// The search written the slow, literal way: the restart scan and the
// window-by-window walk exactly as the tools define them. The engine's
// matcher may be written more tightly, but must give these results.
// Freestanding: the host's unit tests and the DOS and Windows test
// program (tests/search/searcht.cpp) hold the search to it alike.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/template_set.h"

namespace reference {

// Restart scan: one byte after the start of every failed attempt.
inline int32_t restart_scan(const uint8_t* window, int32_t length, const uint8_t* templ,
                            const uint8_t* mask, int32_t n) {
  int32_t i = 0;
  int32_t k = 0;
  while (i < length) {
    const uint8_t byte = window[i];
    ++i;
    if (byte == templ[k] || mask[k] != 0) {
      ++k;
      if (k == n) return i - n;
    } else {
      i -= k;
      k = 0;
      if (i + n > length) return -1;
    }
  }
  return -1;
}

struct Find {
  int16_t index;   // -1: none
  int32_t offset;  // -1: none
  int32_t windows;
  // The first window was only partly filled from the file: what it found
  // depends on bytes left over from an earlier search, and no find in it
  // can be confirmed.
  bool undetermined;
};

// The window walk over the first `length` bytes of a file, which
// read(pos, into, count) gives (count bytes from pos, all within length).
template <class Read>
Find find_in(Read&& read, int64_t length, int32_t start, int32_t n, int32_t template_count,
             const engine::TemplateSet& set) {
  uint8_t window[2 * engine::max_block_length];
  int64_t pos = start;
  auto take = [&](uint8_t* into) {
    int64_t got = length - pos;
    if (got < 0) got = 0;
    if (got > n) got = n;
    if (got > 0) read(pos, into, static_cast<int32_t>(got));
    pos += got;
    return static_cast<int32_t>(got);
  };
  int32_t off = start;
  int32_t windows = 0;
  const bool partial = take(window) < n;
  for (;;) {
    const int32_t g = take(window + n);
    ++windows;
    if (partial) return {-1, -1, windows, true};
    for (int16_t t = 0; t < template_count; ++t) {
      const int32_t p = restart_scan(window, n + g, set.templates[t], set.mask, n);
      if (p != -1) return {t, off + p, windows, false};
    }
    if (g < n) return {-1, -1, windows, false};
    std::memcpy(window, window + n, static_cast<size_t>(n));
    off += n;
  }
}

// Whether N bytes from offset equal template t at every significant position.
template <class Read>
bool confirms_in(Read&& read, int64_t length, int32_t offset, int32_t n, int16_t t,
                 const engine::TemplateSet& set) {
  if (offset < 0 || offset + static_cast<int64_t>(n) > length) return false;
  uint8_t block[engine::max_block_length];
  read(offset, block, n);
  for (int32_t i = 0; i < n; ++i)
    if (set.mask[i] == 0 && block[i] != set.templates[t][i]) return false;
  return true;
}

// The same over a file held in memory.
inline Find find(const uint8_t* file, int64_t length, int32_t start, int32_t n,
                 int32_t template_count, const engine::TemplateSet& set) {
  return find_in(
      [file](int64_t pos, uint8_t* into, int32_t count) {
        std::memcpy(into, file + pos, static_cast<size_t>(count));
      },
      length, start, n, template_count, set);
}

inline bool confirms(const uint8_t* file, int64_t length, int32_t offset, int32_t n, int16_t t,
                     const engine::TemplateSet& set) {
  return confirms_in(
      [file](int64_t pos, uint8_t* into, int32_t count) {
        std::memcpy(into, file + pos, static_cast<size_t>(count));
      },
      length, offset, n, t, set);
}

inline int32_t marks_for(int32_t windows) { return (windows + 99) / 100; }

}  // namespace reference
