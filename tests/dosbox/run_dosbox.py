#!/usr/bin/env python3
"""Runs the end-to-end scenario table against the DOS programs inside DOSBox.

usage: run_dosbox.py DOS_DIR [--dosbox PATH] [--keep DIR] [NAME...]

DOS_DIR holds MERVOX2.COM (and MERVOXS.COM, MERVOX.COM on the simulated
adapter, when built) and RUN.COM. Every
scenario of tests/e2e/scenarios_*.py that runs on DOS, and every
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
floppy image, and a small library preloaded into DOSBox (refuse_writes.c)
refuses every write to the image from the first of their sectors on. An
image file DOSBox can only read cannot stand in for that: DOSBox 0.74-3
opens an image for reading and writing or not at all ("Can't create drive
from file."). Nor can a second image: the FAT drives share one cached FAT
sector, so two floppies in one start read each other's cluster chains.
DOSBox drops the result of every sector write, so DOS reports a refused
write as done; only reading the bytes back shows they are not on the disk.
"""
import argparse
import os
import pwd
import shutil
import stat
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "e2e")
sys.path.insert(0, E2E)
sys.path.insert(0, HERE)

import harness  # noqa: E402
from scenario import DOS, on_platform, write_game  # noqa: E402
from dosbox_conf import dosbox_conf  # noqa: E402
from scenarios_dos import SCENARIOS as DOS_SCENARIOS, DosScenario  # noqa: E402

PROGRAMS = {"mervox": "MERVOX.COM", "mervox2": "MERVOX2.COM", "ptest": "PTEST.COM",
            "searcht": "SEARCHT.COM"}
# MERVOX's scenarios expect the calibration of the simulated adapter: they
# run its test build, copied onto drive C: under the program's own name.
BUILT_AS = {"MERVOX.COM": "MERVOXS.COM"}
TIMEOUT_BASE = 30   # seconds for DOSBox's start and end
TIMEOUT_EACH = 10   # per scenario; generous for cycles=fixed 50000
DOS_NAME_CHARS = set("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-!#$%&'()@^`{}~")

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
        self.refused = scenario.fat_writes_refused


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
        for rel in list(job.scenario.files) + job.scenario.fat_directories:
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
        for rel, flags in job.scenario.fat_attributes.items():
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
    source = os.path.join(HERE, "refuse_writes.c")
    library = os.path.join(work, "refuse_writes.so")
    subprocess.run([compiler, "-shared", "-fPIC", "-O2", "-o", library, source, "-ldl"],
                   check=True)
    return library


def image_snapshot(image, tag, into):
    """The files of one game folder on the image (path -> bytes)."""
    shutil.rmtree(into, ignore_errors=True)
    os.makedirs(into)
    subprocess.run(["mcopy", "-s", "-n", "-i", image, "::/" + tag + "/*", into + "/"],
                   check=True, capture_output=True)
    return harness.contents(harness.snapshot(into))


def compare_files(scenario, before, after, case_blind):
    """Every file unchanged except the scenario's `changed` ones (names
    compared in upper case on FAT, where mtools gives them back so)."""
    def key(rel):
        return rel.upper() if case_blind else rel
    return harness.file_problems(
        {key(k): v for k, v in before.items()}, {key(k): v for k, v in after.items()},
        {key(k): v for k, v in (scenario.changed or {}).items()})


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
    if scenario.hook_check is not None:
        problems += "".join("  HOOK.COM log: %s\n" % p for p in scenario.hook_check(lines))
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


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("dos_dir")
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--keep", help="work in this directory and leave it for inspection")
    parser.add_argument("names", nargs="*")
    return parser.parse_intermixed_args()


def missing_tools(args, dos_dir):
    """Why the suite cannot run at all, or None."""
    if not os.path.exists(os.path.join(dos_dir, "RUN.COM")):
        return "no RUN.COM in %s: build the DOS programs first" % dos_dir
    if shutil.which(args.dosbox) is None:
        return "dosbox not found (%s): the DOSBox suite cannot run" % args.dosbox
    return None


def dos_table(names):
    """The end-to-end table as DOS scenarios, then DOS's own."""
    rows = [on_platform(DosScenario, s, DOS) for s in harness.e2e_scenarios()] + DOS_SCENARIOS
    return harness.selected(rows, names)


