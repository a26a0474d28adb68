#!/usr/bin/env python3
"""Runs the end-to-end scenario table against the Windows programs under wine.

usage: run_wine.py WINDOWS_DIR [--keep DIR] [--required] [NAME...]

WINDOWS_DIR holds mervox2.exe, mervox.exe and the test programs test/hold.exe
and test/wptest.exe. Every scenario
of tests/e2e/scenarios_*.py runs as it does on the host, with the changes
that Windows makes (scenarios_windows.py says which, and why), and the
Windows scenarios of scenarios_windows.py run beside them. Expected texts get
"\\r\\n" newlines; names stay as the directory holds them, since the Windows
search delivers long names as they are. Standard output, standard error,
exit status and every file afterwards are compared byte for byte, and the
file modes, through which wine keeps the read-only attribute.

Scenarios that run as nobody get a second wine environment of nobody's own
(as root only).
"""
import argparse
import os
import pwd
import shutil
import stat
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/

from lib import harness  # noqa: E402
from lib.harness import Skip  # noqa: E402
from lib.scenario import WINDOWS, on_platform, write_game  # noqa: E402
import scenarios_windows  # noqa: E402
from scenarios_windows import WindowsScenario, give_attributes  # noqa: E402
import wine as wine_env  # noqa: E402

# Relative to WINDOWS_DIR; the test programs lie in its folder test.
PROGRAMS = {"mervox": "mervox.exe", "mervox2": "mervox2.exe", "wptest": "test/wptest.exe",
            "searcht": "test/searcht.exe"}
MENU_END = b"Do nothing\r\n"
TIMEOUT = 300  # seconds for one program; the 2 GiB search takes the longest


def windows_table():
    """The end-to-end table as Windows scenarios, then Windows's own."""
    return ([on_platform(WindowsScenario, s, WINDOWS) for s in harness.e2e_scenarios()]
            + scenarios_windows.SCENARIOS)


def windows_text(text):
    return text.replace("\n", "\r\n")


