#!/usr/bin/env python3
"""How close the host programs' analysis comes to reading the file: a
benchmark, not a test.

usage: bench/host_speed.py [BUILD_DIR] [--beside OLD_BUILD_DIR] [--size MIB]
                           [--repeats R] [--tools T ...] [--masks M ...]

Generates a game folder whose flight/BIG.EXE is 256 MiB (--size) of
pseudo-random bytes holding no routine, reads it once so that it is in the
page cache, and then, for each relocation mask, times the whole process of
each host program of BUILD_DIR analysing it (standard input empty, so the
run ends after the analysis) and of `cat flight/BIG.EXE > /dev/null`, the
two runs taking turns, R times each (default 3). The figures are the best
wall times; the ratio is the program's best over cat's best in the same
run. With --beside, the programs of OLD_BUILD_DIR (a build of an earlier
commit, e.g. from `git archive COMMIT`) take their turns too, on the same
folder.

The masks: "none" (every byte significant), "tenth" (every tenth byte
ignored), "reloc" (a 2-byte relocation in every 12 bytes). The templates
are pseudo-random.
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
MIB = 1 << 20

# tool -> (block length N, template files, mask file)
TOOLS = {
    "mervox2": (100, ["hs2.old", "hs2.new", "hs2.ign"], "hs2.rel"),
    "mervox": (47, ["jstk.old", "jstk.new"], "jstk.rel"),
}
MASKS = ("none", "tenth", "reloc")


def mask_of(kind, n):
    """The relocation mask of that kind for N-byte blocks (nonzero: ignored)."""
    mask = bytearray(n)
    for i in range(n):
        if (kind == "tenth" and i % 10 == 9) or (kind == "reloc" and i % 12 in (4, 5)):
            mask[i] = 0xFF
    return bytes(mask)


def make_big_exe(path, size):
    rng = random.Random(2026)
    with open(path, "wb") as f:
        for _ in range(size // MIB):
            f.write(rng.randbytes(MIB))


def make_game(folder, big_exe, mask_kind):
    """A game folder for every tool, whose flight/BIG.EXE is a hard link to
    big_exe (one file in the page cache for all)."""
    os.makedirs(os.path.join(folder, "flight"))
    os.link(big_exe, os.path.join(folder, "flight", "BIG.EXE"))
    for tool, (n, templates, mask_file) in TOOLS.items():
        rng = random.Random(n)
        for name in templates:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(rng.randbytes(n))
        with open(os.path.join(folder, mask_file), "wb") as f:
            f.write(mask_of(mask_kind, n))


def wall(argv, cwd, stdout=subprocess.DEVNULL):
    start = time.perf_counter()
    subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout,
                   stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"))
    parser.add_argument("--beside", help="an older build to measure in the same run")
    parser.add_argument("--size", type=int, default=256, help="MiB (default 256)")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--tools", nargs="+", choices=sorted(TOOLS), default=["mervox2", "mervox"])
    parser.add_argument("--masks", nargs="+", choices=MASKS, default=list(MASKS))
    args = parser.parse_args()
    builds = [os.path.abspath(args.build)] + ([os.path.abspath(args.beside)] if args.beside else [])
    programs = []  # (label, path)
    for b in builds:
        for tool in args.tools:
            path = os.path.join(b, tool)
            if not os.path.exists(path):
                sys.exit("no %s in %s" % (tool, b))
            programs.append(("%s (%s)" % (tool, b) if args.beside else tool, path))

    with tempfile.TemporaryDirectory() as work:
        big = os.path.join(work, "BIG.EXE")
        make_big_exe(big, args.size * MIB)
        print("flight/BIG.EXE: %d MiB of pseudo-random bytes, no routine in it; best of %d,"
              " page cache warm" % (args.size, args.repeats))
        rows = []
        for m in args.masks:
            folder = os.path.join(work, m)
            make_game(folder, big, m)
            cat = ["cat", os.path.join("flight", "BIG.EXE")]
            wall(cat, folder)  # into the page cache
            best = {}
            for _ in range(args.repeats):
                for label, path in [("cat", None)] + programs:
                    t = wall(cat if path is None else [path], folder)
                    best[label] = min(best.get(label, t), t)
            for label, _ in programs:
                rows.append((label, m, best[label], best["cat"]))
        size = args.size * MIB
        print()
        print("| program | mask | program | cat flight/BIG.EXE > /dev/null | ratio |")
        print("|---|---|---|---|---|")
        for label, m, t, c in rows:
            print("| %s | %s | %.4f s (%.2f GB/s) | %.4f s (%.2f GB/s) | %.2f |"
                  % (label, m, t, size / t / 1e9, c, size / c / 1e9, t / c))
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
