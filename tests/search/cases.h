// The search's cases, one source for every test program that holds the
// search to the reference walk (tests/search/reference_search.h): the host's
// unit tests and SEARCHT, the freestanding program built for DOS and
// Windows (tests/search/searcht.cpp). Freestanding: fixed arrays, no heap,
// a small deterministic generator, and files described rather than held,
// so that a 64 KB .COM can write and check cases longer than its memory.
//
// A case is a template set, a mask, a file length and start offset, and
// the file's bytes as a function of their position: a filler (random
// bytes of an alphabet, a periodic unit, or the templates' own bytes),
// templates planted over it (some one byte off: near misses), and for
// periodic files bytes flipped here and there afterwards.
#pragma once

#include <cstdint>

#include "engine/profile.h"
#include "engine/template_set.h"
#include "platform_scan.h"  // the platform's preferred read: where the stretches end
#include "tests/random.h"
#include "tools/profiles.h"

namespace search_cases {

using engine::max_block_length;
using engine::max_templates;
using engine::PatchProfile;

inline constexpr const PatchProfile& mervox = tools::mervox_profile;
inline constexpr const PatchProfile& mervox2 = tools::mervox2_profile;

using test_random::next_random;

// A position's hash, for fillers that must give any byte without the ones
// before it.
inline uint32_t mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// The state of round `round` of a table seeded with `seed`: every round
// stands alone, so a slow platform can take some of them.
inline uint32_t round_state(uint32_t seed, int32_t round) {
  return mix(seed * 0x9E3779B9u + static_cast<uint32_t>(round)) | 1u;
}

enum class Filler : uint8_t { random, periodic, templates_own_bytes };

constexpr int most_plants = 8;

// Template t at `at` (as far as the file holds it); miss_at >= 0: that
// byte of the block is xored with miss_xor (a near miss).
struct Plant {
  int32_t at;
  int8_t t;
  int8_t miss_at;
  uint8_t miss_xor;
};

struct Case {
  PatchProfile profile;  // block_length N and template_count T matter
  uint8_t templates[max_templates][max_block_length];
  uint8_t mask[max_block_length];
  int32_t length;
  int32_t start;
  Filler filler;
  uint16_t alphabet;  // random: bytes lowest .. lowest + alphabet - 1
  uint8_t lowest;
  uint8_t period;  // periodic: unit[i % period]
  uint8_t unit[max_block_length];
  bool flips;     // periodic: bytes xored with 2 here and there, after the plants
  uint32_t seed;  // of the filler and the flips
  Plant plants[most_plants];
  uint8_t plant_count;
  int16_t
      longest_run;  // the mask's longest run of significant bytes, when the shape sets it; else -1
};

inline void clear(Case& c, const PatchProfile& p) {
  c = Case{};
  c.profile = p;
  c.filler = Filler::random;
  c.alphabet = 256;
  c.longest_run = -1;
}

// The file's bytes from `from`, count of them.
inline void fill(const Case& c, int32_t from, uint8_t* out, uint32_t count) {
  const int n = c.profile.block_length;
  uint32_t h = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t i = static_cast<uint32_t>(from) + k;
    switch (c.filler) {
      case Filler::random:
        if (k == 0 || (i & 3) == 0) h = mix(c.seed + (i >> 2) * 0x9E3779B9u);
        out[k] = static_cast<uint8_t>(c.lowest + (h >> (8 * (i & 3)) & 0xFF) % c.alphabet);
        break;
      case Filler::periodic: out[k] = c.unit[i % c.period]; break;
      case Filler::templates_own_bytes:
        h = mix(c.seed + i * 0x9E3779B9u);
        out[k] = c.templates[(h & 0xFF) % c.profile.template_count][(h >> 8) % n];
        break;
    }
  }
  const int32_t end = from + static_cast<int32_t>(count);
  for (int k = 0; k < c.plant_count; ++k) {
    const Plant& p = c.plants[k];
    for (int i = 0; i < n; ++i) {
      const int32_t at = p.at + i;
      if (at < from || at >= end) continue;
      uint8_t b = c.templates[p.t][i];
      if (i == p.miss_at) b = static_cast<uint8_t>(b ^ p.miss_xor);
      out[at - from] = b;
    }
  }
  if (c.flips)
    for (uint32_t k = 0; k < count; ++k)
      if (mix(c.seed ^ 0x5BD1E995u ^ (static_cast<uint32_t>(from) + k)) % 20 == 0) out[k] ^= 2;
}

