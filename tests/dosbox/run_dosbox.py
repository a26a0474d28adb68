#!/usr/bin/env python3
"""Runs the end-to-end scenario table against the DOS programs inside DOSBox.

usage: run_dosbox.py DOS_DIR [--dosbox PATH] [--keep DIR] [NAME...]

DOS_DIR holds MERVOX2.COM (and MERVOXS.COM, MERVOX.COM on the simulated
adapter, when built) and RUN.COM. Every
scenario of tests/e2e/scenarios_*.py that is not host_only, and every
scenario of tests/dosbox/scenarios_dos.py, gets its game folder below one
drive C: (or, for scenarios with FAT attributes, on one floppy image as
drive A:). One generated batch file runs them all in a single DOSBox start:

    cd \\S01
    C:\\RUN.COM C:\\R\\S01.ERR C:\\R\\S01.RC C:\\MERVOX2.COM <C:\\R\\S01.IN >C:\\R\\S01.OUT

RUN.COM puts standard error in a file and the exit code in another, since
the DOSBox shell redirects neither and DOSBox's own exit status is always 0.
Expected texts get "\\r\\n" newlines and the upper-case 8.3 names that DOS
reports; every file afterwards is compared byte for byte. Run as root,
DOSBox runs as nobody, so that a target without write permission stays
unwritable (root's DOSBox writes to any host file).

Scenarios on a disk that takes no writes have their folders last on the
floppy image, and a small library preloaded into DOSBox (REFUSE_WRITES_C)
refuses every write to the image from the first of their sectors on. An
image file DOSBox can only read cannot stand in for that: DOSBox 0.74-3
opens an image for reading and writing or not at all ("Can't create drive
from file."). Nor can a second image: the FAT drives share one cached FAT
sector, so two floppies in one start read each other's cluster chains.
DOSBox drops the result of every sector write, so DOS reports a refused
write as done; only reading the bytes back shows they are not on the disk.
"""
import argparse
import importlib
import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "e2e")
sys.path.insert(0, E2E)
sys.path.insert(0, HERE)

import run_host  # noqa: E402  (snapshot, load_scenarios: the host runner's own)
from scenario import write_game  # noqa: E402
from dosbox_conf import dosbox_conf  # noqa: E402

PROGRAMS = {"mervox": "MERVOX.COM", "mervox2": "MERVOX2.COM", "ptest": "PTEST.COM"}
# MERVOX's scenarios expect the calibration of the simulated adapter: they
# run its test build, copied onto drive C: under the program's own name.
BUILT_AS = {"MERVOX.COM": "MERVOXS.COM"}
TIMEOUT_BASE = 30   # seconds for DOSBox's start and end
TIMEOUT_EACH = 10   # per scenario; generous for cycles=fixed 50000
DOS_NAME_CHARS = set("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-!#$%&'()@^`{}~")

# Preloaded into DOSBox: an fwrite to the image named by REFUSE_WRITES_TO at
# or past the offset REFUSE_WRITES_FROM fails with EROFS and writes nothing,
# as on a medium that takes no writes. Nothing is buffered either, so the
# stream's later reads see the disk's bytes. Reads, the image before the
# offset and every other file are untouched.
REFUSE_WRITES_C = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static FILE* image;

static FILE* noted(FILE* f, const char* path) {
  const char* name = getenv("REFUSE_WRITES_TO");
  if (f && name && strcmp(path, name) == 0) image = f;
  return f;
}

FILE* fopen(const char* path, const char* mode) {
  FILE* (*real)(const char*, const char*) = dlsym(RTLD_NEXT, "fopen");
  return noted(real(path, mode), path);
}

FILE* fopen64(const char* path, const char* mode) {
  FILE* (*real)(const char*, const char*) = dlsym(RTLD_NEXT, "fopen64");
  return noted(real(path, mode), path);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* f) {
  size_t (*real)(const void*, size_t, size_t, FILE*) = dlsym(RTLD_NEXT, "fwrite");
  if (f != NULL && f == image && ftello(f) >= atoll(getenv("REFUSE_WRITES_FROM"))) {
    errno = EROFS;
    return 0;
  }
  return real(data, size, count, f);
}
"""


def load_dos_scenarios():
    return importlib.import_module("scenarios_dos").SCENARIOS


def dos_name(name):
    """The name DOS reports for a host file name, or None when DOSBox would
    make up a NAME~N form for it."""
    upper = name.upper()
    base, dot, ext = upper.partition(".")
    if not 1 <= len(base) <= 8 or len(ext) > 3 or "." in ext or (dot and not ext):
        return None
    if not set(base + ext) <= DOS_NAME_CHARS:
        return None
    return upper


def dos_text(text, renames):
    """Host-side expected text as DOS shows it: 8.3 names, CR LF."""
    for host, dos in sorted(renames.items(), key=lambda kv: -len(kv[0])):
        text = text.replace("flight\\" + host, "flight\\" + dos)
    return text.replace("\n", "\r\n")


def flight_entries(game_dir):
    """Host names of the plain files DOS's Find First on flight\\*.exe would
    deliver from a host mount, in DOSBox's order (sorted by DOS name)."""
    flight = None
    for entry in os.listdir(game_dir):
        if entry.lower() == "flight" and os.path.isdir(os.path.join(game_dir, entry)):
            flight = os.path.join(game_dir, entry)
    if flight is None:
        return [], {}
    renames = {}
    for name in os.listdir(flight):
        full = os.path.join(flight, name)
        if not stat.S_ISREG(os.lstat(full).st_mode):
            continue
        renames[name] = dos_name(name)
    exes = [n for n, d in renames.items() if d is not None and d.endswith(".EXE")]
    exes.sort(key=lambda n: renames[n])
    return exes, {h: d for h, d in renames.items() if d is not None}


