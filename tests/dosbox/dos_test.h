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

// RUN.COM and HOOK.COM: a program that runs another one.

inline void write_text(uint16_t handle, const char* text) {
  uint16_t n = 0;
  while (text[n] != '\0') ++n;
  call(ax(fn_write), handle, n, offset_of(text));
}

[[noreturn]] inline void finish(uint8_t status) {
  call(ax(fn_exit, status));
  __builtin_unreachable();
}

// The PSP lies at offset 0 of our segment, which the compiler takes for a
// null pointer; the asm hides the address from it.
inline const uint8_t* psp_byte(uint16_t offset) {
  const uint8_t* p;
  asm("movzwl %1, %0" : "=r"(p) : "r"(offset));
  return p;
}

// Copies the next blank-separated word of the command tail.
inline const uint8_t* next_word(const uint8_t* p, const uint8_t* end, char* into, uint16_t room) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  uint16_t n = 0;
  while (p < end && *p != ' ' && *p != '\t' && n + 1 < room) into[n++] = static_cast<char>(*p++);
  into[n] = '\0';
  return p;
}

}  // namespace dos
