// Helpers of the DOS test programs (PTEST.COM, RUN.COM, HOOK.COM) that the
// DOS platform itself does not use.
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"

namespace dos {

// Function numbers (AH) that only the test programs call.
constexpr uint8_t fn_set_vector = 0x25;
constexpr uint8_t fn_get_vector = 0x35;
constexpr uint8_t fn_create = 0x3C;
constexpr uint8_t fn_force_dup = 0x46;  // make handle CX a copy of BX
constexpr uint8_t fn_resize = 0x4A;
constexpr uint8_t fn_child_status = 0x4D;  // the exit code and termination type

// Offsets in the PSP, at offset 0 of a .COM program's segment.
constexpr uint16_t psp_fcb1 = 0x5C;
constexpr uint16_t psp_fcb2 = 0x6C;
constexpr uint16_t psp_command_tail = 0x80;  // a length byte, then the text

// The zero flag in a record's flags, as int 16h AH=01h leaves it.
constexpr uint16_t flag_zero = 0x0040;

// Our own segment (CS = DS = ES = SS), for the far pointers DOS takes.
inline uint16_t data_segment() {
  uint16_t ds;
  asm volatile("movw %%ds, %0" : "=r"(ds));
  return ds;
}

// A word of the BIOS data area at 0040:0000 (dos_layout.h), through FS,
// which the compiled code never uses; a constant offset goes into the
// instruction itself.
[[gnu::always_inline]] inline uint16_t bios_word(uint16_t offset) {
  uint16_t v;
  if (__builtin_constant_p(offset))
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:%c2, %0"
                 : "=r"(v)
                 : "r"(BIOS_DATA_SEGMENT), "i"(offset)
                 : "memory");
  else
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0"
                 : "=r"(v)
                 : "r"(BIOS_DATA_SEGMENT), "r"(uint32_t{offset})
                 : "memory");
  return v;
}

}  // namespace dos
