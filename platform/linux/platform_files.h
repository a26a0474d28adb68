// What this platform's files are to the analysis and the install: how
// many the analysis tells apart, and whether the install must hold the
// block's bytes against other programs.
#pragma once

#include <cstdint>

namespace platform {

// How many files the analysis remembers, so that it never analyses one
// file twice under two names; a file past them is passed over.
constexpr uint16_t files_remembered = 512;

// Whether hold_range does anything here; where it does not, the install
// does not call it. The update open's lock already holds the whole file.
constexpr bool holds_byte_ranges = false;

}  // namespace platform
