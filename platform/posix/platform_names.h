// How this platform's file names are shown (the walk escapes and passes
// over a name that is not UTF-8 only where names are UTF-8), and what its
// directory search can deliver.
#pragma once

namespace platform {

constexpr bool names_in_utf8() { return true; }  // a POSIX system's names, shown as UTF-8

// Whether every entry the search delivers is a plain file, so that the
// walk need not ask found_kind.
constexpr bool entries_all_plain_files = false;  // also symbolic links

}  // namespace platform
