#!/usr/bin/env python3
"""Checks the DOS distribution: MANUAL.TXT and mervox-dos.zip.

usage: distribution_check.py DOS_DIR ZIP MANUAL_SOURCE

MANUAL.TXT is read at the DOS prompt (TYPE, EDIT, an 80-column screen): plain
ASCII, every line ended by CR LF, none longer than 78 columns, no tabs, and
the same text as the manual's source. The zip holds exactly MERVOX.COM,
MERVOX2.COM and MANUAL.TXT, at its top level, byte for byte as in DOS_DIR.
"""
import os
import sys
import zipfile

SHIPPED = ["MERVOX.COM", "MERVOX2.COM", "MANUAL.TXT"]
MAX_COLUMNS = 78


def manual_problems(data, source):
    problems = []
    if not data.endswith(b"\r\n"):
        problems.append("does not end with CR LF")
    lines = data.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    for number, line in enumerate(lines, 1):
        if b"\n" in line or b"\r" in line:
            problems.append("line %d: a bare LF or CR" % number)
        if b"\t" in line:
            problems.append("line %d: a tab" % number)
        if any(c >= 0x80 or (c < 0x20 and c not in (0x0A, 0x0D)) for c in line):
            problems.append("line %d: not plain ASCII" % number)
        if len(line) > MAX_COLUMNS:
            problems.append("line %d: %d columns" % (number, len(line)))
    if data.replace(b"\r\n", b"\n") != source.replace(b"\r\n", b"\n"):
        problems.append("differs from the manual's source")
    return problems


def distribution_problems(directory, zip_path, source_path, shipped):
    """MANUAL.TXT in directory against the manual's source, and the zip:
    exactly the shipped files, each as in directory. Returns the problems
    and the zip's files (name -> bytes)."""
    problems = []
    with open(os.path.join(directory, "MANUAL.TXT"), "rb") as f:
        manual = f.read()
    with open(source_path, "rb") as f:
        source = f.read()
    problems += ["MANUAL.TXT " + p for p in manual_problems(manual, source)]
    files = {}
    with zipfile.ZipFile(zip_path) as z:
        names = z.namelist()
        if sorted(names) != sorted(shipped):
            problems.append("the zip holds %s, not %s" % (names, shipped))
        for name in shipped:
            if name not in names:
                continue
            files[name] = z.read(name)
            with open(os.path.join(directory, name), "rb") as f:
                if files[name] != f.read():
                    problems.append("%s in the zip differs from %s" % (name, directory))
    return problems, files


def main():
    dos_dir, zip_path, source_path = sys.argv[1:4]
    problems, files = distribution_problems(dos_dir, zip_path, source_path, SHIPPED)
    manual = files.get("MANUAL.TXT", b"")
    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok   MANUAL.TXT: %d lines, CR LF, at most %d columns; zip: %s"
              % (manual.count(b"\r\n"), MAX_COLUMNS, ", ".join(SHIPPED)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
