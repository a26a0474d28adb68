// Numbers that the assembly (crt0.S, breaks.S, intcall.S, keyboard.S) and
// the C++ (dos.h) both need, written once. Plain #defines, so that the .S
// files can include it; dos.h checks the register record's struct against
// the offsets.
#pragma once

// The register record of a DOS or BIOS call (dos::Registers), as byte
// offsets: the order of pusha and popa, so that one popa loads the first
// eight, then ES, DS and the flags.
#define DOS_REG_DI 0
#define DOS_REG_SI 2
#define DOS_REG_BP 4
#define DOS_REG_SP 6  // only a place holder: popa skips it
#define DOS_REG_BX 8
#define DOS_REG_DX 10
#define DOS_REG_CX 12
#define DOS_REG_AX 14
#define DOS_REG_ES 16
#define DOS_REG_DS 18
#define DOS_REG_FLAGS 20
#define DOS_REGISTERS_SIZE 22

// The BIOS data area at 0040:0000 and the fields used here.
#define BIOS_DATA_SEGMENT 0x40
#define BIOS_KEYBOARD_HEAD 0x1A   // offset of the next key to take
#define BIOS_KEYBOARD_TAIL 0x1C   // offset where the next key is stored
#define BIOS_TICK_COUNT 0x6C      // timer interrupts since midnight (low word)
#define BIOS_KEYBOARD_START 0x80  // the keyboard buffer's first word
#define BIOS_KEYBOARD_END 0x82    // just past its last word

// DOS services (int 21h, AH) that the assembly calls too; dos.h gives the
// C++ the same numbers. DOS_AX puts a service and its AL into AX.
#define DOS_FN_SET_VECTOR 0x25  // AL the interrupt, DS:DX its handler
#define DOS_FN_FREE_SPACE 0x36  // DL the drive (1 = A:); BX the free clusters
#define DOS_FN_READ 0x3F        // BX the handle, CX the count, DS:DX the place
#define DOS_FN_WRITE 0x40       // BX the handle, CX the count, DS:DX the bytes
#define DOS_FN_SEEK 0x42        // AL from where, CX:DX how far; DX:AX the position
#define DOS_FN_IOCTL 0x44       // AL 0: DX the handle's device information
#define DOS_FN_EXIT 0x4C        // AL the exit status
#define DOS_AX(function, al) ((function) << 8 | (al))

// Standard error's handle, open when DOS starts a program.
#define DOS_HANDLE_STDERR 2

// The interrupts DOS calls the program through: on Ctrl-C or Ctrl-Break,
// and on a critical error (breaks.S).
#define DOS_INT_BREAK 0x23
#define DOS_INT_CRITICAL_ERROR 0x24

// The BIOS keyboard service (int 16h, AH) that stores a key (CX) in the
// keyboard buffer.
#define BIOS_FN_STORE_KEY 0x05

#ifdef __ASSEMBLER__
// Assembler macros, laid out as the assembly is: not C++ to format.
// clang-format off
// Pushes a whole record, its fields named in the record's order (DI
// first), so that it lies at SP afterwards. Each operand is pushed when
// the fields after it are already on the stack.
        .macro push_record di, si, bp, sp, bx, dx, cx, ax, es, ds, flags
        pushw   \flags
        pushw   \ds
        pushw   \es
        pushw   \ax
        pushw   \cx
        pushw   \dx
        pushw   \bx
        pushw   \sp
        pushw   \bp
        pushw   \si
        pushw   \di
        .endm
// The pushes above are the offsets' order, one word apart.
        .macro record_field_follows before, field
        .if (\field) - (\before) - 2
        .error "push_record does not match the record's offsets"
        .endif
        .endm
        record_field_follows DOS_REG_DI, DOS_REG_SI
        record_field_follows DOS_REG_SI, DOS_REG_BP
        record_field_follows DOS_REG_BP, DOS_REG_SP
        record_field_follows DOS_REG_SP, DOS_REG_BX
        record_field_follows DOS_REG_BX, DOS_REG_DX
        record_field_follows DOS_REG_DX, DOS_REG_CX
        record_field_follows DOS_REG_CX, DOS_REG_AX
        record_field_follows DOS_REG_AX, DOS_REG_ES
        record_field_follows DOS_REG_ES, DOS_REG_DS
        record_field_follows DOS_REG_DS, DOS_REG_FLAGS
        record_field_follows DOS_REG_FLAGS, DOS_REGISTERS_SIZE
#endif
