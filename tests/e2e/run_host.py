#!/usr/bin/env python3
"""Runs the end-to-end scenario table against the host programs.

usage: run_host.py BUILD_DIR [NAME...]

Each scenario gets a fresh game folder in a temporary directory; the program
runs there with the scenario's answers on standard input, and its standard
output, standard error, exit status and every file afterwards are compared
byte for byte.
"""
import atexit
import glob
import hashlib
import importlib
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from scenario import Skip, write_game  # noqa: E402


def load_scenarios():
    scenarios = []
    for path in sorted(glob.glob(os.path.join(HERE, "scenarios_*.py"))):
        module = importlib.import_module(os.path.basename(path)[:-3])
        scenarios.extend(module.SCENARIOS)
    return scenarios


# Files above this size are compared by digest: a sparse 2 GiB file is
# not held in memory twice.
DIGEST_ABOVE = 1 << 26


def content(path, size):
    with open(path, "rb") as f:
        if size <= DIGEST_ABOVE:
            return f.read()
        digest = hashlib.sha256()
        for piece in iter(lambda: f.read(1 << 22), b""):
            digest.update(piece)
        return b"sha256:" + digest.hexdigest().encode()


def snapshot(root):
    """Every regular file below root: relative path -> (bytes, mode)."""
    files = {}
    for directory, _, names in os.walk(root):
        for name in names:
            full = os.path.join(directory, name)
            st = os.lstat(full)
            if stat.S_ISREG(st.st_mode):
                files[os.path.relpath(full, root)] = (content(full, st.st_size),
                                                      stat.S_IMODE(st.st_mode))
    return files


def host_order(root):
    """The executables in the order the host's directory search delivers them."""
    flight = os.path.join(root, "flight")
    if not os.path.isdir(flight):
        return []
    names = []
    for name in os.listdir(flight):  # readdir order, as the program sees it
        full = os.path.join(flight, name)
        if name.startswith(".") or not name.lower().endswith(".exe"):
            continue
        if os.path.isfile(full) and stat.S_ISREG(os.stat(full).st_mode):
            names.append(name)
    return names


def expected_text(value, order):
    return value(order) if callable(value) else value


def show(label, got, want):
    return "  %s differs:\n    got:  %r\n    want: %r\n" % (label, got, want)


def file_problems(before, after, changed):
    """Every file (path -> bytes) unchanged but the changed ones, which must
    hold what changed gives (None: no longer a file); none made, none gone."""
    problems = ""
    for rel in sorted(set(before) | set(after)):
        if rel not in after:
            if rel not in changed or changed[rel] is not None:
                problems += "  %s disappeared\n" % rel
            continue
        if rel not in before:
            problems += "  %s was created\n" % rel
            continue
        want = changed.get(rel, before[rel])
        if after[rel] != want:
            diff = [i for i, (a, b) in enumerate(zip(after[rel], want)) if a != b]
            problems += "  %s content differs (len %d vs %d, first bytes at %s)\n" % (
                rel, len(after[rel]), len(want), diff[:8])
    return problems


MENU_END = b"Do nothing\n"

# The library that makes the world act at one exact moment (hostile.c),
# built once per run of the table, on first use.
_preload = {}


def preload_library():
    if "path" not in _preload:
        directory = tempfile.mkdtemp(prefix="hostile")
        atexit.register(shutil.rmtree, directory, True)
        library = os.path.join(directory, "hostile.so")
        built = subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-Wall", "-o", library,
                                os.path.join(HERE, "hostile.c"), "-ldl"],
                               capture_output=True, text=True)
        if built.returncode != 0:
            raise Skip("cannot build hostile.c: " + built.stderr.strip())
        _preload["path"] = library
    return _preload["path"]


def environment(scenario):
    if not scenario.preload:
        return None
    env = dict(os.environ, LD_PRELOAD=preload_library(), **scenario.preload)
    # A sanitizer build wants its runtime first among the libraries; ours
    # comes before it and passes every call on to it.
    asan = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
    return env


def default_signals():
    """A shell starts a background job with SIGINT and SIGQUIT ignored
    (ctest under one may be such a job): the program starts as it would
    from a terminal, every signal it holds at its default."""
    for number in (signal.SIGINT, signal.SIGQUIT, signal.SIGHUP, signal.SIGTERM):
        signal.signal(number, signal.SIG_DFL)


