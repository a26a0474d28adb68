// Masked template search: window by window through the target, then a
// confirming re-read of the block found.
#pragma once

#include <cstdint>

#include "engine/profile.h"
#include "platform/platform.h"

namespace engine {

// Offsets never pass this bound: a longer file is searched as if it ended
// there.
constexpr int32_t max_file_offset = 0x7FFFFFFF;

// Why a search ended.
enum class SearchEnd : uint8_t {
  found,         // a template lies at the hit offset
  end_of_file,   // the file ended with no template found
  read_failed,   // a read or seek failed: what lies behind it was not seen
  cut_at_limit,  // the file goes on past max_file_offset, where the search stops
};

// What find_template found: the template index and the hit offset, both
// -1 when nothing was found, and why the search ended.
struct Hit {
  int16_t template_index;
  int32_t offset;
  SearchEnd end;
};
constexpr Hit no_hit_at(SearchEnd why) { return {-1, -1, why}; }

// Searches from start_offset.
Hit find_template(const PatchProfile& profile, platform::File target, int32_t start_offset);

// How find_template passes over the starts that cannot hold a template
// before it compares the others whole. All give the same results.
enum class Matcher : uint8_t {
  platform_choice,  // what find_template takes: the pair filter where the platform has one
  skip,             // Horspool's shift over the mask's longest run of significant bytes
  pair_filter,      // two significant bytes of every start, many starts at a time
};

// find_template with the matcher chosen by the caller, for tests and
// benchmarks. On a platform without the pair filter, pair_filter takes the
// platform's choice.
Hit find_template_with(const PatchProfile& profile, platform::File target, int32_t start_offset,
                       Matcher matcher);

// Re-reads N bytes at the hit offset and compares the significant ones.
bool confirm_match(const PatchProfile& profile, platform::File target, int16_t template_index,
                   int32_t hit_offset);

}  // namespace engine
