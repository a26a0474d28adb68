#!/usr/bin/env python3
"""Runs the end-to-end scenario table against the DOS programs inside DOSBox.

usage: run_dosbox.py DOS_DIR [--dosbox PATH] [--disk mount|hdd|floppy] [--keep DIR] [NAME...]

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

With --disk hdd or --disk floppy the same table runs with every game
folder on a disk image, where many users keep their game: a 64 MB FAT16
hard disk (drive D:) or 1.44 MB floppies (drive A:), made with mtools.
DOSBox's FAT driver is not its host-folder driver: it keeps one sector per
handle and a FAT sector shared by every image, so each image gets a DOSBox
start of its own (run side by side), and scenarios that do not fit on one
floppy spread over several. The folders are written in the order DOSBox
lists a host folder (directories, then files, each sorted by name), so
the expected texts are the host mount's; rows with FAT attributes of their
own are written in their own order. Attributes are compared too: DOSBox
changes none on an image (its set-attributes call answers success and does
nothing), so they must read back as they were.
"""
import argparse
import concurrent.futures
import os
import pwd
import shutil
import stat
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/

from lib import harness  # noqa: E402
from lib.scenario import DOS, on_platform, write_game  # noqa: E402
from dosbox.dosbox_conf import dosbox_conf  # noqa: E402
from dosbox.scenarios_dos import SCENARIOS as DOS_SCENARIOS, DosScenario  # noqa: E402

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
        self.undo = None          # of the scenario's edit of the image


class Disk:
    """A kind of disk image: the drive it is mounted as, how much of it the
    game folders may take, and the commands that make and mount it."""

    def __init__(self, name, letter, budget, shown):
        self.name, self.letter, self.budget, self.shown = name, letter, budget, shown

    def make(self, image):
        if self.name == "floppy":
            run_tool(["mformat", "-C", "-f", "1440", "-i", image, "::"])
        else:
            with open(image, "wb") as f:
                f.truncate(512 * HDD_SECTORS * HDD_HEADS * HDD_CYLINDERS)
            run_tool(["mformat", "-i", image, "-t", str(HDD_CYLINDERS), "-h", str(HDD_HEADS),
                      "-s", str(HDD_SECTORS), "-H", "0", "::"])

    def mount(self, image):
        if self.name == "floppy":
            return "imgmount a %s -t floppy" % image
        return "imgmount d %s -t hdd -fs fat -size 512,%d,%d,%d" % (
            image, HDD_SECTORS, HDD_HEADS, HDD_CYLINDERS)


HDD_SECTORS, HDD_HEADS, HDD_CYLINDERS = 63, 16, 130   # 64 MB, FAT16
DISKS = {"mount": None,
         "hdd": Disk("hdd", "D", 60 << 20, "the 64 MB hard disk image"),
         "floppy": Disk("floppy", "A", 1380000, "a 1.44 MB floppy")}
# The floppy of a host-mount run, for the rows with FAT attributes.
MOUNT_FLOPPY = DISKS["floppy"]


def run_tool(command):
    subprocess.run(command, check=True, capture_output=True)


def fat_path(tag, rel):
    """An image path of a game folder's file, in the upper case DOS gives it."""
    return "::/" + tag + "/" + rel.upper()


def listed_order(folder):
    """The entries of a host folder in the order DOSBox lists it from a
    host mount: directories first, then files, each sorted by DOS name."""
    entries = sorted(os.listdir(folder), key=lambda n: n.upper())
    dirs = [n for n in entries if os.path.isdir(os.path.join(folder, n))]
    return dirs + [n for n in entries if n not in dirs]


def copy_as_listed(image, tag, folder, rel=""):
    """The staged folder's tree onto the image, each folder's entries in
    listed_order, so that DOS finds them on the image in the order it
    finds them on a host mount."""
    for name in listed_order(os.path.join(folder, rel)):
        sub = rel + "/" + name if rel else name
        if os.path.isdir(os.path.join(folder, sub)):
            run_tool(["mmd", "-i", image, fat_path(tag, sub)])
            copy_as_listed(image, tag, folder, sub)
        else:
            run_tool(["mcopy", "-m", "-i", image, os.path.join(folder, sub), fat_path(tag, sub)])


