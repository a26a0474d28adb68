#!/usr/bin/env python3
"""Checks the Windows distribution: MANUAL.TXT and mervox-windows.zip.

usage: distribution_check.py WINDOWS_DIR ZIP MANUAL_SOURCE

MANUAL.TXT is read in Notepad or with TYPE in cmd.exe: plain ASCII, every
line ended by CR LF, none longer than 78 columns, no tabs, and the text of
the manual's source, whose section 7 is about Windows. The zip holds exactly
mervox2.exe, mervox.exe and MANUAL.TXT at its top level, byte for byte as in
WINDOWS_DIR, and both programs are 64-bit Windows console programs.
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

SHIPPED = ["mervox2.exe", "mervox.exe", "MANUAL.TXT"]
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
    problems = []
    if machine != MACHINE_AMD64:
        problems.append("%s is for machine %#x, not x86-64" % (name, machine))
    if subsystem != SUBSYSTEM_CONSOLE:
        problems.append("%s has subsystem %d, not the console" % (name, subsystem))
    return problems


def main():
    windows_dir, zip_path, source_path = sys.argv[1:4]
    problems, files = distribution_problems(windows_dir, zip_path, source_path, SHIPPED)
    for name, data in files.items():
        if name.endswith(".exe"):
            problems += exe_problems(name, data)
    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok   MANUAL.TXT: %d lines, CR LF; zip: %s"
              % (files["MANUAL.TXT"].count(b"\r\n"), ", ".join(SHIPPED)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