def run_program(wine, program, root, stdin, scenario):
    """Runs program in root with stdin; with on_menu, the answers wait
    until the first menu has been shown and on_menu has done its part; with
    drive, drive(proc) talks to the program and returns what it wrote on
    standard output and standard error."""
    if scenario.stdout_to is not None:
        with open(scenario.stdout_to, "wb") as out:
            proc = wine.run(program, *scenario.args, cwd=root, input=stdin, stdout=out,
                            stderr=subprocess.PIPE, timeout=TIMEOUT)
        return subprocess.CompletedProcess(proc.args, proc.returncode, b"", proc.stderr)
    if scenario.drive is not None:
        proc = wine.popen(program, *scenario.args, cwd=root, stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = scenario.drive(proc)
        return subprocess.CompletedProcess(proc.args, proc.returncode, out, err)
    if scenario.on_menu is None:
        return wine.run(program, *scenario.args, cwd=root, input=stdin, capture_output=True,
                        timeout=TIMEOUT)
    proc = wine.popen(program, *scenario.args, cwd=root, stdin=subprocess.PIPE,
                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = harness.answer_at_menu(proc, root, scenario, stdin, MENU_END, TIMEOUT)
    return subprocess.CompletedProcess(proc.args, proc.returncode, out, err)


class Runner:
    def __init__(self, windows_dir, work):
        self.windows_dir = windows_dir
        self.work = work
        self.envs = {}
        os.chmod(work, 0o755)
        # Programs where any user can read them.
        self.bin = os.path.join(work, "bin")
        os.makedirs(self.bin)
        os.chmod(self.bin, 0o755)
        for rel in list(PROGRAMS.values()) + ["test/hold.exe"]:
            source = os.path.join(windows_dir, rel)
            if os.path.exists(source):
                shutil.copy(source, self.bin)
                os.chmod(os.path.join(self.bin, os.path.basename(rel)), 0o755)
        self.games = os.path.join(work, "games")
        os.makedirs(self.games)
        os.chmod(self.games, 0o755)

    def program(self, rel):
        return os.path.join(self.bin, os.path.basename(rel))

    def wine(self, user):
        """The wine environment of user (None: ours), started at first use."""
        if user not in self.envs:
            folder = os.path.join(self.work, "wine-" + (user or "self"))
            os.makedirs(folder)
            env = wine_env.Wine(folder, user)
            empty = os.path.join(folder, "empty")
            os.makedirs(empty)
            if user:
                shutil.chown(empty, user)
            started = time.monotonic()
            env.start(self.program("mervox2.exe"), empty)
            print("wine for %s ready in %.1f s" % (user or "this user", time.monotonic() - started))
            self.envs[user] = env
        return self.envs[user]

    def stop(self):
        for env in self.envs.values():
            env.stop()

    def run(self, s):
        root = tempfile.mkdtemp(dir=self.games)
        os.chmod(root, 0o755)
        scenarios_windows.context.wine = lambda: self.wine(None)
        scenarios_windows.context.bin = self.bin
        undo = write_game(root, s)
        give_attributes(s, root)
        beside = s.beside
        for rel, data in beside.items():
            full = os.path.join(self.games, rel)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
            os.chmod(full, 0o444)
        try:
            problems = self.run_in(s, root)
            for rel, data in beside.items():
                with open(os.path.join(self.games, rel), "rb") as f:
                    if f.read() != data:
                        problems += "  %s beside the game folder was changed\n" % rel
                if os.stat(os.path.join(self.games, rel)).st_mode & 0o222:
                    problems += "  %s beside the game folder was made writable\n" % rel
            return problems
        finally:
            if undo:
                undo()
            shutil.rmtree(root, ignore_errors=True)
            for rel in beside:
                os.unlink(os.path.join(self.games, rel))

    def run_in(self, s, root):
        user = None
        if s.as_nobody:
            user = "nobody"   # the files stay root's
        owner = s.owner
        if owner:
            user = owner      # the files become the user's own
            for directory, dirs, files in os.walk(root):
                shutil.chown(directory, owner)
                for name in files:
                    os.chown(os.path.join(directory, name), pwd.getpwnam(owner).pw_uid, -1,
                             follow_symlinks=False)
        before = harness.snapshot(root)
        order = scenarios_windows.windows_order(root)
        wine = self.wine(user)
        try:
            proc = run_program(wine, self.program(PROGRAMS[s.program]), root,
                               harness.expected_text(s.stdin, order), s)
        except subprocess.TimeoutExpired:
            return "  timed out\n"
        problems = harness.output_problems(s, order, proc.stdout.decode("latin-1"),
                                           proc.stderr.decode("latin-1"), proc.returncode,
                                           text=windows_text)
        return problems + harness.folder_problems(s, before, harness.snapshot(root))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("windows_dir")
    parser.add_argument("--keep", help="work in this directory and leave it for inspection")
    harness.add_required(parser, "wine")
    parser.add_argument("names", nargs="*")
    args = parser.parse_intermixed_args()
    windows_dir = os.path.abspath(args.windows_dir)
    why_not = wine_env.missing()
    if why_not:
        return harness.cannot_run(why_not, args.required)
    if not os.path.exists(os.path.join(windows_dir, "mervox2.exe")):
        print("no mervox2.exe in %s: build the Windows programs first" % windows_dir)
        return 1
    # wine clears the read-only attribute by adding write bits less the
    # umask: the expected modes assume the usual one.
    os.umask(0o022)

    tally = harness.Tally()
    plan = []
    for s in harness.selected(windows_table(), args.names):
        if not os.path.exists(os.path.join(windows_dir, PROGRAMS[s.program])):
            reason = "%s was not built" % PROGRAMS[s.program]
        else:
            s, reason = scenarios_windows.on_windows(s)
        reason = reason or harness.needs_root_why(s)
        if reason:
            tally.skip("%s %s" % (s.program, s.name), reason)
            continue
        plan.append(s)

    folder = harness.WorkFolder(args.keep)
    work = folder.path
    runner = Runner(windows_dir, work)
    started = time.monotonic()
    try:
        for s in plan:
            label = "%s %s" % (s.program, s.name)
            try:
                problems = runner.run(s)
            except Skip as why:
                tally.skip(label, str(why))
                continue
            tally.result(label, problems)
    finally:
        runner.stop()
    tally.summary(" in %.1f s under wine" % (time.monotonic() - started))
    folder.cleanup()
    return tally.status()


if __name__ == "__main__":
    sys.exit(main())
