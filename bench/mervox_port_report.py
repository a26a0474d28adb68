#!/usr/bin/env python3
"""MERVOX.COM's size and stack room, and the latency counter that DOSBox's
emulated game port yields: a report, not a test.

usage: bench/mervox_port_report.py [BUILD_DIR]     (default: build)

Size is that of BUILD_DIR/dos/MERVOX.COM; stack room is FFFEh minus
__bss_end from its link map (the stack starts at FFFEh and grows down
towards the end of BSS). The calibration runs as in the real-port test
(tests/dosbox/real_port.py: joysticktype=2axis, the stick at rest in the
centre, button 0 held under Xvfb) at cycles=fixed 3000 and 50000, each with
timed=false and timed=true, and prints each axis's standard reading, its
averages and counter, the latency counter and the run's wall time.
Needs dosbox, Xvfb and xdotool.
"""
import os
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))  # tests/
from dosbox import real_port  # noqa: E402

from dos_report import STACK_TOP, bss_end  # noqa: E402

SETTINGS = [(3000, False), (3000, True), (50000, False), (50000, True)]


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    dos_dir = os.path.join(build, "dos")
    com = os.path.join(dos_dir, "MERVOX.COM")
    size = os.path.getsize(com)
    end = bss_end(os.path.join(dos_dir, "MERVOX.map"))
    room = STACK_TOP - end if end is not None else None
    print("MERVOX.COM: %d bytes (%.1f KB); stack room %s bytes" % (
        size, size / 1024, room if room is not None else "unknown"))
    print()
    print("DOSBox 2axis joystick at rest (centre), button 0 held:")
    for cycles, timed in SETTINGS:
        with tempfile.TemporaryDirectory() as work:
            start = time.monotonic()
            result = real_port.run_mervox(dos_dir, work, cycles=cycles, timed=timed,
                                          seconds=600)
            wall = time.monotonic() - start
        problems, counter = real_port.check(result)
        print("cycles=fixed %d, timed=%s: latency counter %s (run %.1f s)%s" % (
            cycles, "true" if timed else "false", counter if counter is not None else "-", wall,
            "" if not problems else "  CHECK FAILED: %s" % problems[0]))
        out = (result["out"] or b"").decode("latin-1").replace("\r\n", "\n")
        for m in real_port.AXIS_LINES.finditer(out):
            if m.group(2) is None:
                print("  Pot. %s: not connected" % m.group(1))
                continue
            averages = [int(a) for a in m.group(3).split()]
            print("  Pot. %s: S=%s, T=%d, %d averages %d..%d, micro latency counter %s" % (
                m.group(1), m.group(2), real_port.threshold(int(m.group(2))), len(averages),
                min(averages), max(averages), m.group(4)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
