#!/usr/bin/env python3
"""mervox2.exe under wine on a Linux terminal (a pseudo-terminal here).

usage: run_terminal.py WINDOWS_DIR [--required]

Started from a terminal, wine gives the program a console whose code page
is the console's own (437), not the program's UTF-8: the names must reach
it as characters (WriteConsoleW), so that the terminal shows
flight\\CAFÉ.EXE in UTF-8 and not the console code page's reading of its
bytes (on standard output, analysed, and on standard error, where it
holds no routine), and a name holding U+202E is passed over with the
character escaped, never written to the terminal. Neither file holds a routine, so
no menu is shown; Enter closes the "Press Enter" wait that wine's
terminal launch shows.
"""
import argparse
import os
import pty
import re
import select
import shutil
import signal
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/

from lib import harness  # noqa: E402
from lib.scenario import Scenario, write_game  # noqa: E402
from e2e.scenarios_mervox2 import filler, game  # noqa: E402
import wine as wine_env  # noqa: E402

LIMIT = 120  # seconds for the whole run
LETTERS = "CAF\u00c9.EXE"
TURNED = "A\u202eEXE.TXT.EXE"
PRESS_ENTER = b"Press Enter to close this window."


def run_on_terminal(wine, program, root):
    """The program's terminal output, escape sequences left out (wine's
    console draws with them), and its exit status (None: it did not end).
    Once it asks for Enter, Enter is pressed every second until it ends: a
    key typed while wine's console is not reading yet may be lost."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(root)
        command = wine.command(program)
        os.execvpe(command[0], command, dict(wine.env, LANG="C.UTF-8", TERM="xterm"))
    shown = b""
    deadline = time.monotonic() + LIMIT
    pressed = 0.0
    status = None
    while time.monotonic() < deadline and status is None:
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                piece = os.read(fd, 4096)
            except OSError:  # the terminal's other end closed
                piece = b""
            shown += piece
        if PRESS_ENTER in without_escapes(shown) and time.monotonic() > pressed + 1:
            pressed = time.monotonic()
            os.write(fd, b"\r")
        done, raw = os.waitpid(pid, os.WNOHANG)
        if done:
            status = os.waitstatus_to_exitcode(raw)
    if status is None:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    os.close(fd)
    return without_escapes(shown), status


def without_escapes(text):
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", text)


def check(wine, program, work):
    root = os.path.join(work, "game")
    write_game(root, Scenario("terminal", "mervox2",
                              game({LETTERS: filler(3000, 40), TURNED: filler(3000, 41)}),
                              b"", "", "", 0))
    shown, status = run_on_terminal(wine, program, root)
    problems = []
    if status != 0:
        problems.append("exit status %r, want 0" % status)
    # Standard output names the file as it is analysed, standard error as
    # it holds no routine: each stream's console output is UTF-16. (Wine
    # draws a space that ends a write as a cursor move, left out here.)
    for before in ("Analysing", "Template not found in"):
        line = before.encode() + b" ?" + re.escape(("flight\\" + LETTERS).encode())
        if not re.search(line, shown):
            problems.append("%s flight\\%s is not shown in UTF-8" % (before, LETTERS))
    if b"\xe2\x80\xae" in shown:
        problems.append("U+202E reached the terminal")
    if b"flight\\A\\xe2\\x80\\xaeEXE.TXT.EXE" not in shown:
        problems.append("the name holding U+202E is not passed over, escaped")
    if problems:
        problems.append("the terminal showed: %r" % shown[-3000:])
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("windows_dir")
    harness.add_required(parser, "wine")
    args = parser.parse_args()
    why_not = wine_env.missing()
    if why_not:
        return harness.cannot_run(why_not, args.required)
    os.umask(0o022)
    with tempfile.TemporaryDirectory() as work:
        program = os.path.join(work, "mervox2.exe")
        shutil.copy(os.path.join(os.path.abspath(args.windows_dir), "mervox2.exe"), program)
        wine = wine_env.Wine(os.path.join(work, "wine"))
        tally = harness.Tally()
        try:
            empty = os.path.join(work, "empty")
            os.makedirs(empty)
            wine.start(program, empty)
            tally.result("names on a terminal", harness.lines(check(wine, program, work)))
        finally:
            wine.stop()
    tally.summary()
    return tally.status()


if __name__ == "__main__":
    sys.exit(main())