class Work:
    """The folders of one DOSBox start: drive C:, its results folder R,
    the staging of the FAT folders and the floppy image."""

    def __init__(self, keep):
        self.folder = harness.WorkFolder(keep)
        self.root = self.folder.path
        self.drive_c = os.path.join(self.root, "c")
        self.results = os.path.join(self.drive_c, "R")
        self.staging = os.path.join(self.root, "fat")
        self.image = os.path.join(self.root, "FD.IMG")
        os.makedirs(self.results)
        os.makedirs(self.staging)

    def result(self, job, kind):
        return read(os.path.join(self.results, job.tag + "." + kind))


def skip_why(scenario, dos_dir, refusal, as_nobody):
    """Why the scenario does not run in this DOSBox start, or None."""
    why = scenario.platforms.why_not(DOS)
    if why:
        return why
    com = PROGRAMS[scenario.program]
    if not os.path.exists(os.path.join(dos_dir, BUILT_AS.get(com, com))):
        return "%s was not built" % BUILT_AS.get(com, com)
    if scenario.unwritable and os.geteuid() == 0 and not as_nobody:
        return "as root without runuser every file is writable"
    if scenario.fat_writes_refused and refusal is None:
        return "no C compiler for the library that refuses the writes"
    return None


def plan_jobs(scenarios, dos_dir, refusal, as_nobody, tally):
    """A job on drive C: or on the floppy image A: for each scenario that
    can run; the others are counted as skipped."""
    jobs = []
    for s in scenarios:
        why = skip_why(s, dos_dir, refusal, as_nobody)
        if why:
            tally.skip("%s %s" % (s.program, s.name), why)
            continue
        on_fat = bool(s.fat_writes_refused or s.fat_attributes or s.fat_directories)
        jobs.append(Job(s, "S%02d" % (len(jobs) + 1), "A" if on_fat else "C"))
    return jobs


def copy_programs(jobs, dos_dir, drive_c):
    """The programs the jobs run, RUN.COM and, when a job needs it,
    HOOK.COM onto drive C:."""
    helpers = {"RUN.COM"}
    if any(j.scenario.hook_rules is not None for j in jobs):
        helpers.add("HOOK.COM")
    for com in set(PROGRAMS[j.scenario.program] for j in jobs) | helpers:
        shutil.copy(os.path.join(dos_dir, BUILT_AS.get(com, com)), os.path.join(drive_c, com))


def lay_out(job, work):
    """The job's game folder (on C:, or staged for the image), its order
    of delivery, its answers, and its lines of the batch file."""
    s = job.scenario
    root = os.path.join(work.drive_c if job.drive == "C" else work.staging, job.tag)
    os.makedirs(root)
    write_game(root, s)
    if job.drive == "C":
        job.before = harness.contents(harness.snapshot(root))
        job.order, job.renames = flight_entries(root)
    else:
        job.before = None  # read from the image once it is made
        job.order, job.renames = s.fat_order, {}
    with open(os.path.join(work.results, job.tag + ".IN"), "wb") as f:
        f.write(harness.expected_text(s.stdin, job.order))
    hook = ""
    if s.hook_rules is not None:
        hook = "C:\\HOOK.COM C:\\R\\{0}.LOG {1} -- ".format(job.tag, s.hook_rules)
    return ["%s:" % job.drive, "cd \\" + job.tag,
            "C:\\RUN.COM C:\\R\\{0}.ERR C:\\R\\{0}.RC {2}C:\\{1} <C:\\R\\{0}.IN >C:\\R\\{0}.OUT"
            .format(job.tag, PROGRAMS[s.program], hook),
            "cd \\"]


def write_batch(jobs, work):
    """T.BAT: every job's folders and lines, then the end of the start."""
    lines = ["@echo off"]
    for job in jobs:
        lines += lay_out(job, work)
    lines += ["C:", "exit"]
    with open(os.path.join(work.drive_c, "T.BAT"), "wb") as f:
        f.write("\r\n".join(lines).encode("ascii") + b"\r\n")


def make_image(jobs, work):
    """The floppy image of the FAT jobs and what they hold before the run.
    Folders on a disk that takes no writes come last on the image, so that
    their sectors follow everything the other folders use."""
    fat_jobs = sorted((j for j in jobs if j.drive == "A"), key=lambda j: j.refused)
    if fat_jobs:
        build_image(work.image, fat_jobs, work.staging)
        for job in fat_jobs:
            job.before = image_snapshot(work.image, job.tag,
                                        os.path.join(work.root, "before", job.tag))
    return fat_jobs


