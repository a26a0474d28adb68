#!/usr/bin/env python3
"""Two clean builds of one commit give the same archives, and a build
without the tests makes only what is shipped, once.

usage: reproducible.py BUILD_DIR SOURCE_DIR CMAKE ZIP... -- PROGRAM...

Configures SOURCE_DIR afresh in a scratch folder (another path, without the
tests) and builds it whole there. Every program, library and archive that
build made must be one of the shipped PROGRAMs (paths from the build
folder, as cmake/programs.cmake names them: the host programs, and the
programs of each platform whose ZIP is named) or a ZIP, and each of them
must be made; a second build must remake none of them. Then each ZIP (a file name in BUILD_DIR, as the normal build
made it) is compared byte for byte with its twin.
"""
import os
import subprocess
import sys
import tempfile

PRODUCT_ENDINGS = (".a", ".so", ".COM", ".elf", ".exe", ".zip", ".ZIP")


def products(root):
    """Every program, library and archive under root, by path from root,
    with its modification time; CMake's own files and the sub-builds'
    stamps left out."""
    found = {}
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [d for d in subfolders if d != "CMakeFiles" and not d.endswith("-prefix")]
        for name in files:
            path = os.path.join(folder, name)
            if name.endswith(PRODUCT_ENDINGS) or (os.access(path, os.X_OK) and not name.endswith(".sh")):
                found[os.path.relpath(path, root)] = os.stat(path).st_mtime_ns
    return found


def run(step):
    done = subprocess.run(step, capture_output=True, text=True)
    if done.returncode != 0:
        print("FAIL %s:\n%s%s" % (" ".join(step), done.stdout[-3000:], done.stderr[-3000:]))
    return done.returncode == 0


def main():
    build_dir, source_dir, cmake = sys.argv[1:4]
    rest = sys.argv[4:]
    split = rest.index("--")
    zips = rest[:split]
    shipped = set(rest[split + 1:]) | set(zips)
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        other = os.path.join(scratch, "build")
        if not run([cmake, "-S", source_dir, "-B", other, "-DMERVOX_TESTS=OFF"]):
            return 1
        if not run([cmake, "--build", other, "-j4"]):
            return 1
        first_build = products(other)
        for name in sorted(set(first_build) - shipped):
            problems.append("a build without the tests made %s, which is not shipped" % name)
        for name in sorted(shipped - set(first_build)):
            problems.append("a build without the tests did not make %s" % name)
        if not run([cmake, "--build", other, "-j4"]):
            return 1
        second_build = products(other)
        for name in sorted(first_build):
            if second_build.get(name) != first_build[name]:
                problems.append("a second build made %s again" % name)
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
        print("ok   a build without the tests made only what is shipped, and a second build "
              "nothing: " + ", ".join(sorted(shipped)))
        print("ok   the same bytes from a second clean build: " + ", ".join(zips))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
