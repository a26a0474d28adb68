// How this platform's file names are shown (the walk escapes and passes
// over a name that is not UTF-8 only where names are UTF-8), and how many
// files the analysis tells apart.
#pragma once

#include <cstdint>

namespace platform {

constexpr bool names_in_utf8() { return true; }  // Linux names are shown as UTF-8

// How many files the analysis remembers, so that it never analyses one
// file twice under two names; a file past them is passed over.
constexpr uint16_t files_remembered = 512;

}  // namespace platform
