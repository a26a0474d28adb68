// Which two positions the pair filter looks at, chosen from the templates'
// bytes and the mask alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/x86_64/pair_filter.h"

namespace platform {

namespace plan_detail {

// The filter looks at two significant positions of every start, the same
// two for all templates, so that each vector of starts is loaded once for
// all of them. Executables are full of a few byte values (zero fill,
// all-ones, small numbers, the commonest opcodes and ModR/M bytes of
// 16-bit code), and a start whose two bytes match is compared whole: the
// positions chosen are those where every template's byte is rare.
// Commonest first.
constexpr uint8_t common_bytes[] = {
    0x00, 0xFF, 0x01, 0x8B, 0x02, 0x89, 0x04, 0x06, 0x46, 0x5E, 0x76, 0x26, 0xE8, 0x83, 0x03, 0x08,
    0x10, 0x20, 0x74, 0x75, 0x50, 0x0E, 0x1E, 0x07, 0x8E, 0xC3, 0xEB, 0x80, 0xB8, 0x0F, 0xC7, 0x56,
};

// Higher for rarer bytes; the same for all bytes not in the list.
inline uint8_t rarity(uint8_t b) {
  uint8_t i = 0;
  while (i < sizeof common_bytes && common_bytes[i] != b) ++i;
  return i;
}

// The significant position other than `other` whose commonest template
// byte is the rarest, among those where the templates' bytes make the best
// key for the filter when keyed is set (the first of equal ones); n when
// there is none.
template <size_t T, size_t N>
uint16_t rarest_position(const uint8_t (&templates)[T][N], int count, const uint8_t (&mask)[N],
                         uint16_t n, uint16_t other, bool keyed) {
  uint16_t best = n;
  int16_t best_score = -1;
  for (uint16_t p = 0; p < n; ++p) {
    if (mask[p] != 0 || p == other) continue;
    uint8_t bytes[T];
    int16_t r = 0x100;
    for (int k = 0; k < count; ++k) {
      bytes[k] = templates[k][p];
      const int16_t here = rarity(bytes[k]);
      if (here < r) r = here;
    }
    const int16_t score = static_cast<int16_t>(r + (keyed ? 0x200 * key_quality(bytes, count) : 0));
    if (score > best_score) {
      best = p;
      best_score = score;
    }
  }
  return best;
}

// A spread filter (first, second = first + d, and both 32 bytes on, all
// significant, the templates' bytes at first and first + 32 a key), the
// one with the best key and the rarest bytes; false when the block has
// none.
template <size_t T, size_t N>
bool spread_filter(const uint8_t (&templates)[T][N], int count, const uint8_t (&mask)[N],
                   uint16_t n, PairFilter& f) {
  if (n < 34) return false;
  int16_t rare[N];
  for (uint16_t p = 0; p < n; ++p) {
    rare[p] = 0x100;
    for (int k = 0; k < count; ++k) {
      const int16_t here = rarity(templates[k][p]);
      if (here < rare[p]) rare[p] = here;
    }
  }
  int32_t best_score = -1;
  for (uint16_t c = 0; c + 33 < n; ++c) {
    if (mask[c] != 0 || mask[c + 32] != 0) continue;
    uint8_t keys[2 * T];
    for (int k = 0; k < count; ++k) {
      keys[k] = templates[k][c];
      keys[count + k] = templates[k][c + 32];
    }
    const int quality = key_quality(keys, 2 * count);
    if (quality == 0) continue;
    for (uint16_t d = 1; c + 32 + d < n; ++d) {
      if (mask[c + d] != 0 || mask[c + 32 + d] != 0) continue;
      int16_t r = rare[c] < rare[c + d] ? rare[c] : rare[c + d];
      if (rare[c + 32] < r) r = rare[c + 32];
      if (rare[c + 32 + d] < r) r = rare[c + 32 + d];
      const int32_t score = 0x200 * quality + r;
      if (score <= best_score) continue;
      best_score = score;
      f.first = c;
      f.second = static_cast<uint16_t>(c + d);
    }
  }
  if (best_score < 0) return false;
  f.spread = true;
  f.count = static_cast<uint8_t>(count);
  for (int k = 0; k < count; ++k) {
    f.first_bytes[k] = templates[k][f.first];
    f.second_bytes[k] = templates[k][f.second];
    f.far_first_bytes[k] = templates[k][f.first + 32];
    f.far_second_bytes[k] = templates[k][f.second + 32];
  }
  prepare_pair_filter(f);
  return true;
}

}  // namespace plan_detail

// The filter for templates 0 to count - 1 (each n bytes, N at most, with
// the one mask); at least one position must be significant. Spread where
// it can be; else its first position is the one that makes the best key
// for the filter, the rarest of those.
template <size_t T, size_t N>
PairFilter plan_pair_filter(const uint8_t (&templates)[T][N], int count, const uint8_t (&mask)[N],
                            uint16_t n) {
  static_assert(T <= PairFilter::most_templates);
  PairFilter f{};
  if (spreads() && plan_detail::spread_filter(templates, count, mask, n, f)) return f;
  f.first = plan_detail::rarest_position(templates, count, mask, n, n, true);
  f.second = plan_detail::rarest_position(templates, count, mask, n, f.first, false);
  if (f.second == n) f.second = f.first;  // only one significant position
  f.count = static_cast<uint8_t>(count);
  for (int k = 0; k < count; ++k) {
    f.first_bytes[k] = templates[k][f.first];
    f.second_bytes[k] = templates[k][f.second];
  }
  prepare_pair_filter(f);
  return f;
}

}  // namespace platform
