// What the two tools' engines differ in: one constant PatchProfile each.
#pragma once

#include <cstdint>

namespace engine {

constexpr uint16_t max_block_length = 100;
constexpr uint16_t max_templates = 3;

// Where the latency counter goes: two bytes, least significant first.
struct LatencySlot {
  bool present;
  int16_t template_index;
  uint16_t byte_offset;
};

struct PatchProfile {
  uint16_t block_length;                      // N
  uint16_t template_count;                    // T
  const char* template_files[max_templates];  // index = template index
  const char* routine_names[max_templates];
  const char* mask_file;
  bool all_instances;
  LatencySlot latency_slot;
};

}  // namespace engine
