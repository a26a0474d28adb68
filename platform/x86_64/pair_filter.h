// The pair filter: it passes over every start whose two chosen significant
// bytes match no template, a vector of starts at a time: with AVX2 where
// the processor has it (looking the template up by a key byte, and 64
// starts a vector where the block allows), with SSE2 (every x86-64 has it)
// otherwise, one at a time elsewhere. What it looks for is planned beside
// it (pair_filter_plan.h).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform {

// The filter's view of the templates: the block positions of two
// significant bytes (the same one twice when the mask leaves only one) and
// each template's bytes there.
struct PairFilter {
  static constexpr int most_templates = 3;
  uint16_t first;
  uint16_t second;
  uint8_t count;  // 1 to most_templates
  uint8_t first_bytes[most_templates];
  uint8_t second_bytes[most_templates];
  // Set by prepare_pair_filter: key_quality of the first bytes. With a
  // key, the low four bits of a start's first byte name the one template
  // it can hold, and AVX2 looks that template's two bytes up (vpshufb)
  // instead of comparing with every template's: half the vector
  // instructions for three.
  uint8_t key;
  uint8_t first_table[16];   // by low four bits: that template's first byte
  uint8_t second_table[16];  // and its second
  // Spread, where the block is long enough and the processor has AVX2:
  // the starts whose place in their 64 (s & 63) is below 32 are looked at
  // 32 bytes further on, at first + 32 and second + 32, where the templates
  // hold far_first_bytes and far_second_bytes, so that one vector of
  // positions serves 64 starts. The key then covers both sets of bytes,
  // and far_table tells which a key names.
  bool spread;
  uint8_t far_first_bytes[most_templates];
  uint8_t far_second_bytes[most_templates];
  uint8_t far_table[16];  // FFh: a far byte
};

// How well the templates' bytes at a position serve as the first ones of a
// filter: 2 when they differ in their low four bits and are all below
// 80h (vpshufb takes them as they are), 1 when they differ in their low
// four bits (the other four are cleared first), 0 otherwise.
inline int key_quality(const uint8_t* first_bytes, int count) {
  if (count < 2) return 0;  // one byte: a comparison is as cheap
  bool low = true;
  for (int i = 0; i < count; ++i) {
    if (first_bytes[i] >= 0x80) low = false;
    for (int k = i + 1; k < count; ++k)
      if (((first_bytes[i] ^ first_bytes[k]) & 0x0F) == 0) return 0;
  }
  return low ? 2 : 1;
}

// Fills key and the tables from the positions and bytes; a spread filter
// needs a key over both sets of bytes.
inline void prepare_pair_filter(PairFilter& f) {
  uint8_t bytes[2 * PairFilter::most_templates];
  int keys = 0;
  for (int k = 0; k < f.count; ++k) bytes[keys++] = f.first_bytes[k];
  if (f.spread)
    for (int k = 0; k < f.count; ++k) bytes[keys++] = f.far_first_bytes[k];
  f.key = static_cast<uint8_t>(key_quality(bytes, keys));
  for (int j = 0; j < 16; ++j) {
    // No byte with low bits j equals an entry with other low bits.
    f.first_table[j] = static_cast<uint8_t>(j ^ 1);
    f.second_table[j] = 0;
    f.far_table[j] = 0;
  }
  if (f.key == 0) return;
  for (int k = 0; k < f.count; ++k) {
    f.first_table[f.first_bytes[k] & 0x0F] = f.first_bytes[k];
    f.second_table[f.first_bytes[k] & 0x0F] = f.second_bytes[k];
    if (!f.spread) continue;
    f.first_table[f.far_first_bytes[k] & 0x0F] = f.far_first_bytes[k];
    f.second_table[f.far_first_bytes[k] & 0x0F] = f.far_second_bytes[k];
    f.far_table[f.far_first_bytes[k] & 0x0F] = 0xFF;
  }
}

// How the filter looks at the bytes.
enum class FilterPath : uint8_t { one_at_a_time, sse2, avx2 };

namespace scan_detail {

constexpr uint8_t unchosen = 0xFF;
inline constinit uint8_t chosen_path = unchosen;

inline FilterPath widest_path() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? FilterPath::avx2 : FilterPath::sse2;
#else
  return FilterPath::one_at_a_time;
#endif
}

