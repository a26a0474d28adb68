#!/usr/bin/env python3
"""MERVOX2.COM where DOSBox's disk images misbehave: standard output
redirected to a file on a full disk, and the program and the game on two
images. Each case is a DOSBox start of its own.

usage: full_disk.py DOS_DIR [--dosbox PATH] [--keep DIR]

- cut: a 160 KB floppy image (512-byte clusters) is filled with one file
  up to a single free cluster, and MERVOX2.COM runs over the demo game on
  drive C: with `>A:\\OUT.TXT`. The 512th byte of the dialogue falls
  inside the line "Inserting ...", so DOS writes that line short in the
  middle of the install: the install is finished (the patch is on the
  disk), the line and what follows go to standard error, and the program
  ends with status 2 and "Unable to write to standard output; the
  program ends". OUT.TXT holds the first 512 bytes of the dialogue.
- none: a 1.44 MB floppy with 200 files in its root folder and no free
  cluster. DOSBox 0.74-3 writes a new file there over the root folder's
  last sectors and reports every write done; the program asks for the
  drive's free space before its first write to standard output and ends
  as for a failed write, writing nothing: OUT.TXT stays empty, every file
  of the root folder is still listed, DEMO.EXE is unchanged.
- kept, keptfull: standard output a file of 512 bytes (one cluster) on a
  floppy, opened as it is and at its start by a program that starts
  MERVOX2.COM with it (RUN.COM /O=), as on a floppy with room and on a
  full one. Its size is a whole number of clusters: a seek of DOSBox
  0.74's image driver to its end leaves the handle without its sector,
  and a seek back to the start does not put it back, so the next write
  is lost and reported done. The dialogue must be written over the old
  bytes from the start: whole with room; on the full floppy its first
  512 bytes, and the rest as in the cut case.
- two: MERVOX2.COM on floppy A:, the demo game on floppy B:. The two FAT
  drives share one cached FAT sector, so DEMO.EXE's cluster chain is read
  from A:'s FAT and ends early: the program sees a read that stops before
  the file's size and ends the run with "Unable to read file ..." and
  status 2, instead of taking it for the end of the file (before, with
  the chains of the day, one instance offered at most, then "Patching
  complete" and status 0).

The scenario table's images cannot share these starts (two FAT images in
one start read each other's cluster chains).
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
from lib.scenario import Scenario, analysing, write_game  # noqa: E402
from e2e.scenarios_mervox2 import DEMO, DEMO_PATCHED, DEMO_STDOUT, NAMES, P, game  # noqa: E402

ROOM = 512  # one cluster
INSERTING = "Inserting " + NAMES[1] + " into " + P + "\n"
OUTPUT_LOST = "\nUnable to write to standard output; the program ends\n"
ROOT_FILES = 200
RUN = "C:\\RUN.COM C:\\R\\ERR.TXT C:\\R\\RC.TXT %s <C:\\R\\IN.TXT >%s\r\n"
# Standard output a file opened as it is, at its start.
RUN_KEPT = "C:\\RUN.COM /O=%s C:\\R\\ERR.TXT C:\\R\\RC.TXT %s <C:\\R\\IN.TXT\r\n"
BATCH = "@echo off\r\n%s:\r\ncd \\GAME\r\n%s" + "C:\r\nexit\r\n"


def dos(text):
    return text.replace("\n", "\r\n").encode("latin-1")


def mtools(*command, text=False):
    return subprocess.run(list(command), check=True, capture_output=True, text=text).stdout


def free_bytes(image):
    listing = mtools("mdir", "-i", image, "::", text=True)
    for line in listing.splitlines():
        if line.strip().endswith("bytes free"):
            return int(line.split("bytes free")[0].replace(" ", "").replace("\u202f", ""))
    raise RuntimeError("mdir gave no free space:\n" + listing)


def fill(work, image, leave):
    """One file over the image's free space but `leave` bytes."""
    filler = os.path.join(work, "FILL.BIN")
    with open(filler, "wb") as f:
        f.write(bytes(free_bytes(image) - leave))
    mtools("mcopy", "-i", image, filler, "::FILL.BIN")
    if free_bytes(image) != leave:
        raise RuntimeError("the image has %d bytes free, not %d" % (free_bytes(image), leave))


def root_names(image):
    return sorted(mtools("mdir", "-b", "-i", image, "::", text=True).split())