// The engine's template set as the case has it; bytes past N get garbage,
// so that a matcher reading beyond the block would show.
inline void install(const Case& c, engine::TemplateSet& set) {
  __builtin_memset(&set, 0xEE, sizeof set);
  for (int t = 0; t < c.profile.template_count; ++t)
    __builtin_memcpy(set.templates[t], c.templates[t], c.profile.block_length);
  __builtin_memcpy(set.mask, c.mask, c.profile.block_length);
}

// ---- parts of cases ------------------------------------------------------

// Distinct templates of nonzero bytes, so that a zero filler never matches.
inline void standard_template(uint8_t* into, int t, int n) {
  for (int i = 0; i < n; ++i) into[i] = static_cast<uint8_t>(1 + (t * 89 + i * 7 + i * i) % 250);
}

inline void random_bytes(uint8_t* into, int count, unsigned alphabet, uint32_t& state) {
  for (int i = 0; i < count; ++i) into[i] = static_cast<uint8_t>(next_random(state) % alphabet);
}

inline void random_templates(Case& c, unsigned alphabet, uint32_t& state) {
  for (int t = 0; t < c.profile.template_count; ++t)
    random_bytes(c.templates[t], c.profile.block_length, alphabet, state);
}

// Each position masked with the given chance (in percent).
inline void random_mask(Case& c, unsigned masked_percent, uint32_t& state) {
  for (int i = 0; i < c.profile.block_length; ++i)
    c.mask[i] = next_random(state) % 100 < masked_percent ? 1 : 0;
}

// Two bytes of every twelve, as relocations leave them.
inline void relocation_mask(Case& c, uint8_t masked = 0xFF) {
  for (int i = 0; i < c.profile.block_length; ++i)
    c.mask[i] = i % 12 == 4 || i % 12 == 5 ? masked : 0;
}

inline int longest_run_of(const uint8_t* mask, int n) {
  int longest = 0;
  for (int i = 0, length = 0; i < n; ++i) {
    length = mask[i] == 0 ? length + 1 : 0;
    if (length > longest) longest = length;
  }
  return longest;
}

// A mask whose longest run of significant positions is exactly `run` long,
// at a random place; elsewhere shorter runs, so that the skip must pick the
// right one.
inline void mask_with_longest_run(Case& c, int run, uint32_t& state) {
  const int n = c.profile.block_length;
  for (int i = 0; i < n; ++i) c.mask[i] = 1;
  c.longest_run = static_cast<int16_t>(run);
  if (run == 0) return;
  const int at = static_cast<int>(next_random(state) % (n - run + 1));
  for (int i = at; i < at + run; ++i) c.mask[i] = 0;
  // Runs of at most run - 1 (or single bytes when run is 1) elsewhere,
  // each kept apart from the others and from the longest by a masked byte.
  int i = 0;
  while (i < n) {
    if (i >= at - 1 && i <= at + run) {
      i = at + run + 1;
      continue;
    }
    const int most = run > 1 ? run - 1 : 1;
    int length = 1 + static_cast<int>(next_random(state) % most);
    if (next_random(state) % 3 == 0) length = 0;
    for (int k = 0; k < length && i + k < n && i + k < at - 1; ++k) c.mask[i + k] = 0;
    i += length + 1;
  }
}

// Plants template t at `at`; with near_miss, one significant byte that the
// file holds differs (when the mask leaves one).
inline void plant(Case& c, int t, int32_t at, bool near_miss, uint32_t& state) {
  if (c.plant_count == most_plants) return;
  Plant& p = c.plants[c.plant_count++];
  p = {at, static_cast<int8_t>(t), -1, 0};
  if (!near_miss) return;
  int8_t significant[max_block_length];
  int count = 0;
  for (int i = 0; i < c.profile.block_length; ++i)
    if (c.mask[i] == 0 && at + i >= 0 && at + i < c.length)
      significant[count++] = static_cast<int8_t>(i);
  if (count == 0) return;
  p.miss_at = significant[next_random(state) % count];
  p.miss_xor = static_cast<uint8_t>(1 + next_random(state) % 255);
}

// 0 half the time, anywhere up to the file's end otherwise.
inline int32_t random_start(int32_t length, uint32_t& state) {
  return length == 0 || next_random(state) % 2
             ? 0
             : static_cast<int32_t>(next_random(state) % (length + 1));
}

// ---- the shapes ------------------------------------------------------------

