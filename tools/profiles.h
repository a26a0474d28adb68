// The two tools' constant profiles.
#pragma once

#include "engine/profile.h"

namespace tools {

// Two templates are in use, so the third file and name stay null. Template index 1 is jstk.new,
// the block that receives the counter.
inline constexpr engine::PatchProfile mervox_profile = {
    .block_length = 47,
    .template_count = 2,
    .template_files = {"jstk.old", "jstk.new", nullptr},
    .routine_names = {"original joystick routine", "patched joystick routine", nullptr},
    .mask_file = "jstk.rel",
    .all_instances = false,
    // The counter goes into the patched routine, bytes 3 and 4.
    .latency_slot = {.present = true, .template_index = 1, .byte_offset = 3},
};

// All three templates are used and no counter is carried. The front end calls the engine
// repeatedly with this profile, passing back each returned offset until it is 0.
inline constexpr engine::PatchProfile mervox2_profile = {
    .block_length = 100,
    .template_count = 3,
    .template_files = {"hs2.old", "hs2.new", "hs2.ign"},
    .routine_names = {"original high sensitivity routine", "dampened high sensitivity routine",
                      "high sensitivity bypass routine"},
    .mask_file = "hs2.rel",
    .all_instances = true,
    .latency_slot = {.present = false, .template_index = 0, .byte_offset = 0},
};

}  // namespace tools
