#include "engine/search.h"

#include "engine/template_set.h"
#include "platform_scan.h"  // per platform: the inner loops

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
  uint16_t got = platform::read_file(target, into, count);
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

// The first window that holds start p: window i's starts are i * N to
// i * N + N.
uint16_t window_of(int32_t p, uint16_t n) {
  return static_cast<uint16_t>(p == 0 ? 0 : (p - 1) / n);
}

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
                                                         const platform::PairFilter& filter) {
  if (run.length == 0) return {0, 0};  // nothing significant: template 0 at the first start
  if constexpr (matcher == Matcher::pair_filter) {
    for (uint32_t start = 0;; ++start) {
      start = platform::next_pair_candidate(stretch, start, last, filter);
      if (start > last) return none_in_stretch;
      const StretchFind found = find_from(set, count, n, last, static_cast<int32_t>(start));
      if (found.index != -1) return found;
    }
  } else {
    // The skip moves the run's last byte of the start tried.
    const uint32_t end = static_cast<uint32_t>(last) + run.tail + 1;
    for (uint32_t at = run.tail;; ++at) {
      at = platform::skip(stretch, at, end, shift);
      if (at < look_here) return none_in_stretch;
      at -= look_here;
      const StretchFind found = find_from(set, count, n, last, static_cast<int32_t>(at - run.tail));
      if (found.index != -1) return found;
    }
  }
}

// Readies the matcher for the templates. The pair filter's two positions
// are the platform's to choose: it knows which bytes its loops take best.
// With nothing significant there is nothing to pass over.
template <Matcher matcher>
[[gnu::always_inline]] inline platform::PairFilter ready_matcher(const TemplateSet& set,
                                                                 int16_t count, uint16_t n,
                                                                 Run run) {
  platform::PairFilter filter{};
  if (run.length == 0) return filter;
  if constexpr (matcher == Matcher::pair_filter)
    filter = platform::plan_pair_filter(set.templates, count, set.mask, n);
  else
    build_shift(set, count, run);
  return filter;
}

// One stretch as read: its bytes in the buffer, the windows it makes and
// its last start.
struct Stretch {
  uint16_t length;      // bytes in the buffer, the chunk carried over included
  uint16_t windows;     // windows to examine
  uint16_t last_start;  // the last start of a whole block
  bool ended;           // the read came short: the file ends here
};

// Reads the next stretch behind the held chunk (none before the first):
// every read brings whole chunks, piece bytes of them, and the first also
// chunk 0. A short read ends the file: the window of the last whole chunk
// is examined with what followed it. Fewer than N bytes in all make one
// window whose first half is partly left from an earlier search.
[[gnu::always_inline]] inline Stretch read_stretch(platform::File target, uint16_t held,
                                                   uint16_t piece, uint16_t n, int32_t& pos,
                                                   bool& cut) {
  const uint16_t wanted = held == 0 ? static_cast<uint16_t>(piece + n) : piece;
  const uint16_t got = read_bounded(target, stretch + held, wanted, pos, cut);
  const uint16_t length = static_cast<uint16_t>(held + got);
  const bool ended = got < wanted;
  uint16_t windows = 1;
  uint16_t last_start = 0;
  if (length >= n) {
    windows = static_cast<uint16_t>(length / n - (ended ? 0 : 1));
    last_start = static_cast<uint16_t>(length - n);
  }
  return {length, windows, last_start, ended};
}

// The progress marks on standard output: one before the first window
// examined and one before every 100th after it.
struct Progress {
  uint16_t until_mark = 0;  // windows still to examine before the next mark

  [[gnu::always_inline]] inline void examined(uint16_t windows) {
    while (windows != 0) {
      if (until_mark == 0) {
        platform::write(platform::Stream::out, ".");
        until_mark = 100;
      }
      const uint16_t step = windows < until_mark ? windows : until_mark;
      until_mark = static_cast<uint16_t>(until_mark - step);
      windows = static_cast<uint16_t>(windows - step);
    }
  }
};