// Small block lengths and alphabets: finds, near misses and partial
// attempts everywhere. Every fifth round has a tool's own profile and a
// mask that leaves one position in ten.
inline void small_alphabets(Case& c, int round, int, uint32_t& state) {
  const bool real = round % 5 == 0;
  clear(c, real && round % 10 == 0 ? mervox : mervox2);
  if (!real) c.profile.block_length = static_cast<uint16_t>(1 + next_random(state) % 12);
  c.profile.template_count =
      static_cast<uint16_t>(1 + next_random(state) % (real ? c.profile.template_count : 3));
  const int n = c.profile.block_length;
  c.alphabet = static_cast<uint16_t>(2 + next_random(state) % 3);
  random_templates(c, c.alphabet, state);
  random_mask(c, real ? 90 : next_random(state) % 60, state);
  c.length = static_cast<int32_t>(next_random(state) % (real ? 3000 : 400));
  const int plants = static_cast<int>(next_random(state) % 3);
  for (int k = 0; k < plants && c.length >= n; ++k) {
    const int32_t at = static_cast<int32_t>(next_random(state) % (c.length - n + 1));
    plant(c, static_cast<int>(next_random(state) % c.profile.template_count), at, false, state);
  }
  c.start = random_start(c.length, state);
}

// Long files with few finds: the search reads ahead many windows at a time
// and passes over all of them in one go, so finds just before, on and
// after the borders of what it read, near misses there, and templates of
// different index in neighbouring windows must still come out as the
// window-by-window walk has them. The filler shares one byte value with
// the templates, so attempts start everywhere and fail late.
inline void long_files_few_finds(Case& c, int round, int, uint32_t& state) {
  clear(c, round % 3 == 0 ? mervox : mervox2);
  if (round % 3 == 2) c.profile.block_length = static_cast<uint16_t>(1 + next_random(state) % 12);
  c.profile.template_count =
      static_cast<uint16_t>(1 + next_random(state) % c.profile.template_count);
  const int n = c.profile.block_length;
  random_templates(c, 2, state);  // 0 and 1 ...
  for (int t = 0; t < c.profile.template_count; ++t)
    for (int i = 0; i < n; ++i) ++c.templates[t][i];  // ... made 1 and 2
  random_mask(c, next_random(state) % 40, state);
  c.length = static_cast<int32_t>(next_random(state) % 9000);
  c.alphabet = 2;  // 0 and 1
  const int plants = static_cast<int>(next_random(state) % 4);
  int32_t near = c.length > 0 ? static_cast<int32_t>(next_random(state) % c.length) : 0;
  for (int k = 0; k < plants && c.length >= n; ++k) {
    // Often close to the previous plant: a neighbouring window.
    const int32_t spread = k > 0 && next_random(state) % 2 ? 3 * n : c.length;
    int32_t at = near + static_cast<int32_t>(next_random(state) % (spread + 1)) - spread / 2;
    if (at < 0) at = 0;
    if (at > c.length - n) at = c.length - n;
    plant(c, static_cast<int>(next_random(state) % c.profile.template_count), at, false, state);
    if (next_random(state) % 3 == 0) {  // a near miss: any byte, significant or not
      c.plants[c.plant_count - 1].miss_at = static_cast<int8_t>(next_random(state) % n);
      c.plants[c.plant_count - 1].miss_xor = 3;
    }
    near = at;
  }
  c.start = random_start(c.length, state);
}

// Every length of the longest run from 0 (all masked) to N, round by
// round for N = 9, 47 and 100: the skip's table is built from that run,
// and a run of 1 or 2 shifts by a byte at a time. Small alphabets, so that
// candidates and long partial matches are everywhere.
inline void every_longest_run(Case& c, int round, int, uint32_t& state) {
  clear(c, mervox2);
  c.profile.block_length = 9;
  int run = round;
  const PatchProfile* const longer[] = {&mervox, &mervox2};
  for (const PatchProfile* p : longer) {
    if (run <= c.profile.block_length) break;
    run -= c.profile.block_length + 1;
    c.profile = *p;
  }
  const int n = c.profile.block_length;
  mask_with_longest_run(c, run, state);
  c.alphabet = static_cast<uint16_t>(2 + run % 3);
  random_templates(c, c.alphabet, state);
  c.length = static_cast<int32_t>(next_random(state) % (12 * n));
  for (int k = 0; k < 3 && c.length > 0; ++k) {
    const int t = static_cast<int>(next_random(state) % c.profile.template_count);
    const int32_t at = static_cast<int32_t>(next_random(state) % c.length);
    plant(c, t, at, next_random(state) % 2 == 0, state);
  }
}
constexpr int every_longest_run_rounds = 10 + 48 + 101;

