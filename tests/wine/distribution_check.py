#!/usr/bin/env python3
"""Checks the Windows distribution: MERVOX.TXT and mervox-VERSION-win64.zip.

usage: distribution_check.py WINDOWS_DIR ZIP MANUAL_SOURCE VERSION SOURCE_DIR

MERVOX.TXT is read in Notepad or with TYPE in cmd.exe: plain ASCII, every
line ended by CR LF, none longer than 78 columns, no tabs, and the text of
the manual's source, whose section 7 is about Windows. The zip is named with
the version and the architecture and holds exactly mervox2.exe, mervox.exe
and MERVOX.TXT, in that order, at its top level, byte for byte as in
WINDOWS_DIR; both programs are 64-bit Windows console programs whose header
carries no link time. As for DOS, the zip is the same bytes on every build
of one commit (dated by the commit, no extra fields).
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The DOS distribution's check, whose rules for the manual and the zip hold
# here too (this script's own folder comes second, so the name is the DOS
# one's).
sys.path.insert(0, os.path.join(HERE, "..", "dosbox"))
from distribution_check import distribution_problems  # noqa: E402

SHIPPED = ["mervox2.exe", "mervox.exe", "MERVOX.TXT"]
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


def main():
    windows_dir, zip_path, source_path, version, source_dir = sys.argv[1:6]
    problems = []
    want = "mervox-%s-win64.zip" % version
    if os.path.basename(zip_path) != want:
        problems.append("the zip is %s, not %s" % (os.path.basename(zip_path), want))
    more, files = distribution_problems(windows_dir, zip_path, source_path, SHIPPED, source_dir)
    problems += more
    for name, data in files.items():
        if name.endswith(".exe"):
            problems += exe_problems(name, data)
    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok   %s: %s; MERVOX.TXT %d lines, CR LF; no link time; dated, no extra"
              " fields, made again the same"
              % (os.path.basename(zip_path), ", ".join(SHIPPED),
                 files["MERVOX.TXT"].count(b"\r\n")))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
