// The two tools' constant profiles.
#pragma once

#include "engine/profile.h"

namespace tools {

inline constexpr engine::PatchProfile mervox_profile = {
    47,
    2,
    {"jstk.old", "jstk.new", nullptr},
    {"original joystick routine", "patched joystick routine", nullptr},
    "jstk.rel",
    false,
    {true, 1, 3},
};

inline constexpr engine::PatchProfile mervox2_profile = {
    100,
    3,
    {"hs2.old", "hs2.new", "hs2.ign"},
    {"original high sensitivity routine", "dampened high sensitivity routine",
     "high sensitivity bypass routine"},
    "hs2.rel",
    true,
    {false, 0, 0},
};

}  // namespace tools
