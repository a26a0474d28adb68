#include "engine/search.h"

#include "engine/template_set.h"
#include "scan.h"  // per platform: the inner loops

namespace engine {

namespace {

// The search reads ahead: one large read after another into this buffer,
// behind the last chunk of the one before, then looks at every window they
// make up with one pass instead of one per template and window. Window i of
// a stretch lies at i * N: chunk i, then chunk i + 1. A read of 8 KB or more
// goes past the DOS platform's read-ahead buffer straight into this one, so
// the bytes are not copied, and each int 21h read costs DOSBox about half a
// millisecond beyond its instructions, so reads of 16 KB take half the time
// of 8 KB ones. Each read is a whole number of chunks, so that a short one
// ends the file exactly where N-byte reads would.
constexpr uint16_t read_piece = 16384;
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

// The first significant position of the block at or after from, or n when
// the mask ignores every one.
uint16_t next_significant(const uint8_t* mask, uint16_t n, uint16_t from) {
  while (from < n && mask[from] != 0) ++from;
  return from;
}

// What the matcher takes from the mask, once per search: the block's first
// significant position and the one after it (first again when there is
// none), whose bytes a start must hold before it is compared whole.
struct Probe {
  uint16_t first;   // n: nothing is significant
  uint16_t second;
};

Probe probe_of(const uint8_t* mask, uint16_t n) {
  const uint16_t first = next_significant(mask, n, 0);
  if (first == n) return {n, n};
  const uint16_t second = next_significant(mask, n, static_cast<uint16_t>(first + 1));
  return {first, second == n ? first : second};
}

// The restart scan tries every start position in order and reports the
// first at which all significant bytes agree. The same positions are tried
// here in the same order, but the starts whose first two significant bytes
// differ are passed over by a string instruction (a vector loop on the
// host). from is the first significant byte of start 0, end lies one past
// that of the last start; the result is the start found, or -1.
int32_t scan(const uint8_t* from, const uint8_t* end, const uint8_t* t, const uint8_t* mask,
             uint16_t n, Probe probe) {
  const uint8_t key = t[probe.first];
  const uint8_t partner = t[probe.second];
  const int32_t gap = static_cast<int32_t>(probe.second) - probe.first - 1;
  const uint8_t* at = from;  // one past the first significant byte of the start tried
  while (platform::next_pair(at, end, key, gap, partner)) {
    const uint8_t* const start = at - 1 - probe.first;
    uint16_t i = static_cast<uint16_t>(probe.first + 1);
    while (i < n && (mask[i] != 0 || start[i] == t[i])) ++i;
    if (i == n) return static_cast<int32_t>(at - 1 - from);
    if (at == end) break;
  }
  return -1;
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

// Over one stretch whose starts run from 0 to last: the template that the
// window walk reports first, at found_at; -1 when no window holds any.
//
// Where the mask leaves a run of significant bytes long enough, one skip
// over all templates at once: the first start at which any occurs (the
// starts that a shift passes over cannot hold any template's run, the
// others are compared whole), with the lowest index there, names the
// window; a template of lower index wins only further right in it.
// Otherwise one pair scan per template: its first occurrence names the
// first window that holds one, and a template of higher index wins only in
// an earlier window, so its scan ends before that one.
[[gnu::always_inline]] inline int16_t search_stretch(const TemplateSet& set, int16_t count,
                                                     uint16_t n, uint16_t last, Run run,
                                                     uint16_t shortest_run_to_skip,
                                                     int32_t& found_at) {
  found_at = 0;
  if (run.length == 0) return 0;  // nothing significant: template 0 at the first start
  if (run.length >= shortest_run_to_skip) {
    const uint32_t end = static_cast<uint32_t>(last) + run.tail + 1;
    uint32_t at = run.tail;  // the run's last byte of the start tried
    for (;; ++at) {
      at = platform::skip(stretch, at, end, shift);
      if (at < look_here) return -1;
      at -= look_here;
      const int32_t start = static_cast<int32_t>(at - run.tail);
      for (int16_t found = 0; found < count; ++found) {
        if (!significant_bytes_equal(set, found, stretch + start, n)) continue;
        found_at = start;
        uint16_t window_end = static_cast<uint16_t>(window_of(start, n) * n + n);
        if (window_end > last) window_end = last;
        for (int16_t k = 0; k < found; ++k)
          for (int32_t s = start + 1; s <= window_end; ++s)
            if (significant_bytes_equal(set, k, stretch + s, n)) {
              found_at = s;
              return k;
            }
        return found;
      }
    }
  }
  const Probe probe = probe_of(set.mask, n);
  int16_t found = -1;
  uint16_t end = last;
  for (int16_t k = 0; k < count; ++k) {
    const uint8_t* const from = stretch + probe.first;
    const int32_t p = scan(from, from + end + 1, set.templates[k], set.mask, n, probe);
    if (p == -1) continue;
    found = k;
    found_at = p;
    const uint16_t w = window_of(p, n);
    if (w == 0) break;
    end = static_cast<uint16_t>(w * n);  // the end of the window before
  }
  return found;
}

[[gnu::always_inline]] inline Hit search(const PatchProfile& profile, platform::File target,
                                         int32_t start_offset, uint16_t shortest_run_to_skip) {
  const uint16_t n = profile.block_length;
  const int16_t template_count = static_cast<int16_t>(profile.template_count);
  const TemplateSet& set = template_set();
  const Run run = longest_run(set.mask, n);
  if (run.length != 0 && run.length >= shortest_run_to_skip) build_shift(set, template_count, run);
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
    int32_t found_at;
    const int16_t found =
        search_stretch(set, template_count, n, last_start, run, shortest_run_to_skip, found_at);

    // The marks of the windows examined: up to the one with the find.
    uint16_t examined = found == -1 ? windows : static_cast<uint16_t>(window_of(found_at, n) + 1);
    while (examined != 0) {
      if (until_mark == 0) {
        platform::write(platform::Stream::out, ".");
        until_mark = 100;
      }
      const uint16_t step = examined < until_mark ? examined : until_mark;
      until_mark = static_cast<uint16_t>(until_mark - step);
      examined = static_cast<uint16_t>(examined - step);
    }

    if (found != -1) return {found, off + found_at, SearchEnd::found};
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

}  // namespace

int32_t match_block(const uint8_t* w, int32_t length, const uint8_t* t, const uint8_t* mask,
                    uint16_t n) {
  const int32_t last_start = length - n;
  if (last_start < 0) return -1;
  const Probe probe = probe_of(mask, n);
  if (probe.first == n) return 0;  // nothing significant: every start matches
  const uint8_t* const from = w + probe.first;
  return scan(from, from + last_start + 1, t, mask, n, probe);
}

// The first window in file order that holds an occurrence of any template
// decides, and within it the lowest template index, as if match_block were
// called on every window in turn; the stretch gives the same in one pass.
Hit find_template(const PatchProfile& profile, platform::File target, int32_t start_offset) {
  return search(profile, target, start_offset, platform::shortest_run_to_skip);
}

Hit find_template_tuned(const PatchProfile& profile, platform::File target, int32_t start_offset,
                        uint16_t shortest_run_to_skip) {
  return search(profile, target, start_offset, shortest_run_to_skip);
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