// Templates that repeat themselves after `period` bytes (0: not at all),
// or each other: a matcher must not pass over an occurrence that begins
// inside a near miss. A negative period: the templates share all but
// their last bytes, so that of two that agree on what the filter and the
// skip look at the lower index still wins within a window.
inline void periodic(Case& c, int round, int period, uint32_t& state) {
  const bool share_prefix = period < 0;
  if (period < 0) period = -period - 1;
  clear(c, round % 2 ? mervox : mervox2);
  const int n = c.profile.block_length;
  c.filler = Filler::periodic;
  c.period = static_cast<uint8_t>(period == 0 ? n : period);
  random_bytes(c.unit, c.period, 3, state);
  for (int t = 0; t < c.profile.template_count; ++t) {
    uint8_t* b = c.templates[t];
    for (int i = 0; i < n; ++i) b[i] = c.unit[i % c.period];
    if (share_prefix)
      b[n - 1 - t % 2] = static_cast<uint8_t>(b[n - 1 - t % 2] + 1 + t);
    else if (t > 0)
      b[t * 5 % n] ^= 1;
  }
  if (round % 4 >= 2) relocation_mask(c);
  // The periodic body over and over, with near misses and now and then a
  // real occurrence of some template; bytes flipped here and there break
  // the period afterwards.
  c.length = 2000 + static_cast<int32_t>(next_random(state) % 9000);
  for (int k = 0; k < 8; ++k) {
    const int t = static_cast<int>(next_random(state) % c.profile.template_count);
    plant(c, t, static_cast<int32_t>(next_random(state) % c.length), k % 4 != 3, state);
  }
  c.flips = true;
  c.start = round % 3 == 0 ? static_cast<int32_t>(next_random(state) % 300) : 0;
}

// All byte values in templates and masks as relocations leave them, the
// file made of the templates' own bytes in random order: the filter's
// two bytes agree all the time (with a key to look the template up, or
// without one when `shared` templates agree everywhere but in a byte).
inline void templates_own_bytes(Case& c, int round, int shared, uint32_t& state) {
  clear(c, round % 2 ? mervox : mervox2);
  const int n = c.profile.block_length;
  c.profile.template_count =
      static_cast<uint16_t>(1 + next_random(state) % c.profile.template_count);
  random_templates(c, 256, state);
  if (shared)
    for (int t = 1; t < c.profile.template_count; ++t) {
      __builtin_memcpy(c.templates[t], c.templates[0], n);
      c.templates[t][next_random(state) % n] ^= static_cast<uint8_t>(t);
    }
  const int kind = round % 3;
  if (kind == 1) relocation_mask(c);
  if (kind == 2) random_mask(c, 50, state);
  c.length = static_cast<int32_t>(next_random(state) % 40000);
  c.filler = Filler::templates_own_bytes;
  for (int k = 0; k < 4 && c.length > 0; ++k) {
    const int t = static_cast<int>(next_random(state) % c.profile.template_count);
    plant(c, t, static_cast<int32_t>(next_random(state) % c.length), k % 2 == 0, state);
  }
  c.start = random_start(c.length, state);
}

// ---- stretch edges -----------------------------------------------------------

// The search reads the platform's preferred length and more at a time (a
// whole number of chunks) and carries the last chunk into the next
// stretch; the platforms buffer their reads in 8 KB (DOS) and 64 KB (host,
// Windows). Occurrences and near misses just before, across and after
// each of those places, and files that end there. Row `row` of them:
// MERVOX, then MERVOX2; start 0, then 13; the edges; the distances d from
// the edge, from -N - 2 to 2.
constexpr int edge_count = 5;
constexpr int edge_distances(int n) { return n + 5; }
constexpr int edge_rows = 2 * edge_count * (edge_distances(47) + edge_distances(100));
static_assert(tools::mervox_profile.block_length == 47 &&
              tools::mervox2_profile.block_length == 100);

inline void stretch_edge(Case& c, int row, int, uint32_t& state) {
  const bool second = row >= 2 * edge_count * edge_distances(47);
  const PatchProfile& p = second ? mervox2 : mervox;
  if (second) row -= 2 * edge_count * edge_distances(47);
  clear(c, p);
  const int n = p.block_length;
  const int32_t d = row % edge_distances(n) - n - 2;
  const int edge_index = row / edge_distances(n) % edge_count;
  const int32_t start = row / (edge_distances(n) * edge_count) == 0 ? 0 : 13;
  // What one read after the first brings.
  const int32_t piece = (platform::preferred_read + n - 1) / n * n;
  const int32_t edges[edge_count] = {piece, piece + n, 2 * piece + n, 8192, 65536};
  if (d & 1) relocation_mask(c, 1);
  random_templates(c, 256, state);
  const int32_t at = start + edges[edge_index] + d;
  // Half the files end right after the block, half go on.
  c.length = at + n + ((d & 2) != 0 ? 0 : 3 * n);
  c.start = start;
  const int t = static_cast<int>(next_random(state) % p.template_count);
  plant(c, t, at, next_random(state) % 3 == 0, state);
  if (next_random(state) % 2 == 0)  // a rival in the next window
    plant(c, 0, at + n + 1 - static_cast<int32_t>(next_random(state) % 3), false, state);
}

