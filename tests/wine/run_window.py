#!/usr/bin/env python3
"""The console window of a double-click, under wine on an Xvfb screen.

usage: run_window.py WINDOWS_DIR [--required]

Started in a console window of its own (`start /unix`, as Explorer starts a
double-clicked program), mervox2.exe keeps the window open at its end with
"Press Enter to close this window." until Enter is pressed, so that its
last words can be read; the exit status is kept. Ctrl-C outside an install
ends it at once. Started from cmd.exe in a window (the shell shares the
console) it ends without waiting. The answers are
typed into the window with xdotool; the window is looked for by its title,
the program's path. Redirected runs (the whole e2e_wine table) never wait.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/

from lib import harness  # noqa: E402
from lib.scenario import write_game  # noqa: E402
from e2e.scenarios_mervox2 import DEMO, DEMO_PATCHED, game  # noqa: E402
from lib import display  # noqa: E402
import wine as wine_env  # noqa: E402

STAYS = 10      # seconds a window that must stay open is watched
LIMIT = 120     # seconds for anything that must happen
SETTLE = 2      # seconds from the first install's write to the next menu, per try
CTRL_C_TRIES = 3


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Window:
    def __init__(self, display):
        self.env = dict(os.environ, DISPLAY=display)

    def find(self, title):
        found = subprocess.run(["xdotool", "search", "--name", title], env=self.env,
                               capture_output=True, text=True).stdout.split()
        return found[0] if found else None

    def wait_open(self, title):
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline:
            window = self.find(title)
            if window:
                return window
            time.sleep(0.2)
        return None

    def closes_within(self, title, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not self.find(title):
                return True
            time.sleep(0.2)
        return False

    def type(self, window, *keys):
        """keys: text to type, or ("key", NAME). False when the window has
        gone."""
        focused = subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 timeout=LIMIT)
        if focused.returncode != 0:
            return False
        for k in keys:
            if isinstance(k, tuple):
                subprocess.run(["xdotool", "key", k[1]], env=self.env,
                               check=True)
            else:
                subprocess.run(["xdotool", "type", "--delay", "80", k], env=self.env, check=True)
        return True


def demo_game(work, name):
    root = os.path.join(work, name)
    os.makedirs(root)

    class Files:
        files = game({"DEMO.EXE": DEMO})
        modes = {}
        setup = None
    write_game(root, Files)
    return root


def patched(root):
    with open(os.path.join(root, "flight", "DEMO.EXE"), "rb") as f:
        return f.read() == DEMO_PATCHED


def start_in_window(wine, window, root, command, title, label):
    """Starts command (the program, or cmd.exe running it) in a console
    window of its own in root; the process and the window, or the problem."""
    start = wine.popen("start", "/d", windows_path(root), "/wait", *command,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    w = window.wait_open(title)
    if w is None:
        start.kill()
        return None, None, "%s: no window titled %s" % (label, title)
    return start, w, None


def ended(start, label, status=None):
    """The problems with how the started process ended: not at all, or
    with another exit status than status (None: any)."""
    try:
        got = start.wait(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        start.kill()
        return ["%s: the program did not end" % label]
    if status is not None and got != status:
        return ["%s: exit status %d, not %d" % (label, got, status)]
    return []


def check_own_window(wine, window, program, work):
    """A window of its own: open after the last answer, closed by Enter."""
    root = demo_game(work, "own")
    title = os.path.basename(program)
    start, w, problem = start_in_window(wine, window, root, ["/unix", program], title, "own window")
    if problem:
        return [problem]
    problems = []
    # Install at the first instance, nothing at the second: the program
    # has then said its last words.
    window.type(w, "2", ("key", "Return"), "4", ("key", "Return"))
    if window.closes_within(title, STAYS):
        problems.append("own window: closed after the last answer, before Enter")
    else:
        window.type(w, ("key", "Return"))
        if not window.closes_within(title, LIMIT):
            problems.append("own window: still open after Enter")
    problems += ended(start, "own window", 0)
    if not patched(root):
        problems.append("own window: flight/DEMO.EXE is not patched")
    return problems


def check_status_kept(wine, window, program, work):
    """Input ended at the menu (Ctrl-Z, Enter): the wait, then status 2."""
    root = demo_game(work, "status")
    title = os.path.basename(program)
    start, w, problem = start_in_window(wine, window, root, ["/unix", program], title, "status")
    if problem:
        return [problem]
    problems = []
    window.type(w, ("key", "ctrl+z"), ("key", "Return"))
    if window.closes_within(title, STAYS):
        problems.append("status: closed before Enter")
    else:
        window.type(w, ("key", "Return"))
    return problems + ended(start, "status", 2)


def check_ctrl_c(wine, window, program, work):
    """Ctrl-C at a menu after an install: the program ends, no wait"""
    for attempt in range(1, CTRL_C_TRIES + 1):
        problems, held = ctrl_c_once(wine, window, program, work, attempt)
        if not held:
            return problems
        print("     ctrl-c: try %d came while the install was still running (held, then "
              "reported, the window kept); trying again" % attempt, flush=True)
    return ["ctrl-c: in %d tries the Ctrl-C never met the second menu" % CTRL_C_TRIES]


def ctrl_c_once(wine, window, program, work, attempt):
    """One run: the problems, and whether the Ctrl-C came while the first
    install was still running. The file reads as patched once the write is
    done, before its commit and read-back; a Ctrl-C then is held and
    reported when the install ends, and the program ends like any other,
    waiting for Enter: right for the program, but not what this check is
    after."""
    root = demo_game(work, "ctrlc%d" % attempt)
    title = os.path.basename(program)
    start, w, problem = start_in_window(wine, window, root, ["/unix", program], title, "ctrl-c")
    if problem:
        return [problem], False
    window.type(w, "2", ("key", "Return"))
    deadline = time.monotonic() + LIMIT
    while not patched(root) and time.monotonic() < deadline:
        time.sleep(0.2)
    # Time for the install to end and the second menu to wait.
    time.sleep(SETTLE * attempt)
    window.type(w, ("key", "ctrl+c"))
    held = False
    if not window.closes_within(title, STAYS):
        # Held: Enter closes the window, with the status of a run that was
        # interrupted. A window that Enter does not close stays.
        window.type(w, ("key", "Return"))
        if not window.closes_within(title, LIMIT):
            window.type(w, "4", ("key", "Return"), ("key", "Return"))
            return ["ctrl-c: the window stays open"] + ended(start, "ctrl-c"), False
        held = True
    problems = ended(start, "ctrl-c", 2 if held else None)
    if not patched(root):
        problems.append("ctrl-c: flight/DEMO.EXE is not patched")
    return problems, held and not problems


def check_from_cmd(wine, window, program, work):
    """From cmd.exe in a window: no wait, the window goes with the shell."""
    root = demo_game(work, "cmd")
    start, w, problem = start_in_window(wine, window, root, ["cmd", "/c", windows_path(program)],
                                        "cmd.exe", "from cmd")
    if problem:
        return [problem]
    problems = []
    window.type(w, "2", ("key", "Return"), "4", ("key", "Return"))
    if not window.closes_within("cmd.exe", LIMIT):
        problems.append("from cmd: the window waits after the last answer")
        window.type(w, ("key", "Return"))
    problems += ended(start, "from cmd")
    if not patched(root):
        problems.append("from cmd: flight/DEMO.EXE is not patched")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("windows_dir")
    harness.add_required(parser, "wine, Xvfb or xdotool")
    args = parser.parse_args()
    why_not = wine_env.missing()
    for tool in display.tools_missing():
        if why_not is None:
            why_not = tool + " is not installed"
    if why_not:
        return harness.cannot_run(why_not, args.required)
    program_source = os.path.join(os.path.abspath(args.windows_dir), "mervox2.exe")
    os.umask(0o022)
    with tempfile.TemporaryDirectory() as work:
        program = os.path.join(work, "mervox2.exe")
        shutil.copy(program_source, program)
        try:
            screen = display.start()
        except display.Unavailable as why:
            print("FAIL: %s" % why)
            return 1
        wine = wine_env.Wine(os.path.join(work, "wine"))
        wine.env["DISPLAY"] = screen.name
        window = Window(screen.name)
        tally = harness.Tally()
        try:
            empty = os.path.join(work, "empty")
            os.makedirs(empty)
            wine.start(program, empty)
            for check in (check_own_window, check_status_kept, check_ctrl_c, check_from_cmd):
                tally.result(check.__doc__.split(":")[0],
                             harness.lines(check(wine, window, program, work)))
        finally:
            wine.stop()
            screen.stop()
    tally.summary()
    return tally.status()


if __name__ == "__main__":
    sys.exit(main())
