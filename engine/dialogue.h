// The engine's per-target procedure: analyse, report, ask, install.
#pragma once

#include <cstdint>

#include "engine/profile.h"

namespace engine {

// MERVOX: one instance per file, searched from offset 0; the counter goes
// into the latency slot. Returns 0.
int32_t analyse_and_install(const PatchProfile& profile, const char* path,
                            uint16_t latency_counter);

// MERVOX2: one instance per call, from start_offset. Returns the hit
// offset plus N, or 0 when no further instance was found.
int32_t analyse_and_install_instance(const PatchProfile& profile, const char* path,
                                     int32_t start_offset, int32_t instance_number);

// The analysis remembers every file it looked at in the run (at most
// platform::files_remembered), so as to analyse none twice under two
// names. This forgets them, as for a new walk over another folder (the
// tests walk many in one process).
void forget_analysed_files();

// "st", "nd", "rd" or "th".
const char* ordinal_suffix(int32_t n);

// Reads characters until a digit 1..option_count arrives and returns it as
// a number; -1 when standard input ends first.
int16_t read_choice(int16_t option_count);

}  // namespace engine