// Whether start s holds template k's two bytes, for some k.
[[gnu::always_inline]] inline bool is_candidate(const uint8_t* a, const uint8_t* b, uint32_t s,
                                                const PairFilter& f) {
  if (f.spread && (s & 63) < 32) {
    for (int k = 0; k < f.count; ++k)
      if (a[s + 32] == f.far_first_bytes[k] && b[s + 32] == f.far_second_bytes[k]) return true;
    return false;
  }
  for (int k = 0; k < f.count; ++k)
    if (a[s] == f.first_bytes[k] && b[s] == f.second_bytes[k]) return true;
  return false;
}

#if defined(__x86_64__)
// The vector loops look at whole vectors of starts only, none past last,
// so that no byte past the last start's block is read. They return the
// first candidate, or last + 1 when there is none, with found set; found
// is clear when fewer starts than a vector holds lie between 0 and last,
// and the starts from the result on are left to the caller.

// The starts at..at + 31 (at..at + 15) that hold some template's bytes.
template <int T>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i hits_avx2(const uint8_t* a,
                                                                     const uint8_t* b, uint32_t at,
                                                                     const __m256i* x,
                                                                     const __m256i* y) {
  const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at));
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at));
  __m256i r = _mm256_and_si256(_mm256_cmpeq_epi8(u, x[0]), _mm256_cmpeq_epi8(v, y[0]));
#pragma GCC unroll 3
  for (int k = 1; k < T; ++k)
    r = _mm256_or_si256(r,
                        _mm256_and_si256(_mm256_cmpeq_epi8(u, x[k]), _mm256_cmpeq_epi8(v, y[k])));
  return r;
}

template <int T>
[[gnu::always_inline]] inline __m128i hits_sse2(const uint8_t* a, const uint8_t* b, uint32_t at,
                                                const __m128i* x, const __m128i* y) {
  const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
  __m128i r = _mm_and_si128(_mm_cmpeq_epi8(u, x[0]), _mm_cmpeq_epi8(v, y[0]));
#pragma GCC unroll 3
  for (int k = 1; k < T; ++k)
    r = _mm_or_si128(r, _mm_and_si128(_mm_cmpeq_epi8(u, x[k]), _mm_cmpeq_epi8(v, y[k])));
  return r;
}

// With a key of quality Q.
template <int Q>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i keyed_hits_avx2(
    const uint8_t* a, const uint8_t* b, uint32_t at, __m256i first_table, __m256i second_table) {
  const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at));
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at));
  // Quality 2: a byte of 80h or more looks up 0, which equals no such byte
  // (and no first byte is one).
  const __m256i key = Q == 2 ? u : _mm256_and_si256(u, _mm256_set1_epi8(0x0F));
  return _mm256_and_si256(_mm256_cmpeq_epi8(u, _mm256_shuffle_epi8(first_table, key)),
                          _mm256_cmpeq_epi8(v, _mm256_shuffle_epi8(second_table, key)));
}

// T templates compared one by one; T = 0 and T = -1: the look-up with a
// key of quality 1 and 2.
template <int T>
[[gnu::target("avx2")]] uint32_t pass_avx2(const uint8_t* a, const uint8_t* b, uint32_t s,
                                           uint32_t last, const PairFilter& f, bool& found) {
  constexpr bool keyed = T <= 0;
  constexpr int quality = T == -1 ? 2 : 1;
  __m256i x[T > 0 ? T : 1], y[T > 0 ? T : 1];
#pragma GCC unroll 3
  for (int k = 0; k < T; ++k) {
    x[k] = _mm256_set1_epi8(static_cast<char>(f.first_bytes[k]));
    y[k] = _mm256_set1_epi8(static_cast<char>(f.second_bytes[k]));
  }
  found = true;
  const __m256i first_table =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f.first_table)));
  const __m256i second_table = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.second_table)));
  // Four vectors a turn: one test for 128 starts, and the loop's only
  // taken branch its own; a turn with a candidate is looked at again
  // vector by vector below.
  if (s <= last && last - s >= 127) {
    for (const uint32_t end = last - 127; s <= end; s += 128) {
      const __m256i r0 = keyed ? keyed_hits_avx2<quality>(a, b, s, first_table, second_table)
                               : hits_avx2<T>(a, b, s, x, y);
      const __m256i r1 = keyed ? keyed_hits_avx2<quality>(a, b, s + 32, first_table, second_table)
                               : hits_avx2<T>(a, b, s + 32, x, y);
      const __m256i r2 = keyed ? keyed_hits_avx2<quality>(a, b, s + 64, first_table, second_table)
                               : hits_avx2<T>(a, b, s + 64, x, y);
      const __m256i r3 = keyed ? keyed_hits_avx2<quality>(a, b, s + 96, first_table, second_table)
                               : hits_avx2<T>(a, b, s + 96, x, y);
      const __m256i r = _mm256_or_si256(_mm256_or_si256(r0, r1), _mm256_or_si256(r2, r3));
      if (__builtin_expect(!_mm256_testz_si256(r, r), 0)) break;
    }
  }
  for (; s <= last && last - s >= 31; s += 32) {
    const __m256i r = keyed ? keyed_hits_avx2<quality>(a, b, s, first_table, second_table)
                            : hits_avx2<T>(a, b, s, x, y);
    const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(r));
    if (bits != 0) return s + static_cast<uint32_t>(__builtin_ctz(bits));
  }
  // Fewer than 32 starts left: the vector that ends at the last start,
  // without those before s (passed over already, or before from).
  if (s <= last && last >= 31) {
    const uint32_t at = last - 31;
    const __m256i r = keyed ? keyed_hits_avx2<quality>(a, b, at, first_table, second_table)
                            : hits_avx2<T>(a, b, at, x, y);
    const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(r)) >> (s - at);
    return bits != 0 ? s + static_cast<uint32_t>(__builtin_ctz(bits)) : last + 1;
  }
  found = false;
  return s;
}

