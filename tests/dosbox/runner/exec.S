// uint16_t dos_exec(const char* program, void* parameters)
// EXEC (4B00h). DOS 2.x returns from it with every register but CS:IP
// destroyed, so SS:ESP and the segment registers are kept in the code
// segment. Returns 0, or DOS's error code.
        .code16
        .text
        .globl  dos_exec
dos_exec:
        pushl   %ebp
        pushl   %esi
        pushl   %edi
        pushl   %ebx
        movl    20(%esp), %edx
        movl    24(%esp), %ebx
        pushw   %ds
        pushw   %es
        movw    %ds, %ax
        movw    %ax, %es
        movl    %esp, %cs:saved_esp
        movw    %ss, %cs:saved_ss
        movw    $0x4b00, %ax
        int     $0x21
        cli
        movw    %cs:saved_ss, %ss
        movl    %cs:saved_esp, %esp
        sti
        popw    %es
        popw    %ds
        jc      1f
        xorw    %ax, %ax
1:      movzwl  %ax, %eax
        popl    %ebx
        popl    %edi
        popl    %esi
        popl    %ebp
        retl

saved_esp:
        .long   0
saved_ss:
        .word   0
