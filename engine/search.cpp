#include "engine/search.h"

#include "engine/template_set.h"

namespace engine {

namespace {

// The search reads ahead: chunk after chunk into this buffer, as many as it
// holds (20 of 100 bytes, 42 of 47), then looks at every window they make
// up with one pass per template instead of one per template and window.
// Window i of a stretch lies at i * N: chunk i, then chunk i + 1.
constexpr uint16_t stretch_length = 20 * max_block_length;
constinit uint8_t stretch[stretch_length] = {};

// Reads up to count bytes at the file position pos, never past the largest
// offset, so that no offset computed from pos can wrap.
[[gnu::always_inline]] inline uint16_t read_bounded(platform::File target, uint8_t* into,
                                                    uint16_t count, int32_t& pos) {
  const int32_t room = max_file_offset - pos;
  if (room < count) count = static_cast<uint16_t>(room);
  const uint16_t got = platform::read(target, into, count);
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

// Moves at one past the next byte equal to key among those from at up to
// end (at < end) whose partner, gap bytes after at's new place, equals
// partner; false when there is none. On DOS: repne scasb, and the partner
// compared before the scan resumes, inline; a call of memchr per
// candidate would cost more than the scan of a window does.
[[gnu::always_inline]] inline bool next_candidate(const uint8_t*& at, const uint8_t* end,
                                                  uint8_t key, int32_t gap, uint8_t partner) {
#if defined(__i386__) && !__STDC_HOSTED__
  uint16_t count = static_cast<uint16_t>(end - at);
  bool found;
  asm("1:\n\t"
      "repne scasb\n\t"
      "jne 2f\n\t"  // ran out: ZF clear
      "cmpb %[partner], (%%edi,%[gap])\n\t"
      "je 2f\n\t"  // a candidate: ZF set
      "jcxz 2f\n\t"
      "jmp 1b\n"
      "2:"
      : "+D"(at), "+c"(count), "=@ccz"(found)
      : "a"(key), [partner] "q"(partner), [gap] "r"(gap),
        "m"(*reinterpret_cast<const uint8_t(*)[0x10000]>(at)));
  return found;
#else
  for (;;) {
    const void* p = __builtin_memchr(at, key, static_cast<size_t>(end - at));
    if (p == nullptr) return false;
    at = static_cast<const uint8_t*>(p) + 1;
    if (at[gap] == partner) return true;
    if (at == end) return false;
  }
#endif
}

// The restart scan tries every start position in order and reports the
// first at which all significant bytes agree. The same positions are tried
// here in the same order, but the starts whose first two significant bytes
// differ are passed over by a string instruction (a vector loop on the
// host). from is the first significant byte of start 0, end lies one past
// that of the last start; the result is the start found, or -1.
[[gnu::always_inline]] inline int32_t scan(const uint8_t* from, const uint8_t* end,
                                           const uint8_t* t, const uint8_t* mask, uint16_t n,
                                           Probe probe) {
  const uint8_t key = t[probe.first];
  const uint8_t partner = t[probe.second];
  const int32_t gap = static_cast<int32_t>(probe.second) - probe.first - 1;
  const uint8_t* at = from;  // one past the first significant byte of the start tried
  while (next_candidate(at, end, key, gap, partner)) {
    const uint8_t* const start = at - 1 - probe.first;
    uint16_t i = static_cast<uint16_t>(probe.first + 1);
    while (i < n && (mask[i] != 0 || start[i] == t[i])) ++i;
    if (i == n) return static_cast<int32_t>(at - 1 - from);
    if (at == end) break;
  }
  return -1;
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
// called on every window in turn. Over a stretch the same comes out of one
// pass per template over all its starts: template k's first occurrence
// names the first window that holds one; a template of higher index wins
// only in an earlier window, so its pass ends before that one.
int16_t find_template(const PatchProfile& profile, platform::File target, int32_t& offset) {
  const uint16_t n = profile.block_length;
  const int16_t template_count = static_cast<int16_t>(profile.template_count);
  const TemplateSet& set = template_set();
  const Probe probe = probe_of(set.mask, n);
  // One past the place of the last chunk that the stretch holds.
  const uint8_t* const stop = stretch + stretch_length / n * n;
  int32_t off = offset;  // the file offset of the stretch's first byte
  int32_t pos = off;
  uint16_t until_mark = 0;  // windows still to examine before the next mark
  if (!platform::seek(target, off)) {
    offset = -1;
    return -1;
  }
  read_bounded(target, stretch, n, pos);
  for (;;) {
    // Window i is complete once chunk i + 1 is read; a short read ends the
    // file and with it the stretch. Far from the offset bound, no read needs
    // its count cut.
    uint8_t* into = stretch + n;
    uint16_t got;
    if (max_file_offset - pos >= stretch_length) {
      do {
        got = platform::read(target, into, n);
        into += n;
      } while (got == n && into != stop);
    } else {
      int32_t bounded = pos;
      do {
        got = read_bounded(target, into, n, bounded);
        into += n;
      } while (got == n && into != stop);
    }
    const uint16_t windows = static_cast<uint16_t>((into - stretch) / n - 1);
    pos += static_cast<int32_t>(windows - 1) * n + got;

    // Window i's starts are i * N to i * N + N (+ got for the last one).
    uint16_t last_start = static_cast<uint16_t>((windows - 1) * n + got);
    int16_t found = -1;
    uint16_t found_window = 0;
    int32_t found_at = 0;
    for (int16_t k = 0; k < template_count; ++k) {
      const uint8_t* const from = stretch + probe.first;
      const int32_t p = probe.first == n ? 0
                                         : scan(from, from + last_start + 1, set.templates[k],
                                                set.mask, n, probe);
      if (p == -1) continue;
      found = k;
      found_at = p;
      found_window = static_cast<uint16_t>(p == 0 ? 0 : (p - 1) / n);
      if (found_window == 0) break;
      last_start = static_cast<uint16_t>(found_window * n);  // the end of the window before
    }

    // The marks of the windows examined: up to the one with the find.
    uint16_t examined = found == -1 ? windows : static_cast<uint16_t>(found_window + 1);
    while (examined != 0) {
      if (until_mark == 0) {
        platform::write(platform::Stream::out, ".");
        until_mark = 100;
      }
      const uint16_t step = examined < until_mark ? examined : until_mark;
      until_mark = static_cast<uint16_t>(until_mark - step);
      examined = static_cast<uint16_t>(examined - step);
    }

    if (found != -1) {
      offset = off + found_at;
      return found;
    }
    if (got < n) {
      offset = -1;
      return -1;
    }
    // The last chunk read is the first half of the next stretch's window.
    const uint16_t moved = static_cast<uint16_t>(windows * n);
    __builtin_memcpy(stretch, stretch + moved, n);
    off += moved;
  }
}

bool confirm_match(const PatchProfile& profile, platform::File target, int16_t template_index,
                   int32_t hit_offset) {
  const uint16_t n = profile.block_length;
  if (template_index < 0 || template_index >= static_cast<int16_t>(profile.template_count))
    return false;
  if (hit_offset < 0 || !platform::seek(target, hit_offset)) return false;
  int32_t pos = hit_offset;
  if (read_bounded(target, stretch, n, pos) != n) return false;
  const TemplateSet& set = template_set();
  const uint8_t* t = set.templates[template_index];
  for (uint16_t i = 0; i < n; ++i)
    if (set.mask[i] == 0 && stretch[i] != t[i]) return false;
  return true;
}

}  // namespace engine
