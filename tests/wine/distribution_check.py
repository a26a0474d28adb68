#!/usr/bin/env python3
"""Checks the Windows distribution: MANUAL.TXT and mervox-windows.zip.

usage: distribution_check.py WINDOWS_DIR ZIP DOCS_DIR

MANUAL.TXT is read in Notepad or with TYPE in cmd.exe: plain ASCII, every
line ended by CR LF, none longer than 78 columns, no tabs, and the text of
docs/manual.txt, whose section 7 is about Windows. The zip holds exactly mervox2.exe,
mervox.exe and MANUAL.TXT at its top level, byte for byte as in WINDOWS_DIR,
and both programs are 64-bit Windows console programs.
"""
import importlib.util
import os
import struct
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def dos_check():
    """The DOS distribution's check, whose rules for the manual hold here too."""
    spec = importlib.util.spec_from_file_location(
        "dos_distribution_check", os.path.join(HERE, "..", "dosbox", "distribution_check.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


manual_problems = dos_check().manual_problems

SHIPPED = ["mervox2.exe", "mervox.exe", "MANUAL.TXT"]
SUBSYSTEM_CONSOLE = 3
MACHINE_AMD64 = 0x8664


def manual_source(docs):
    with open(os.path.join(docs, "manual.txt"), "rb") as f:
        return f.read().replace(b"\r\n", b"\n")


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
    windows_dir, zip_path, docs = sys.argv[1:4]
    problems = []
    with open(os.path.join(windows_dir, "MANUAL.TXT"), "rb") as f:
        manual = f.read()
    problems += ["MANUAL.TXT " + p for p in manual_problems(manual, manual_source(docs))]
    with zipfile.ZipFile(zip_path) as z:
        names = z.namelist()
        if sorted(names) != sorted(SHIPPED):
            problems.append("the zip holds %s, not %s" % (names, SHIPPED))
        for name in SHIPPED:
            if name not in names:
                continue
            data = z.read(name)
            with open(os.path.join(windows_dir, name), "rb") as f:
                if data != f.read():
                    problems.append("%s in the zip differs from %s" % (name, windows_dir))
            if name.endswith(".exe"):
                problems += exe_problems(name, data)
    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok   MANUAL.TXT: %d lines, CR LF; zip: %s" % (manual.count(b"\r\n"),
                                                          ", ".join(SHIPPED)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
