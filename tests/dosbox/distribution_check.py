#!/usr/bin/env python3
"""Checks the DOS distribution: MERVOX.TXT, FILE_ID.DIZ and MERVOX10.ZIP.

usage: distribution_check.py DOS_DIR ZIP MANUAL_SOURCE VERSION SOURCE_DIR

MERVOX.TXT is read at the DOS prompt (TYPE, EDIT, an 80-column screen): plain
ASCII, every line ended by CR LF, none longer than 78 columns, no tabs, and
the same text as the manual's source. It is not called MANUAL.TXT, a name the
game's own manual may have in the folder the files are copied to.

The zip has an 8.3 name that carries the version (MERVOX10.ZIP for 1.0) and
holds exactly MERVOX.COM, MERVOX2.COM, FILE_ID.DIZ and MERVOX.TXT, in that
order, at its top level, byte for byte as in DOS_DIR. FILE_ID.DIZ, the
description that archive lists and BBSes show, has at most 10 lines of at
most 45 columns. DOSBox cannot page MERVOX.TXT (no MORE, no EDIT), so
FILE_ID.DIZ and the first screen of MERVOX.TXT (24 lines and the prompt)
tell its users to read it on the computer that runs DOSBox. The zip is the same bytes wherever and whenever it is made
from one commit: every entry is dated by SOURCE_DATE_EPOCH or the commit's
date, carries no extra field, and making it again from the same files (at
another time, with another umask and time zone) gives the same bytes.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/
from lib.archive import (MANUAL, MAX_COLUMNS, WHERE_TO_READ, distribution_problems,  # noqa: E402
                         tells_where_to_read, text_problems)

SHIPPED = ["MERVOX.COM", "MERVOX2.COM", "FILE_ID.DIZ", "MERVOX.TXT"]
DIZ_LINES, DIZ_COLUMNS = 10, 45


def diz_problems(data, version):
    problems, lines = text_problems(data, DIZ_COLUMNS)
    if len(lines) > DIZ_LINES:
        problems.append("%d lines, more than %d" % (len(lines), DIZ_LINES))
    major, minor = version.split(".")[:2]
    if not lines or not lines[0].startswith(b"MERVOX %s.%s " % (major.encode(), minor.encode())):
        problems.append("does not begin with the name and version")
    if not tells_where_to_read(lines):
        problems.append("does not say where DOSBox users read MERVOX.TXT (%r)"
                        % WHERE_TO_READ.decode())
    return problems


def main():
    dos_dir, zip_path, source_path, version, source_dir = sys.argv[1:6]
    major, minor = version.split(".")[:2]
    problems = []
    name = os.path.basename(zip_path)
    if name != "MERVOX%s%s.ZIP" % (major, minor):
        problems.append("the zip is %s, not MERVOX%s%s.ZIP" % (name, major, minor))
    for shipped in [name] + SHIPPED:
        if not re.fullmatch(r"[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?", shipped):
            problems.append("%s is no 8.3 name" % shipped)
    more, files = distribution_problems(dos_dir, zip_path, source_path, SHIPPED, source_dir)
    problems += more
    problems += ["FILE_ID.DIZ " + p for p in diz_problems(files.get("FILE_ID.DIZ", b""), version)]
    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok   %s: %s; %s %d lines, CR LF, at most %d columns; FILE_ID.DIZ %d lines;"
              " dated, no extra fields, made again the same"
              % (name, ", ".join(SHIPPED), MANUAL, files[MANUAL].count(b"\r\n"), MAX_COLUMNS,
                 files["FILE_ID.DIZ"].count(b"\r\n")))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
