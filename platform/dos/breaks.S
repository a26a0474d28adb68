// Ctrl-C (int 23h) and critical errors (int 24h), set up by the startup
// code before main. DOS puts both vectors back from the PSP when the
// program ends, so nothing undoes them.
//
// int 23h: DOS has seen Ctrl-C or Ctrl-Break inside one of its calls and
// echoed "^C". Inside the install (between hold_interrupts and
// release_interrupts) the break is noted and the call goes on (IRET);
// end_install then ends the program. Anywhere else the program ends at
// once with status 2, as platform::exit ends it: dos_before_exit
// (console.cpp, a C name) empties the output buffers, then 4Ch. DOS calls
// the handler on the program's own stack (SS = CS).
//
// int 24h: a critical error (a disk not ready, write-protected, a sector
// not found) is answered Fail (AL = 3, DOS 3.1 and later): the call that
// met it returns with carry and the program takes its own error path,
// instead of DOS asking "Abort, Retry, Fail?" in the middle of an install.
#include "platform/dos/dos_layout.h"

        .code16
        .section .text.dos_breaks, "ax"
// Sets the two vectors; called by crt0.S before main.
        .globl  dos_at_start
        .type   dos_at_start, @function
dos_at_start:
        movw    $DOS_AX(DOS_FN_SET_VECTOR, DOS_INT_BREAK), %ax
        movw    $dos_int23, %dx
        int     $0x21
        movw    $DOS_AX(DOS_FN_SET_VECTOR, DOS_INT_CRITICAL_ERROR), %ax
        movw    $dos_int24, %dx
        int     $0x21
        retl
        .size   dos_at_start, . - dos_at_start

// The Ctrl-C handler (int 23h).
dos_int23:
        cmpb    $0, %cs:dos_holding_breaks
        je      1f
        movb    $1, %cs:dos_break_seen
        iret
1:      movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cld
        movzwl  %sp, %esp
        calll   dos_before_exit         // what platform::exit does first
        movw    $DOS_AX(DOS_FN_EXIT, 2), %ax  // end with status 2
        int     $0x21

// The critical-error handler (int 24h): Fail.
dos_int24:
        movb    $3, %al
        iret
