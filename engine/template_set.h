// The template set: T templates and one relocation mask, read from small
// raw files in the current directory at the start of every analysis.
#pragma once

#include <cstdint>

#include "engine/profile.h"

namespace engine {

// 0 = significant position, nonzero = ignored by the search and kept from
// the target on install.
using RelocationMask = uint8_t[max_block_length];

struct TemplateSet {
  uint8_t templates[max_templates][max_block_length];
  RelocationMask mask;
};

// True when block holds template t's bytes at every significant position
// of the mask: a template "occurs" there.
[[gnu::always_inline]] inline bool significant_bytes_equal(const TemplateSet& set, int16_t t,
                                                           const uint8_t* block, uint16_t n) {
  const uint8_t* const bytes = set.templates[t];
  uint16_t i = 0;
  while (i < n && (set.mask[i] != 0 || block[i] == bytes[i])) ++i;
  return i == n;
}

// What an install writes: block, with template t's bytes wherever the mask
// is zero.
inline void merge_template(const TemplateSet& set, int16_t t, const uint8_t* block, uint8_t* into,
                           uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) into[i] = set.mask[i] == 0 ? set.templates[t][i] : block[i];
}

// The program's one set: zero at start, overwritten in place by every load.
TemplateSet& template_set();

// Loads every template file, stores the latency counter into its slot,
// then loads the mask. Ends the program (status 2) when a template file
// cannot be opened or a file holds fewer than N bytes; a mask file that
// cannot be opened is reported and the mask keeps what it held.
void load_template_set(const PatchProfile& profile, uint16_t latency_counter = 0);

// "unable to open file NAME for input|output" on standard error.
void report_open_failure(const char* name, bool for_output);

}  // namespace engine
