#!/usr/bin/env python3
"""Runs the end-to-end scenario table against the host programs.

usage: run_host.py BUILD_DIR [NAME...]

Each scenario gets a fresh game folder in a temporary directory; the program
runs there with the scenario's answers on standard input, and its standard
output, standard error, exit status and every file afterwards are compared
byte for byte.
"""
import atexit
import fcntl
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import termios
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/
from lib import harness  # noqa: E402
from lib.harness import Skip  # noqa: E402
from lib.scenario import HOST, write_game  # noqa: E402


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
    from a terminal, every signal at its default and none blocked."""
    for number in signal.valid_signals():
        if number not in (signal.SIGKILL, signal.SIGSTOP):
            try:
                signal.signal(number, signal.SIG_DFL)
            except (OSError, ValueError):
                pass  # one the C library keeps for itself
    signal.pthread_sigmask(signal.SIG_SETMASK, [])


PIPE_SIZE = 4096


def waiting(fd):
    """Bytes in a pipe, not yet read."""
    return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"), "little")


def execute_nonblocking(command, root, stdin, env):
    """Standard input and output as non-blocking pipes: the output pipe
    holds one page and is left to fill (or the program to end) before it is
    read, the answers are sent once the menu has been read, and the input
    stays open until the output ends: a program waiting on the empty input
    for anything but its bytes would wait for ever (then the time limit)."""
    in_read, in_write = os.pipe()
    out_read, out_write = os.pipe()
    fcntl.fcntl(out_write, fcntl.F_SETPIPE_SZ, PIPE_SIZE)
    for fd in (in_read, out_write):
        fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)
    proc = subprocess.Popen(command, cwd=root, stdin=in_read, stdout=out_write,
                            stderr=subprocess.PIPE, env=env, preexec_fn=default_signals)
    os.close(in_read)
    os.close(out_write)
    err = []
    reader = threading.Thread(target=lambda: err.append(proc.stderr.read()))
    reader.start()
    # A program that hangs holds the pipes open: it is ended after the
    # other rows' time limit, and its row fails on what it left.
    deadline = threading.Timer(60, proc.kill)
    deadline.start()
    # Until the pipe is full, the program has ended, or it has written
    # nothing more for a while (it waits for its answers).
    seen, still_since = -1, time.monotonic()
    while proc.poll() is None and seen < PIPE_SIZE and time.monotonic() - still_since < 1:
        time.sleep(0.01)
        now = waiting(out_read)
        if now != seen:
            seen, still_since = now, time.monotonic()
    out = b""
    answered = False
    with os.fdopen(out_read, "rb", buffering=0) as pipe:
        while True:
            chunk = pipe.read(65536)
            if not chunk:
                break
            out += chunk
            if not answered and MENU_END in out:
                answered = True
                try:
                    os.write(in_write, stdin)
                except BrokenPipeError:
                    pass  # it took the empty pipe for the end of its input
    os.close(in_write)
    proc.wait(timeout=60)
    deadline.cancel()
    reader.join()
    return subprocess.CompletedProcess(proc.args, proc.returncode, out, err[0])


def execute(program, root, stdin, user, scenario):
    """Runs the program in root with stdin; with on_menu, the answers wait
    until the first menu has been shown and on_menu has done its part; with
    close_stdout, the reader of standard output goes away then too."""
    env = environment(scenario)
    command = [program, *scenario.args]
    if scenario.nonblocking:
        return execute_nonblocking(command, root, stdin, env)
    if scenario.stdout_to:
        # Standard output is what a file there holds afterwards (a device
        # such as /dev/full holds nothing).
        with tempfile.TemporaryDirectory() as own:
            path = os.path.join(own, scenario.stdout_to)
            with open(path, "wb") as out:
                proc = subprocess.run(command, cwd=root, input=stdin, stdout=out,
                                      stderr=subprocess.PIPE, timeout=60, user=user, env=env,
                                      preexec_fn=default_signals)
            kept = b""
            if stat.S_ISREG(os.stat(path).st_mode):
                with open(path, "rb") as f:
                    kept = f.read()
        return subprocess.CompletedProcess(proc.args, proc.returncode, kept, proc.stderr)
    if scenario.on_menu is None and not scenario.close_stdout:
        return subprocess.run(command, cwd=root, input=stdin, capture_output=True,
                              timeout=60, user=user, env=env, preexec_fn=default_signals)
    proc = subprocess.Popen(command, cwd=root, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, user=user, env=env,
                            preexec_fn=default_signals)
    out, err = harness.answer_at_menu(proc, root, scenario, stdin, MENU_END, 60,
                                      scenario.close_stdout)
    return subprocess.CompletedProcess(proc.args, proc.returncode, out, err)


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
    before = harness.snapshot(root)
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
        proc = execute(program, root, harness.expected_text(scenario.stdin, order), user,
                       scenario)
    except subprocess.TimeoutExpired:
        return "  timed out\n"
    finally:
        if user:
            shutil.rmtree(os.path.dirname(program), ignore_errors=True)
    problems = harness.output_problems(scenario, order, proc.stdout.decode("latin-1"),
                                       proc.stderr.decode("latin-1"), proc.returncode)
    return problems + harness.folder_problems(scenario, before, harness.snapshot(root))


def skip_why(scenario, build_dir):
    """Why the scenario does not run here, or None."""
    why = scenario.platforms.why_not(HOST)
    if why is None and not os.path.exists(os.path.join(build_dir, scenario.program)):
        why = "%s was not built" % scenario.program
    return why or harness.needs_root_why(scenario)


def main():
    build_dir = os.path.abspath(sys.argv[1])
    tally = harness.Tally()
    for scenario in harness.selected(harness.e2e_scenarios(), sys.argv[2:]):
        label = "%s %s" % (scenario.program, scenario.name)
        why = skip_why(scenario, build_dir)
        if why:
            tally.skip(label, why)
            continue
        try:
            problems = run(scenario, build_dir)
        except Skip as why:
            tally.skip(label, str(why))
            continue
        tally.result(label, problems)
    tally.summary()
    return tally.status()


if __name__ == "__main__":
    sys.exit(main())
