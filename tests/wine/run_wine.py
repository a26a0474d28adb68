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
E2E = os.path.join(HERE, "..", "e2e")
sys.path.insert(0, E2E)
sys.path.insert(0, HERE)

import run_host  # noqa: E402  (load_scenarios, snapshot, file_problems, show)
from scenario import Skip, write_game  # noqa: E402
import scenarios_windows  # noqa: E402
import wine as wine_env  # noqa: E402

# Relative to WINDOWS_DIR; the test programs lie in its folder test.
PROGRAMS = {"mervox": "mervox.exe", "mervox2": "mervox2.exe", "wptest": "test/wptest.exe"}
MENU_END = b"Do nothing\r\n"
TIMEOUT = 300  # seconds for one program; the 2 GiB search takes the longest


def windows_text(text):
    return text.replace("\n", "\r\n")


def run_program(wine, program, root, stdin, on_menu, drive=None, stdout_to=None):
    """Runs program in root with stdin; with on_menu, the answers wait
    until the first menu has been shown and on_menu has done its part; with
    drive, drive(proc) talks to the program and returns what it wrote on
    standard output and standard error."""
    if stdout_to is not None:
        with open(stdout_to, "wb") as out:
            proc = wine.run(program, cwd=root, input=stdin, stdout=out, stderr=subprocess.PIPE,
                            timeout=TIMEOUT)
        return subprocess.CompletedProcess(proc.args, proc.returncode, b"", proc.stderr)
    if drive is not None:
        proc = wine.popen(program, cwd=root, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
        out, err = drive(proc)
        return subprocess.CompletedProcess(proc.args, proc.returncode, out, err)
    if on_menu is None:
        return wine.run(program, cwd=root, input=stdin, capture_output=True, timeout=TIMEOUT)
    proc = wine.popen(program, cwd=root, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                      stderr=subprocess.PIPE)
    shown = b""
    while MENU_END not in shown:
        piece = os.read(proc.stdout.fileno(), 4096)
        if not piece:
            break
        shown += piece
    on_menu(root)
    out, err = proc.communicate(stdin, timeout=TIMEOUT)
    return subprocess.CompletedProcess(proc.args, proc.returncode, shown + out, err)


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
        beside = getattr(s, "beside", {})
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
        owner = getattr(s, "owner", None)
        if owner:
            user = owner      # the files become the user's own
            for directory, dirs, files in os.walk(root):
                shutil.chown(directory, owner)
                for name in files:
                    os.chown(os.path.join(directory, name), pwd.getpwnam(owner).pw_uid, -1,
                             follow_symlinks=False)
        before = run_host.snapshot(root)
        order = scenarios_windows.windows_order(root)
        wine = self.wine(user)
        try:
            proc = run_program(wine, self.program(PROGRAMS[s.program]), root,
                               run_host.expected_text(s.stdin, order), s.on_menu,
                               getattr(s, "drive", None), getattr(s, "stdout_to", None))
        except subprocess.TimeoutExpired:
            return "  timed out\n"
        problems = ""
        stdout = proc.stdout.decode("latin-1")
        stderr = proc.stderr.decode("latin-1")
        want_out = windows_text(run_host.expected_text(s.stdout, order))
        want_err = windows_text(run_host.expected_text(s.stderr, order))
        if stdout != want_out:
            problems += run_host.show("stdout", stdout, want_out)
        if stderr != want_err:
            problems += run_host.show("stderr", stderr, want_err)
        if proc.returncode != s.status:
            problems += run_host.show("exit status", proc.returncode, s.status)
        after = run_host.snapshot(root)
        problems += run_host.file_problems({rel: data for rel, (data, _) in before.items()},
                                           {rel: data for rel, (data, _) in after.items()},
                                           s.changed or {})
        for rel in sorted(set(before) & set(after)):
            want_mode = s.modes_after.get(rel, before[rel][1])
            if after[rel][1] != want_mode:
                problems += run_host.show(rel + " mode", oct(after[rel][1]), oct(want_mode))
        return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("windows_dir")
    parser.add_argument("--keep", help="work in this directory and leave it for inspection")
    parser.add_argument("--required", action="store_true",
                        help="fail, not skip, when wine is missing (CI)")
    parser.add_argument("names", nargs="*")
    args = parser.parse_intermixed_args()
    windows_dir = os.path.abspath(args.windows_dir)
    why_not = wine_env.missing()
    if why_not:
        print(("FAIL: " if args.required else "skip: ") + why_not)
        return 1 if args.required else 77
    if not os.path.exists(os.path.join(windows_dir, "mervox2.exe")):
        print("no mervox2.exe in %s: build the Windows programs first" % windows_dir)
        return 1
    # wine clears the read-only attribute by adding write bits less the
    # umask: the expected modes assume the usual one.
    os.umask(0o022)

    plan = []
    skipped = 0
    for s in run_host.load_scenarios() + scenarios_windows.SCENARIOS:
        if args.names and s.name not in args.names:
            continue
        reason = None
        if s.dos_only:
            continue
        if not os.path.exists(os.path.join(windows_dir, PROGRAMS[s.program])):
            reason = "%s was not built" % PROGRAMS[s.program]
        else:
            s, reason = scenarios_windows.on_windows(s)
        if reason is None and (s.as_nobody or getattr(s, "owner", None)) and os.geteuid() != 0:
            reason = "runs as another user: needs root"
        if reason is None and s.needs_root and os.geteuid() != 0:
            reason = "needs root"
        if reason:
            print("skip %s %s: %s" % (s.program, s.name, reason))
            skipped += 1
            continue
        plan.append(s)

    if args.keep:
        work = os.path.abspath(args.keep)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        cleanup = None
    else:
        cleanup = tempfile.TemporaryDirectory()
        work = cleanup.name
    runner = Runner(windows_dir, work)
    passed = failed = 0
    started = time.monotonic()
    try:
        for s in plan:
            try:
                problems = runner.run(s)
            except Skip as why:
                print("skip %s %s: %s" % (s.program, s.name, why))
                skipped += 1
                continue
            if problems:
                failed += 1
                print("FAIL %s %s\n%s" % (s.program, s.name, problems), end="")
            else:
                passed += 1
                print("ok   %s %s" % (s.program, s.name))
            sys.stdout.flush()
    finally:
        runner.stop()
    print("%d passed, %d failed, %d skipped in %.1f s under wine"
          % (passed, failed, skipped, time.monotonic() - started))
    if cleanup:
        cleanup.cleanup()
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
