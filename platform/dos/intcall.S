// bool dos::int21(dos::Registers& r), bool dos::int16(dos::Registers& r)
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
// by ES, DS and the flags, so that it is copied to the stack and loaded
// with one popa, and stored with one pusha and copied back.
        .code16
        .section .text.dos_intcall, "ax"
        .globl  _ZN3dos5int16ERNS_9RegistersE
        .globl  _ZN3dos5int21ERNS_9RegistersE
        .type   _ZN3dos5int16ERNS_9RegistersE, @function
        .type   _ZN3dos5int21ERNS_9RegistersE, @function
_ZN3dos5int16ERNS_9RegistersE:
        movw    $0x16cd, %dx            // int 16h
        jmp     1f
_ZN3dos5int21ERNS_9RegistersE:
        movw    $0x21cd, %dx            // int 21h
1:      // int takes its vector as an immediate: the instruction below is
        // written here (CS = DS in a .COM program). The jump makes the
        // processor fetch it again after the write.
        movw    %dx, .Lint
        jmp     1f
1:      pushal
        pushw   %ax                     // where the record goes back to
        movw    %ax, %si
        subw    $20, %sp                // di si bp sp bx dx cx ax es ds
        movw    %sp, %di
        movw    $10, %cx
        rep movsw
        // A segment of 0, as in a record zeroed by {}, stands for the
        // program's own (0 itself would be the interrupt table).
        movw    %ss, %ax
        cmpw    %cx, -4(%di)            // es
        jne     2f
        movw    %ax, -4(%di)
2:      cmpw    %cx, -2(%di)            // ds
        jne     3f
        movw    %ax, -2(%di)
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
        movw    22(%si), %di            // &r
        movw    $11, %cx
        rep movsw
        leaw    2(%si), %sp             // past the record and the saved &r
        popal                           // EAX = &r again
        testb   $1, 20(%eax)            // carry, in the stored flags
        setz    %al
        retl
        .size   _ZN3dos5int16ERNS_9RegistersE, . - _ZN3dos5int16ERNS_9RegistersE
        .size   _ZN3dos5int21ERNS_9RegistersE, . - _ZN3dos5int21ERNS_9RegistersE

// int32_t dos::call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx)
//
// The usual shape of a DOS call, through int21 like every other: EAX = ax,
// EDX = bx, ECX = cx, and dx in a 32-bit word on the stack, which this
// takes off (stdcall). The record is pushed, the rest of it 0. Returns AX,
// or minus AX (DOS's error code) when carry came back set.
        .section .text.dos_call, "ax"
        .globl  _ZN3dos4callEtttt
        .type   _ZN3dos4callEtttt, @function
_ZN3dos4callEtttt:
        pushw   $0                      // flags
        pushw   $0                      // ds: ours
        pushw   $0                      // es: ours
        pushw   %ax
        pushw   %cx
        pushw   14(%esp)                // dx: past the five words and the return address
        pushw   %dx                     // bx
        pushw   $0                      // sp
        pushw   $0                      // bp
        pushw   $0                      // si
        pushw   $0                      // di
        movzwl  %sp, %eax
        calll   _ZN3dos5int21ERNS_9RegistersE
        addw    $14, %sp                // di si bp sp bx dx cx
        movw    %ax, %cx                // 1: carry clear
        xorl    %eax, %eax
        popw    %ax
        addw    $6, %sp                 // es ds flags
        testb   %cl, %cl
        jnz     1f
        negl    %eax
1:      retl    $4
        .size   _ZN3dos4callEtttt, . - _ZN3dos4callEtttt