// Files shorter than a shift, or than a block, around an odd start: the
// skip's first look lies at the run's end, past what such a file holds.
// MERVOX, then MERVOX2; lengths 0 to 2N + 2; starts 0, 1 and 5 (or the
// file's end, when it is shorter).
constexpr int short_lengths(int n) { return 2 * n + 3; }
constexpr int short_rows = 3 * (short_lengths(47) + short_lengths(100));

inline void short_file(Case& c, int row, int, uint32_t& state) {
  const bool second = row >= 3 * short_lengths(47);
  const PatchProfile& p = second ? mervox2 : mervox;
  if (second) row -= 3 * short_lengths(47);
  clear(c, p);
  const int n = p.block_length;
  c.length = row / 3;
  const int32_t starts[] = {0, 1, 5};
  const int32_t start = starts[row % 3];
  for (int t = 0; t < p.template_count; ++t) standard_template(c.templates[t], t, n);
  if (c.length - n >= start) plant(c, p.template_count - 1, c.length - n, c.length % 2 == 0, state);
  c.start = start > c.length ? c.length : start;
}

// Blocks that the file's end cuts off by a byte or two, behind a mask
// whose last one to three bytes are masked: the last start the search may
// try is length - N, and a loop that went one start further would find
// there a block whose missing byte it does not compare. MERVOX, then
// MERVOX2; 1 to 3 bytes masked; cut off by 1 or 2; files of one window,
// of several, and of one read and a chunk more.
constexpr int cut_rows = 2 * 3 * 2 * 3;

inline void cut_at_end(Case& c, int row, int, uint32_t& state) {
  const PatchProfile& p = row < cut_rows / 2 ? mervox : mervox2;
  clear(c, p);
  const int n = p.block_length;
  const int r = row % (cut_rows / 2);
  const int masked = 1 + r / 6;
  const int cut = 1 + r / 3 % 2;
  const int32_t piece = (platform::preferred_read + n - 1) / n * n;
  const int32_t lengths[3] = {n + 5, 10 * n + 3, piece + n + 1};
  c.length = lengths[r % 3];
  for (int i = n - masked; i < n; ++i) c.mask[i] = 1;
  random_templates(c, 256, state);
  plant(c, static_cast<int>(next_random(state) % p.template_count), c.length - n + cut, false,
        state);
}

// ---- the table -------------------------------------------------------------

struct Shape {
  const char* name;
  void (*make)(Case& c, int round, int param, uint32_t& state);
  int param;
  int rounds;
  // DOSBox runs a few thousand instructions per emulated millisecond: a
  // test program there takes every sample-th round (round % sample == 0).
  int sample;
};

inline constexpr Shape shapes[] = {
    {"small blocks, small alphabets", small_alphabets, 0, 3000, 4},
    {"long files, few finds", long_files_few_finds, 0, 1500, 20},
    {"every longest run length", every_longest_run, 0, every_longest_run_rounds, 1},
    {"one byte repeated", periodic, 1, 40, 4},
    {"period 2", periodic, 2, 40, 4},
    {"period 3", periodic, 3, 40, 4},
    {"period 7", periodic, 7, 40, 4},
    {"random, shared prefix", periodic, -1, 40, 4},
    {"period 2, shared prefix", periodic, -3, 40, 4},
    {"templates' own bytes", templates_own_bytes, 0, 150, 15},
    {"templates' own bytes, templates alike", templates_own_bytes, 1, 150, 15},
    {"stretch and buffer edges", stretch_edge, 0, edge_rows, 37},
    {"files shorter than a shift", short_file, 0, short_rows, 1},
    {"blocks cut off by the file's end", cut_at_end, 0, cut_rows, 1},
};

// Case `round` of shape s, made from its own state.
inline void make(const Shape& s, int round, Case& c) {
  uint32_t state = round_state(static_cast<uint32_t>(s.param * 131 + s.rounds), round);
  s.make(c, round, s.param, state);
  c.seed = next_random(state);
}

}  // namespace search_cases
