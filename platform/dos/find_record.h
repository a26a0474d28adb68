// The record DOS fills on Find First / Find Next (the data transfer area).
#pragma once

#include <cstdint>

namespace platform {

struct [[gnu::packed]] FindRecord {
  uint8_t dos_state[21];  // belongs to DOS: the state of the search
  uint8_t attribute;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13];          // 8.3 name, upper case, zero-terminated
};
static_assert(sizeof(FindRecord) == 43, "DOS data transfer area layout");

}  // namespace platform
