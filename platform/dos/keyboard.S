// void dos_allow_break(void) (platform::allow_break, console.cpp)
//
// Looks through the BIOS keyboard buffer for a Ctrl-C (ASCII 03) or a
// Ctrl-Break (the word 0000) among the waiting keys, and when there is one
// ends the program through dos_break_key (console.cpp), having stored the
// other keys again, in their order, for the next program to read.
//
// First walk (DH = 0): head to tail, DL set when a break key is seen.
// Nothing is taken if none is. Otherwise the head moves to where the walk
// stopped (only the head: a key the keyboard interrupt adds meanwhile
// stays), and a second walk (DH = 1) over the same words stores each key
// that is not a break key again with int 16h AH=05h; each store lands on a
// word the walk has already passed.
//
// Called as the compiler calls: a 32-bit return address; BX, SI and DI
// are kept (only their low halves change).
#include "platform/dos/dos_layout.h"

        .code16
        .section .text.dos_allow_break, "ax"
        .globl  dos_allow_break
        .type   dos_allow_break, @function
dos_allow_break:
        pushw   %bx
        pushw   %si
        pushw   %di
        pushw   $BIOS_DATA_SEGMENT
        popw    %fs
        movw    %fs:BIOS_KEYBOARD_HEAD, %si
        movw    %fs:BIOS_KEYBOARD_TAIL, %di
        xorw    %dx, %dx
1:      movw    %si, %bx                // a walk from the head
2:      cmpw    %di, %bx
        je      5f
        movw    %fs:(%bx), %cx
        jcxz    3f                      // Ctrl-Break
        cmpb    $0x03, %cl              // Ctrl-C
        je      3f
        testb   %dh, %dh
        jz      4f
        // Second walk: store the key again. dos_int16 keeps every
        // register but EAX.
        push_record di=$0, si=$0, bp=$0, sp=$0, bx=$0, dx=$0, cx=%cx, \
                ax=$DOS_AX(BIOS_FN_STORE_KEY, 0), es=$0, ds=$0, flags=$0
        movzwl  %sp, %eax
        calll   dos_int16
        addw    $DOS_REGISTERS_SIZE, %sp
        pushw   $BIOS_DATA_SEGMENT      // in case the BIOS did not keep FS
        popw    %fs
        jmp     4f
3:      movb    $1, %dl
4:      incw    %bx                     // the next word, round the buffer
        incw    %bx
        cmpw    %fs:BIOS_KEYBOARD_END, %bx
        jb      2b
        movw    %fs:BIOS_KEYBOARD_START, %bx
        jmp     2b
5:      testb   %dl, %dl
        jz      6f
        testb   %dh, %dh
        jnz     6f
        movw    %di, %fs:BIOS_KEYBOARD_HEAD
        incb    %dh
        jmp     1b
6:      popw    %di
        popw    %si
        popw    %bx
        testw   %dx, %dx
        jnz     dos_break_key           // does not come back
        retl
        .size   dos_allow_break, . - dos_allow_break