def copy_in_scenario_order(image, tag, folder, scenario):
    """A row with FAT attributes of its own: directories first, then files
    in the scenario's order (on FAT the directory search returns entries
    in the order they were made), then its attributes."""
    made = set()
    for rel in list(scenario.files) + scenario.fat_directories:
        parts = rel.split("/")
        depth_end = len(parts) if rel not in scenario.files else len(parts) - 1
        for depth in range(1, depth_end + 1):
            sub = "/".join(parts[:depth])
            if sub not in made:
                made.add(sub)
                run_tool(["mmd", "-i", image, "::/" + tag + "/" + sub])
    for rel in scenario.files:
        run_tool(["mcopy", "-m", "-i", image, os.path.join(folder, rel), "::/" + tag + "/" + rel])
    for rel, flags in scenario.fat_attributes.items():
        run_tool(["mattrib", "-i", image] + flags.split() + ["::/" + tag + "/" + rel])


def has_fat_layout(scenario):
    return bool(scenario.fat_writes_refused or scenario.fat_attributes or
                scenario.fat_directories or scenario.fat_order or scenario.fat_edit)


def build_image(image, disk, jobs, staging):
    """The image holding the game folders of the jobs, in their listed
    order."""
    disk.make(image)
    for job in jobs:
        run_tool(["mmd", "-i", image, "::/" + job.tag])
        folder = os.path.join(staging, job.tag)
        if has_fat_layout(job.scenario):
            copy_in_scenario_order(image, job.tag, folder, job.scenario)
        else:
            copy_as_listed(image, job.tag, folder)


def image_attributes(image, tag):
    """Every entry's attribute letters on the image (path -> letters)."""
    listing = subprocess.run(["mattrib", "-/", "-i", image, "::/" + tag], check=True,
                             capture_output=True, text=True, errors="replace").stdout
    attributes = {}
    for line in listing.splitlines():
        letters, _, path = line.partition("::/")
        attributes[path.upper()] = "".join(letters.split())
    return attributes


def attribute_problems(before, after, remade=()):
    """DOSBox changes no attribute on an image: each reads back as it was,
    but for the files the run made anew."""
    ignored = {name.upper() for name in remade}
    return "".join(harness.show(path + " attributes", after.get(path), before.get(path))
                   for path in sorted(set(before) | set(after))
                   if before.get(path) != after.get(path) and
                   path.split("/", 1)[-1] not in ignored)


