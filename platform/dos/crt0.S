// Startup of a .COM program: DOS enters at 0100h with CS = DS = ES = SS,
// SP near the top of the 64 KB segment, and the direction flag clear.
//
// The compiled code uses 32-bit registers and addresses its locals through
// ESP, so the processor must be a 386 and ESP's upper half must be zero.
// DOS does not clear memory: BSS may hold what the previous program left.
#include "platform/dos/dos_layout.h"

        .code16
        .section .text.start, "ax"
        .globl  _start
_start:
        cld
        // Only 8086 instructions (and short jumps) until the check is done.
        // Bits 12-14 of FLAGS set and bit 15 clear, read back, the flags
        // put back: an 8086 or 80186 reads bits 12-15 as 1, an 80286 in
        // real mode reads bits 12-14 as 0.
        pushf
        mov     $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        popf
        test    $0x80, %ah
        jnz     .Lold_cpu
        test    $0x70, %ah
        jnz     .Lcpu_ok
.Lold_cpu:
        mov     $.Lold_cpu_text, %dx
        mov     $.Lold_cpu_end - .Lold_cpu_text, %cx
        // The message goes to standard error (handle 2), which DOS's own
        // redirection ">" leaves on the screen.
.Lfail:
        mov     $DOS_HANDLE_STDERR, %bx
        mov     $DOS_FN_WRITE, %ah
        int     $0x21
        mov     $DOS_AX(DOS_FN_EXIT, 2), %ax  // end with status 2
        int     $0x21

.Lcpu_ok:
        // With less than 64 KB free, DOS starts SP at the top of what there
        // is, which may leave no room above BSS for the stack.
        mov     $.Lno_memory_text, %dx
        mov     $.Lno_memory_end - .Lno_memory_text, %cx
        cmp     $__bss_end + 0x800, %sp
        jb      .Lfail

        movzwl  %sp, %esp
        and     $0xfffc, %sp

        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb

        // Static constructors, if any: 4-byte pointers.
        mov     $__init_array_start, %si
.Linit:
        cmp     $__init_array_end, %si
        jae     .Lmain
        calll   *(%si)
        add     $4, %si
        jmp     .Linit

.Lmain:
        // The program's own Ctrl-C and critical-error handlers, if linked.
        mov     $dos_at_start, %bx
        test    %bx, %bx
        jz      1f
        calll   dos_at_start
1:      calll   main
        push    %ax
        mov     $dos_before_exit, %bx
        test    %bx, %bx
        jz      1f
        calll   dos_before_exit
1:      pop     %ax
        mov     $DOS_FN_EXIT, %ah       // main's status in AL
        int     $0x21

.Lold_cpu_text:
        .ascii  "This program needs an 80386 or later processor.\r\n"
.Lold_cpu_end:
.Lno_memory_text:
        .ascii  "Not enough memory.\r\n"
.Lno_memory_end:

        .weak   dos_before_exit
        .weak   dos_at_start
