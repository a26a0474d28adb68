#include "engine/search.h"

#include "engine/template_set.h"
#include "scan.h"  // per platform: the inner loops

namespace engine {

namespace {

// The search reads ahead: one large read after another into this buffer,
// behind the last chunk of the one before, then looks at every window they
// make up with one pass instead of one per template and window. Window i of
// a stretch lies at i * N: chunk i, then chunk i + 1. Each read is a whole
// number of chunks, at least the platform's preferred length, so that a
// short one ends the file exactly where N-byte reads would.
constexpr uint16_t read_piece = platform::preferred_read;
static_assert(read_piece <= 0xFFFF - 3 * max_block_length, "a read's count is 16 bits");
constexpr uint16_t stretch_length = read_piece + 2 * max_block_length;
constinit uint8_t stretch[stretch_length] = {};

// Reads up to count bytes at the file position pos, never past the largest
// offset, so that no offset computed from pos can wrap. cut is set when
// the file held bytes beyond that offset.
[[gnu::always_inline]] inline uint16_t read_bounded(platform::File target, uint8_t* into,
                                                    uint16_t count, int32_t& pos, bool& cut) {
  const int32_t room = max_file_offset - pos;
  uint16_t got = platform::read(target, into, count);
  if (room < got) {
    got = static_cast<uint16_t>(room);
    cut = true;
  }
  pos += got;
  return got;
}

// The longest run of significant positions (the first of equal ones); all
// templates share the mask, so every template must match its own bytes
// there at any start it occurs.
struct Run {
  uint16_t tail;    // the run's last position
  uint16_t length;  // 0: nothing is significant
};

Run longest_run(const uint8_t* mask, uint16_t n) {
  Run best = {0, 0};
  uint16_t length = 0;
  for (uint16_t i = 0; i < n; ++i) {
    length = mask[i] == 0 ? static_cast<uint16_t>(length + 1) : 0;
    if (length > best.length) best = {i, length};
  }
  return best;
}

// Horspool's shift over the run, for all templates at once. The byte under
// the run's last position at the start tried tells how far on the next
// start lies at which some template's run could match: d when a template
// holds that byte d places before its run's end (the least such d), the
// run's length when none holds it. A byte that some template holds at the
// run's last position is looked at instead (look_here sends skip past
// every end): that start is compared whole.
constexpr uint32_t look_here = 0x10000;  // beyond every position and end of the stretch
constinit uint32_t shift[256] = {};

[[gnu::noinline]] void build_shift(const TemplateSet& set, int16_t count, Run run) {
  for (uint32_t& s : shift) s = run.length;
  // From the farthest place to the nearest, so that the least d stays.
  for (uint16_t d = static_cast<uint16_t>(run.length - 1); d != 0; --d)
    for (int16_t k = 0; k < count; ++k) shift[set.templates[k][run.tail - d]] = d;
  for (int16_t k = 0; k < count; ++k) shift[set.templates[k][run.tail]] = look_here;
}

#if PLATFORM_PAIR_FILTER
// The pair filter looks at two significant positions of every start, the
// same two for all templates, so that each vector of starts is loaded once
// for all of them. Executables are full of a few byte values (zero fill,
// all-ones, small numbers, the commonest opcodes and ModR/M bytes of
// 16-bit code), and a start whose two bytes match is compared whole: the
// positions chosen are those where every template's byte is rare.
// Commonest first.
constexpr uint8_t common_bytes[] = {
    0x00, 0xFF, 0x01, 0x8B, 0x02, 0x89, 0x04, 0x06, 0x46, 0x5E, 0x76, 0x26, 0xE8, 0x83, 0x03, 0x08,
    0x10, 0x20, 0x74, 0x75, 0x50, 0x0E, 0x1E, 0x07, 0x8E, 0xC3, 0xEB, 0x80, 0xB8, 0x0F, 0xC7, 0x56,
};

// Higher for rarer bytes; the same for all bytes not in the list.
uint8_t rarity(uint8_t b) {
  uint8_t i = 0;
  while (i < sizeof common_bytes && common_bytes[i] != b) ++i;
  return i;
}

// The significant position other than `other` whose commonest template
// byte is the rarest, among those where the templates' bytes make the best
// key for the platform's filter when keyed is set (the first of equal
// ones); n when there is none.
uint16_t rarest_position(const TemplateSet& set, int16_t count, uint16_t n, uint16_t other,
                         bool keyed) {
  uint16_t best = n;
  int16_t best_score = -1;
  for (uint16_t p = 0; p < n; ++p) {
    if (set.mask[p] != 0 || p == other) continue;
    uint8_t bytes[max_templates];
    int16_t r = 0x100;
    for (int16_t k = 0; k < count; ++k) {
      bytes[k] = set.templates[k][p];
      const int16_t here = rarity(bytes[k]);
      if (here < r) r = here;
    }
    const int16_t score =
        static_cast<int16_t>(r + (keyed ? 0x200 * platform::key_quality(bytes, count) : 0));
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
bool spread_filter(const TemplateSet& set, int16_t count, uint16_t n, platform::PairFilter& f) {
  if (n < 34) return false;
  int16_t rare[max_block_length];
  for (uint16_t p = 0; p < n; ++p) {
    rare[p] = 0x100;
    for (int16_t k = 0; k < count; ++k) {
      const int16_t here = rarity(set.templates[k][p]);
      if (here < rare[p]) rare[p] = here;
    }
  }
  int32_t best_score = -1;
  for (uint16_t c = 0; c + 33 < n; ++c) {
    if (set.mask[c] != 0 || set.mask[c + 32] != 0) continue;
    uint8_t keys[2 * max_templates];
    for (int16_t k = 0; k < count; ++k) {
      keys[k] = set.templates[k][c];
      keys[count + k] = set.templates[k][c + 32];
    }
    const int quality = platform::key_quality(keys, 2 * count);
    if (quality == 0) continue;
    for (uint16_t d = 1; c + 32 + d < n; ++d) {
      if (set.mask[c + d] != 0 || set.mask[c + 32 + d] != 0) continue;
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
  for (int16_t k = 0; k < count; ++k) {
    f.first_bytes[k] = set.templates[k][f.first];
    f.second_bytes[k] = set.templates[k][f.second];
    f.far_first_bytes[k] = set.templates[k][f.first + 32];
    f.far_second_bytes[k] = set.templates[k][f.second + 32];
  }
  platform::prepare_pair_filter(f);
  return true;
}

// The filter for templates 0 to count - 1 of the set; at least one
// position must be significant. Spread where it can be; else its first
// position is the one that makes the best key for the platform's filter,
// the rarest of those.
platform::PairFilter pair_filter_of(const TemplateSet& set, int16_t count, uint16_t n) {
  static_assert(max_templates <= platform::PairFilter::most_templates);
  platform::PairFilter f{};
  if (platform::spreads() && spread_filter(set, count, n, f)) return f;
  f.first = rarest_position(set, count, n, n, true);
  f.second = rarest_position(set, count, n, f.first, false);
  if (f.second == n) f.second = f.first;  // only one significant position
  f.count = static_cast<uint8_t>(count);
  for (int16_t k = 0; k < count; ++k) {
    f.first_bytes[k] = set.templates[k][f.first];
    f.second_bytes[k] = set.templates[k][f.second];
  }
  platform::prepare_pair_filter(f);
  return f;
}
#endif

// The first window that holds start p: window i's starts are i * N to
// i * N + N.
uint16_t window_of(int32_t p, uint16_t n) {
  return static_cast<uint16_t>(p == 0 ? 0 : (p - 1) / n);
}

// What a search prepares for the pair filter from the templates and the
// mask (the skip's is its shift table).
struct Plan {
#if PLATFORM_PAIR_FILTER
  platform::PairFilter filter;
#endif
};

// What the window walk reports first in a stretch: a template and the start
// in the stretch where it lies; index -1 when no window holds any.
struct StretchFind {
  int16_t index;
  int32_t at;
};
constexpr StretchFind none_in_stretch = {-1, 0};

// Start is the first of the stretch at which some template may occur: the
// template that the window walk reports first there (at start, or further
// right in the same window for a template of lower index), or none.
[[gnu::always_inline]] inline StretchFind find_from(const TemplateSet& set, int16_t count,
                                                    uint16_t n, uint16_t last, int32_t start) {
  for (int16_t found = 0; found < count; ++found) {
    if (!significant_bytes_equal(set, found, stretch + start, n)) continue;
    uint16_t window_end = static_cast<uint16_t>(window_of(start, n) * n + n);
    if (window_end > last) window_end = last;
    for (int16_t k = 0; k < found; ++k)
      for (int32_t s = start + 1; s <= window_end; ++s)
        if (significant_bytes_equal(set, k, stretch + s, n)) return {k, s};
    return {found, start};
  }
  return none_in_stretch;
}

// Over one stretch whose starts run from 0 to last: what the window walk
// reports first.
//
// One pass over all templates at once: the first start at which any occurs
// (the matcher passes over starts that cannot hold one; the others are
// compared whole), with the lowest index there, names the window; a
// template of lower index wins only further right in it.
template <Matcher matcher>
[[gnu::always_inline]] inline StretchFind search_stretch(const TemplateSet& set, int16_t count,
                                                         uint16_t n, uint16_t last, Run run,
                                                         [[maybe_unused]] const Plan& plan) {
  if (run.length == 0) return {0, 0};  // nothing significant: template 0 at the first start
#if PLATFORM_PAIR_FILTER
  if constexpr (matcher == Matcher::pair_filter) {
    for (uint32_t start = 0;; ++start) {
      start = platform::next_pair_candidate(stretch, start, last, plan.filter);
      if (start > last) return none_in_stretch;
      const StretchFind found = find_from(set, count, n, last, static_cast<int32_t>(start));
      if (found.index != -1) return found;
    }
  } else
#endif
  {
    // The skip moves the run's last byte of the start tried.
    const uint32_t end = static_cast<uint32_t>(last) + run.tail + 1;
    for (uint32_t at = run.tail;; ++at) {
      at = platform::skip(stretch, at, end, shift);
      if (at < look_here) return none_in_stretch;
      at -= look_here;
      const StretchFind found =
          find_from(set, count, n, last, static_cast<int32_t>(at - run.tail));
      if (found.index != -1) return found;
    }
  }
}

template <Matcher matcher>
[[gnu::always_inline]] inline Hit search(const PatchProfile& profile, platform::File target,
                                         int32_t start_offset) {
  const uint16_t n = profile.block_length;
  const int16_t template_count = static_cast<int16_t>(profile.template_count);
  const TemplateSet& set = template_set();
  const Run run = longest_run(set.mask, n);
  Plan plan{};
  if (run.length != 0) {
#if PLATFORM_PAIR_FILTER
    if constexpr (matcher == Matcher::pair_filter) plan.filter = pair_filter_of(set, template_count, n);
    else
#endif
      build_shift(set, template_count, run);
  }
  // Every read brings whole chunks, at least read_piece bytes of them.
  const uint16_t piece = static_cast<uint16_t>((read_piece + n - 1) / n * n);
  int32_t off = start_offset;  // the file offset of the stretch's first byte
  int32_t pos = off;
  uint16_t until_mark = 0;  // windows still to examine before the next mark
  if (!platform::seek(target, off)) return no_hit_at(SearchEnd::read_failed);
  bool cut = false;
  uint16_t held = 0;  // the chunk carried over from the stretch before
  for (;;) {
    // The first stretch begins with chunk 0, every later one with the last
    // chunk of the one before.
    const uint16_t wanted = held == 0 ? static_cast<uint16_t>(piece + n) : piece;
    const uint16_t got = read_bounded(target, stretch + held, wanted, pos, cut);
    const uint16_t length = static_cast<uint16_t>(held + got);
    // A short read ends the file: the window of the last whole chunk is
    // examined with what followed it. Fewer than N bytes in all make one
    // window whose first half is partly left from an earlier search.
    const bool ended = got < wanted;
    uint16_t windows = 1;
    uint16_t last_start = 0;
    if (length >= n) {
      windows = static_cast<uint16_t>(length / n - (ended ? 0 : 1));
      last_start = static_cast<uint16_t>(length - n);
    }
    const StretchFind found = search_stretch<matcher>(set, template_count, n, last_start, run, plan);

    // The marks of the windows examined: up to the one with the find.
    uint16_t examined =
        found.index == -1 ? windows : static_cast<uint16_t>(window_of(found.at, n) + 1);
    while (examined != 0) {
      if (until_mark == 0) {
        platform::write(platform::Stream::out, ".");
        until_mark = 100;
      }
      const uint16_t step = examined < until_mark ? examined : until_mark;
      until_mark = static_cast<uint16_t>(until_mark - step);
      examined = static_cast<uint16_t>(examined - step);
    }

    if (found.index != -1) return {found.index, off + found.at, SearchEnd::found};
    if (ended) {
      if (platform::read_failed(target)) return no_hit_at(SearchEnd::read_failed);
      return no_hit_at(cut ? SearchEnd::cut_at_limit : SearchEnd::end_of_file);
    }
    // The last chunk read is the first half of the next stretch's window.
    const uint16_t moved = static_cast<uint16_t>(length - n);
    __builtin_memcpy(stretch, stretch + moved, n);
    off += moved;
    held = n;
  }
}

// What find_template takes: the pair filter where the platform has one.
constexpr Matcher platform_matcher = PLATFORM_PAIR_FILTER ? Matcher::pair_filter : Matcher::skip;

}  // namespace

int32_t match_block(const uint8_t* w, int32_t length, const uint8_t* t, const uint8_t* mask,
                    uint16_t n) {
  for (int32_t s = 0; s + n <= length; ++s) {
    uint16_t i = 0;
    while (i < n && (mask[i] != 0 || w[s + i] == t[i])) ++i;
    if (i == n) return s;
  }
  return -1;
}

// The first window in file order that holds an occurrence of any template
// decides, and within it the lowest template index, as if match_block were
// called on every window in turn; the stretch gives the same in one pass.
Hit find_template(const PatchProfile& profile, platform::File target, int32_t start_offset) {
  return search<platform_matcher>(profile, target, start_offset);
}

Hit find_template_with(const PatchProfile& profile, platform::File target, int32_t start_offset,
                       Matcher matcher) {
#if PLATFORM_PAIR_FILTER
  if (matcher == Matcher::pair_filter) return search<Matcher::pair_filter>(profile, target, start_offset);
#endif
  if (matcher == Matcher::skip) return search<Matcher::skip>(profile, target, start_offset);
  return find_template(profile, target, start_offset);
}

bool confirm_match(const PatchProfile& profile, platform::File target, int16_t template_index,
                   int32_t hit_offset) {
  const uint16_t n = profile.block_length;
  if (template_index < 0 || template_index >= static_cast<int16_t>(profile.template_count))
    return false;
  if (hit_offset < 0 || !platform::seek(target, hit_offset)) return false;
  int32_t pos = hit_offset;
  bool cut = false;
  if (read_bounded(target, stretch, n, pos, cut) != n) return false;
  return significant_bytes_equal(template_set(), template_index, stretch, n);
}

}  // namespace engine
