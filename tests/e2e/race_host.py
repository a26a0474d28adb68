#!/usr/bin/env python3
"""MERVOX2 on the host while another thread swaps names under it.

usage: race_host.py BUILD_DIR [RUNS]

Each race runs the program RUNS times (300 unless told) on a fresh game
folder, with the answers ready on standard input, while a thread swaps two
names with renameat2(RENAME_EXCHANGE) as fast as it can:

  link    flight/DEMO.EXE and a symbolic link to a read-only copy outside
          flight: the copy's bytes and mode never change.
  folder  flight and a folder beside it holding a copy of the executable
          with the routine elsewhere: whatever the program analysed, it may
          change only that file, only at the offset it reported, and a file
          it did not change keeps its mode.

Any outcome the program reports is allowed (a patch, "changed since it was
analysed", a failed open, a link passed over); what is checked is what
happened to the files. The number of runs bounds each race; nothing is
timed.
"""
import ctypes
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/
from lib import harness  # noqa: E402
from lib.scenario import Scenario, merge, place, write_game  # noqa: E402
from e2e.scenarios_mervox2 import DEMO, MASK, NEW, OLD, TEMPLATES, filler, relocated  # noqa: E402

RENAME_EXCHANGE = 2
AT_FDCWD = -100
libc = ctypes.CDLL(None, use_errno=True)


def exchange(a, b):
    """Swaps two names at once; False when the system cannot."""
    result = libc.renameat2(AT_FDCWD, a.encode(), AT_FDCWD, b.encode(), RENAME_EXCHANGE)
    if result != 0:
        err = ctypes.get_errno()
        if err in (38, 22):  # ENOSYS, EINVAL: no RENAME_EXCHANGE here
            return False
        raise OSError(err, os.strerror(err), a)
    return True


class Swapper(threading.Thread):
    """Swaps a and b until stopped, leaving them as they were."""

    def __init__(self, a, b):
        super().__init__(daemon=True)
        self.a, self.b = a, b
        self.stop = threading.Event()
        self.swaps = 0

    def run(self):
        while not self.stop.is_set():
            exchange(self.a, self.b)
            self.swaps += 1
        if self.swaps % 2:
            exchange(self.a, self.b)

    def finish(self):
        self.stop.set()
        self.join()


def mode(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run_program(program, root):
    return subprocess.run([program], cwd=root, input=b"2\n4\n", capture_output=True,
                          timeout=60)


def patched_at(data, offset):
    return place(data, offset, merge(data[offset:offset + len(OLD)], NEW, MASK))


# ---- link: the target swapped with a link to an outside copy --------------

def run_swapping(program, root, a, b):
    """Runs the program while a and b (below root) trade places over and
    over; the run, and the problem with its exit status if any."""
    swapper = Swapper(os.path.join(root, a), os.path.join(root, b))
    swapper.start()
    try:
        proc = run_program(program, root)
    finally:
        swapper.finish()
    problems = []
    if proc.returncode not in (0, 2):
        problems.append("exit status %d" % proc.returncode)
    return proc, problems


def link_race(program, root):
    write_game(root, game(dict(TEMPLATES, **{"flight/DEMO.EXE": DEMO,
                                             "outside/DEMO.EXE": DEMO})))
    outside = os.path.join(root, "outside", "DEMO.EXE")
    os.chmod(outside, 0o444)
    os.symlink("../outside/DEMO.EXE", os.path.join(root, "flight", "SWAP.TMP"))
    proc, problems = run_swapping(program, root, "flight/DEMO.EXE", "flight/SWAP.TMP")
    if read(outside) != DEMO:
        problems.append("the outside copy was written")
    if mode(outside) != 0o444:
        problems.append("the outside copy's mode is now %o" % mode(outside))
    real = os.path.join(root, "flight", "DEMO.EXE")
    if read(real) not in (DEMO, patched_at(DEMO, 5000)):
        problems.append("flight/DEMO.EXE holds neither the old nor the patched routine")
    return problems, proc


# ---- folder: flight swapped with a folder beside it -----------------------

# The copy beside flight has its routine elsewhere, so that the offset the
# program reports tells which of the two files it analysed.
ELSEWHERE = place(place(filler(24000), 6000, relocated(OLD, 1)), 11000, relocated(OLD, 2))
FOUND = re.compile(rb"at offset (\d+) \(1st instance\)\n")


def folder_race(program, root):
    write_game(root, game(dict(TEMPLATES, **{"flight/DEMO.EXE": DEMO, "flight/MARK": b"A",
                                             "beside/DEMO.EXE": ELSEWHERE,
                                             "beside/MARK": b"B"})))
    for folder in ("flight", "beside"):
        os.chmod(os.path.join(root, folder, "DEMO.EXE"), 0o444)
    proc, problems = run_swapping(program, root, "flight", "beside")
    found = FOUND.search(proc.stdout)
    succeeded = b"Patch succeeded\n" in proc.stdout
    offset = int(found.group(1)) if found else None
    changed = 0
    for folder in ("flight", "beside"):
        path = os.path.join(root, folder, "DEMO.EXE")
        original = DEMO if read(os.path.join(root, folder, "MARK")) == b"A" else ELSEWHERE
        own_offset = 5000 if original is DEMO else 6000
        now = read(path)
        if now == original:
            if mode(path) != 0o444:
                problems.append("%s: unchanged, but its mode is now %o" % (folder, mode(path)))
            continue
        changed += 1
        if not succeeded or offset != own_offset or now != patched_at(original, own_offset):
            problems.append("%s: written, though the program analysed the routine at offset "
                            "%s and said %s" % (folder, offset,
                                                "it succeeded" if succeeded else "it failed"))
    if succeeded and changed != 1:
        problems.append("the program said the patch succeeded; %d files changed" % changed)
    return problems, proc


def game(files):
    """A scenario of the files alone, for write_game to lay out: what the
    program then does is checked by the race, not by a scenario's texts."""
    return Scenario("race", "mervox2", files, b"", "", "", 0)


RACES = [("link", link_race), ("folder", folder_race)]


def main():
    program = os.path.join(os.path.abspath(sys.argv[1]), "mervox2")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    with tempfile.TemporaryDirectory() as probe:
        open(os.path.join(probe, "a"), "w").close()
        open(os.path.join(probe, "b"), "w").close()
        if not exchange(os.path.join(probe, "a"), os.path.join(probe, "b")):
            # A kernel feature, not a tool CI could install: never required.
            return harness.cannot_run("this system has no renameat2(RENAME_EXCHANGE)", False)
    tally = harness.Tally()
    for name, race in RACES:
        outcomes = {}
        problems = []
        for _ in range(runs):
            root = tempfile.mkdtemp(prefix="race")
            try:
                found, proc = race(program, root)
            finally:
                shutil.rmtree(root, ignore_errors=True)
            last = proc.stderr.decode("latin-1").strip().split("\n")[-1] or "exit %d" % proc.returncode
            outcomes[last] = outcomes.get(last, 0) + 1
            if found:
                problems.append("; ".join(found) + "\n    stdout: %r\n    stderr: %r"
                                % (proc.stdout[-300:], proc.stderr))
                break
        seen = ", ".join("%s (%d)" % (k, v) for k, v in sorted(outcomes.items()))
        tally.result("race " + name, harness.lines(problems[:1]),
                     ok_note=": %d runs; outcomes: %s" % (runs, seen))
    tally.summary()
    return tally.status()


if __name__ == "__main__":
    sys.exit(main())
