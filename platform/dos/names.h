// How this platform's file names are shown (the walk escapes and passes
// over a name that is not UTF-8 only where names are UTF-8), and how many
// files the analysis tells apart.
#pragma once

#include <cstdint>

namespace platform {

constexpr bool names_in_utf8() { return false; }  // bytes from 0x80 are the code page's letters

// How many files the analysis remembers, so that it never analyses one
// file twice under two names; none on DOS, whose identities
// (size, date and time) cannot tell two files apart and whose files have
// one name each.
constexpr uint16_t files_remembered = 0;

}  // namespace platform
