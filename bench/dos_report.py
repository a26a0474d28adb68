#!/usr/bin/env python3
"""Size, stack room and speed of MERVOX2.COM: a report, not a test.

usage: bench/dos_report.py [BUILD_DIR]     (default: build)

Prints the size of BUILD_DIR/dos/MERVOX2.COM, the room its stack has
(FFFEh minus __bss_end from the link map), and the time it takes to analyse
a generated 1 MiB executable that holds no routine, inside DOSBox at
cycles=fixed 3000 (about a slow 386) and 50000, against the host program
BUILD_DIR/mervox2 on the same file. DOSBox times are wall time minus that
of the same DOSBox start on a game folder without executables, best of 3.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from scenario import block  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "tests", "dosbox"))
from dosbox_conf import dosbox_conf  # noqa: E402

MIB = 1 << 20
REPEATS = 3


def game(folder, exe_size):
    os.makedirs(os.path.join(folder, "flight"))
    for i, name in enumerate(["hs2.old", "hs2.new", "hs2.ign", "hs2.rel"]):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(block(100, i + 1) if name != "hs2.rel" else bytes(100))
    if exe_size:
        data = (block(4096, 99) * (exe_size // 4096 + 1))[:exe_size]
        with open(os.path.join(folder, "flight", "BIG.EXE"), "wb") as f:
            f.write(data)


def dosbox_seconds(work, com, cycles, exe_size):
    drive = os.path.join(work, "c%d_%d" % (cycles, exe_size))
    game(os.path.join(drive, "G"), exe_size)
    shutil.copy(com, os.path.join(drive, "MERVOX2.COM"))
    with open(os.path.join(drive, "IN.TXT"), "wb"):
        pass
    with open(os.path.join(drive, "T.BAT"), "wb") as f:
        f.write(b"@echo off\r\ncd \\G\r\nC:\\MERVOX2.COM <C:\\IN.TXT >C:\\OUT.TXT\r\nexit\r\n")
    conf = os.path.join(work, "dosbox%d.conf" % cycles)
    with open(conf, "w") as f:
        f.write(dosbox_conf(cycles))
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=work)
    best = None
    for _ in range(REPEATS):
        start = time.perf_counter()
        subprocess.run(["timeout", "300", "dosbox", "-conf", conf, "-noconsole",
                        "-c", "mount c " + drive, "-c", "c:", "-c", "T.BAT"],
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    with open(os.path.join(drive, "OUT.TXT"), "rb") as f:
        out = f.read()
    if exe_size and out.count(b".") < exe_size // 10000:
        sys.exit("MERVOX2.COM did not scan the file: %r" % out[-200:])
    return best


def host_seconds(work, program):
    folder = os.path.join(work, "host")
    game(folder, MIB)
    best = None
    for _ in range(REPEATS):
        start = time.perf_counter()
        subprocess.run([program], cwd=folder, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    com = os.path.join(build, "dos", "MERVOX2.COM")
    link_map = os.path.join(build, "dos", "MERVOX2.map")
    with open(link_map) as f:
        bss_end = int(re.search(r"(0x[0-9a-f]+)\s+__bss_end = \.", f.read()).group(1), 16)
    print("MERVOX2.COM size:        %d bytes" % os.path.getsize(com))
    print("memory image end:        %04Xh (__bss_end)" % bss_end)
    print("stack room:              %d bytes (FFFEh - __bss_end)" % (0xFFFE - bss_end))
    with tempfile.TemporaryDirectory() as work:
        for cycles in (3000, 50000):
            base = dosbox_seconds(work, com, cycles, 0)
            full = dosbox_seconds(work, com, cycles, MIB)
            print("DOSBox cycles=fixed %-6d 1 MiB: %.2f s  (run %.2f s - start/stop %.2f s)"
                  % (cycles, full - base, full, base))
        host = os.path.join(build, "mervox2")
        if os.path.exists(host):
            print("host build/mervox2       1 MiB: %.4f s" % host_seconds(work, host))
    return 0


if __name__ == "__main__":
    sys.exit(main())
