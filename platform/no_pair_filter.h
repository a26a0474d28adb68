// The pair filter's answer for a platform that has none (DOS): the search
// then takes the skip for every mask. The filter's names are here for the
// search's sake, never called: nothing to plan, every start a candidate.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr bool has_pair_filter = false;
struct PairFilter {};
template <size_t T, size_t N>
PairFilter plan_pair_filter(const uint8_t (&)[T][N], int, const uint8_t (&)[N], uint16_t) {
  return {};
}
inline uint32_t next_pair_candidate(const uint8_t*, uint32_t from, uint32_t, const PairFilter&) {
  return from;
}

}  // namespace platform
