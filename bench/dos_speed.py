#!/usr/bin/env python3
"""How long the DOS programs take to analyse a 1 MiB executable: a benchmark,
not a test.

usage: bench/dos_speed.py [BUILD_DIR] [--cycles N ...] [--repeats R] [--tools T ...]

Generates a game folder whose flight\\BIG.EXE is 1 MiB of pseudo-random
bytes holding no routine, and runs each DOS program of BUILD_DIR/dos on it
inside DOSBox (core=normal) at cycles=fixed 3000 (about a 386SX, DOSBox's
`auto` in real mode) and 10000. The figure printed is the seconds beyond
DOSBox's start: the best wall time of R runs minus the best of R runs of
the same program on the same folder without the executable, so that
DOSBox's start and stop and everything the program does before and after
the analysis (MERVOX's calibration) cancel out; a run of over 10 s is not
repeated. The host programs' time on the same folder is printed beside it.

MERVOX.COM reads the real game port and waits for a button that headless
DOSBox cannot press, so MERVOX's analysis is timed with MERVOXS.COM, the
same program on the simulated adapter, when that is built.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "dosbox"))
from dosbox_conf import dosbox_conf  # noqa: E402
MIB = 1 << 20
# A run longer than this is not repeated: MERVOXS.COM's simulated calibration
# takes a minute at 3000 cycles, and the spread of such runs is a few
# hundredths of a second.
LONG_RUN = 10.0

# tool -> (block length N, template files, mask file, DOS programs to try)
TOOLS = {
    "mervox2": (100, ["hs2.old", "hs2.new", "hs2.ign"], "hs2.rel", ["MERVOX2.COM"]),
    "mervox": (47, ["jstk.old", "jstk.new"], "jstk.rel", ["MERVOXS.COM", "MERVOX.COM"]),
}
HEADLESS_OK = {"MERVOX2.COM", "MERVOXS.COM"}


def make_game(folder, tool, with_exe):
    n, templates, mask_file, _ = TOOLS[tool]
    rng = random.Random(n)
    os.makedirs(os.path.join(folder, "flight"))
    for name in templates:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bytes(rng.randrange(256) for _ in range(n)))
    # A relocation mask as the real ones look: a few ignored bytes (a far
    # pointer) inside the block, the first byte significant.
    mask = bytearray(n)
    mask[5:9] = b"\1\1\1\1"
    with open(os.path.join(folder, mask_file), "wb") as f:
        f.write(bytes(mask))
    if with_exe:
        data = random.Random(1).randbytes(MIB)
        with open(os.path.join(folder, "flight", "BIG.EXE"), "wb") as f:
            f.write(data)


def dosbox_best(drive, com, cycles, repeats):
    conf = os.path.join(drive, "..", "dosbox%d.conf" % cycles)
    with open(conf, "w") as f:
        f.write(dosbox_conf(cycles))
    with open(os.path.join(drive, "T.BAT"), "wb") as f:
        f.write(b"@echo off\r\ncd \\G\r\nC:\\%s <C:\\IN.TXT >C:\\OUT.TXT\r\nexit\r\n"
                % com.encode())
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               HOME=os.path.dirname(drive))
    best = None
    for _ in range(repeats):
        if best is not None and best > LONG_RUN:
            break
        start = time.perf_counter()
        subprocess.run(["timeout", "300", "dosbox", "-conf", conf, "-noconsole",
                        "-c", "mount c " + drive, "-c", "c:", "-c", "T.BAT"],
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    with open(os.path.join(drive, "OUT.TXT"), "rb") as f:
        return best, f.read()


def dos_drive(work, tool, com_path, with_exe):
    drive = os.path.join(work, "%s_%d" % (tool, with_exe), "C")
    os.makedirs(drive)
    make_game(os.path.join(drive, "G"), tool, with_exe)
    shutil.copy(com_path, os.path.join(drive, os.path.basename(com_path)))
    with open(os.path.join(drive, "IN.TXT"), "wb"):
        pass
    return drive


def host_best(folder, program, repeats):
    best = None
    for _ in range(repeats):
        start = time.perf_counter()
        subprocess.run([program], cwd=folder, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def time_tools(build, tools, cycles_list, repeats):
    """Prints each tool's seconds beyond DOSBox's start per cycles setting,
    and the host program's time beside them."""
    with tempfile.TemporaryDirectory() as work:
        for tool in tools:
            n, _, _, programs = TOOLS[tool]
            found = [p for p in programs if os.path.exists(os.path.join(build, "dos", p))]
            if not found:
                print("%-12s not built (%s)" % (programs[-1], os.path.join(build, "dos")))
                continue
            com = found[0]
            com_path = os.path.join(build, "dos", com)
            if com not in HEADLESS_OK:
                print("%-12s waits for a game-port button; not timed headless" % com)
                continue
            empty = dos_drive(work, tool, com_path, False)
            full = dos_drive(work, tool, com_path, True)
            marks = -(-(MIB // n) // 100)
            for cycles in cycles_list:
                base, _ = dosbox_best(empty, com, cycles, repeats)
                run, out = dosbox_best(full, com, cycles, repeats)
                if out.count(b".") < marks:
                    sys.exit("%s did not scan the file: %r" % (com, out[-300:]))
                print("%-12s cycles=fixed %-6d 1 MiB: %5.2f s  (run %.2f s - start %.2f s)"
                      % (com, cycles, run - base, run, base))
            host = os.path.join(build, tool)
            if os.path.exists(host):
                folder = os.path.join(work, "host_" + tool)
                make_game(folder, tool, True)
                print("%-12s host                1 MiB: %.4f s"
                      % (tool, host_best(folder, host, repeats)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--cycles", type=int, nargs="+", default=[3000, 10000])
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--tools", nargs="+", choices=sorted(TOOLS), default=list(TOOLS))
    args = parser.parse_args()
    time_tools(os.path.abspath(args.build), args.tools, args.cycles, args.repeats)
    return 0


if __name__ == "__main__":
    sys.exit(main())
