#!/usr/bin/env python3
"""MERVOX2.COM with its standard output redirected to a file on a full disk,
inside DOSBox: the disk's own short count, not a hook's.

usage: full_disk.py DOS_DIR [--dosbox PATH] [--keep DIR]

A 160 KB floppy image (512-byte clusters) is filled with one file up to a
single free cluster, and MERVOX2.COM runs over the demo game on drive C:
with `>A:\\OUT.TXT`. The 512th byte of the dialogue falls inside the line
"Inserting ...", so DOS writes that line short in the middle of the
install: the install is finished (the patch is on the disk), the line and
what follows go to standard error, and the program ends with status 2 and
"Unable to write to standard output; the program ends". OUT.TXT holds the
first 512 bytes of the dialogue.

Its own DOSBox start: the scenario table's floppy image cannot share it (two
FAT images in one start read each other's cluster chains).
"""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/

from dosbox.dosbox_conf import dosbox_conf  # noqa: E402
from lib import harness  # noqa: E402
from lib.harness import read_or_none  # noqa: E402
from lib.scenario import Scenario, write_game  # noqa: E402
from e2e.scenarios_mervox2 import DEMO, DEMO_PATCHED, DEMO_STDOUT, NAMES, P, game  # noqa: E402

ROOM = 512  # one cluster
INSERTING = "Inserting " + NAMES[1] + " into " + P + "\n"
OUTPUT_LOST = "\nUnable to write to standard output; the program ends\n"
BATCH = ("@echo off\r\ncd \\GAME\r\n"
         "C:\\RUN.COM C:\\R\\ERR.TXT C:\\R\\RC.TXT C:\\MERVOX2.COM <C:\\R\\IN.TXT >A:\\OUT.TXT\r\n"
         "cd \\\r\nexit\r\n")


def dos(text):
    return text.replace("\n", "\r\n").encode("latin-1")


def free_bytes(image):
    listing = subprocess.run(["mdir", "-i", image, "::"], check=True, capture_output=True,
                             text=True).stdout
    for line in listing.splitlines():
        if line.strip().endswith("bytes free"):
            return int(line.split("bytes free")[0].replace(" ", "").replace("\u202f", ""))
    raise RuntimeError("mdir gave no free space:\n" + listing)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dos_dir")
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--keep", help="work in this directory and leave it for inspection")
    args = parser.parse_args()
    for tool in (args.dosbox, "mformat", "mcopy", "mdir", "mtype"):
        if shutil.which(tool) is None:
            print("FAIL %s not found: the full-disk run cannot be made" % tool)
            return 1
    whole = dos(DEMO_STDOUT)
    line_start = whole.rindex(b"\r\n", 0, ROOM) + 2
    if not whole[line_start:].startswith(dos(INSERTING)) or \
            line_start + len(dos(INSERTING)) <= ROOM:
        print("FAIL the dialogue changed: byte %d no longer falls inside the line %r; "
              "choose another room" % (ROOM, INSERTING))
        return 1

    folder = harness.WorkFolder(args.keep)
    work = folder.path
    drive_c = os.path.join(work, "c")
    gamedir = os.path.join(drive_c, "GAME")
    os.makedirs(os.path.join(drive_c, "R"))
    os.makedirs(gamedir)
    write_game(gamedir, Scenario("full", "mervox2", game({"DEMO.EXE": DEMO}), b"", "", "", 0))
    with open(os.path.join(drive_c, "R", "IN.TXT"), "wb") as f:
        f.write(b"2\r\n4\r\n")
    for com in ("RUN.COM", "MERVOX2.COM"):
        shutil.copy(os.path.join(args.dos_dir, com), os.path.join(drive_c, com))
    with open(os.path.join(drive_c, "T.BAT"), "wb") as f:
        f.write(BATCH.encode("ascii"))
    image = os.path.join(work, "FULL.IMG")
    subprocess.run(["mformat", "-C", "-f", "160", "-i", image, "::"], check=True,
                   capture_output=True)
    filler = os.path.join(work, "FILL.BIN")
    with open(filler, "wb") as f:
        f.write(bytes(free_bytes(image) - ROOM))
    subprocess.run(["mcopy", "-i", image, filler, "::FILL.BIN"], check=True, capture_output=True)
    if free_bytes(image) != ROOM:
        print("FAIL the image has %d bytes free, not %d" % (free_bytes(image), ROOM))
        return 1
    conf = os.path.join(work, "dosbox.conf")
    with open(conf, "w") as f:
        f.write(dosbox_conf())
    with open(os.path.join(work, "dosbox.log"), "wb") as log:
        rc = subprocess.run(
            ["timeout", "-k", "5", "60", "env", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
             "HOME=" + work, args.dosbox, "-conf", conf, "-noconsole", "-c", "mount c " + drive_c,
             "-c", "imgmount a " + image + " -t floppy", "-c", "c:", "-c", "T.BAT"],
            stdout=log, stderr=subprocess.STDOUT).returncode
    problems = []
    if rc == 124:
        problems.append("DOSBox did not finish within 60 s")
    out = subprocess.run(["mtype", "-i", image, "::OUT.TXT"], capture_output=True).stdout
    want = {
        "standard output (OUT.TXT on the full disk)": (out, whole[:ROOM]),
        "standard error": (read_or_none(os.path.join(drive_c, "R", "ERR.TXT")),
                           dos(INSERTING + "Patch succeeded\n" + OUTPUT_LOST)),
        "exit status": (read_or_none(os.path.join(drive_c, "R", "RC.TXT")), b"2\r\ntype=0\r\n"),
        "DEMO.EXE afterwards": (read_or_none(os.path.join(gamedir, "flight", "DEMO.EXE")),
                                DEMO_PATCHED),
    }
    text = harness.lines(problems)
    for label, (got, expected) in want.items():
        if got != expected:
            text += harness.show(label, got if label != "DEMO.EXE afterwards" else "(bytes)",
                                 expected if label != "DEMO.EXE afterwards" else "(the patch)")
    tally = harness.Tally()
    tally.result("mervox2: standard output on a full disk, cut inside the install", text)
    if tally.failed and not args.keep:
        print("(run with --keep DIR to look at the image, T.BAT and dosbox.log)")
    return tally.status()


if __name__ == "__main__":
    sys.exit(main())