def execute(program, root, stdin, user, scenario):
    """Runs the program in root with stdin; with on_menu, the answers wait
    until the first menu has been shown and on_menu has done its part; with
    close_stdout, the reader of standard output goes away then too."""
    env = environment(scenario)
    if scenario.stdout_to:
        with open(scenario.stdout_to, "wb") as out:
            proc = subprocess.run([program], cwd=root, input=stdin, stdout=out,
                                  stderr=subprocess.PIPE, timeout=60, user=user, env=env,
                                  preexec_fn=default_signals)
        return subprocess.CompletedProcess(proc.args, proc.returncode, b"", proc.stderr)
    if scenario.on_menu is None and not scenario.close_stdout:
        return subprocess.run([program], cwd=root, input=stdin, capture_output=True,
                              timeout=60, user=user, env=env, preexec_fn=default_signals)
    proc = subprocess.Popen([program], cwd=root, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, user=user, env=env,
                            preexec_fn=default_signals)
    shown = b""
    while MENU_END not in shown:
        piece = os.read(proc.stdout.fileno(), 4096)
        if not piece:
            break
        shown += piece
    if scenario.on_menu:
        scenario.on_menu(root)
    if scenario.close_stdout:
        proc.stdout.close()
        proc.stdout = None
    out, err = proc.communicate(stdin, timeout=60)
    return subprocess.CompletedProcess(proc.args, proc.returncode, shown + (out or b""), err)


def moved_files(files, moved):
    """files (path -> anything) with the renames moved (old -> new path,
    files or folders) done to them."""
    files = dict(files)
    for old, new in moved.items():
        for rel in [r for r in files if r == old or r.startswith(old + "/")]:
            files[new + rel[len(old):]] = files.pop(rel)
    return files


def run(scenario, build_dir):
    program = os.path.join(build_dir, scenario.program)
    with tempfile.TemporaryDirectory() as root:
        undo = write_game(root, scenario)
        try:
            return run_in(scenario, program, root)
        finally:
            if undo:
                undo()


def run_in(scenario, program, root):
    before = snapshot(root)
    order = host_order(root)
    user = None
    if scenario.as_nobody:
        # nobody must reach the game folder and the program, wherever
        # the build lies: a copy of it goes beside the folder.
        os.chmod(root, 0o755)
        user = "nobody"
        bin_dir = tempfile.mkdtemp()
        os.chmod(bin_dir, 0o755)
        program = shutil.copy(program, bin_dir)
    try:
        proc = execute(program, root, expected_text(scenario.stdin, order), user, scenario)
    except subprocess.TimeoutExpired:
        return "  timed out\n"
    finally:
        if user:
            shutil.rmtree(os.path.dirname(program), ignore_errors=True)
    problems = ""
    stdout = proc.stdout.decode("latin-1")
    stderr = proc.stderr.decode("latin-1")
    want_out = expected_text(scenario.stdout, order)
    want_err = expected_text(scenario.stderr, order)
    if stdout != want_out:
        problems += show("stdout", stdout, want_out)
    if stderr != want_err:
        problems += show("stderr", stderr, want_err)
    if proc.returncode != scenario.status:
        problems += show("exit status", proc.returncode, scenario.status)
    after = snapshot(root)
    before = moved_files(before, scenario.moved)
    problems += file_problems({rel: data for rel, (data, _) in before.items()},
                              {rel: data for rel, (data, _) in after.items()},
                              scenario.changed or {})
    for rel in sorted(set(before) & set(after)):
        want_mode = scenario.modes_after.get(rel, before[rel][1])
        if after[rel][1] != want_mode:
            problems += show(rel + " mode", oct(after[rel][1]), oct(want_mode))
    return problems


def main():
    build_dir = os.path.abspath(sys.argv[1])
    only = set(sys.argv[2:])
    passed = failed = skipped = 0
    for scenario in load_scenarios():
        if only and scenario.name not in only:
            continue
        if (scenario.dos_only or not os.path.exists(os.path.join(build_dir, scenario.program))
                or (scenario.as_nobody and os.geteuid() != 0)):
            skipped += 1
            continue
        if scenario.needs_root and os.geteuid() != 0:
            print("skip %s %s: needs root" % (scenario.program, scenario.name))
            skipped += 1
            continue
        try:
            problems = run(scenario, build_dir)
        except Skip as why:
            print("skip %s %s: %s" % (scenario.program, scenario.name, why))
            skipped += 1
            continue
        if problems:
            failed += 1
            print("FAIL %s %s\n%s" % (scenario.program, scenario.name, problems), end="")
        else:
            passed += 1
            print("ok   %s %s" % (scenario.program, scenario.name))
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
