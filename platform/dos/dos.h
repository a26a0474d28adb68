// Helpers for the DOS platform: the one call into DOS and the BIOS with a
// register record, port I/O, the timer's command bits and DOS's function
// numbers. The BIOS data area's fields are in dos_layout.h, which the
// assembly shares. Tiny model: CS = DS = ES = SS, so a near pointer is the
// offset DOS wants in DX, BX or DI.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_layout.h"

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
// The assembly takes the record's layout from dos_layout.h.
static_assert(offsetof(Registers, di) == DOS_REG_DI && offsetof(Registers, si) == DOS_REG_SI &&
              offsetof(Registers, bp) == DOS_REG_BP && offsetof(Registers, sp) == DOS_REG_SP &&
              offsetof(Registers, bx) == DOS_REG_BX && offsetof(Registers, dx) == DOS_REG_DX &&
              offsetof(Registers, cx) == DOS_REG_CX && offsetof(Registers, ax) == DOS_REG_AX &&
              offsetof(Registers, es) == DOS_REG_ES && offsetof(Registers, ds) == DOS_REG_DS &&
              offsetof(Registers, flags) == DOS_REG_FLAGS &&
              sizeof(Registers) == DOS_REGISTERS_SIZE);

// C linkage, under the plain names the assembly defines (dos_int21,
// dos_int16, dos_call) rather than mangled C++ ones.
extern "C" {

// int 21h (DOS) and int 16h (the BIOS keyboard) with the record's registers
// in and out, in intcall.S: every DOS and BIOS service goes through there.
// True when carry came back clear.
bool int21(Registers& r) asm("dos_int21");
bool int16(Registers& r) asm("dos_int16");

// The usual shape of a DOS call, through int21: AX, BX, CX and DX in, AX
// out, every other register 0. Returns AX, or minus DOS's error code when
// it reported failure (carry). In intcall.S; it takes its fourth argument
// off the stack itself, so that a call costs little more than its
// arguments.
[[gnu::stdcall]] int32_t call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                              uint16_t dx = 0) asm("dos_call");

}  // extern "C"

// The offset of a near pointer, as DOS wants it.
inline uint16_t offset_of(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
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

// The 8254 timer (PIT): channel 0's counter and the command port.
constexpr uint16_t port_pit_counter0 = 0x40;
constexpr uint16_t port_pit_command = 0x43;

// A command: channel in bits 6-7, access in bits 4-5, mode in bits 1-3.
constexpr uint8_t pit_channel0 = 0x00;
constexpr uint8_t pit_latch = 0x00;          // access 00: latch the count
constexpr uint8_t pit_low_then_high = 0x30;  // access 11: low byte, then high
constexpr uint8_t pit_mode(uint8_t mode) {   // bits 1-3; the same in a status byte
  return static_cast<uint8_t>(mode << 1);
}
// The read-back command (8254 only): bit 5 clear latches the count, bit 4
// clear the status; bits 1-3 pick the channels.
constexpr uint8_t pit_read_back = 0xC0;
constexpr uint8_t pit_read_back_no_count = 0x20;
constexpr uint8_t pit_read_back_channel0 = 0x02;

// Function numbers (AH) of the services used here.
constexpr uint8_t fn_disk_reset = 0x0D;
constexpr uint8_t fn_set_dta = 0x1A;
constexpr uint8_t fn_get_dta = 0x2F;
constexpr uint8_t fn_version = 0x30;
constexpr uint8_t fn_open = 0x3D;
constexpr uint8_t fn_close = 0x3E;
constexpr uint8_t fn_read = DOS_FN_READ;
constexpr uint8_t fn_write = DOS_FN_WRITE;
constexpr uint8_t fn_seek = DOS_FN_SEEK;
constexpr uint8_t fn_attributes = 0x43;
constexpr uint8_t fn_ioctl = DOS_FN_IOCTL;
constexpr uint8_t fn_dup = 0x45;
constexpr uint8_t fn_exit = DOS_FN_EXIT;
constexpr uint8_t fn_find_first = 0x4E;
constexpr uint8_t fn_find_next = 0x4F;
constexpr uint8_t fn_file_time = 0x57;
constexpr uint8_t fn_commit = 0x68;

// Sub-functions (AL) of the services that have several.
constexpr uint8_t attributes_get = 0x00;     // 4300h: CX the attribute word
constexpr uint8_t attributes_set = 0x01;     // 4301h: from CX
constexpr uint8_t file_time_get = 0x00;      // 5700h: CX the time, DX the date
constexpr uint8_t ioctl_device_info = 0x00;  // 4400h: DX the device information

// AX for a DOS call: the function number in AH, its sub-function or
// argument in AL.
constexpr uint16_t ax(uint8_t function, uint8_t al = 0) {
  return static_cast<uint16_t>(function << 8 | al);
}

// Standard handles, open when DOS starts a program.
constexpr uint16_t handle_stdin = 0;
constexpr uint16_t handle_stdout = 1;
constexpr uint16_t handle_stderr = DOS_HANDLE_STDERR;

// IOCTL "get device information" (4400h) of a handle: DX, or -1 when DOS
// refused. The bits: a character device (CON, AUX, NUL ... answer
// to any extension), and then whether it is the console's input or output.
constexpr uint16_t ioctl_is_device = 0x80;
constexpr uint16_t ioctl_console_in = 0x01;
constexpr uint16_t ioctl_console_out = 0x02;
int32_t device_info(uint16_t handle);  // in console.cpp

}  // namespace dos
