// xorshift32: small, seeded, the same on every machine and in real mode;
// the random cases of the unit tests and of the search's shared table
// (tests/search/cases.h) draw from it.
#pragma once

#include <cstdint>

namespace test_random {

inline uint32_t next_random(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

}  // namespace test_random