class Start:
    """One DOSBox start: drive C: (RUN.COM, R\\IN.TXT, and, unless the
    game lies on an image, GAME\\ with the demo game), the images."""

    def __init__(self, work, dos_dir, name):
        self.root = os.path.join(work, name)
        self.drive_c = os.path.join(self.root, "c")
        os.makedirs(os.path.join(self.drive_c, "R"))
        with open(os.path.join(self.drive_c, "R", "IN.TXT"), "wb") as f:
            f.write(b"2\r\n4\r\n")
        self.dos_dir = dos_dir
        self.mounts = []
        shutil.copy(os.path.join(dos_dir, "RUN.COM"), os.path.join(self.drive_c, "RUN.COM"))

    def game_on_c(self):
        gamedir = os.path.join(self.drive_c, "GAME")
        os.makedirs(gamedir)
        write_game(gamedir, Scenario("full", "mervox2", game({"DEMO.EXE": DEMO}), b"", "", "",
                                     0))
        return gamedir

    def image(self, letter, kilobytes):
        image = os.path.join(self.root, letter + ".IMG")
        mtools("mformat", "-C", "-f", str(kilobytes), "-i", image, "::")
        self.mounts += ["-c", "imgmount %s %s -t floppy" % (letter.lower(), image)]
        return image

    def run(self, dosbox, drive, program, output, kept=False):
        line = RUN_KEPT % (output, program) if kept else RUN % (program, output)
        with open(os.path.join(self.drive_c, "T.BAT"), "wb") as f:
            f.write((BATCH % (drive, line)).encode("ascii"))
        conf = os.path.join(self.root, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(dosbox_conf())
        with open(os.path.join(self.root, "dosbox.log"), "wb") as log:
            rc = subprocess.run(
                ["timeout", "-k", "5", "60", "env", "SDL_VIDEODRIVER=dummy",
                 "SDL_AUDIODRIVER=dummy", "HOME=" + self.root, dosbox, "-conf", conf,
                 "-noconsole", "-c", "mount c " + self.drive_c] + self.mounts +
                ["-c", "c:", "-c", "T.BAT"], stdout=log, stderr=subprocess.STDOUT).returncode
        return ["DOSBox did not finish within 60 s"] if rc == 124 else []

    def result(self, name):
        return read_or_none(os.path.join(self.drive_c, "R", name))


def compare(problems, want):
    text = harness.lines(problems)
    for label, (got, expected) in want.items():
        if got != expected:
            binary = label.startswith("DEMO.EXE") and isinstance(got, bytes)
            text += harness.show(label, "(bytes)" if binary else got,
                                 "(the patch)" if binary else expected)
    return text


def cut_in_install(args, work):
    whole = dos(DEMO_STDOUT)
    line_start = whole.rindex(b"\r\n", 0, ROOM) + 2
    if not whole[line_start:].startswith(dos(INSERTING)) or \
            line_start + len(dos(INSERTING)) <= ROOM:
        return ("the dialogue changed: byte %d no longer falls inside the line %r; "
                "choose another room\n" % (ROOM, INSERTING))
    start = Start(work, args.dos_dir, "cut")
    gamedir = start.game_on_c()
    shutil.copy(os.path.join(args.dos_dir, "MERVOX2.COM"), start.drive_c)
    image = start.image("A", 160)
    fill(work, image, ROOM)
    problems = start.run(args.dosbox, "C", "C:\\MERVOX2.COM", "A:\\OUT.TXT")
    out = subprocess.run(["mtype", "-i", image, "::OUT.TXT"], capture_output=True).stdout
    return compare(problems, {
        "standard output (OUT.TXT on the full disk)": (out, whole[:ROOM]),
        "standard error": (start.result("ERR.TXT"),
                           dos(INSERTING + "Patch succeeded\n" + OUTPUT_LOST)),
        "exit status": (start.result("RC.TXT"), b"2\r\ntype=0\r\n"),
        "DEMO.EXE afterwards": (read_or_none(os.path.join(gamedir, "flight", "DEMO.EXE")),
                                DEMO_PATCHED),
    })


def no_free_cluster(args, work):
    start = Start(work, args.dos_dir, "none")
    gamedir = start.game_on_c()
    shutil.copy(os.path.join(args.dos_dir, "MERVOX2.COM"), start.drive_c)
    image = start.image("A", 1440)
    names = []
    for i in range(ROOT_FILES):
        names.append(os.path.join(start.root, "F%03d.TXT" % i))
        with open(names[-1], "wb") as f:
            f.write(b"%d\r\n" % i)
    mtools("mcopy", "-i", image, *names, "::")
    fill(work, image, 0)
    before = root_names(image)
    problems = start.run(args.dosbox, "C", "C:\\MERVOX2.COM", "A:\\OUT.TXT")
    out = subprocess.run(["mtype", "-i", image, "::OUT.TXT"], capture_output=True).stdout
    after = [n for n in root_names(image) if n != "::/OUT.TXT"]
    return compare(problems, {
        "standard output (OUT.TXT on the full disk)": (out, b""),
        "standard error": (start.result("ERR.TXT"), dos(OUTPUT_LOST)),
        "exit status": (start.result("RC.TXT"), b"2\r\ntype=0\r\n"),
        "DEMO.EXE afterwards": (read_or_none(os.path.join(gamedir, "flight", "DEMO.EXE")),
                                DEMO),
        "the root folder afterwards": (after, before),
    })


def kept_output(args, work, full):
    whole = dos(DEMO_STDOUT)
    start = Start(work, args.dos_dir, "keptfull" if full else "kept")
    gamedir = start.game_on_c()
    shutil.copy(os.path.join(args.dos_dir, "MERVOX2.COM"), start.drive_c)
    image = start.image("A", 160)
    old = os.path.join(start.root, "OUT.TXT")
    with open(old, "wb") as f:
        f.write(b"x" * ROOM)
    mtools("mcopy", "-i", image, old, "::OUT.TXT")
    if full:
        fill(work, image, 0)
    problems = start.run(args.dosbox, "C", "C:\\MERVOX2.COM", "A:\\OUT.TXT", kept=True)
    out = subprocess.run(["mtype", "-i", image, "::OUT.TXT"], capture_output=True).stdout
    return compare(problems, {
        "standard output (OUT.TXT, 512 bytes before)": (out, whole[:ROOM] if full else whole),
        "standard error": (start.result("ERR.TXT"),
                           dos(INSERTING + "Patch succeeded\n" + OUTPUT_LOST) if full else b""),
        "exit status": (start.result("RC.TXT"), b"2\r\ntype=0\r\n" if full else b"0\r\ntype=0\r\n"),
        "DEMO.EXE afterwards": (read_or_none(os.path.join(gamedir, "flight", "DEMO.EXE")),
                                DEMO_PATCHED),
    })


def two_images(args, work):
    start = Start(work, args.dos_dir, "two")
    programs = start.image("A", 1440)
    mtools("mcopy", "-i", programs, os.path.join(args.dos_dir, "MERVOX2.COM"), "::")
    staged = os.path.join(start.root, "GAME")
    os.makedirs(staged)
    write_game(staged, Scenario("two", "mervox2", game({"DEMO.EXE": DEMO}), b"", "", "", 0))
    games = start.image("B", 1440)
    mtools("mcopy", "-s", "-i", games, staged, "::")
    problems = start.run(args.dosbox, "B", "A:\\MERVOX2.COM", "C:\\R\\OUT.TXT")
    demo = mtools("mtype", "-i", games, "::/GAME/FLIGHT/DEMO.EXE")
    # Where the borrowed chain ends depends on A:'s FAT, that is on the
    # size of MERVOX2.COM: today inside the first stretch the search reads,
    # so nothing is offered. Whatever the size, the run must end at the
    # short read, after an analysis and before the second instance's end.
    out = start.result("OUT.TXT") or b""
    analysis = dos(analysing(P))
    if out.endswith(analysis) and b"Patching complete" not in out:
        out = analysis
    return compare(problems, {
        "standard output's end": (out, analysis),
        "standard error": (start.result("ERR.TXT"), dos("\nUnable to read file " + P + "\n")),
        "exit status": (start.result("RC.TXT"), b"2\r\ntype=0\r\n"),
        "DEMO.EXE afterwards": ("(as it was or patched once)"
                                if demo in (DEMO, DEMO_PATCHED) else "(other bytes)",
                                "(as it was or patched once)"),
    })


CASES = [("standard output on a full disk, cut inside the install", cut_in_install),
         ("standard output to a new file on a disk without a free cluster", no_free_cluster),
         ("standard output a file of one cluster at its start, with room",
          lambda args, work: kept_output(args, work, False)),
         ("standard output a file of one cluster at its start, on a full disk",
          lambda args, work: kept_output(args, work, True)),
         ("the program on floppy A:, the game on floppy B:", two_images)]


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
    folder = harness.WorkFolder(args.keep)
    tally = harness.Tally()
    for label, case in CASES:
        tally.result("mervox2: " + label, case(args, folder.path))
    if tally.failed and not args.keep:
        print("(run with --keep DIR to look at the images, T.BAT and dosbox.log)")
    return tally.status()


if __name__ == "__main__":
    sys.exit(main())
