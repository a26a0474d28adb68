// The int 21h handler of HOOK.COM (hook.cpp decides, this does).
//
// Every call lands here on the caller's stack. The caller's registers go
// into hook_regs, hook_before (C++, on HOOK's own stack and segments)
// looks at them and answers with an action:
//   0 pass: on to DOS with the registers as they came, nothing seen after;
//   1 call: DOS is called from here, hook_after sees what it returned, and
//     the caller gets that (carry too);
//   2 fail: the caller gets AX as hook_before left it, with carry set;
//   3 break: int 23h is raised on the caller's stack, as DOS does when it
//     sees Ctrl-C in a call, and the call goes on as 1;
//   4 critical: int 24h is raised as DOS does for a write fault on drive
//     C:, Fail, Retry and Ignore allowed; hook_critical sees the answer
//     (hook_answer) and says 2 (fail, with AX = 53h "fail on int 24h")
//     or 1.
        .code16
        .text
        .globl  hook_int21

// movs between hook_regs and the registers, on any stack.
save_regs:
        pushfw
        popw    %cs:hook_regs+32
        movl    %eax, %cs:hook_regs+0
        movl    %ebx, %cs:hook_regs+4
        movl    %ecx, %cs:hook_regs+8
        movl    %edx, %cs:hook_regs+12
        movl    %esi, %cs:hook_regs+16
        movl    %edi, %cs:hook_regs+20
        movl    %ebp, %cs:hook_regs+24
        movw    %ds, %cs:hook_regs+28
        movw    %es, %cs:hook_regs+30
        ret

load_regs:
        movl    %cs:hook_regs+0, %eax
        movl    %cs:hook_regs+4, %ebx
        movl    %cs:hook_regs+8, %ecx
        movl    %cs:hook_regs+12, %edx
        movl    %cs:hook_regs+16, %esi
        movl    %cs:hook_regs+20, %edi
        movl    %cs:hook_regs+24, %ebp
        movw    %cs:hook_regs+30, %es
        movw    %cs:hook_regs+28, %ds
        ret

// Calls a C++ function on HOOK's stack, DS = ES = SS = CS; AL is its answer.
.macro  on_own_stack func
        movw    %ss, %cs:saved_ss
        movl    %esp, %cs:saved_esp
        movw    %cs, %ax
        movw    %ax, %ss
        movl    $hook_stack_top, %esp
        movw    %ax, %ds
        movw    %ax, %es
        cld
        calll   \func
        movw    %cs:saved_ss, %ss
        movl    %cs:saved_esp, %esp
.endm

hook_int21:
        call    save_regs
        on_own_stack hook_before
        cmpb    $1, %al
        je      .Lcall
        cmpb    $2, %al
        je      .Lfail
        cmpb    $3, %al
        je      .Lbreak
        cmpb    $4, %al
        je      .Lcritical
        call    load_regs
        ljmp    *%cs:hook_old21

.Lfail:
        call    load_regs
        pushw   %bp
        movw    %sp, %bp
        orw     $1, 6(%bp)              // bp, ip, cs, then the caller's flags
        popw    %bp
        iret

.Lbreak:
        call    load_regs
        movw    %sp, %cs:sp_at_break
        int     $0x23
        movw    %cs:sp_at_break, %sp    // a handler that returned with retf
        jmp     .Lcall_now

.Lcritical:
        movw    $0x3f02, %ax            // write, data area, F/R/I allowed; drive C:
        movw    $0x000a, %di            // write fault
        movw    %cs, %bp
        movw    $hook_device, %si
        int     $0x24
        movb    %al, %cs:hook_answer
        on_own_stack hook_critical
        cmpb    $2, %al
        je      .Lfail
.Lcall:
        call    load_regs
.Lcall_now:
        pushfw
        lcall   *%cs:hook_old21
        call    save_regs
        on_own_stack hook_after
        call    load_regs
        pushw   %bp
        movw    %sp, %bp
        pushw   %ax
        movw    %cs:hook_regs+32, %ax
        andw    $1, %ax
        andw    $0xfffe, 6(%bp)
        orw     %ax, 6(%bp)
        popw    %ax
        popw    %bp
        iret

        .data
// A block device's header, for BP:SI at int 24h: no next driver.
hook_device:
        .word   0xffff, 0xffff, 0, 0, 0
        .byte   1
        .space  7
sp_at_break:
        .word   0
saved_ss:
        .word   0
        .balign 4
saved_esp:
        .long   0

        .bss
        .balign 4
hook_stack:
        .space  1024
hook_stack_top:
