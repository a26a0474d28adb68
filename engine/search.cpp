#include "engine/search.h"

#include "engine/template_set.h"

namespace engine {

namespace {

// The search window: chunk j in the first half, chunk j + 1 in the second.
constinit uint8_t window[2 * max_block_length] = {};

// Reads up to count bytes at the file position pos, never past the largest
// offset, so that no offset computed from pos can wrap.
uint16_t read_bounded(platform::File target, uint8_t* into, uint16_t count, int32_t& pos) {
  int32_t room = max_file_offset - pos;
  if (room < count) count = static_cast<uint16_t>(room);
  uint16_t got = platform::read(target, into, count);
  pos += got;
  return got;
}

}  // namespace

// The restart scan tries every start position in order and reports the
// first at which all significant bytes agree. The same positions are tried
// here in the same order, but a start whose first significant byte differs
// is skipped by memchr, which is one string instruction on DOS and a vector
// loop on the host.
int32_t match_block(const uint8_t* w, int32_t length, const uint8_t* t, const uint8_t* mask,
                    uint16_t n) {
  const int32_t last_start = length - n;
  if (last_start < 0) return -1;
  int32_t first = 0;  // the first significant position of the block
  while (first < n && mask[first] != 0) ++first;
  if (first == n) return 0;  // nothing significant: every start matches
  const uint8_t key = t[first];
  const uint8_t* base = w + first;
  int32_t s = 0;
  while (s <= last_start) {
    const void* at = __builtin_memchr(base + s, key, static_cast<uint32_t>(last_start - s + 1));
    if (at == nullptr) return -1;
    s = static_cast<int32_t>(static_cast<const uint8_t*>(at) - base);
    const uint8_t* candidate = w + s;
    int32_t i = first + 1;
    while (i < n && (mask[i] != 0 || candidate[i] == t[i])) ++i;
    if (i == n) return s;
    ++s;
  }
  return -1;
}

int16_t find_template(const PatchProfile& profile, platform::File target, int32_t& offset) {
  const uint16_t n = profile.block_length;
  const TemplateSet& set = template_set();
  int32_t off = offset;
  int32_t pos = off;
  int32_t windows = 0;
  if (!platform::seek(target, off)) {
    offset = -1;
    return -1;
  }
  read_bounded(target, window, n, pos);
  for (;;) {
    const uint16_t got = read_bounded(target, window + n, n, pos);
    if (windows % 100 == 0) platform::write(platform::Stream::out, ".");
    ++windows;
    const int32_t length = n + got;
    for (int16_t t = 0; t < static_cast<int16_t>(profile.template_count); ++t) {
      const int32_t p = match_block(window, length, set.templates[t], set.mask, n);
      if (p != -1) {
        offset = off + p;
        return t;
      }
    }
    if (got < n) {
      offset = -1;
      return -1;
    }
    for (uint16_t i = 0; i < n; ++i) window[i] = window[n + i];
    off += n;
  }
}

bool confirm_match(const PatchProfile& profile, platform::File target, int16_t template_index,
                   int32_t hit_offset) {
  const uint16_t n = profile.block_length;
  if (template_index < 0 || template_index >= static_cast<int16_t>(profile.template_count))
    return false;
  if (hit_offset < 0 || !platform::seek(target, hit_offset)) return false;
  int32_t pos = hit_offset;
  if (read_bounded(target, window, n, pos) != n) return false;
  const TemplateSet& set = template_set();
  const uint8_t* t = set.templates[template_index];
  for (uint16_t i = 0; i < n; ++i)
    if (set.mask[i] == 0 && window[i] != t[i]) return false;
  return true;
}

}  // namespace engine