template <int T>
uint32_t pass_sse2(const uint8_t* a, const uint8_t* b, uint32_t s, uint32_t last,
                   const PairFilter& f, bool& found) {
  __m128i x[T], y[T];
#pragma GCC unroll 3
  for (int k = 0; k < T; ++k) {
    x[k] = _mm_set1_epi8(static_cast<char>(f.first_bytes[k]));
    y[k] = _mm_set1_epi8(static_cast<char>(f.second_bytes[k]));
  }
  found = true;
  // Four vectors a turn, as above.
  if (s <= last && last - s >= 63) {
    for (const uint32_t end = last - 63; s <= end; s += 64) {
      const __m128i r = _mm_or_si128(
          _mm_or_si128(hits_sse2<T>(a, b, s, x, y), hits_sse2<T>(a, b, s + 16, x, y)),
          _mm_or_si128(hits_sse2<T>(a, b, s + 32, x, y), hits_sse2<T>(a, b, s + 48, x, y)));
      if (__builtin_expect(_mm_movemask_epi8(r) != 0, 0)) break;
    }
  }
  for (; s <= last && last - s >= 15; s += 16) {
    const uint32_t bits = static_cast<uint32_t>(_mm_movemask_epi8(hits_sse2<T>(a, b, s, x, y)));
    if (bits != 0) return s + static_cast<uint32_t>(__builtin_ctz(bits));
  }
  if (s <= last && last >= 15) {  // as above
    const uint32_t at = last - 15;
    const uint32_t bits =
        static_cast<uint32_t>(_mm_movemask_epi8(hits_sse2<T>(a, b, at, x, y))) >> (s - at);
    return bits != 0 ? s + static_cast<uint32_t>(__builtin_ctz(bits)) : last + 1;
  }
  found = false;
  return s;
}

// The spread filter with a key of quality Q: the 64 starts from 64 * g on
// as bits, the lowest for start 64 * g. Group g's positions are
// 64 * g + 32 + first onwards (those of its near starts, and 32 bytes on
// from its far ones).
template <int Q>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i spread_hits_avx2(
    const uint8_t* a, const uint8_t* b, uint32_t g, __m256i first_table, __m256i second_table) {
  return keyed_hits_avx2<Q>(a, b, 64 * g + 32, first_table, second_table);
}

[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t spread_bits(
    __m256i hits, const uint8_t* a, uint32_t g, __m256i far_table, int quality) {
  const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 64 * g + 32));
  const __m256i key = quality == 2 ? u : _mm256_and_si256(u, _mm256_set1_epi8(0x0F));
  const uint32_t all = static_cast<uint32_t>(_mm256_movemask_epi8(hits));
  const uint32_t far = static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_and_si256(hits, _mm256_shuffle_epi8(far_table, key))));
  return far | static_cast<uint64_t>(all & ~far) << 32;
}

