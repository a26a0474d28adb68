// The Windows directory-search record: the search handle of FindFirstFileA
// and the entry it delivered. A long name can hold up to MAX_PATH
// characters; the handle is kept as void* so that the core, which includes
// this header, never sees <windows.h>.
#pragma once

#include <cstdint>

namespace platform {

enum class EntryKind : uint8_t;

struct FindRecord {
  void* search;            // the FindFirstFileA handle; null when none is open
  uint16_t attribute_mask;
  EntryKind kind;          // of the entry in name
  char wildcard[260];      // the name part of the pattern, matched against long names
  char name[260];
};

}  // namespace platform
