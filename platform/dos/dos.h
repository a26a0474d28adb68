// Helpers for the DOS platform: the one call into DOS and the BIOS with a
// register record, segment registers, and port I/O. Tiny model: CS = DS =
// ES = SS, so a near pointer is the offset DOS wants in DX, BX or DI.
#pragma once

#include <cstdint>

namespace dos {

// The registers of a DOS or BIOS call, in and out. The first eight are in
// the order of pusha and popa (intcall.S loads them with one popa); sp is
// only a place holder. ES and DS of 0 (as {} leaves them) stand for the
// program's own segment. flags is written by the call, never read.
struct Registers {
  uint16_t di, si, bp, sp, bx, dx, cx, ax;
  uint16_t es, ds;
  uint16_t flags;
};
static_assert(sizeof(Registers) == 22, "intcall.S copies 11 words");

constexpr uint16_t flag_zero = 0x0040;

// int 21h (DOS) and int 16h (the BIOS keyboard) with the record's registers
// in and out, in intcall.S: every DOS and BIOS service goes through there.
// True when carry came back clear.
bool int21(Registers& r);
bool int16(Registers& r);

// The usual shape of a DOS call, through int21: AX, BX, CX and DX in, AX
// out, every other register 0. Returns AX, or minus DOS's error code when
// it reported failure (carry). In intcall.S; it takes its fourth argument
// off the stack itself, so that a call costs little more than its
// arguments.
[[gnu::stdcall]] int32_t call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);

// The offset of a near pointer, as DOS wants it.
inline uint16_t offset_of(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

inline uint16_t data_segment() {
  uint16_t ds;
  asm volatile("movw %%ds, %0" : "=r"(ds));
  return ds;
}

// Port input and output: in al and out al, the port an immediate when it
// is below 100h and DX otherwise. Forced inline and volatile, so that code
// timed by its instructions (the game port's count loop) gets exactly
// these, in the order written, with no call among them.
[[gnu::always_inline]] inline uint8_t inb(uint16_t port) {
  uint8_t v;
  asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
  return v;
}

[[gnu::always_inline]] inline void outb(uint16_t port, uint8_t v) {
  asm volatile("outb %0, %1" : : "a"(v), "Nd"(port));
}

// A word of the BIOS data area at 0040:0000, through FS (which the
// compiled code never uses, so each access loads it itself).
constexpr uint16_t bios_data_segment = 0x40;

// A constant offset goes into the instruction itself.
[[gnu::always_inline]] inline uint16_t bios_word(uint16_t offset) {
  uint16_t v;
  if (__builtin_constant_p(offset))
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:%c2, %0"
                 : "=r"(v)
                 : "r"(bios_data_segment), "i"(offset)
                 : "memory");
  else
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0"
                 : "=r"(v)
                 : "r"(bios_data_segment), "r"(uint32_t{offset})
                 : "memory");
  return v;
}

[[gnu::always_inline]] inline void set_bios_word(uint16_t offset, uint16_t value) {
  if (__builtin_constant_p(offset))
    asm volatile("movw %w0, %%fs\n\tmovw %w1, %%fs:%c2"
                 :
                 : "r"(bios_data_segment), "r"(value), "i"(offset)
                 : "memory");
  else
    asm volatile("movw %w0, %%fs\n\tmovw %w1, %%fs:(%k2)"
                 :
                 : "r"(bios_data_segment), "r"(value), "r"(uint32_t{offset})
                 : "memory");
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
constexpr uint8_t fn_file_time = 0x57;
constexpr uint8_t fn_commit = 0x68;

// AX for a DOS call: the function number in AH, its sub-function or
// argument in AL.
constexpr uint16_t ax(uint8_t function, uint8_t al = 0) {
  return static_cast<uint16_t>(function << 8 | al);
}

// Standard handles, open when DOS starts a program.
constexpr uint16_t handle_stdin = 0;
constexpr uint16_t handle_stdout = 1;
constexpr uint16_t handle_stderr = 2;

}  // namespace dos
