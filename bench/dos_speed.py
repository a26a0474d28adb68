#!/usr/bin/env python3
"""How long the DOS programs take to analyse a 1 MiB executable: a benchmark,
not a test.

usage: bench/dos_speed.py [BUILD_DIR] [--beside OLD_BUILD_DIR] [--masks M ...]
                          [--cycles N ...] [--repeats R] [--tools T ...]

Generates a game folder whose flight\\BIG.EXE is 1 MiB of pseudo-random
bytes holding no routine, and runs each DOS program of BUILD_DIR/dos on it
inside DOSBox (core=normal) at cycles=fixed 3000 (about a 386SX, DOSBox's
`auto` in real mode) and 10000. The figure printed is the seconds beyond
DOSBox's start: the best wall time of R runs minus the best of R runs of
the same program on the same folder without the executable, so that
DOSBox's start and stop and everything the program does before and after
the analysis (MERVOX's calibration) cancel out; a run of over 10 s is not
repeated unless --repeat-long is given. The host programs' time on the same folder is printed beside it.

MERVOX.COM reads the real game port and waits for a button that headless
DOSBox cannot press, so MERVOX's analysis is timed with MERVOXS.COM, the
same program on the simulated adapter, when that is built.

The templates are pseudo-random. --masks picks the relocation masks: "far"
(4 bytes of a far pointer ignored, the default), "zero" (every byte
significant) and "reloc" (2 bytes ignored in every 12). With --beside, every
figure is measured for OLD_BUILD_DIR too (a build of an earlier commit, e.g.
from `git archive COMMIT`), in the same run, and a table puts the two side by
side.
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
sys.path.insert(0, os.path.join(ROOT, "tests"))  # tests/
from dosbox.dosbox_conf import dosbox_conf  # noqa: E402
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




def mask_of(kind, n):
    """The relocation mask: "far", a few ignored bytes (a far pointer) inside
    the block, the first byte significant, as the real ones look; "zero",
    every byte significant; "reloc", a 2-byte relocation in every 12 bytes,
    so that no run of significant bytes is longer than 10."""
    mask = bytearray(n)
    if kind == "far":
        mask[5:9] = b"\1\1\1\1"
    elif kind == "reloc":
        for i in range(n):
            if i % 12 in (4, 5):
                mask[i] = 0xFF
    return bytes(mask)


MASKS = ("far", "zero", "reloc")


def make_game(folder, tool, with_exe, mask_kind="far"):
    n, templates, mask_file, _ = TOOLS[tool]
    rng = random.Random(n)
    os.makedirs(os.path.join(folder, "flight"))
    for name in templates:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(bytes(rng.randrange(256) for _ in range(n)))
    mask = mask_of(mask_kind, n)
    with open(os.path.join(folder, mask_file), "wb") as f:
        f.write(bytes(mask))
    if with_exe:
        data = random.Random(1).randbytes(MIB)
        with open(os.path.join(folder, "flight", "BIG.EXE"), "wb") as f:
            f.write(data)


def dosbox_best(drive, com, cycles, repeats, long_run=LONG_RUN):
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
        if best is not None and best > long_run:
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


def dos_drive(work, tool, com_path, with_exe, mask_kind="far"):
    drive = os.path.join(work, "%s_%d_%s" % (tool, with_exe, mask_kind), "C")
    os.makedirs(drive)
    make_game(os.path.join(drive, "G"), tool, with_exe, mask_kind)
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


def dos_program(build, tool):
    """The DOS program that times the tool's analysis in BUILD, or None with
    the reason printed."""
    programs = TOOLS[tool][3]
    found = [p for p in programs if os.path.exists(os.path.join(build, "dos", p))]
    if not found:
        print("%-12s not built (%s)" % (programs[-1], os.path.join(build, "dos")))
        return None
    if found[0] not in HEADLESS_OK:
        print("%-12s waits for a game-port button; not timed headless" % found[0])
        return None
    return found[0]


def time_dos(work, build, tool, com, masks, cycles_list, repeats, long_run=LONG_RUN):
    """{(mask, cycles): seconds beyond DOSBox's start} for one build, each
    line printed as it is measured."""
    tag = os.path.basename(os.path.dirname(os.path.join(build, "")))
    work = os.path.join(work, "%d_%s" % (len(os.listdir(work)), tag))
    os.makedirs(work)
    com_path = os.path.join(build, "dos", com)
    n = TOOLS[tool][0]
    marks = -(-(MIB // n) // 100)
    empty = dos_drive(work, tool, com_path, False)
    full = {m: dos_drive(work, tool, com_path, True, m) for m in masks}
    result = {}
    for cycles in cycles_list:
        base, _ = dosbox_best(empty, com, cycles, repeats, long_run)
        for m in masks:
            run, out = dosbox_best(full[m], com, cycles, repeats, long_run)
            if out.count(b".") < marks:
                sys.exit("%s did not scan the file: %r" % (com, out[-300:]))
            result[(m, cycles)] = run - base
            print("%-12s mask=%-5s cycles=fixed %-6d 1 MiB: %5.2f s  (run %.2f s - start %.2f s)"
                  % (com, m, cycles, run - base, run, base), flush=True)
    return result


def time_tools(build, tools, cycles_list, repeats, masks=("far",), beside=None,
               long_run=LONG_RUN):
    """Prints each tool's seconds beyond DOSBox's start per mask and cycles
    setting, the host program's time beside them, and with beside (an older
    build) a table of both."""
    rows = []
    with tempfile.TemporaryDirectory() as work:
        for tool in tools:
            com = dos_program(build, tool)
            if com is None:
                continue
            new = time_dos(work, build, tool, com, masks, cycles_list, repeats, long_run)
            old = None
            if beside is not None and dos_program(beside, tool) == com:
                old = time_dos(work, beside, tool, com, masks, cycles_list, repeats, long_run)
            rows.append((tool, com, old, new))
            for b in [build] + ([beside] if old is not None else []):
                host = os.path.join(b, tool)
                if os.path.exists(host):
                    for m in masks:
                        folder = os.path.join(work, "host_%s_%s_%d" % (tool, m, len(os.listdir(work))))
                        make_game(folder, tool, True, m)
                        print("%-12s mask=%-5s host (%s) 1 MiB: %.4f s"
                              % (tool, m, b, host_best(folder, host, repeats)))
    if beside is None:
        return
    print()
    print("| program | mask | " + " | ".join("fixed %d before | after" % c for c in cycles_list) + " |")
    print("|---|---|" + "---|---|" * len(cycles_list))
    for tool, com, old, new in rows:
        for m in masks:
            cells = []
            for c in cycles_list:
                cells.append("%.2f s" % old[(m, c)] if old else "-")
                cells.append("%.2f s" % new[(m, c)])
            print("| %s | %s | %s |" % (com, m, " | ".join(cells)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--beside", help="an older build to measure in the same run")
    parser.add_argument("--masks", nargs="+", choices=MASKS, default=["far"])
    parser.add_argument("--cycles", type=int, nargs="+", default=[3000, 10000])
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--tools", nargs="+", choices=sorted(TOOLS), default=list(TOOLS))
    parser.add_argument("--repeat-long", action="store_true",
                        help="repeat runs of over %d s too (MERVOXS.COM's calibration)" % LONG_RUN)
    args = parser.parse_args()
    beside = os.path.abspath(args.beside) if args.beside else None
    time_tools(os.path.abspath(args.build), args.tools, args.cycles, args.repeats,
               args.masks, beside, float("inf") if args.repeat_long else LONG_RUN)
    return 0


if __name__ == "__main__":
    sys.exit(main())
