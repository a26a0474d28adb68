#!/usr/bin/env python3
"""Two clean builds of one commit give the same archives.

usage: reproducible.py BUILD_DIR SOURCE_DIR CMAKE ZIP...

Configures SOURCE_DIR afresh in a scratch folder (another path, without the
tests), builds the zip targets there and compares each ZIP (a file name in
BUILD_DIR, as the normal build made it) byte for byte with its twin.
"""
import os
import subprocess
import sys
import tempfile

TARGETS = {"MERVOX": "dos_zip", "mervox-": "windows_zip"}


def main():
    build_dir, source_dir, cmake = sys.argv[1:4]
    zips = sys.argv[4:]
    targets = sorted({t for z in zips for prefix, t in TARGETS.items() if z.startswith(prefix)})
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        other = os.path.join(scratch, "build")
        for step in ([cmake, "-S", source_dir, "-B", other, "-DMERVOX_TESTS=OFF"],
                     [cmake, "--build", other, "-j4", "--target"] + targets):
            done = subprocess.run(step, capture_output=True, text=True)
            if done.returncode != 0:
                print("FAIL %s:\n%s%s" % (" ".join(step), done.stdout[-3000:], done.stderr[-3000:]))
                return 1
        for name in zips:
            with open(os.path.join(build_dir, name), "rb") as f:
                first = f.read()
            with open(os.path.join(other, name), "rb") as f:
                second = f.read()
            if first != second:
                problems.append("%s differs between two clean builds" % name)
    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok   the same bytes from a second clean build: " + ", ".join(zips))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