// The windows examined in a stretch: up to the one with the find.
[[gnu::always_inline]] inline uint16_t windows_examined(const Stretch& s, StretchFind found,
                                                        uint16_t n) {
  return found.index == -1 ? s.windows : static_cast<uint16_t>(window_of(found.at, n) + 1);
}

// The last chunk read is the first half of the next stretch's window: it
// moves to the front of the buffer. How far the stretch moved in the file.
[[gnu::always_inline]] inline uint16_t carry_over(const Stretch& s, uint16_t n) {
  const uint16_t moved = static_cast<uint16_t>(s.length - n);
  __builtin_memcpy(stretch, stretch + moved, n);
  return moved;
}

// Why a search that came to the end of what it reads found nothing.
[[gnu::always_inline]] inline Hit end_without_find(platform::File target, bool cut) {
  if (platform::read_failed(target)) return no_hit_at(SearchEnd::read_failed);
  return no_hit_at(cut ? SearchEnd::cut_at_limit : SearchEnd::end_of_file);
}

template <Matcher matcher>
[[gnu::always_inline]] inline Hit search(const PatchProfile& profile, platform::File target,
                                         int32_t start_offset) {
  const uint16_t n = profile.block_length;
  const int16_t template_count = static_cast<int16_t>(profile.template_count);
  const TemplateSet& set = template_set();
  const Run run = longest_run(set.mask, n);
  const platform::PairFilter filter = ready_matcher<matcher>(set, template_count, n, run);
  const uint16_t piece = static_cast<uint16_t>((read_piece + n - 1) / n * n);
  if (!platform::seek_file(target, start_offset)) return no_hit_at(SearchEnd::read_failed);
  int32_t off = start_offset;  // the file offset of the stretch's first byte
  int32_t pos = off;
  bool cut = false;
  Progress progress;
  uint16_t held = 0;  // the chunk carried over from the stretch before
  for (;;) {
    const Stretch s = read_stretch(target, held, piece, n, pos, cut);
    const StretchFind found =
        search_stretch<matcher>(set, template_count, n, s.last_start, run, filter);
    progress.examined(windows_examined(s, found, n));
    if (found.index != -1) return {found.index, off + found.at, SearchEnd::found};
    if (s.ended) return end_without_find(target, cut);
    off += carry_over(s, n);
    held = n;
  }
}

// What find_template takes: the pair filter where the platform has one.
constexpr Matcher platform_matcher =
    platform::has_pair_filter ? Matcher::pair_filter : Matcher::skip;

}  // namespace

// The first window in file order that holds an occurrence of any template
// decides, and within it the lowest template index, as if every window were
// compared at each of its starts in turn; the stretch gives the same in one
// pass.
Hit find_template(const PatchProfile& profile, platform::File target, int32_t start_offset) {
  return search<platform_matcher>(profile, target, start_offset);
}

Hit find_template_with(const PatchProfile& profile, platform::File target, int32_t start_offset,
                       Matcher matcher) {
  if constexpr (platform::has_pair_filter)
    if (matcher == Matcher::pair_filter)
      return search<Matcher::pair_filter>(profile, target, start_offset);
  if (matcher == Matcher::skip) return search<Matcher::skip>(profile, target, start_offset);
  return find_template(profile, target, start_offset);
}

bool confirm_match(const PatchProfile& profile, platform::File target, int16_t template_index,
                   int32_t hit_offset) {
  const uint16_t n = profile.block_length;
  if (template_index < 0 || template_index >= static_cast<int16_t>(profile.template_count))
    return false;
  if (hit_offset < 0 || !platform::seek_file(target, hit_offset)) return false;
  int32_t pos = hit_offset;
  bool cut = false;
  if (read_bounded(target, stretch, n, pos, cut) != n) return false;
  return significant_bytes_equal(template_set(), template_index, stretch, n);
}

}  // namespace engine