class Job:
    """One scenario placed on a drive, with its files and expectations."""

    def __init__(self, scenario, tag, drive):
        self.scenario = scenario
        self.tag = tag            # S01, S02, ... : the folder and result names
        self.drive = drive        # "C" (host folder) or "A" (FAT image)
        self.refused = getattr(scenario, "fat_writes_refused", False)
        self.problems = ""


def build_image(image, jobs, staging):
    """A 1.44 MB FAT floppy holding the game folders of the FAT jobs, in
    their listed order, with their attributes set by mattrib."""
    subprocess.run(["mformat", "-C", "-f", "1440", "-i", image, "::"], check=True,
                   capture_output=True)
    for job in jobs:
        subprocess.run(["mmd", "-i", image, "::/" + job.tag], check=True, capture_output=True)
        folder = os.path.join(staging, job.tag)
        # Directories first, then files in the scenario's order: on FAT the
        # directory search returns entries in the order they were made.
        made = set()
        for rel in list(job.scenario.files) + list(getattr(job.scenario, "fat_directories", [])):
            parts = rel.split("/")
            depth_end = len(parts) if rel not in job.scenario.files else len(parts) - 1
            for depth in range(1, depth_end + 1):
                sub = "/".join(parts[:depth])
                if sub not in made:
                    made.add(sub)
                    subprocess.run(["mmd", "-i", image, "::/" + job.tag + "/" + sub], check=True,
                                   capture_output=True)
        for rel in job.scenario.files:
            subprocess.run(["mcopy", "-i", image, os.path.join(folder, rel),
                            "::/" + job.tag + "/" + rel], check=True, capture_output=True)
        for rel, flags in getattr(job.scenario, "fat_attributes", {}).items():
            subprocess.run(["mattrib", "-i", image] + flags.split() + ["::/" + job.tag + "/" + rel],
                           check=True, capture_output=True)


def cluster_offset(image, tag):
    """Where in the image the first cluster of the root folder `tag` lies."""
    with open(image, "rb") as f:
        data = f.read()
    sector = int.from_bytes(data[11:13], "little")
    per_cluster, reserved, fats = data[13], int.from_bytes(data[14:16], "little"), data[16]
    roots = int.from_bytes(data[17:19], "little")
    per_fat = int.from_bytes(data[22:24], "little")
    root = (reserved + fats * per_fat) * sector
    data_start = root + roots * 32
    name = tag.ljust(11).encode("ascii")
    for entry in range(root, data_start, 32):
        if data[entry:entry + 11] == name:
            cluster = int.from_bytes(data[entry + 26:entry + 28], "little")
            return data_start + (cluster - 2) * per_cluster * sector
    raise RuntimeError("no folder %s on %s" % (tag, image))


def build_refusal(work):
    """The library that refuses the image's writes, or None without a C
    compiler."""
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        return None
    source = os.path.join(work, "refuse_writes.c")
    library = os.path.join(work, "refuse_writes.so")
    with open(source, "w") as f:
        f.write(REFUSE_WRITES_C)
    subprocess.run([compiler, "-shared", "-fPIC", "-O2", "-o", library, source, "-ldl"],
                   check=True)
    return library


def image_snapshot(image, tag, into):
    """The files of one game folder on the image, as run_host.snapshot gives."""
    shutil.rmtree(into, ignore_errors=True)
    os.makedirs(into)
    subprocess.run(["mcopy", "-s", "-n", "-i", image, "::/" + tag + "/*", into + "/"],
                   check=True, capture_output=True)
    files = {}
    for rel, (data, _) in run_host.snapshot(into).items():
        files[rel] = data
    return files


def compare_files(job, before, after, case_blind):
    """Every file unchanged except the scenario's `changed` ones."""
    def key(rel):
        return rel.upper() if case_blind else rel
    job.problems += run_host.file_problems(
        {key(k): v for k, v in before.items()}, {key(k): v for k, v in after.items()},
        {key(k): v for k, v in (job.scenario.changed or {}).items()})