def dosbox_command(args, work, fat_jobs, refusal, as_nobody):
    """The command of the one DOSBox start: drives mounted, T.BAT run, and
    the writes to the image refused from the first refused folder on."""
    command = [args.dosbox, "-conf", os.path.join(work.root, "dosbox.conf"), "-noconsole",
               "-c", "mount c " + work.drive_c]
    if fat_jobs:
        command += ["-c", "imgmount a " + work.image + " -t floppy"]
    command += ["-c", "c:", "-c", "T.BAT"]
    conf(os.path.join(work.root, "dosbox.conf"))
    settings = ["SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + work.root]
    refused_jobs = [j for j in fat_jobs if j.refused]
    if refused_jobs:
        settings += ["LD_PRELOAD=" + refusal, "REFUSE_WRITES_TO=" + work.image,
                     "REFUSE_WRITES_FROM=%d" % cluster_offset(work.image, refused_jobs[0].tag)]
    command = ["env"] + settings + command
    if as_nobody:
        hand_to_nobody(work.root)
        command = ["runuser", "-u", "nobody", "--"] + command
    return command


def start_dosbox(command, work, timeout):
    """Runs DOSBox to its end (or the timeout); True when it finished."""
    with open(os.path.join(work.root, "dosbox.log"), "wb") as log:
        rc = subprocess.run(["timeout", "-k", "5", str(timeout)] + command, stdout=log,
                            stderr=subprocess.STDOUT).returncode
    if rc == 124:
        print("DOSBox did not finish within %d s (a program hung?)" % timeout)
        return False
    return True


def job_problems(job, work):
    """What the job's results and folder afterwards show against its
    scenario."""
    s = job.scenario
    problems = ""
    status = work.result(job, "RC")
    if status is None:
        problems += "  no exit status recorded: the program hung, crashed or never ran\n"
    else:
        code, _, kind = status.partition("\r\n")
        if kind.strip() != "type=0":
            problems += "  ended abnormally: %r\n" % kind.strip()
        problems += harness.output_problems(
            s, job.order, work.result(job, "OUT"), work.result(job, "ERR"),
            int(code) if code.isdigit() else code, text=lambda t: dos_text(t, job.renames))
    if s.hook_rules is not None:
        problems += hook_log_problems(s, work.result(job, "LOG"))
    if job.drive == "C":
        after = harness.contents(harness.snapshot(os.path.join(work.drive_c, job.tag)))
    else:
        after = image_snapshot(work.image, job.tag, os.path.join(work.root, "after", job.tag))
    return problems + compare_files(s, job.before, after, case_blind=job.drive == "A")


def main():
    args = parse_args()
    dos_dir = os.path.abspath(args.dos_dir)
    why_not = missing_tools(args, dos_dir)
    if why_not:
        print(why_not)
        return 1
    scenarios = dos_table(args.names)
    work = Work(args.keep)
    refusal = None
    if any(s.fat_writes_refused for s in scenarios):
        refusal = build_refusal(work.root)
    # A target that cannot be opened for writing exists only for a user
    # without root's override; DOSBox then runs as nobody.
    as_nobody = os.geteuid() == 0 and shutil.which("runuser") is not None
    tally = harness.Tally()
    jobs = plan_jobs(scenarios, dos_dir, refusal, as_nobody, tally)
    if not jobs:
        print("no scenario to run")
        return 1
    copy_programs(jobs, dos_dir, work.drive_c)
    write_batch(jobs, work)
    fat_jobs = make_image(jobs, work)
    finished = start_dosbox(dosbox_command(args, work, fat_jobs, refusal, as_nobody), work,
                            TIMEOUT_BASE + TIMEOUT_EACH * len(jobs))
    for job in jobs:
        s = job.scenario
        tally.result("%s %s (%s on %s:)" % (s.program, s.name, job.tag, job.drive),
                     job_problems(job, work))
    tally.summary()
    if tally.failed and not args.keep:
        print("(run with --keep DIR to look at the folders, T.BAT and dosbox.log)")
    return tally.status(not finished)


if __name__ == "__main__":
    sys.exit(main())
