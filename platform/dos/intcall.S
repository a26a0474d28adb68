// bool dos_int21(dos::Registers& r), bool dos_int16(dos::Registers& r)
// (dos::int21 and dos::int16 in dos.h)
//
// The one way into DOS and the BIOS: one body, entered once per vector.
// It loads every register of the record (the general registers, ES and DS,
// where 0 is the program's own segment; not the flags, so that interrupts
// stay enabled), executes the interrupt with carry clear, and stores every
// register and the flags back into the record. True when the service left
// carry clear (as one that never sets it does).
//
// Called as the compiler calls (-mregparm=3): EAX = &r, and a 32-bit
// return address. The caller's 32-bit registers are kept whole (a 16-bit
// DOS or BIOS may still use the upper halves of some), and on return
// DS = ES = SS again and the direction flag is clear, as the compiled code
// assumes.
//
// The record is laid out as pusha and popa order the registers, followed
// by ES, DS and the flags (dos_layout.h), so that it is copied to the
// stack and loaded with one popa, and stored with one pusha and copied
// back.
#include "platform/dos/dos_layout.h"

        .code16
        .section .text.dos_intcall, "ax"
        .globl  dos_int16
        .globl  dos_int21
        .type   dos_int16, @function
        .type   dos_int21, @function
dos_int16:
        movw    $0x16cd, %dx            // int 16h
        jmp     1f
dos_int21:
        movw    $0x21cd, %dx            // int 21h
1:      // int takes its vector as an immediate: the instruction below is
        // written here (CS = DS in a .COM program). The jump makes the
        // processor fetch it again after the write.
        movw    %dx, .Lint
        jmp     1f
1:      pushal
        pushw   %ax                     // where the record goes back to
        movw    %ax, %si
        subw    $DOS_REG_FLAGS, %sp     // di si bp sp bx dx cx ax es ds
        movw    %sp, %di
        movw    $DOS_REG_FLAGS / 2, %cx
        rep movsw
        // A segment of 0, as in a record zeroed by {}, stands for the
        // program's own (0 itself would be the interrupt table).
        movw    %ss, %ax
        cmpw    %cx, DOS_REG_ES - DOS_REG_FLAGS(%di)
        jne     2f
        movw    %ax, DOS_REG_ES - DOS_REG_FLAGS(%di)
2:      cmpw    %cx, DOS_REG_DS - DOS_REG_FLAGS(%di)
        jne     3f
        movw    %ax, DOS_REG_DS - DOS_REG_FLAGS(%di)
3:      popaw                           // skips the sp word
        popw    %es
        popw    %ds
        clc
.Lint:  int     $0                      // written above
        pushfw
        pushw   %ds
        pushw   %es
        pushaw
        movw    %ss, %ax                // the program's own segment
        movw    %ax, %ds
        movw    %ax, %es
        cld
        movw    %sp, %si
        movw    DOS_REGISTERS_SIZE(%si), %di  // &r
        movw    $DOS_REGISTERS_SIZE / 2, %cx
        rep movsw
        leaw    2(%si), %sp             // past the record and the saved &r
        popal                           // EAX = &r again
        testb   $1, DOS_REG_FLAGS(%eax) // carry, in the stored flags
        setz    %al
        retl
        .size   dos_int16, . - dos_int16
        .size   dos_int21, . - dos_int21

// int32_t dos_call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
// (dos::call in dos.h)
//
// The usual shape of a DOS call, through int21 like every other: EAX = ax,
// EDX = bx, ECX = cx, and dx in a 32-bit word on the stack, which this
// takes off (stdcall). The record is pushed, the rest of it 0. Returns AX,
// or minus AX (DOS's error code) when carry came back set.
        .section .text.dos_call, "ax"
        .globl  dos_call
        .type   dos_call, @function
dos_call:
        // The argument dx lies past the return address (4 bytes) and the
        // fields after dx (cx ax es ds flags), pushed before it. ES and DS
        // of 0: ours.
        push_record di=$0, si=$0, bp=$0, sp=$0, bx=%dx, \
                dx=(DOS_REGISTERS_SIZE-DOS_REG_DX-2+4)(%esp), \
                cx=%cx, ax=%ax, es=$0, ds=$0, flags=$0
        movzwl  %sp, %eax
        calll   dos_int21
        addw    $DOS_REG_AX, %sp        // di si bp sp bx dx cx
        movw    %ax, %cx                // 1: carry clear
        xorl    %eax, %eax
        popw    %ax
        addw    $DOS_REGISTERS_SIZE - DOS_REG_AX - 2, %sp  // es ds flags
        testb   %cl, %cl
        jnz     1f
        negl    %eax
1:      retl    $4
        .size   dos_call, . - dos_call
