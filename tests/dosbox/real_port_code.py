#!/usr/bin/env python3
"""Checks the axis reading of MERVOX.COM on its disassembly.

usage: real_port_code.py MERVOX.COM [--elf MERVOX.elf] [--objdump PATH]

The latency counter is a count of polls, so it only means something if the
built program polls exactly as intended. In every cli ... sti window that
reads the port this finds:

  - the idle loop: in al,dx, nine jmp $+2 (EB 00), a test, a branch out,
    and a branch back to the in;
  - the busy wait: nop, nop, a 16-bit loop (E2, no address-size prefix, so
    it counts CX) back to the first nop;
  - the trigger: out dx,al followed by ten jmp $+2;
  - the count loop: ten jmp $+2 right before in al,dx, a test and a
    branch, and a branch back to the first of the ten;
  - DX loaded with 201h before the reads, and no call, int or far jump
    anywhere in the window.

Interrupts may be masked only there: any other cli that is followed by
port input or output (before interrupts are enabled again or the function
returns) fails, such as a timer read done with interrupts masked.

Only the code is disassembled: the link's ELF file (MERVOX.elf beside the
.COM unless --elf says otherwise) tells where its one executable section
lies, and the .COM must hold exactly that section's bytes there. Text
constants after the code would otherwise decode as instructions: a 0xFA
byte in a message is a cli.
"""
import argparse
import os
import re
import struct
import subprocess
import sys

LINE = re.compile(r"^\s*([0-9a-f]+):\s+((?:[0-9a-f]{2} )+)\s*(\S+)?\s*(.*)$")
IO_DELAY = "eb 00"
FORBIDDEN = ("call", "lcall", "int", "ljmp", "iret", "ret", "lret", "hlt")


class Insn:
    def __init__(self, addr, raw, mnemonic, operands):
        self.addr = addr
        self.raw = raw
        self.mnemonic = mnemonic
        self.operands = operands

    @property
    def target(self):
        """The target of a direct near branch, or None."""
        if self.mnemonic.startswith("j") or self.mnemonic.startswith("loop"):
            m = re.fullmatch(r"0x([0-9a-f]+)", self.operands.strip())
            if m:
                return int(m.group(1), 16)
        return None

    def is_io_delay(self):
        return self.raw == IO_DELAY

    def __repr__(self):
        return "%04x: %-20s %s %s" % (self.addr, self.raw, self.mnemonic, self.operands)


COM_ORIGIN = 0x100
SHF_EXECINSTR = 0x4


def code_sections(elf_path):
    """(name, address, bytes) of every executable section of an ELF32 file."""
    with open(elf_path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 1:
        raise SystemExit("FAIL %s is not a 32-bit ELF file" % elf_path)
    shoff, = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x2E)
    headers = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize)
               for i in range(shnum)]
    names = headers[shstrndx][4]

    def name(h):
        start = names + h[0]
        return data[start:data.index(b"\0", start)].decode()

    return [(name(h), h[3], data[h[4]:h[4] + h[5]]) for h in headers
            if h[2] & SHF_EXECINSTR and h[5] > 0]


def code_range(com_path, elf_path):
    """The addresses [start, stop) of the code in the .COM, checked against
    the ELF file it was taken from."""
    sections = code_sections(elf_path)
    if len(sections) != 1:
        raise SystemExit("FAIL expected one executable section in %s, found %s"
                         % (elf_path, [s[0] for s in sections]))
    name, address, code = sections[0]
    with open(com_path, "rb") as f:
        com = f.read()
    at = address - COM_ORIGIN
    if at < 0 or com[at:at + len(code)] != code:
        raise SystemExit("FAIL %s does not hold the bytes of %s's %s at %04x: not built from it?"
                         % (com_path, elf_path, name, address))
    return address, address + len(code)


def disassemble(path, objdump, start, stop):
    out = subprocess.run([objdump, "-D", "-b", "binary", "-mi386", "-Maddr16,data16",
                          "--adjust-vma=0x%x" % COM_ORIGIN, "--start-address=0x%x" % start,
                          "--stop-address=0x%x" % stop, path], check=True, capture_output=True,
                         text=True).stdout
    insns = []
    for line in out.splitlines():
        m = LINE.match(line)
        if not m or m.group(3) is None:
            continue  # continuation lines of long instructions carry no mnemonic
        insns.append(Insn(int(m.group(1), 16), m.group(2).strip(), m.group(3), m.group(4)))
    return insns


def windows(insns):
    """Index ranges [cli, sti] that read the port in between."""
    found = []
    for i, insn in enumerate(insns):
        if insn.mnemonic != "cli":
            continue
        for j in range(i + 1, min(i + 200, len(insns))):
            if insns[j].mnemonic.startswith(("ret", "lret", "popf")):
                break  # a cli that the function undoes otherwise: not a reading
            if insns[j].mnemonic == "sti":
                body = insns[i:j + 1]
                if any(x.raw == "ec" for x in body):
                    found.append((i, j))
                break
    return found


PORT_IO = re.compile(r"(in|out)(s[bwl]?)?")  # not int


