// Helpers for the DOS platform: the one int 21h call with a register
// record, segment registers, and port I/O. Tiny model: CS = DS = ES = SS,
// so a near pointer is the offset DOS wants in DX, BX or DI.
#pragma once

#include <cstdint>

namespace dos {

struct Registers {
  uint16_t ax, bx, cx, dx, si, di;
};

// int 21h with the record's registers in and out; true when DOS reported
// success (carry clear).
bool int21(Registers& r);

// The offset of a near pointer, as DOS wants it.
inline uint16_t offset_of(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

inline uint16_t data_segment() {
  uint16_t ds;
  asm volatile("movw %%ds, %0" : "=r"(ds));
  return ds;
}

inline uint8_t inb(uint16_t port) {
  uint8_t v;
  asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
  return v;
}

inline void outb(uint16_t port, uint8_t v) {
  asm volatile("outb %0, %1" : : "a"(v), "Nd"(port));
}

// A word of the BIOS data area at 0040:0000, read through FS (which the
// compiled code never uses, so the read loads it itself).
template <uint16_t offset>
inline uint16_t bios_word() {
  uint16_t v;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:%c2, %0"
               : "=r"(v)
               : "r"(0x40), "i"(offset)
               : "memory");
  return v;
}

// Function numbers (AH) of the services used here.
constexpr uint8_t fn_input_status = 0x0B;
constexpr uint8_t fn_set_dta = 0x1A;
constexpr uint8_t fn_get_dta = 0x2F;
constexpr uint8_t fn_version = 0x30;
constexpr uint8_t fn_open = 0x3D;
constexpr uint8_t fn_close = 0x3E;
constexpr uint8_t fn_read = 0x3F;
constexpr uint8_t fn_write = 0x40;
constexpr uint8_t fn_seek = 0x42;
constexpr uint8_t fn_attributes = 0x43;
constexpr uint8_t fn_ioctl = 0x44;
constexpr uint8_t fn_dup = 0x45;
constexpr uint8_t fn_exit = 0x4C;
constexpr uint8_t fn_find_first = 0x4E;
constexpr uint8_t fn_find_next = 0x4F;
constexpr uint8_t fn_commit = 0x68;

constexpr uint16_t ah(uint8_t function, uint8_t al = 0) {
  return static_cast<uint16_t>(function << 8 | al);
}

// Standard handles, open when DOS starts a program.
constexpr uint16_t handle_stdin = 0;
constexpr uint16_t handle_stdout = 1;
constexpr uint16_t handle_stderr = 2;

}  // namespace dos