def hand_to_nobody(work):
    """Makes the work tree nobody's, modes untouched, so DOSBox can run as
    nobody and still write its results."""
    nobody = pwd.getpwnam("nobody")
    os.chmod(work, 0o755)
    for directory, dirs, files in os.walk(work):
        os.chown(directory, nobody.pw_uid, nobody.pw_gid)
        for name in files:
            os.chown(os.path.join(directory, name), nobody.pw_uid, nobody.pw_gid)


def hook_log_problems(scenario, log):
    """HOOK.COM's log against the scenario's expectations: its lines in
    that order (others may come between) and the scenario's own check."""
    if log is None:
        return "  no HOOK.COM log: HOOK.COM did not run or did not finish\n"
    lines = log.split("\r\n")
    problems = ""
    at = 0
    for want in scenario.hook_log:
        while at < len(lines) and lines[at] != want:
            at += 1
        if at == len(lines):
            problems += "  HOOK.COM log lacks %r (in this order)\n" % want
            break
        at += 1
    check = getattr(scenario, "hook_check", None)
    if check is not None:
        problems += "".join("  HOOK.COM log: %s\n" % p for p in check(lines))
    if problems:
        problems += "  the log:\n" + "".join("    %s\n" % line for line in lines)
    return problems


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("latin-1")
    except FileNotFoundError:
        return None


