// The host's directory-search record: a Linux file name can be far longer
// than DOS's 8.3, so the record holds a whole NAME_MAX name.
#pragma once

#include <cstdint>

namespace platform {

struct FindRecord {
  void* directory;        // the open directory stream of the search
  uint16_t attribute_mask;
  char name[256];
};

}  // namespace platform
