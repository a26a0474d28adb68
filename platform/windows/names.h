// How this platform's file names are shown (the walk escapes and passes
// over a name that is not UTF-8 only where names are UTF-8), and how many
// files the analysis tells apart.
#pragma once

#include <cstdint>

namespace platform {

// Names come from the A functions in the ANSI code page: UTF-8 where the
// programs' manifest could set it (Windows 10 version 1903 on, wine), else
// the system's own (1252 and the like), whose bytes from 0x80 are letters.
bool names_in_utf8();

// How many files the analysis remembers, so that it never analyses one
// file twice under two names; a file past them is passed over.
constexpr uint16_t files_remembered = 512;

}  // namespace platform
