#!/usr/bin/env python3
"""MERVOX.COM on the real game port: DOSBox's emulated joystick, driven by a
simulated user under Xvfb.

usage: real_port.py DOS_DIR [--dosbox PATH] [--cycles N] [--timed] [--keep DIR] [--ctrl-c]
                    [--typed-keys] [--required]

DOSBox runs on a private Xvfb display with joysticktype=2axis and a mapper
file that binds joystick button 0 to the key "a". Once the DOSBox window is
up (and the program has had time to reach its prompt), xdotool presses "a"
and holds it until DOSBox has ended: the user who holds a button through
the calibration. The menu answer comes from a file on standard input.

The run is checked against what this port can give: axes 0 and 1 are
calibrated and 2 and 3 are not connected (2axis has no second stick); each
axis's micro latency counter follows from its printed averages and
threshold; the latency counter is min(6 x the largest, 8192) and is what
the evaluation line prints and what bytes 3 and 4 of the installed routine
hold; the engine's dialogue and the file afterwards are byte-exact.

With timed=false (the default here) DOSBox counts an axis in port reads,
so the run is the same on every machine.

With --ctrl-c, a table of runs types Ctrl-C at the button wait instead of
pressing the button, alone and behind other keys (and one has PTEST.COM
store a Ctrl-Break between two keys): the program must end at once with
"^C" and status 2, and PTEST KEYS, run by the batch file next, must find
the other keys still waiting in the BIOS buffer. Two more runs type x and
Ctrl-C during the measurement, with standard input from the keyboard and
from a file: the Ctrl-C ends the run once the calibration is over, and x
is left waiting.

With --typed-keys, the button is a key that also types "1", held for 2 s
from the prompt, and the menu is answered at the keyboard ("2", Enter) well
after the calibration: the ones typed during it must be dropped when it
ends, or the first of them would choose the original routine.

DOSBox starts only once an X client has had an answer on Xvfb's display,
which runs with -noreset: an X server resets when its last client leaves
(each xdotool that looked at the display, until DOSBox is connected) and
refuses connections meanwhile, and under load SDL's one try to connect
often fell into that moment ("Can't init SDL Couldn't open X11 display").
Should SDL still fail to open the display, DOSBox is started once more on
a new private display. Both are logged on standard error.
--fake-sdl-failure makes the first start fail that way on purpose (in the
first run of a --ctrl-c table), so that the second start is tested too.

Both DOSBox and Xvfb run under
`timeout` and are ended by their process ids whatever happens. Without
Xvfb or xdotool the test is skipped (exit 77), or fails with --required
(CI).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/

from e2e import scenarios_mervox as mv  # noqa: E402
from dosbox.dosbox_conf import dosbox_conf  # noqa: E402
from lib import harness  # noqa: E402
from lib.harness import read_or_none  # noqa: E402
from lib import display as displays  # noqa: E402
from lib.display import Unavailable, stop_process as stop, tools_missing, xdotool  # noqa: E402

DOSBOX_TIMEOUT = 90      # seconds; a run at cycles=fixed 50000 takes about 7
WINDOW_TIMEOUT = 20      # for Xvfb's display and the DOSBox window
SETTLE = 1.5             # after the window appears, before the first key
KEY = "a"
PROMPT_SETTLE = 2.0      # from the batch's last line to MERVOX's prompt, on a loaded machine too
EXE = "DEMO.EXE"
OFFSET = 17000
PATH = "flight\\" + EXE

# The A key is the stick's button. A mapper file replaces every binding,
# so the keys the Ctrl-C runs type (SDL 1.2 keysyms: Ctrl 306, C 99,
# Enter 13, X 120) are bound to themselves again.
MAPPER = ('jbutton_0_0 "key 97"\nkey_lctrl "key 306"\nkey_c "key 99"\nkey_enter "key 13"\n'
          'key_x "key 120"\n')
CTRL_C_TIMEOUT = 30      # a run that Ctrl-C ends takes about 3 s

# The user of --typed-keys has the button on a key that also types: "1"
# (keysym 49) is joystick button 0 and the digit, as a mapper user might
# bind it. The menu's answer then comes from the keyboard: "2" and Enter.
TYPING_MAPPER = ('jbutton_0_0 "key 49"\nkey_1 "key 49"\nkey_2 "key 50"\n'
                 'key_enter "key 13"\n')
# Held 2 s from the prompt (the key repeats meanwhile), then released; the
# answer is typed once the calibration (about 5 s) and the analysis are
# surely over. Typed any earlier it would be dropped with the others, and
# the run would wait for an answer until DOSBox's time runs out.
TYPING_SCRIPT = [("keydown", "1", 2.0), ("keyup", "1", 12.0), ("key", "2", 0.3),
                 ("key", "Return", 0.0)]


BATCH = ("@echo off\r\n"
         "cd \\GAME\r\n"
         "echo go >C:\\R\\GO.TXT\r\n"
         "C:\\RUN.COM C:\\R\\ERR.TXT C:\\R\\RC.TXT C:\\{program} {stdin}>C:\\R\\OUT.TXT\r\n"
         "C:\\PTEST.COM KEYS >C:\\R\\KEYS.TXT\r\n"
         "cd \\\r\n"
         "exit\r\n")


def start_xvfb(work, seconds):
    """A private display (tests/lib/display.py, with -noreset: it stays up
    between clients, see the top), ready for clients: the server (under
    `timeout`) and its name."""
    screen = displays.start(os.path.join(work, "xvfb.log"), lifetime=seconds + 60,
                            timeout=WINDOW_TIMEOUT, say=log)
    return screen.process, screen.name


def log(text):
    """To standard error, which ctest keeps in its log."""
    print("real_port: " + text, file=sys.stderr, flush=True)


# What DOSBox says when SDL cannot open the display.
SDL_FAILURES = (b"Can't init SDL", b"Couldn't open X11 display")
FAKE_SDL_FAILURE = ("echo \"Exit to error: Can't init SDL Couldn't open X11 display\"; "
                    "exit 1")


class Started:
    """A DOSBox started on a display of its own: xvfb, display, process
    and window (None when none appeared)."""
    xvfb = display = process = window = None


def start_dosbox(work, seconds, command, env, fake_failure=False, into=None):
    """Starts Xvfb (start_xvfb), then DOSBox with its output in dosbox.log
    on that display, and waits for its window; fills into (a Started) as it
    goes, for the caller to stop what was started whatever happens. When
    DOSBox ends at once because SDL could not open the display, says so on
    standard error and starts it once more on a new display; the first
    logs are kept as dosbox-failed.log and xvfb-failed.log. fake_failure
    makes the first start a command that only prints DOSBox's SDL error, to
    run the retry."""
    started = into if into is not None else Started()
    path = os.path.join(work, "dosbox.log")
    for attempt in (1, 2):
        started.xvfb, started.display = start_xvfb(work, seconds)
        first = command
        if fake_failure and attempt == 1:
            first = command[:command.index("-k") + 3] + ["sh", "-c", FAKE_SDL_FAILURE]
        with open(path, "wb") as f:
            started.process = subprocess.Popen(first, env=dict(env, DISPLAY=started.display),
                                               stdout=f, stderr=subprocess.STDOUT)
        started.window = find_window(started.display, started.process)
        if started.window is not None or started.process.poll() is None or attempt == 2:
            return started
        said = read_or_none(path) or b""
        if not any(failure in said for failure in SDL_FAILURES):
            return started
        os.replace(path, os.path.join(work, "dosbox-failed.log"))
        stop(started.xvfb)
        os.replace(os.path.join(work, "xvfb.log"), os.path.join(work, "xvfb-failed.log"))
        log("DOSBox ended with %d before its window appeared on %s: %r; starting it once more "
            "on a new display" % (started.process.returncode, started.display,
                                  said.decode("latin-1").strip().splitlines()[-1:]))
    return started


def find_window(display, dosbox):
    deadline = time.monotonic() + WINDOW_TIMEOUT
    while time.monotonic() < deadline and dosbox.poll() is None:
        found = xdotool(display, "search", "--name", "DOSBox").stdout.split()
        if found:
            return found[0]
        time.sleep(0.1)
    return None


def lay_out(work, dos_dir, cycles, timed, stdin, program="MERVOX.COM", mapper_text=MAPPER):
    """stdin None: the program reads the keyboard."""
    drive_c = os.path.join(work, "c")
    game = os.path.join(drive_c, "GAME")
    os.makedirs(os.path.join(game, "flight"))
    os.makedirs(os.path.join(drive_c, "R"))
    for name, data in mv.TEMPLATES.items():
        with open(os.path.join(game, name), "wb") as f:
            f.write(data)
    with open(os.path.join(game, "flight", EXE), "wb") as f:
        f.write(mv.DEMO)
    with open(os.path.join(drive_c, "R", "IN.TXT"), "wb") as f:
        f.write(stdin or b"")
    for com in ("MERVOX.COM", "RUN.COM", "PTEST.COM"):
        shutil.copy(os.path.join(dos_dir, com), os.path.join(drive_c, com))
    with open(os.path.join(drive_c, "T.BAT"), "wb") as f:
        f.write(BATCH.format(program=program, stdin="" if stdin is None else "<C:\\R\\IN.TXT ")
                .encode("ascii"))
    mapper = os.path.join(work, "joy.map")
    with open(mapper, "w") as f:
        f.write(mapper_text)
    conf = os.path.join(work, "dosbox.conf")
    with open(conf, "w") as f:
        f.write(dosbox_conf(cycles,
                            "joysticktype=2axis\ntimed=%s\nautofire=false" % ("true" if timed else "false"),
                            "mapperfile=%s\noutput=surface" % mapper))
    return drive_c, conf


def wait_for_start(go_path, process, seconds=60):
    """Until the batch file is about to start MERVOX (or DOSBox has ended),
    then the moment MERVOX needs to reach its prompt. Its output cannot
    show that: DOSBox writes a file to the host only when it is closed."""
    deadline = time.time() + seconds
    while time.time() < deadline and process.poll() is None:
        if os.path.exists(go_path):
            time.sleep(PROMPT_SETTLE)
            return
        time.sleep(0.1)


def run_mervox(dos_dir, work, dosbox="dosbox", cycles=50000, timed=False, stdin=b"2\r\n",
                seconds=DOSBOX_TIMEOUT, keys=None, program="MERVOX.COM",
                fake_sdl_failure=False, script=None, mapper_text=MAPPER):
    """Runs MERVOX.COM once in DOSBox with the button held, or with the
    xdotool keys `keys` typed at the button wait instead; returns a dict
    with out, err, rc (bytes or None), exe (DEMO.EXE afterwards), left (the
    keys still in the BIOS buffer afterwards, as PTEST KEYS lists them) and
    notes. `program` is the command line the batch file runs in its place;
    fake_sdl_failure: see start_dosbox. script: xdotool steps (action, key,
    seconds to wait after it) instead of the held button, with standard
    input from the keyboard (stdin None) or a file."""
    missing = tools_missing()
    if missing:
        raise Unavailable("%s not installed (apt-get install xvfb xdotool)" % " and ".join(missing))
    drive_c, conf = lay_out(work, dos_dir, cycles, timed, stdin, program, mapper_text)
    notes = []
    started = Started()
    try:
        env = dict(os.environ, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", HOME=work)
        start_dosbox(
            work, seconds,
            ["timeout", "-k", "5", str(seconds), dosbox, "-conf", conf, "-noconsole",
             "-c", "mount c " + drive_c, "-c", "c:", "-c", "T.BAT"],
            env, fake_sdl_failure, into=started)
        display, dosbox_process, window = started.display, started.process, started.window
        if window is None:
            notes.append("no DOSBox window appeared on %s (DOSBox %s)" % (
                display, "still running" if dosbox_process.poll() is None
                else "ended with %d" % dosbox_process.returncode))
        else:
            xdotool(display, "windowfocus", "--sync", window)
            time.sleep(SETTLE)
            # Only once MERVOX asks: a button held before the prompt must
            # first be released, and a Ctrl-C typed earlier reaches the shell.
            wait_for_start(os.path.join(drive_c, "R", "GO.TXT"), dosbox_process)
            if script is not None:
                for action, key, pause in script:
                    xdotool(display, action, key)
                    time.sleep(pause)
            elif keys is not None:
                for key in keys:  # instead of the button
                    xdotool(display, "key", key)
                    time.sleep(0.2)
            else:
                xdotool(display, "keydown", KEY)
        try:
            dosbox_process.wait(seconds + 10)
        except subprocess.TimeoutExpired:
            pass
        if dosbox_process.returncode == 124:
            notes.append("DOSBox did not finish within %d s" % seconds)
        if (window is not None and dosbox_process.poll() is None and keys is None
                and script is None):
            xdotool(display, "keyup", KEY)
    finally:
        stop(started.process)
        stop(started.xvfb)
    said = read_or_none(os.path.join(work, "dosbox.log")) or b""
    if b"MAPPER: Loading mapper settings" not in said:
        notes.append("DOSBox did not report loading the mapper file")
    if fake_sdl_failure and not os.path.exists(os.path.join(work, "dosbox-failed.log")):
        notes.append("the faked SDL failure did not lead to a second start of DOSBox")
    if notes:
        tail = said.decode("latin-1").strip().splitlines()[-5:]
        notes.append("the end of dosbox.log: %r" % tail)
    return {
        "out": read_or_none(os.path.join(drive_c, "R", "OUT.TXT")),
        "err": read_or_none(os.path.join(drive_c, "R", "ERR.TXT")),
        "rc": read_or_none(os.path.join(drive_c, "R", "RC.TXT")),
        "exe": read_or_none(os.path.join(drive_c, "GAME", "flight", EXE)),
        "left": read_or_none(os.path.join(drive_c, "R", "KEYS.TXT")),
        "notes": notes,
    }


# ---- what the output must show --------------------------------------------

def threshold(s):
    return 0 if s == 0 else (19 * s - 1) // 20


def counter_from(averages, t):
    """The micro latency counter the search leaves for these averages."""
    h = 8192
    for a in averages:
        if a < t:
            return 2 * h
        h >>= 1
    return 1


AXIS_LINES = re.compile(
    r"Standard Calibration Pot\. (\d) :  : (?:not connected\n|(\d+)\n((?:\d+ )*)\n"
    r"Micro latency counter : (\d+)\n\n)")


def parse_calibration(text):
    """(axes, latency counter, problems) from the calibration part of the
    output, the prompt and the completion line included."""
    problems = []
    prompt = mv.CALIBRATION[:mv.CALIBRATION.index("Standard Calibration")]
    completed = "Micro-calibration completed. You can now release the sticks\n\n"
    if not text.startswith(prompt):
        return [], None, ["the prompt differs"]
    body = text[len(prompt):]
    if not body.endswith(completed):
        return [], None, ["no completion line at the end of the calibration"]
    body = body[:-len(completed)]
    axes, pos = [], 0
    for m in AXIS_LINES.finditer(body):
        if m.start() != pos:
            problems.append("unexpected text in the calibration: %r" % body[pos:m.start()])
        pos = m.end()
        axes.append(m)
    if pos != len(body):
        problems.append("unexpected text in the calibration: %r" % body[pos:])
    if [int(m.group(1)) for m in axes] != [0, 1, 2, 3]:
        problems.append("the axes are not reported as 0, 1, 2, 3")
        return axes, None, problems
    largest = 1
    for m in axes:
        if m.group(2) is None:
            continue
        s = int(m.group(2))
        averages = [int(a) for a in m.group(3).split()]
        counter = int(m.group(4))
        t = threshold(s)
        # Every step before the last held; the last fell below T unless
        # all fourteen held.
        steps_ok = (1 <= len(averages) <= 14
                    and all(a >= t for a in averages[:-1])
                    and (averages[-1] < t or len(averages) == 14))
        if not steps_ok:
            problems.append("axis %s: averages %s do not end a search against T=%d"
                            % (m.group(1), averages, t))
        if counter != counter_from(averages, t):
            problems.append("axis %s: counter %d, but the averages give %d"
                            % (m.group(1), counter, counter_from(averages, t)))
        largest = max(largest, counter)
    return axes, min(6 * largest & 0xFFFF, 8192), problems


# Break keys at the button wait, alone and behind other keys: the program
# the batch runs, the xdotool keys typed at the wait, then the keys that
# must wait in the BIOS buffer afterwards (the break key itself is taken).
# DOSBox's BIOS stores nothing for Ctrl-Break, where a PC's stores the word
# 0000: PTEST BREAK puts that word between two keys itself and calls the
# same allow_break. A key typed after Ctrl-C cannot be tested this way:
# MERVOX has ended before it arrives.
MERVOX_PROMPT = mv.BANNER + mv.CALIBRATION.split("Standard Calibration")[0]
CTRL_C_CASES = [
    ("Ctrl-C", "MERVOX.COM", ["ctrl+c"], []),
    ("Enter, then Ctrl-C", "MERVOX.COM", ["Return", "ctrl+c"], ["1C0D"]),
    ("x, then Ctrl-C", "MERVOX.COM", ["x", "ctrl+c"], ["2D78"]),
    ("x, Ctrl-Break, Enter already waiting", "PTEST.COM BREAK", [], ["2D78", "1C0D"]),
]


def ended_by_break(result, left, output_problems):
    """What every Ctrl-C row checks: status 2, the output as
    output_problems(text) finds it, "^C" on standard error, DEMO.EXE as it
    was, and the keys left waiting in the BIOS buffer."""
    problems = list(result["notes"])
    if result["rc"] is None or result["out"] is None:
        return problems + ["MERVOX.COM left no exit status or output: Ctrl-C did not end it"]
    code = result["rc"].decode("latin-1").partition("\r\n")[0]
    if code != "2":
        problems.append("exit status %r, want 2" % code)
    problems += output_problems(result["out"].decode("latin-1"))
    if result["err"] != b"^C\r\n":
        problems.append("standard error %r, want '^C\\r\\n'" % result["err"])
    if result["exe"] != mv.DEMO:
        problems.append("DEMO.EXE changed")
    got_left = (result["left"] or b"").decode("latin-1").split()
    if got_left != left:
        problems.append("keys left in the BIOS buffer: %s, want %s" % (got_left, left))
    return problems


def check_ctrl_c(result, program, left):
    """A break key at the button wait: "^C" on standard error, status 2,
    nothing looked at, the other keys still waiting."""
    want = (MERVOX_PROMPT if program == "MERVOX.COM" else "").replace("\n", "\r\n")

    def output_problems(out):
        if out == want:
            return []
        return ["output differs:\n    got:  %r\n    want: %r" % (out, want)]
    return ended_by_break(result, left, output_problems)


def check(result):
    problems = list(result["notes"])
    if result["rc"] is None or result["out"] is None:
        problems.append("MERVOX.COM left no exit status or output: it hung or never ran")
        return problems, None
    code, _, kind = result["rc"].decode("latin-1").partition("\r\n")
    if code != "0" or kind.strip() != "type=0":
        problems.append("exit status %r, %r (want 0, type=0)" % (code, kind.strip()))
    raw = result["out"].decode("latin-1")
    if "\n" in raw.replace("\r\n", ""):
        problems.append("a newline without carriage return in the output")
    out = raw.replace("\r\n", "\n")
    if result["err"] != b"":
        problems.append("standard error is not empty: %r" % result["err"])
    if not out.startswith(mv.BANNER):
        problems.append("the banner differs: %r" % out[:200])
        return problems, None
    start = len(mv.BANNER)
    end = out.find("\nAnalysing ")
    if end < 0:
        problems.append("no \"Analysing\" after the calibration")
        return problems, None
    axes, counter, more = parse_calibration(out[start:end])
    problems += more
    if counter is None:
        return problems, None
    connected = [m.group(2) is not None for m in axes]
    if connected != [True, True, False, False]:
        problems.append("connected axes %s, want 0 and 1 calibrated, 2 and 3 not connected"
                        % connected)
    # The host table's dialogue over DEMO.EXE, with this port's counter.
    dialogue = (mv.DEMO_STDOUT[len(mv.BANNER + mv.CALIBRATION):]
                .replace(mv.EVALUATION, "Evaluation Result: Latency Counter = %d\n" % counter))
    if out[end:] != dialogue:
        problems.append("the dialogue differs:\n    got:  %r\n    want: %r" % (out[end:], dialogue))
    want_exe = mv.installed(mv.DEMO, OFFSET, mv.with_counter(mv.NEW, counter))
    exe = result["exe"]
    if exe != want_exe:
        problems.append("DEMO.EXE afterwards differs from the install with counter %d" % counter)
    if exe is not None and exe[OFFSET + 3:OFFSET + 5] != bytes([counter & 0xFF, counter >> 8]):
        problems.append("bytes 3 and 4 of the routine hold %r, not the counter %d"
                        % (exe[OFFSET + 3:OFFSET + 5], counter))
    return problems, counter


# The button pressed at the prompt and held; 1 s into the measurement "x"
# and Ctrl-C are typed. The calibration runs to its end (about 5 s), and
# then, where the keys typed meanwhile are dropped, the Ctrl-C ends the
# run: it must not be dropped with them.
MEASURING_SCRIPT = [("keydown", KEY, 1.0), ("key", "x", 0.2), ("key", "ctrl+c", 0.0)]


def check_ctrl_c_measuring(result):
    """A Ctrl-C typed during the measurement: the calibration shown to its
    end and no more, "^C" on standard error and status 2, no file looked
    at, the other key still waiting as at the button wait."""
    def output_problems(text):
        out = text.replace("\r\n", "\n")
        problems = []
        measured = MERVOX_PROMPT + "Standard Calibration Pot. 0"
        if not out.startswith(measured) or "Micro-calibration completed" not in out:
            problems.append("the calibration did not run to its end: the Ctrl-C came at the "
                            "wrong moment, or ended it early: %r" % out[len(MERVOX_PROMPT):])
        if not out.endswith("You can now release the sticks\n\n"):
            problems.append("the run went on after the calibration: %r" % out[-200:])
        return problems
    return ended_by_break(result, ["2D78"], output_problems)


def ctrl_c_runs(args, work):
    failed = 0
    for n, (label, program, keys, left) in enumerate(CTRL_C_CASES):
        run_dir = os.path.join(work, "run%d" % n)
        os.makedirs(run_dir)
        result = run_mervox(os.path.abspath(args.dos_dir), run_dir, args.dosbox, args.cycles,
                            args.timed, seconds=CTRL_C_TIMEOUT, keys=keys, program=program,
                            fake_sdl_failure=args.fake_sdl_failure and n == 0)
        problems = check_ctrl_c(result, program, left)
        print("%s %s: %s at the button wait" % ("FAIL" if problems else "ok  ", program, label))
        for p in problems:
            print("  " + p)
        failed += bool(problems)
    # The answers from the keyboard, where the typed keys are dropped, and
    # from a file, where they stay for a later program: the Ctrl-C among
    # them ends the run either way, and x is left waiting.
    for stdin, where in ((None, "the keyboard"), (b"2\r\n", "a file")):
        run_dir = os.path.join(work, "measuring" if stdin is None else "measuring_file")
        os.makedirs(run_dir)
        result = run_mervox(os.path.abspath(args.dos_dir), run_dir, args.dosbox, args.cycles,
                            args.timed, stdin=stdin, seconds=CTRL_C_TIMEOUT,
                            script=MEASURING_SCRIPT)
        problems = check_ctrl_c_measuring(result)
        print("%s MERVOX.COM: x, then Ctrl-C during the measurement, standard input from %s"
              % ("FAIL" if problems else "ok  ", where))
        for p in problems:
            print("  " + p)
        failed += bool(problems)
    return 1 if failed else 0


def typed_keys_run(args, work):
    """The button on a key that types "1", held through the calibration,
    and the menu answered at the keyboard: the ones typed meanwhile must
    not answer it (they would install the original routine), nothing may
    be left in the BIOS buffer, and the run is what the held button with
    the answer from a file gives."""
    result = run_mervox(os.path.abspath(args.dos_dir), work, args.dosbox, args.cycles,
                        args.timed, stdin=None, script=TYPING_SCRIPT,
                        mapper_text=TYPING_MAPPER)
    problems, counter = check(result)
    left = (result["left"] or b"").decode("latin-1").split()
    if left:
        problems.append("keys left in the BIOS buffer: %s, want none" % left)
    label = "MERVOX.COM: keys typed during the calibration, the menu answered at the keyboard"
    print("%s %s" % ("FAIL" if problems else "ok  ", label))
    for p in problems:
        print("  " + p)
    if problems and result["out"] is not None:
        print("  output was:\n" + result["out"].decode("latin-1"))
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dos_dir")
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--cycles", type=int, default=50000)
    parser.add_argument("--timed", action="store_true", help="joystick timed=true")
    parser.add_argument("--keep", help="work in this directory and leave it for inspection")
    parser.add_argument("--ctrl-c", action="store_true",
                        help="type Ctrl-C (also behind other keys) instead of pressing the"
                             " button: MERVOX must end at once and leave the other keys")
    parser.add_argument("--fake-sdl-failure", action="store_true",
                        help="make the first DOSBox start only print DOSBox's error for a"
                             " display it cannot open: the run must get through by starting"
                             " DOSBox once more")
    parser.add_argument("--typed-keys", action="store_true",
                        help="hold a button key that also types \"1\" through the calibration"
                             " and answer the menu at the keyboard: the typed keys must be"
                             " dropped")
    harness.add_required(parser, "Xvfb or xdotool")
    args = parser.parse_args()
    for need in ("MERVOX.COM", "RUN.COM", "PTEST.COM"):
        if not os.path.exists(os.path.join(args.dos_dir, need)):
            print("FAIL no %s in %s: build the DOS programs first" % (need, args.dos_dir))
            return 1
    if shutil.which(args.dosbox) is None:
        print("FAIL dosbox not found (%s)" % args.dosbox)
        return 1
    folder = harness.WorkFolder(args.keep)
    work = folder.path
    try:
        if args.ctrl_c:
            return ctrl_c_runs(args, work)
        if args.typed_keys:
            return typed_keys_run(args, work)
        result = run_mervox(os.path.abspath(args.dos_dir), work, args.dosbox, args.cycles,
                            args.timed, fake_sdl_failure=args.fake_sdl_failure)
    except Unavailable as why:
        return harness.cannot_run("the real-port test cannot run: %s" % why, args.required)
    problems, counter = check(result)
    label = "MERVOX.COM on DOSBox's 2axis joystick, cycles=fixed %d, timed=%s" % (
        args.cycles, "true" if args.timed else "false")
    if problems:
        print("FAIL %s" % label)
        for p in problems:
            print("  " + p)
        if result["out"] is not None:
            print("  output was:\n" + result["out"].decode("latin-1"))
        if not args.keep:
            print("(run with --keep DIR to look at the folder, dosbox.log and xvfb.log)")
        return 1
    print("ok   %s: latency counter %d" % (label, counter))
    return 0


if __name__ == "__main__":
    sys.exit(main())
