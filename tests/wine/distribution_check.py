#!/usr/bin/env python3
"""Checks the Windows distribution: MERVOX.TXT and mervox-VERSION-win64.zip,
and the demo in it patched by the archive's mervox2.exe under wine.

usage: distribution_check.py WINDOWS_DIR ZIP MANUAL_SOURCE VERSION SOURCE_DIR HOST_MERVOX2
                             PROGRAM... [--required]

MERVOX.TXT is read in Notepad or with TYPE in cmd.exe: plain ASCII, every
line ended by CR LF, none longer than 78 columns, no tabs, and the text of
the manual's source, whose section 8 is about Windows. The zip is named with
the version and the architecture and holds exactly the shipped PROGRAMs
(cmake/programs.cmake), MERVOX.TXT and the demo game folder (DEMO\\,
examples/galmere under 8.3 names in capitals), in that order, byte for byte
as in WINDOWS_DIR; the programs are 64-bit Windows console programs whose
header carries no link time and whose version resource (what Explorer shows
under Properties > Details) names the program and carries the project's
VERSION, in its numbers and its texts, and no company. As for DOS, the zip
is the same bytes on every build of one commit (dated by the commit, no
extra fields).

Then, under wine, the user's steps: the demo copied from the unpacked zip to
a scratch folder, the zip's mervox2.exe run there with the answers 2 and 4.
Its output, status and the folder afterwards must be what the Linux program
HOST_MERVOX2 gives on a copy of examples/galmere. Without wine that run is
skipped (exit 77), and fails with --required (CI).
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

# The rules for the manual and the zip are the DOS distribution's too.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/
from lib.archive import (DEMO_ANSWERS, DEMO_FOLDER, demo_run_problems,  # noqa: E402
                         distribution_problems, host_demo_run, tree)
import wine as wine_env  # noqa: E402

SKIP = 77
TIMEOUT = 120
SUBSYSTEM_CONSOLE = 3
MACHINE_AMD64 = 0x8664


def exe_problems(name, data):
    """A PE image for x86-64 with the console subsystem."""
    if data[:2] != b"MZ" or len(data) < 0x40:
        return [name + " is no Windows program"]
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return [name + " has no PE header"]
    machine = struct.unpack_from("<H", data, pe + 4)[0]
    subsystem = struct.unpack_from("<H", data, pe + 24 + 68)[0]
    stamp = struct.unpack_from("<I", data, pe + 8)[0]
    problems = []
    if stamp != 0:
        problems.append("%s carries its link time %#x: no two builds are the same" % (name, stamp))
    if machine != MACHINE_AMD64:
        problems.append("%s is for machine %#x, not x86-64" % (name, machine))
    if subsystem != SUBSYSTEM_CONSOLE:
        problems.append("%s has subsystem %d, not the console" % (name, subsystem))
    return problems


VERSION_KEY = "VS_VERSION_INFO".encode("utf-16-le") + b"\0\0"
FIXED_SIGNATURE = 0xFEEF04BD


def version_blocks(data, at, end):
    """The blocks of a version resource from at to end, each as
    (key, value bytes, is text, children)."""
    blocks = []
    while at + 6 <= end:
        length, value_length, is_text = struct.unpack_from("<HHH", data, at)
        if length == 0:
            break
        key_end = at + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if is_text else value_length
        value = data[value_at:value_at + value_size]
        children_at = (value_at + value_size + 3) & ~3
        blocks.append((key, value, is_text, version_blocks(data, children_at, at + length)))
        at = (at + length + 3) & ~3
    return blocks


def version_problems(name, data, version):
    """The version resource: its numbers and its texts."""
    found = data.find(VERSION_KEY)
    if found < 6:
        return [name + " has no version resource"]
    root = version_blocks(data, found - 6, found - 6 + struct.unpack_from("<H", data, found - 6)[0])
    key, fixed, _, children = root[0]
    problems = []
    numbers = [int(n) for n in version.split(".")] + [0, 0, 0, 0]
    want = ((numbers[0] << 16 | numbers[1]), (numbers[2] << 16 | numbers[3]))
    if len(fixed) < 16 or struct.unpack_from("<I", fixed, 0)[0] != FIXED_SIGNATURE:
        problems.append(name + ": the version resource has no fixed file information")
    else:
        file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", fixed, 8)
        if (file_ms, file_ls) != want or (product_ms, product_ls) != want:
            problems.append("%s: version numbers %#x.%#x, not %s" % (name, file_ms, file_ls,
                                                                     version))
    texts = {}
    for key, _, _, tables in children:
        if key == "StringFileInfo":
            for _, _, _, values in tables:
                for text_key, value, _, _ in values:
                    texts[text_key] = value.decode("utf-16-le").rstrip("\0")
    program = name[:-len(".exe")].upper()
    wanted = {"ProductName": program, "InternalName": program, "OriginalFilename": name,
              "FileVersion": version, "ProductVersion": version}
    for key, value in wanted.items():
        if texts.get(key) != value:
            problems.append("%s: %s is %r, not %r" % (name, key, texts.get(key), value))
    if not texts.get("FileDescription"):
        problems.append(name + ": no FileDescription")
    if "CompanyName" in texts:
        problems.append(name + ": names a company")
    return problems


def wine_demo_run(files, work):
    """The archive's mervox2.exe on a copy of its demo under wine: its
    standard output, standard error, exit status and the folder afterwards."""
    unpacked = os.path.join(work, "zip")
    for name, data in files.items():
        path = os.path.join(unpacked, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    game = os.path.join(work, "try")
    shutil.copytree(os.path.join(unpacked, DEMO_FOLDER), game)
    program = os.path.join(unpacked, "mervox2.exe")
    wine = wine_env.Wine(os.path.join(work, "wine"))
    empty = os.path.join(work, "empty")
    os.makedirs(empty)
    wine.start(program, empty)
    try:
        done = wine.run(program, cwd=game, input=DEMO_ANSWERS, capture_output=True,
                        timeout=TIMEOUT)
    finally:
        wine.stop()
    return done.stdout, done.stderr, done.returncode, tree(game)


def main():
    parser = argparse.ArgumentParser()
    for name in ("windows_dir", "zip_path", "source_path", "version", "source_dir",
                 "host_mervox2"):
        parser.add_argument(name)
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--required", action="store_true")
    args = parser.parse_args()
    shipped = args.programs + ["MERVOX.TXT"]
    problems = []
    want = "mervox-%s-win64.zip" % args.version
    if os.path.basename(args.zip_path) != want:
        problems.append("the zip is %s, not %s" % (os.path.basename(args.zip_path), want))
    more, files = distribution_problems(args.windows_dir, args.zip_path, args.source_path,
                                        shipped, args.source_dir)
    problems += more
    for name, data in files.items():
        if name.endswith(".exe"):
            problems += exe_problems(name, data)
            problems += version_problems(name, data, args.version)
    why_not = wine_env.missing()
    if why_not is None and "mervox2.exe" in files:
        with tempfile.TemporaryDirectory() as work:
            got = wine_demo_run(files, work)
            problems += demo_run_problems(got, host_demo_run(args.host_mervox2, args.source_dir,
                                                             work), args.source_dir)
    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok   %s: %s and %s\\; MERVOX.TXT %d lines, CR LF; no link time; dated, no "
              "extra fields, made again the same; version %s"
              % (os.path.basename(args.zip_path), ", ".join(shipped), DEMO_FOLDER,
                 files["MERVOX.TXT"].count(b"\r\n"), args.version))
        if why_not is None:
            print("ok   under wine, the zip's mervox2.exe patched a copy of its demo as the "
                  "Linux mervox2 patches examples/galmere")
        elif args.required:
            print("FAIL the demo was not run: " + why_not)
            return 1
        else:
            print("skip: the demo run under wine: " + why_not)
            return SKIP
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
