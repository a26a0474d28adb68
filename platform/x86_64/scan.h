// The search's inner loops on x86-64, shared by the platforms that run
// there (linux, windows, fault): the pair filter (pair_filter.h), planned
// for the templates by pair_filter_plan.h, and the skip in plain C++. On
// another processor the filter looks at one start at a time.
#pragma once

#include <cstdint>

#include "platform/x86_64/pair_filter_plan.h"

namespace platform {

// What the search reads at a time: as much as a 16-bit count allows beside
// the stretch's two blocks. The Linux and Windows hosts read it straight
// into the search's buffer (read_ahead.h), so fewer, larger reads are
// fewer system calls.
constexpr uint16_t preferred_read = 65024;

// This platform has the pair filter: find_template passes over the starts
// with it.
constexpr bool has_pair_filter = true;

// While at < end: at += shift[text[at]]. The result is the first value of
// at that is not below end.
[[gnu::always_inline]] inline uint32_t skip(const uint8_t* text, uint32_t at, uint32_t end,
                                            const uint32_t* shift) {
  while (at < end) at += shift[text[at]];
  return at;
}

}  // namespace platform
