// The host's directory-search record: a Linux file name can be far longer
// than DOS's 8.3, so the record holds a whole NAME_MAX name.
#pragma once

#include <cstdint>

namespace platform {

enum class EntryKind : uint8_t;

struct FindRecord {
  void* directory;        // the open directory stream of the search
  uint16_t attribute_mask;
  EntryKind kind;         // of the entry in name
  char wildcard[256];     // the name pattern of the search
  char name[256];
};

}  // namespace platform
