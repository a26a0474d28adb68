// The search's two inner loops on the host: plain C++ that the compiler
// and the C library make fast (memchr is a vector loop).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// memchr passes over bytes far faster than a skip loop can look up its
// table (each step waits for the byte, then for its shift), so the host
// keeps the pair scan.
constexpr uint16_t shortest_run_to_skip = 0xFFFF;

// Moves at one past the next byte equal to key among those from at up to
// end (at < end) whose partner, gap bytes after at's new place, equals
// partner; false when there is none.
[[gnu::always_inline]] inline bool next_pair(const uint8_t*& at, const uint8_t* end, uint8_t key,
                                             int32_t gap, uint8_t partner) {
  for (;;) {
    const void* p = __builtin_memchr(at, key, static_cast<size_t>(end - at));
    if (p == nullptr) return false;
    at = static_cast<const uint8_t*>(p) + 1;
    if (at[gap] == partner) return true;
    if (at == end) return false;
  }
}

// While at < end: at += shift[text[at]]. The result is the first value of
// at that is not below end.
[[gnu::always_inline]] inline uint32_t skip(const uint8_t* text, uint32_t at, uint32_t end,
                                            const uint32_t* shift) {
  while (at < end) at += shift[text[at]];
  return at;
}

}  // namespace platform
