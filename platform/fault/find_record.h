// The fault platform's directory-search record: the search walks the
// in-memory folder by index, so the record holds only where it stands.
#pragma once

#include <cstdint>

namespace platform {

enum class EntryKind : uint8_t;

struct FindRecord {
  int32_t next;           // index of the folder entry to look at next
  uint16_t attribute_mask;
  EntryKind kind;         // of the entry in name
  char directory[256];    // the folder searched, as the pattern names it
  char wildcard[256];     // the name pattern of the search
  char name[256];
};

}  // namespace platform