template <int Q>
[[gnu::target("avx2")]] uint32_t pass_spread_avx2(const uint8_t* a, const uint8_t* b, uint32_t s,
                                                  uint32_t last, const PairFilter& f, bool& found) {
  const __m256i first_table =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f.first_table)));
  const __m256i second_table = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.second_table)));
  const __m256i far_table =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f.far_table)));
  found = true;
  // Group g can be looked at while 64 * g + 31 <= last: its last position
  // read is then that of start last's far bytes at most. Its starts past
  // last are cut off, and those before s in the first.
  uint32_t g = s >> 6;
  if (s > last || last < 31) {
    found = false;
    return s;
  }
  const uint32_t groups = (last - 31) / 64 + 1;  // groups 0 to groups - 1 can be looked at
  uint64_t head = ~uint64_t{0} << (s & 63);
  while (g < groups) {
    // Four groups a turn while they lie before the last one, as in pass_avx2.
    for (; g + 4 < groups; g += 4) {
      const __m256i r = _mm256_or_si256(
          _mm256_or_si256(spread_hits_avx2<Q>(a, b, g, first_table, second_table),
                          spread_hits_avx2<Q>(a, b, g + 1, first_table, second_table)),
          _mm256_or_si256(spread_hits_avx2<Q>(a, b, g + 2, first_table, second_table),
                          spread_hits_avx2<Q>(a, b, g + 3, first_table, second_table)));
      if (__builtin_expect(!_mm256_testz_si256(r, r), 0)) break;
      head = ~uint64_t{0};
    }
    uint64_t bits =
        spread_bits(spread_hits_avx2<Q>(a, b, g, first_table, second_table), a, g, far_table, Q) &
        head;
    head = ~uint64_t{0};
    if (last - 64 * g < 63) bits &= (uint64_t{2} << (last - 64 * g)) - 1;
    if (bits != 0) return 64 * g + static_cast<uint32_t>(__builtin_ctzll(bits));
    ++g;
  }
  // At most 31 starts are left, all of them far ones.
  found = false;
  return 64 * g > s ? 64 * g : s;
}

template <int T>
uint32_t pass(FilterPath path, const uint8_t* a, const uint8_t* b, uint32_t s, uint32_t last,
              const PairFilter& f, bool& found) {
  if (path == FilterPath::avx2 && f.spread && f.key != 0)
    return f.key == 2 ? pass_spread_avx2<2>(a, b, s, last, f, found)
                      : pass_spread_avx2<1>(a, b, s, last, f, found);
  if (path == FilterPath::avx2)
    return f.key == 2   ? pass_avx2<-1>(a, b, s, last, f, found)
           : f.key == 1 ? pass_avx2<0>(a, b, s, last, f, found)
                        : pass_avx2<T>(a, b, s, last, f, found);
  return pass_sse2<T>(a, b, s, last, f, found);
}
#endif

}  // namespace scan_detail

// The filter path in use: the widest the processor has, unless a test
// chose another.
inline FilterPath filter_path() {
  if (scan_detail::chosen_path == scan_detail::unchosen)
    scan_detail::chosen_path = static_cast<uint8_t>(scan_detail::widest_path());
  return static_cast<FilterPath>(scan_detail::chosen_path);
}

// Whether a spread filter would be looked at with vectors now.
inline bool spreads() { return filter_path() == FilterPath::avx2; }

// For the tests and the benchmark: makes path the one in use; false, and
// nothing changed, when the processor does not have it.
inline bool use_filter_path(FilterPath path) {
  if (static_cast<uint8_t>(path) > static_cast<uint8_t>(scan_detail::widest_path())) return false;
  scan_detail::chosen_path = static_cast<uint8_t>(path);
  return true;
}

// The first start s from `from` to last (from <= last + 1) that holds some
// template's two bytes (text[s + first], text[s + second]; for a spread
// filter's far starts those 32 bytes on), or last + 1. Reads no byte past
// text[last + max(first, second)] (32 bytes further for a spread filter).
inline uint32_t next_pair_candidate(const uint8_t* text, uint32_t from, uint32_t last,
                                    const PairFilter& f) {
  const uint8_t* const a = text + f.first;
  const uint8_t* const b = text + f.second;
  uint32_t s = from;
#if defined(__x86_64__)
  const FilterPath path = filter_path();
  // A spread filter's vectors need AVX2 and a key; elsewhere one at a time.
  if (path != FilterPath::one_at_a_time &&
      (!f.spread || (path == FilterPath::avx2 && f.key != 0))) {
    bool found = false;
    switch (f.count) {
      case 1: s = scan_detail::pass<1>(path, a, b, s, last, f, found); break;
      case 2: s = scan_detail::pass<2>(path, a, b, s, last, f, found); break;
      default: s = scan_detail::pass<3>(path, a, b, s, last, f, found); break;
    }
    if (found) return s;
  }
#endif
  // What is left over at the end, or everything where there are no vectors.
  for (; s <= last; ++s)
    if (scan_detail::is_candidate(a, b, s, f)) return s;
  return last + 1;
}

}  // namespace platform
