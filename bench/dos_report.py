#!/usr/bin/env python3
"""Size, stack room and speed of MERVOX2.COM: a report, not a test.

usage: bench/dos_report.py [BUILD_DIR]     (default: build)

Prints the size of BUILD_DIR/dos/MERVOX2.COM, the room its stack has
(FFFEh minus __bss_end from the link map: the stack starts at FFFEh and
grows down towards the end of BSS), and the time it takes to analyse a
generated 1 MiB executable that holds no routine inside DOSBox at
cycles=fixed 3000 (about a slow 386) and 50000 (the DOSBox tests'), beside
the host program on the same file; the timing is bench/dos_speed.py's.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
import dos_speed  # noqa: E402

STACK_TOP = 0xFFFE


def bss_end(map_path):
    """The end of the memory image, from a link map; None if not found."""
    with open(map_path) as f:
        m = re.search(r"0x([0-9a-f]+)\s+__bss_end = \.", f.read())
    return int(m.group(1), 16) if m else None


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    com = os.path.join(build, "dos", "MERVOX2.COM")
    end = bss_end(os.path.join(build, "dos", "MERVOX2.map"))
    print("MERVOX2.COM size:        %d bytes" % os.path.getsize(com))
    print("memory image end:        %04Xh (__bss_end)" % end)
    print("stack room:              %d bytes (FFFEh - __bss_end)" % (STACK_TOP - end))
    dos_speed.time_tools(build, ["mervox2"], [3000, 50000], 3)
    return 0


if __name__ == "__main__":
    sys.exit(main())
