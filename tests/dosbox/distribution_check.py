#!/usr/bin/env python3
"""Checks the DOS distribution: MERVOX.TXT, FILE_ID.DIZ and MERVOX10.ZIP,
and the demo in it patched by the archive's MERVOX2.COM inside DOSBox.

usage: distribution_check.py DOS_DIR ZIP MANUAL_SOURCE VERSION SOURCE_DIR HOST_MERVOX2
                             PROGRAM... [--dosbox PATH] [--required]

MERVOX.TXT is read at the DOS prompt (TYPE, EDIT, an 80-column screen): plain
ASCII, every line ended by CR LF, none longer than 78 columns, no tabs, and
the same text as the manual's source. It is not called MANUAL.TXT, a name the
game's own manual may have in the folder the files are copied to.

The zip has an 8.3 name that carries the version (MERVOX10.ZIP for 1.0) and
holds exactly the shipped PROGRAMs (cmake/programs.cmake), FILE_ID.DIZ,
MERVOX.TXT and the demo game folder (DEMO\\, examples/galmere under 8.3
names in capitals), in that order, byte for byte as in DOS_DIR. FILE_ID.DIZ,
the description that archive lists and BBSes show, has at most 10 lines of
at most 45 columns. DOSBox cannot page MERVOX.TXT (no MORE, no EDIT), so
FILE_ID.DIZ and the first screen of MERVOX.TXT (24 lines and the prompt)
tell its users to read it on the computer that runs DOSBox; both say how
to try the demo. The zip is the same bytes wherever and whenever it is made
from one commit: every entry is dated by SOURCE_DATE_EPOCH or the commit's
date, carries no extra field, and making it again from the same files (at
another time, with another umask and time zone) gives the same bytes.

Then, inside DOSBox, the user's steps: the demo copied from the unpacked
zip to a scratch folder with COPY, CD there, the zip's MERVOX2.COM run with
the answers 2 and 4 (RUN.COM from DOS_DIR keeps its standard error and exit
status). Its output, status and the folder afterwards must be what the
Linux program HOST_MERVOX2 gives on a copy of examples/galmere. Without
DOSBox that run is skipped (exit 77), and fails with --required (CI).
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/
from dosbox.dosbox_conf import dosbox_conf  # noqa: E402
from lib.archive import (DEMO_ANSWERS, DEMO_FOLDER, MANUAL, MAX_COLUMNS,  # noqa: E402
                         WHERE_TO_READ, demo_run_problems, distribution_problems,
                         host_demo_run, tells_how_to_try, tells_where_to_read, text_problems,
                         tree)
from lib.harness import read_or_none  # noqa: E402

SKIP = 77
DIZ_LINES, DIZ_COLUMNS = 10, 45
# The user's steps: the demo copied to a scratch folder, MERVOX2 run there.
BATCH = ("@echo off\r\nmd C:\\TRY\r\nmd C:\\TRY\\FLIGHT\r\n"
         "copy C:\\ZIP\\DEMO\\*.* C:\\TRY >NUL\r\n"
         "copy C:\\ZIP\\DEMO\\FLIGHT\\*.* C:\\TRY\\FLIGHT >NUL\r\ncd \\TRY\r\n"
         "C:\\RUN.COM C:\\R\\ERR.TXT C:\\R\\RC.TXT C:\\ZIP\\MERVOX2.COM <C:\\R\\IN.TXT "
         ">C:\\R\\OUT.TXT\r\ncd \\\r\nexit\r\n")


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
    if not tells_how_to_try(lines):
        problems.append("does not say how to try the demo")
    return problems


def dosbox_demo_run(files, dos_dir, dosbox, work):
    """The archive's MERVOX2.COM on a copy of its demo inside DOSBox: its
    standard output, standard error, exit status and the folder afterwards,
    or a problem."""
    drive_c = os.path.join(work, "c")
    for name, data in files.items():
        path = os.path.join(drive_c, "ZIP", *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(drive_c, "R"))
    with open(os.path.join(drive_c, "R", "IN.TXT"), "wb") as f:
        f.write(DEMO_ANSWERS.replace(b"\n", b"\r\n"))
    with open(os.path.join(dos_dir, "RUN.COM"), "rb") as f, \
            open(os.path.join(drive_c, "RUN.COM"), "wb") as g:
        g.write(f.read())
    with open(os.path.join(drive_c, "T.BAT"), "wb") as f:
        f.write(BATCH.encode("ascii"))
    conf = os.path.join(work, "dosbox.conf")
    with open(conf, "w") as f:
        f.write(dosbox_conf())
    with open(os.path.join(work, "dosbox.log"), "wb") as log:
        rc = subprocess.run(
            ["timeout", "-k", "5", "60", "env", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
             "HOME=" + work, dosbox, "-conf", conf, "-noconsole", "-c", "mount c " + drive_c,
             "-c", "c:", "-c", "T.BAT"], stdout=log, stderr=subprocess.STDOUT).returncode
    if rc == 124:
        return "DOSBox did not finish within 60 s"
    status = read_or_none(os.path.join(drive_c, "R", "RC.TXT"))
    match = re.fullmatch(rb"(\d+)\r\ntype=0\r\n", status or b"")
    if not match:
        return "RUN.COM left no exit status of MERVOX2.COM: %r" % status
    return (read_or_none(os.path.join(drive_c, "R", "OUT.TXT")),
            read_or_none(os.path.join(drive_c, "R", "ERR.TXT")), int(match.group(1)),
            tree(os.path.join(drive_c, "TRY")))


def main():
    parser = argparse.ArgumentParser()
    for name in ("dos_dir", "zip_path", "source_path", "version", "source_dir", "host_mervox2"):
        parser.add_argument(name)
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--dosbox")
    parser.add_argument("--required", action="store_true")
    args = parser.parse_args()
    major, minor = args.version.split(".")[:2]
    shipped = args.programs + ["FILE_ID.DIZ", MANUAL]
    problems = []
    name = os.path.basename(args.zip_path)
    if name != "MERVOX%s%s.ZIP" % (major, minor):
        problems.append("the zip is %s, not MERVOX%s%s.ZIP" % (name, major, minor))
    more, files = distribution_problems(args.dos_dir, args.zip_path, args.source_path, shipped,
                                        args.source_dir)
    problems += more
    for entry in [name] + list(files):
        for part in entry.split("/"):
            if not re.fullmatch(r"[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?", part):
                problems.append("%s is no 8.3 name" % entry)
    problems += ["FILE_ID.DIZ " + p for p in diz_problems(files.get("FILE_ID.DIZ", b""),
                                                          args.version)]
    ran = False
    if args.dosbox and "MERVOX2.COM" in files:
        with tempfile.TemporaryDirectory() as work:
            got = dosbox_demo_run(files, args.dos_dir, args.dosbox, work)
            if isinstance(got, str):
                problems.append(got)
            else:
                want = host_demo_run(args.host_mervox2, args.source_dir, work)
                problems += demo_run_problems(got, want, args.source_dir)
            ran = True
    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok   %s: %s and %s\\; %s %d lines, CR LF, at most %d columns; FILE_ID.DIZ %d "
              "lines; dated, no extra fields, made again the same"
              % (name, ", ".join(shipped), DEMO_FOLDER, MANUAL, files[MANUAL].count(b"\r\n"),
                 MAX_COLUMNS, files["FILE_ID.DIZ"].count(b"\r\n")))
        if ran:
            print("ok   in DOSBox, the zip's MERVOX2.COM patched a copy of its demo as the Linux "
                  "mervox2 patches examples/galmere")
        elif args.required:
            print("FAIL the demo was not run: dosbox is not installed")
            return 1
        else:
            print("skip: the demo run in DOSBox: dosbox is not installed")
            return SKIP
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
