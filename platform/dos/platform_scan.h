// The search's inner loop in real mode: a four-instruction skip loop,
// inline in the search (a call per candidate would cost more than the
// bytes it passes over).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/no_pair_filter.h"

namespace platform {

// What the search reads at a time. A read of 8 KB or more goes past the
// read-ahead buffer straight into the search's, uncopied; 16 KB pieces
// make half as many int 21h reads, each of which costs DOSBox time beyond
// its instructions.
constexpr uint16_t preferred_read = 16384;

// No pair filter here: find_template takes the skip, four instructions per
// byte visited, for every mask.

// While at < end: at += shift[text[at]]. The result is the first value of
// at that is not below end. A shift table sends the bytes it wants looked
// at far past any end, so that one comparison per byte visited serves both
// for the end and for a find.
[[gnu::always_inline]] inline uint32_t skip(const uint8_t* text, uint32_t at, uint32_t end,
                                            const uint32_t* shift) {
  uint32_t byte;
  asm("jmp 2f\n"
      "1:\n\t"
      "movzbl (%[text],%[at]), %[byte]\n\t"
      "addl (%[shift],%[byte],4), %[at]\n"
      "2:\n\t"
      "cmpl %[end], %[at]\n\t"
      "jb 1b"
      : [at] "+r"(at), [byte] "=&r"(byte)
      : [text] "r"(text), [end] "r"(end), [shift] "r"(shift),
        "m"(*reinterpret_cast<const uint8_t(*)[]>(text)),
        "m"(*reinterpret_cast<const uint32_t(*)[256]>(shift))
      : "cc");
  return at;
}

}  // namespace platform
