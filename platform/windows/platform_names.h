// How this platform's file names are shown (the walk escapes and passes
// over a name that is not UTF-8 only where names are UTF-8), and what its
// directory search can deliver.
#pragma once

namespace platform {

// Names come from the A functions in the ANSI code page: UTF-8 where the
// programs' manifest could set it (Windows 10 version 1903 on, wine), else
// the system's own (1252 and the like), whose bytes from 0x80 are letters.
bool names_in_utf8();

// Whether every entry the search delivers is a plain file, so that the
// walk need not ask found_kind.
constexpr bool entries_all_plain_files = false;  // also reparse points, names not in UTF-8

}  // namespace platform