def conf(path):
    with open(path, "w") as f:
        f.write(dosbox_conf())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dos_dir")
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--keep", help="work in this directory and leave it for inspection")
    parser.add_argument("names", nargs="*")
    args = parser.parse_intermixed_args()
    dos_dir = os.path.abspath(args.dos_dir)
    runner = os.path.join(dos_dir, "RUN.COM")
    if not os.path.exists(runner):
        print("no RUN.COM in %s: build the DOS programs first" % dos_dir)
        return 1
    if shutil.which(args.dosbox) is None:
        print("dosbox not found (%s): the DOSBox suite cannot run" % args.dosbox)
        return 1

    scenarios = [s for s in run_host.load_scenarios() if not s.host_only]
    scenarios += load_dos_scenarios()
    if args.names:
        scenarios = [s for s in scenarios if s.name in args.names]

    if args.keep:
        work = os.path.abspath(args.keep)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        cleanup = None
    else:
        cleanup = tempfile.TemporaryDirectory()
        work = cleanup.name
    drive_c = os.path.join(work, "c")
    results = os.path.join(drive_c, "R")
    staging = os.path.join(work, "fat")
    image = os.path.join(work, "FD.IMG")
    os.makedirs(results)
    os.makedirs(staging)
    refusal = None
    if any(getattr(s, "fat_writes_refused", False) for s in scenarios):
        refusal = build_refusal(work)

    # A target that cannot be opened for writing exists only for a user
    # without root's override; DOSBox then runs as nobody.
    as_nobody = os.geteuid() == 0 and shutil.which("runuser") is not None
    jobs, skipped = [], 0
    for scenario in scenarios:
        com = PROGRAMS[scenario.program]
        if not os.path.exists(os.path.join(dos_dir, BUILT_AS.get(com, com))):
            print("skip %s %s: %s was not built" % (scenario.program, scenario.name,
                                                    BUILT_AS.get(com, com)))
            skipped += 1
            continue
        if getattr(scenario, "unwritable", False) and os.geteuid() == 0 and not as_nobody:
            print("skip %s %s: as root without runuser every file is writable"
                  % (scenario.program, scenario.name))
            skipped += 1
            continue
        refused = getattr(scenario, "fat_writes_refused", False)
        if refused and refusal is None:
            print("skip %s %s: no C compiler for the library that refuses the writes"
                  % (scenario.program, scenario.name))
            skipped += 1
            continue
        on_fat = bool(refused or getattr(scenario, "fat_attributes", None) or
                      getattr(scenario, "fat_directories", None))
        jobs.append(Job(scenario, "S%02d" % (len(jobs) + 1), "A" if on_fat else "C"))
    if not jobs:
        print("no scenario to run")
        return 1

    helpers = {"RUN.COM"}
    if any(getattr(j.scenario, "hook_rules", None) is not None for j in jobs):
        helpers.add("HOOK.COM")
    for com in set(PROGRAMS[j.scenario.program] for j in jobs) | helpers:
        shutil.copy(os.path.join(dos_dir, BUILT_AS.get(com, com)), os.path.join(drive_c, com))

    lines = ["@echo off"]
    # Folders on a disk that takes no writes come last on the image, so
    # that their sectors follow everything the other folders use.
    fat_jobs = sorted((j for j in jobs if j.drive == "A"), key=lambda j: j.refused)
    for job in jobs:
        s = job.scenario
        root = os.path.join(drive_c if job.drive == "C" else staging, job.tag)
        os.makedirs(root)
        write_game(root, s)
        if job.drive == "C":
            job.before = {k: v[0] for k, v in run_host.snapshot(root).items()}
            order, renames = flight_entries(root)
        else:
            job.before = None  # read from the image once it is made
            order, renames = getattr(s, "fat_order", []), {}
        job.renames = renames
        job.order = order
        with open(os.path.join(results, job.tag + ".IN"), "wb") as f:
            f.write(run_host.expected_text(s.stdin, order))
        lines.append("%s:" % job.drive)
        lines.append("cd \\" + job.tag)
        hook = ""
        if getattr(s, "hook_rules", None) is not None:
            hook = "C:\\HOOK.COM C:\\R\\{0}.LOG {1} -- ".format(job.tag, s.hook_rules)
        lines.append("C:\\RUN.COM C:\\R\\{0}.ERR C:\\R\\{0}.RC {2}C:\\{1} <C:\\R\\{0}.IN >C:\\R\\{0}.OUT"
                     .format(job.tag, PROGRAMS[s.program], hook))
        lines.append("cd \\")
    lines += ["C:", "exit"]
    with open(os.path.join(drive_c, "T.BAT"), "wb") as f:
        f.write("\r\n".join(lines).encode("ascii") + b"\r\n")

    command = [args.dosbox, "-conf", os.path.join(work, "dosbox.conf"), "-noconsole",
               "-c", "mount c " + drive_c]
    if fat_jobs:
        build_image(image, fat_jobs, staging)
        for job in fat_jobs:
            job.before = image_snapshot(image, job.tag, os.path.join(work, "before", job.tag))
        command += ["-c", "imgmount a " + image + " -t floppy"]
    command += ["-c", "c:", "-c", "T.BAT"]
    conf(os.path.join(work, "dosbox.conf"))
    settings = ["SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + work]
    refused_jobs = [j for j in fat_jobs if j.refused]
    if refused_jobs:
        settings += ["LD_PRELOAD=" + refusal, "REFUSE_WRITES_TO=" + image,
                     "REFUSE_WRITES_FROM=%d" % cluster_offset(image, refused_jobs[0].tag)]
    command = ["env"] + settings + command
    if as_nobody:
        hand_to_nobody(work)
        command = ["runuser", "-u", "nobody", "--"] + command
    timeout = TIMEOUT_BASE + TIMEOUT_EACH * len(jobs)
    with open(os.path.join(work, "dosbox.log"), "wb") as log:
        rc = subprocess.run(["timeout", "-k", "5", str(timeout)] + command, stdout=log,
                            stderr=subprocess.STDOUT).returncode
    if rc == 124:
        print("DOSBox did not finish within %d s (a program hung?)" % timeout)

    passed = failed = 0
    for job in jobs:
        s = job.scenario
        status = read(os.path.join(results, job.tag + ".RC"))
        out = read(os.path.join(results, job.tag + ".OUT"))
        err = read(os.path.join(results, job.tag + ".ERR"))
        if status is None:
            job.problems += "  no exit status recorded: the program hung, crashed or never ran\n"
        else:
            code, _, kind = status.partition("\r\n")
            if kind.strip() != "type=0":
                job.problems += "  ended abnormally: %r\n" % kind.strip()
            if code != str(s.status):
                job.problems += run_host.show("exit status", code, str(s.status))
            want_out = dos_text(run_host.expected_text(s.stdout, job.order), job.renames)
            want_err = dos_text(run_host.expected_text(s.stderr, job.order), job.renames)
            if out != want_out:
                job.problems += run_host.show("stdout", out, want_out)
            if err != want_err:
                job.problems += run_host.show("stderr", err, want_err)
        if getattr(s, "hook_rules", None) is not None:
            job.problems += hook_log_problems(s, read(os.path.join(results, job.tag + ".LOG")))
        if job.drive == "C":
            after = {k: v[0] for k, v in run_host.snapshot(os.path.join(drive_c, job.tag)).items()}
            compare_files(job, job.before, after, case_blind=False)
        else:
            after = image_snapshot(image, job.tag, os.path.join(work, "after", job.tag))
            compare_files(job, job.before, after, case_blind=True)
        label = "%s %s (%s on %s:)" % (s.program, s.name, job.tag, job.drive)
        if job.problems:
            failed += 1
            print("FAIL %s\n%s" % (label, job.problems), end="")
        else:
            passed += 1
            print("ok   %s" % label)
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    if failed and not args.keep:
        print("(run with --keep DIR to look at the folders, T.BAT and dosbox.log)")
    return 1 if failed or not passed or rc == 124 else 0


if __name__ == "__main__":
    sys.exit(main())
