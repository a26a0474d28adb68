// How this platform's file names are shown: the walk escapes and passes
// over a name that is not UTF-8 only where names are UTF-8.
#pragma once

namespace platform {

constexpr bool names_in_utf8() { return false; }  // bytes from 0x80 are the code page's letters

}  // namespace platform