def image_fit(folder, disk):
    """(why the staged game folder cannot go on the image or None, the
    room it takes there)."""
    size, seen = 0, set()
    for directory, dirs, files in os.walk(folder):
        for name in dirs + files:
            full = os.path.join(directory, name)
            st = os.lstat(full)
            if not (stat.S_ISREG(st.st_mode) or stat.S_ISDIR(st.st_mode)):
                return "holds an entry a FAT disk cannot (a link, a FIFO, a device)", 0
            if dos_name(name) is None:
                return "holds a name that FAT keeps only as a long one: %r" % name, 0
            if full.upper() in seen:
                return "holds names that differ only in case", 0
            seen.add(full.upper())
            size += -(-st.st_size // 4096) * 4096 if stat.S_ISREG(st.st_mode) else 4096
    if size > disk.budget:
        return "too big for %s (%d KB)" % (disk.shown, size // 1024), 0
    return None, size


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
    nobody and still write its results (and reach it through the run's
    folder)."""
    nobody = pwd.getpwnam("nobody")
    os.chmod(os.path.dirname(work), 0o755)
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
    parser.add_argument("--disk", choices=sorted(DISKS), default="mount",
                        help="where the game folders lie: a host folder (drive C:) or an image")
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


def dos_table(names, disk):
    """The end-to-end table as DOS scenarios, then DOS's own (on an image,
    those of DOS's own that are made for images too)."""
    rows = [on_platform(DosScenario, s, DOS) for s in harness.e2e_scenarios()]
    rows += [s for s in DOS_SCENARIOS if disk is None or s.on_images]
    return harness.selected(rows, names)


class Work:
    """The folders of one DOSBox start: drive C:, its results folder R and
    the image; the staging of the image's folders is shared by every
    start of a run."""

    def __init__(self, root, staging):
        self.root = root
        self.drive_c = os.path.join(root, "c")
        self.results = os.path.join(self.drive_c, "R")
        self.staging = staging
        self.image = os.path.join(root, "DISK.IMG")
        os.makedirs(self.results)

    def result(self, job, kind):
        return read(os.path.join(self.results, job.tag + "." + kind))


def skip_why(scenario, dos_dir, refusal, as_nobody, disk):
    """Why the scenario does not run in this DOSBox start, or None."""
    why = scenario.platforms.why_not(DOS)
    if why:
        return why
    com = PROGRAMS[scenario.program]
    if not os.path.exists(os.path.join(dos_dir, BUILT_AS.get(com, com))):
        return "%s was not built" % BUILT_AS.get(com, com)
    if disk is not None and scenario.unwritable:
        return "DOSBox opens a read-only file on an image for writing"
    if disk is not None and scenario.fat_writes_refused:
        return "the refused writes are the host-mount run's floppy"
    if scenario.unwritable and os.geteuid() == 0 and not as_nobody:
        return "as root without runuser every file is writable"
    if scenario.fat_writes_refused and refusal is None:
        return "no C compiler for the library that refuses the writes"
    return None


def plan_jobs(scenarios, dos_dir, refusal, as_nobody, tally, disk):
    """A job on drive C:, on the host-mount run's floppy A: or on the
    image for each scenario that can run; the others are counted as
    skipped."""
    jobs = []
    for s in scenarios:
        why = skip_why(s, dos_dir, refusal, as_nobody, disk)
        if why:
            tally.skip("%s %s" % (s.program, s.name), why)
            continue
        if disk is not None:
            drive = disk.letter
        else:
            drive = MOUNT_FLOPPY.letter if has_fat_layout(s) else "C"
        jobs.append(Job(s, "S%02d" % (len(jobs) + 1), drive))
    return jobs


def copy_programs(jobs, dos_dir, drive_c):
    """The programs the jobs run, RUN.COM and, when a job needs it,
    HOOK.COM onto drive C:."""
    helpers = {"RUN.COM"}
    if any(j.scenario.hook_rules is not None for j in jobs):
        helpers.add("HOOK.COM")
    for com in set(PROGRAMS[j.scenario.program] for j in jobs) | helpers:
        shutil.copy(os.path.join(dos_dir, BUILT_AS.get(com, com)), os.path.join(drive_c, com))


def stage(job, folder):
    """Writes the job's game folder into folder (on C:, or for the image)
    and notes the order in which DOS will deliver its executables."""
    s = job.scenario
    os.makedirs(folder)
    write_game(folder, s)
    job.before = job.attributes = None  # from the image, once it is made
    if job.drive == "C":
        job.before = harness.contents(harness.snapshot(folder))
    if job.drive != "C" and has_fat_layout(s):
        job.order, job.renames = s.fat_order, {}
    else:
        job.order, job.renames = flight_entries(folder)


def batch_lines(job, work):
    """The job's answers, and its lines of the batch file."""
    s = job.scenario
    with open(os.path.join(work.results, job.tag + ".IN"), "wb") as f:
        f.write(harness.expected_text(s.stdin, job.order))
    hook = ""
    if s.hook_rules is not None:
        hook = "C:\\HOOK.COM C:\\R\\{0}.LOG {1} -- ".format(job.tag, s.hook_rules)
    return ["%s:" % job.drive, "cd \\" + job.tag,
            "C:\\RUN.COM C:\\R\\{0}.ERR C:\\R\\{0}.RC {2}C:\\{1}{3} <C:\\R\\{0}.IN >C:\\R\\{0}.OUT"
            .format(job.tag, PROGRAMS[s.program], hook, "".join(" " + a for a in s.args)),
            "cd \\"]


def write_batch(jobs, work):
    """T.BAT: every job's lines, then the end of the start."""
    lines = ["@echo off"]
    for job in jobs:
        lines += batch_lines(job, work)
    lines += ["C:", "exit"]
    with open(os.path.join(work.drive_c, "T.BAT"), "wb") as f:
        f.write("\r\n".join(lines).encode("ascii") + b"\r\n")


def make_image(jobs, work, disk):
    """The image of the jobs that lie on it, and what they hold before the
    run. Folders on a disk that takes no writes come last on the image, so
    that their sectors follow everything the other folders use."""
    image_jobs = sorted((j for j in jobs if j.drive != "C"), key=lambda j: j.refused)
    if image_jobs:
        build_image(work.image, disk, image_jobs, work.staging)
        for job in image_jobs:
            job.before = image_snapshot(work.image, job.tag,
                                        os.path.join(work.root, "before", job.tag))
            job.attributes = image_attributes(work.image, job.tag)
        for job in image_jobs:
            if job.scenario.fat_edit is not None:
                job.undo = job.scenario.fat_edit(work.image, job.tag)
    return image_jobs


def dosbox_command(args, work, disk, image_jobs, refusal, as_nobody):
    """The command of one DOSBox start: drives mounted, T.BAT run, and
    the writes to the image refused from the first refused folder on."""
    command = [args.dosbox, "-conf", os.path.join(work.root, "dosbox.conf"), "-noconsole",
               "-c", "mount c " + work.drive_c]
    if image_jobs:
        command += ["-c", disk.mount(work.image)]
    command += ["-c", "c:", "-c", "T.BAT"]
    conf(os.path.join(work.root, "dosbox.conf"))
    settings = ["SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + work.root]
    refused_jobs = [j for j in image_jobs if j.refused]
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
        if job.undo is not None:
            job.undo()
        after = image_snapshot(work.image, job.tag, os.path.join(work.root, "after", job.tag))
        problems += attribute_problems(job.attributes, image_attributes(work.image, job.tag),
                                       s.remade)
    return problems + compare_files(s, job.before, after, case_blind=job.drive != "C")


def batches(jobs, work_root, disk, tally):
    """The jobs in DOSBox starts, each job staged: one start on a host
    mount; on an image, as many images as the folders need."""
    staging = os.path.join(work_root, "staging")
    if disk is None:
        work = Work(os.path.join(work_root, "start"), staging)
        for job in jobs:
            stage(job, os.path.join(work.drive_c if job.drive == "C" else staging, job.tag))
        return [(work, jobs)]
    starts, current, used = [], [], 0
    for job in jobs:
        folder = os.path.join(staging, job.tag)
        stage(job, folder)
        why, size = image_fit(folder, disk)
        if why:
            tally.skip("%s %s" % (job.scenario.program, job.scenario.name), why)
            continue
        if current and used + size > disk.budget:
            starts.append(current)
            current, used = [], 0
        current.append(job)
        used += size
    if current:
        starts.append(current)
    return [(Work(os.path.join(work_root, "start%d" % i), staging), group)
            for i, group in enumerate(starts, 1)]


def run_start(args, dos_dir, work, jobs, disk, refusal, as_nobody):
    """One DOSBox start: its programs, batch and image made, DOSBox run;
    the jobs' problems (job -> text) and whether DOSBox finished."""
    copy_programs(jobs, dos_dir, work.drive_c)
    write_batch(jobs, work)
    disk = disk or MOUNT_FLOPPY
    image_jobs = make_image(jobs, work, disk)
    finished = start_dosbox(dosbox_command(args, work, disk, image_jobs, refusal, as_nobody),
                            work, TIMEOUT_BASE + TIMEOUT_EACH * len(jobs))
    return {job: job_problems(job, work) for job in jobs}, finished


def main():
    args = parse_args()
    dos_dir = os.path.abspath(args.dos_dir)
    why_not = missing_tools(args, dos_dir)
    if why_not:
        print(why_not)
        return 1
    disk = DISKS[args.disk]
    scenarios = dos_table(args.names, disk)
    folder = harness.WorkFolder(args.keep)
    refusal = None
    if disk is None and any(s.fat_writes_refused for s in scenarios):
        refusal = build_refusal(folder.path)
    # A target that cannot be opened for writing exists only for a user
    # without root's override; DOSBox then runs as nobody.
    as_nobody = os.geteuid() == 0 and shutil.which("runuser") is not None
    tally = harness.Tally()
    jobs = plan_jobs(scenarios, dos_dir, refusal, as_nobody, tally, disk)
    starts = batches(jobs, folder.path, disk, tally)
    if not any(group for _, group in starts):
        print("no scenario to run")
        return 1
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        outcomes = list(pool.map(
            lambda start: run_start(args, dos_dir, start[0], start[1], disk, refusal, as_nobody),
            starts))
    where = "on " + disk.shown if disk else ""
    for (work, group), (problems, _) in zip(starts, outcomes):
        for job in group:
            s = job.scenario
            tally.result("%s %s (%s on %s:%s)" % (s.program, s.name, job.tag, job.drive,
                                                 " " + where if where else ""), problems[job])
    tally.summary()
    if tally.failed and not args.keep:
        print("(run with --keep DIR to look at the folders, T.BAT and dosbox.log)")
    return tally.status(not all(finished for _, finished in outcomes))


if __name__ == "__main__":
    sys.exit(main())
