// Two checks on what DOS's disk layer says, in files.cpp's and the console's
// service; written here because each is a few DOS calls whose 32-bit
// results g++ -m16 spells out at three times the length.
//
// int32_t dos_read_whole(uint16_t handle, void* into, uint16_t count)
//   (files.cpp) A read (3Fh): the count read, or -1 when DOS failed it or
//   when it stopped short before the end of the file as its size has it
//   (a seek to the end, 4202h, which changes nothing for a reader already
//   there), or when a seek to tell fails: such a read was cut by the disk,
//   not by the file's end.
//
// uint16_t dos_output_handle(void) (platform_console.h)
//   The handle to write standard output to: 1, or FFFFh, which DOS refuses
//   (invalid handle), when standard output is a file on a local drive
//   (4400h: neither a device nor remote) whose free space (36h) holds no
//   cluster and which is empty (at position 0 and of size 0). Asked at the
//   first call only. Only on a full drive is the handle moved: a file
//   that already holds bytes is put back at its start through a 1-byte
//   read there, as files.cpp's position_at does, since after DOSBox's
//   image driver's seek to the end of a file of whole clusters, a seek
//   back leaves the next write unwritten.
//
// Called as the compiler calls (-mregparm=3): the arguments in EAX, EDX
// and ECX, a 32-bit return address; BX, SI and DI are kept.
#include "platform/dos/dos_layout.h"

        .code16
        .section .text.dos_disk_checks, "ax"
        .globl  dos_read_whole
        .type   dos_read_whole, @function
dos_read_whole:
        pushw   %bx
        pushw   %si
        pushw   %di
        movw    %ax, %bx                        // the handle; DX into, CX the count
        movw    %cx, %si
        movb    $DOS_FN_READ, %ah
        int     $0x21
        jc      1f
        cmpw    %si, %ax
        je      2f
        movw    %ax, %si                        // short: where does it stand?
        movw    $DOS_AX(DOS_FN_SEEK, 1), %ax
        xorw    %cx, %cx
        xorw    %dx, %dx
        int     $0x21
        jc      1f
        pushw   %dx
        pushw   %ax
        movw    $DOS_AX(DOS_FN_SEEK, 2), %ax    // to the end (CX 0)
        xorw    %dx, %dx
        int     $0x21
        popw    %di                             // the position: CX:DI
        popw    %cx
        jc      1f
        cmpw    %cx, %dx                        // the size beyond it?
        jne     0f
        cmpw    %di, %ax
0:      ja      1f
        movw    %si, %ax
2:      movzwl  %ax, %eax
        jmp     3f
1:      orl     $-1, %eax
3:      popw    %di
        popw    %si
        popw    %bx
        retl
        .size   dos_read_whole, . - dos_read_whole

        .globl  dos_output_handle
        .type   dos_output_handle, @function
dos_output_handle:
        movw    output_handle, %ax
        testw   %ax, %ax
        jnz     9f
        pushw   %bx
        movw    $1, %bx                         // the answer, unless full
        movw    $DOS_AX(DOS_FN_IOCTL, 0), %ax
        int     $0x21
        jc      8f
        testw   $0x8080, %dx                    // a device, or a network drive's file
        jnz     8f
        andw    $0x3F, %dx                      // the drive, 0 = A:
        incw    %dx
        movb    $DOS_FN_FREE_SPACE, %ah
        int     $0x21
        incw    %ax                             // FFFFh: no such drive
        jz      5f
        testw   %bx, %bx                        // free clusters
        jnz     5f
        incw    %bx                             // none: is the file empty?
        // A failed seek answers its error code in AX, never 0: it is
        // taken as a position or a size that is not 0.
        movw    $DOS_AX(DOS_FN_SEEK, 1), %ax
        xorw    %cx, %cx
        xorw    %dx, %dx
        int     $0x21
        orw     %ax, %dx                        // at 0? (DX:AX)
        jnz     8f
        movw    $DOS_AX(DOS_FN_SEEK, 2), %ax    // CX and DX 0
        int     $0x21
        orw     %ax, %dx
        jz      6f
        movw    $DOS_AX(DOS_FN_SEEK, 0), %ax    // bytes there: back to its start,
        xorw    %dx, %dx
        int     $0x21
        movb    $DOS_FN_READ, %ah               // one byte read there (it fails
        incw    %cx                             // on a handle for writing only)
        movw    $output_handle, %dx
        int     $0x21
        movw    $DOS_AX(DOS_FN_SEEK, 0), %ax    // and back to its start
        xorw    %cx, %cx
        xorw    %dx, %dx
        int     $0x21
        jmp     8f
6:      decw    %bx                             // empty: FFFFh
        decw    %bx
        jmp     8f
5:      movw    $1, %bx
8:      movw    %bx, %ax
        popw    %bx
        movw    %ax, output_handle
9:      movzwl  %ax, %eax
        retl
        .size   dos_output_handle, . - dos_output_handle

        .section .bss.dos_disk_checks, "aw", @nobits
output_handle:
        .skip   2
