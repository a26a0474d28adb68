// How this platform's file names are shown: the walk escapes and passes
// over a name that is not UTF-8 only where names are UTF-8.
#pragma once

namespace platform {

constexpr bool names_in_utf8() { return true; }  // the host's names

}  // namespace platform