def other_masked_io(insns, axis_windows):
    """cli instructions outside the axis windows that are followed by port
    I/O before the next sti, popf or return; as lists of instructions."""
    starts = {i for i, _ in axis_windows}
    found = []
    for i, insn in enumerate(insns):
        if insn.mnemonic != "cli" or i in starts:
            continue
        body = [insn]
        for x in insns[i + 1:i + 40]:
            body.append(x)
            if x.mnemonic == "sti" or x.mnemonic.startswith(("popf", "ret", "lret", "iret")):
                break
        if any(PORT_IO.fullmatch(x.mnemonic) for x in body[1:]):
            found.append(body)
    return found


def delays_after(body, k):
    n = 0
    while k + n < len(body) and body[k + n].is_io_delay():
        n += 1
    return n


def delays_before(body, k):
    n = 0
    while k - n - 1 >= 0 and body[k - n - 1].is_io_delay():
        n += 1
    return n


def is_test_and_branch(body, k):
    return (k + 1 < len(body) and body[k].mnemonic == "test"
            and body[k + 1].mnemonic.startswith("j") and body[k + 1].mnemonic != "jmp")


def branches_to(body, addr):
    return any(x.target == addr for x in body)


def check_window(body):
    problems = []
    for x in body:
        if x.mnemonic in FORBIDDEN or x.mnemonic.startswith("call"):
            problems.append("a %s inside the masked window: %r" % (x.mnemonic, x))
    reads = [k for k, x in enumerate(body) if x.raw == "ec"]
    if not any(x.mnemonic == "mov" and "$0x201," in x.operands and "dx" in x.operands
               for x in body[:reads[0]]):
        problems.append("DX is not loaded with 0x201 before the first read")

    idle = [k for k in reads
            if delays_after(body, k + 1) == 9 and is_test_and_branch(body, k + 10)]
    if len(idle) != 1:
        problems.append("expected one idle read followed by nine jmp $+2 and a test, found %d"
                        % len(idle))
    elif not branches_to(body, body[idle[0]].addr):
        problems.append("nothing branches back to the idle loop's read at %04x"
                        % body[idle[0]].addr)

    count = [k for k in reads if delays_before(body, k) == 10 and is_test_and_branch(body, k + 1)]
    if len(count) != 1:
        problems.append("expected one count read after exactly ten jmp $+2 and before a test,"
                        " found %d" % len(count))
    else:
        first_delay = body[count[0] - 10].addr
        if not branches_to(body, first_delay):
            problems.append("nothing branches back to the first of the count loop's ten delays"
                            " at %04x" % first_delay)

    loops = [k for k, x in enumerate(body) if x.mnemonic.startswith("loop")]
    if len(loops) != 1:
        problems.append("expected one loop instruction (the busy wait), found %d" % len(loops))
    else:
        k = loops[0]
        if not body[k].raw.startswith("e2"):
            problems.append("the busy wait's loop carries a prefix (%s): it would not count CX"
                            % body[k].raw)
        if k < 2 or body[k - 1].raw != "90" or body[k - 2].raw != "90" \
                or body[k].target != body[k - 2].addr:
            problems.append("the busy wait is not nop; nop; loop back to the first nop: %r"
                            % body[max(k - 2, 0):k + 1])

    writes = [k for k, x in enumerate(body) if x.raw == "ee"]
    if len(writes) != 1:
        problems.append("expected one out dx,al (the trigger), found %d" % len(writes))
    else:
        k = writes[0]
        if delays_after(body, k + 1) != 10:
            problems.append("the trigger is followed by %d jmp $+2, not ten"
                            % delays_after(body, k + 1))
        if loops and not (loops[0] < k):
            problems.append("the busy wait does not come before the trigger")
        if count and not (k < count[0]):
            problems.append("the trigger does not come before the count loop")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("com")
    parser.add_argument("--elf", help="the linked program the .COM was taken from")
    parser.add_argument("--objdump", default="objdump")
    args = parser.parse_args()
    elf = args.elf or os.path.splitext(args.com)[0] + ".elf"
    start, stop = code_range(args.com, elf)
    insns = disassemble(args.com, args.objdump, start, stop)
    if not insns or insns[0].addr != start or insns[-1].addr >= stop:
        print("FAIL the disassembly does not cover %04x-%04x" % (start, stop))
        return 1
    found = windows(insns)
    if not found:
        print("FAIL no cli ... sti window that reads the port in %s" % args.com)
        return 1
    failed = False
    for body in other_masked_io(insns, found):
        failed = True
        print("FAIL interrupts masked around port I/O outside the axis reading, at %04x:"
              % body[0].addr)
        for x in body:
            print("    %r" % x)
    for i, j in found:
        body = insns[i:j + 1]
        problems = check_window(body)
        where = "%04x-%04x" % (insns[i].addr, insns[j].addr)
        if problems:
            failed = True
            print("FAIL masked window %s:" % where)
            for p in problems:
                print("  " + p)
            for x in body:
                print("    %r" % x)
        else:
            print("ok   masked window %s: idle loop with 9 delays, busy wait, trigger, "
                  "count loop with 10 delays, no call" % where)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
