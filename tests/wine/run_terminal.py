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
terminal launch shows. The console's text is compared whole, up to that
question's newline. A second run sends standard output to a file
(`> out.txt`): standard error, still the console, shows the names in
UTF-8 as well, and the file holds standard output's bytes.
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
from lib.scenario import Scenario, analysing, not_found, write_game  # noqa: E402
from e2e.scenarios_mervox2 import BANNER, filler, game  # noqa: E402
import wine as wine_env  # noqa: E402

LIMIT = 120  # seconds for the whole run
LETTERS = "CAF\u00c9.EXE"
TURNED = "A\u202eEXE.TXT.EXE"
PRESS_ENTER = b"Press Enter to close this window."


def run_on_terminal(wine, program, root, stdout_path=None):
    """The program's terminal output, escape sequences left out (wine's
    console draws with them), and its exit status (None: it did not end).
    Once it asks for Enter, Enter is pressed every second until it ends: a
    key typed while wine's console is not reading yet may be lost. With
    stdout_path, standard output goes to that file instead."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(root)
        if stdout_path:
            os.dup2(os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), 1)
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
    """What the terminal shows: wine draws the spaces that end a write as
    an erase and a cursor move (ESC [K ESC [nC), the rest of its escape
    sequences show nothing."""
    text = re.sub(rb"\x1b\[K\x1b\[([0-9]*)C", lambda m: b" " * int(m.group(1) or 1), text)
    return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", text)


SKIPPED = ("\nFile name holds a control character, skipped: "
           "flight\\A\\xe2\\x80\\xaeEXE.TXT.EXE\n")
LETTERS_RUN = analysing("flight\\" + LETTERS) + not_found("flight\\" + LETTERS)


def on_console(text):
    """text as the terminal shows it: the program's CR LF, and the
    terminal's own CR before every LF."""
    return text.replace("\n", "\r\r\n").encode()


def whole_text_problems(shown, wants):
    """The terminal's text up to the newline after "Press Enter ...", or
    all of it, against each text it may be (the folder's two orders)."""
    end = shown.find(PRESS_ENTER + b"\r\r\n")
    head = shown if end < 0 else shown[:end + len(PRESS_ENTER) + 3]
    if head in [on_console(w) for w in wants]:
        return []
    return ["the console's text differs: %r, want %r" % (head, on_console(wants[0]))]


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
    # Every byte written reaches the console, the last newline of a write
    # too (none waits for a write that never comes).
    ask = "\nPress Enter to close this window.\n"
    problems += whole_text_problems(shown, [BANNER + SKIPPED + LETTERS_RUN + ask,
                                            BANNER + LETTERS_RUN + SKIPPED + ask])
    if problems:
        problems.append("the terminal showed: %r" % shown[-3000:])
    return problems


def check_redirected(wine, program, work):
    """From the terminal with standard output to a file: standard error is
    still the console, and its names still reach it as characters."""
    root = os.path.join(work, "game")
    out_path = os.path.join(work, "out.txt")
    shown, status = run_on_terminal(wine, program, root, out_path)
    problems = []
    if status != 0:
        problems.append("exit status %r, want 0" % status)
    gone = not_found("flight\\" + LETTERS)
    problems += whole_text_problems(shown, [SKIPPED + gone, gone + SKIPPED])
    with open(out_path, "rb") as f:
        out = f.read()
    want = (BANNER + analysing("flight\\" + LETTERS)).replace("\n", "\r\n").encode()
    if out != want:
        problems.append("out.txt holds %r, want %r" % (out, want))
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
            tally.result("standard error on a terminal, output to a file",
                         harness.lines(check_redirected(wine, program, work)))
        finally:
            wine.stop()
    tally.summary()
    return tally.status()


if __name__ == "__main__":
    sys.exit(main())
