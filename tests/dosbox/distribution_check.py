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
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

SHIPPED = ["MERVOX.COM", "MERVOX2.COM", "FILE_ID.DIZ", "MERVOX.TXT"]
MANUAL = "MERVOX.TXT"
MAX_COLUMNS = 78
DIZ_LINES, DIZ_COLUMNS = 10, 45
SCREEN_LINES = 24
WHERE_TO_READ = b"on the computer that runs DOSBox"
HERE = os.path.dirname(os.path.abspath(__file__))


def text_problems(data, max_columns):
    """DOS text: plain ASCII, CR LF line ends, no tab, at most max_columns."""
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
        if len(line) > max_columns:
            problems.append("line %d: %d columns" % (number, len(line)))
    return problems, lines


def tells_where_to_read(lines):
    """The lines, words joined across line ends, say where to read the manual."""
    return WHERE_TO_READ in b" ".join(b" ".join(lines).split())


def manual_problems(data, source):
    problems, lines = text_problems(data, MAX_COLUMNS)
    if data.replace(b"\r\n", b"\n") != source.replace(b"\r\n", b"\n"):
        problems.append("differs from the manual's source")
    if not tells_where_to_read(lines[:SCREEN_LINES]):
        problems.append("does not say in its first %d lines where DOSBox users read it (%r)"
                        % (SCREEN_LINES, WHERE_TO_READ.decode()))
    return problems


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


def expected_epoch(source_dir):
    """The date every entry carries: SOURCE_DATE_EPOCH, else the commit's."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    out = subprocess.run(["git", "-C", source_dir, "log", "-1", "--format=%ct"],
                         capture_output=True, text=True)
    if out.returncode != 0 or not out.stdout.strip().isdigit():
        return 1767225600
    return int(out.stdout.strip())


def archive_problems(zip_path, epoch):
    """Entries dated by the epoch (UTC, DOS's two-second steps) and no extra
    field in a local or central header: nothing that tells when, where or
    by whom the zip was made."""
    t = time.gmtime(epoch - epoch % 2)
    want = (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec)
    problems = []
    with open(zip_path, "rb") as f:
        raw = f.read()
    with zipfile.ZipFile(zip_path) as z:
        for info in z.infolist():
            if info.date_time != want:
                problems.append("%s is dated %s, not %s" % (info.filename, info.date_time, want))
            local_extra = struct.unpack_from("<H", raw, info.header_offset + 28)[0]
            if info.extra or local_extra:
                problems.append("%s has an extra field" % info.filename)
            if info.filename.endswith("/"):
                problems.append("%s: a folder entry" % info.filename)
    return problems


def remade_problems(zip_path, directory, shipped, source_dir, epoch):
    """cmake/zip.cmake run again on the same files, later, with another
    umask and time zone, into another folder: the same bytes."""
    with tempfile.TemporaryDirectory() as scratch:
        again = os.path.join(scratch, os.path.basename(zip_path))
        env = dict(os.environ, TZ="America/New_York", SOURCE_DATE_EPOCH=str(epoch))
        old = os.umask(0o077)
        try:
            done = subprocess.run(
                ["cmake", "-DZIP=" + again, "-DDIR=" + directory, "-DFILES=" + ";".join(shipped),
                 "-DSOURCE_DIR=" + source_dir, "-DGIT=git", "-DZIP_EXECUTABLE=zip",
                 "-DTOUCH=touch", "-P", os.path.join(source_dir, "cmake", "zip.cmake")],
                env=env, capture_output=True, text=True)
        finally:
            os.umask(old)
        if done.returncode != 0:
            return ["cmake/zip.cmake failed: " + done.stderr.strip()]
        with open(again, "rb") as f, open(zip_path, "rb") as g:
            if f.read() != g.read():
                return ["made again from the same files, the zip differs"]
    return []


def distribution_problems(directory, zip_path, source_path, shipped, source_dir):
    """The manual in directory against its source, and the zip: exactly the
    shipped files in their order, each as in directory, dated and made so
    that it comes out the same every time. Returns the problems and the
    zip's files (name -> bytes)."""
    problems = []
    with open(os.path.join(directory, MANUAL), "rb") as f:
        manual = f.read()
    with open(source_path, "rb") as f:
        source = f.read()
    problems += [MANUAL + " " + p for p in manual_problems(manual, source)]
    files = {}
    with zipfile.ZipFile(zip_path) as z:
        names = z.namelist()
        if names != shipped:
            problems.append("the zip holds %s, not %s in that order" % (names, shipped))
        for name in shipped:
            if name not in names:
                continue
            files[name] = z.read(name)
            with open(os.path.join(directory, name), "rb") as f:
                if files[name] != f.read():
                    problems.append("%s in the zip differs from %s" % (name, directory))
    epoch = expected_epoch(source_dir)
    problems += archive_problems(zip_path, epoch)
    problems += remade_problems(zip_path, directory, shipped, source_dir, epoch)
    return problems, files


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
