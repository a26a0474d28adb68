"""A private X display for the runs that need a window (DOSBox's joystick
runs, wine's console window): an Xvfb server of the run's own, started on
a free display number that it reports itself.

    screen = display.start(log_path, lifetime=seconds)  # ready, or Unavailable
    subprocess.run(..., env=screen.env(SDL_AUDIODRIVER="dummy"))
    screen.wait_ready()    # again, after a client could not open it
    screen.stop()

screen.name is the display (":N"), screen.process the server; xdotool(),
wait_ready() and stop_process() also take a display's name or a process.

Xvfb names its display before it serves it: a client started in between
cannot open it (DOSBox ends with "Can't init SDL"). start() therefore waits
until an X client (xdotool) gets an answer, and wait_ready() waits so again.
An X server also resets when its last client leaves (each xdotool that
looked at the display, until the program under test is connected) and
refuses connections meanwhile: the display runs with -noreset.
"""
import os
import select
import shutil
import signal
import subprocess
import time

TOOLS = ("Xvfb", "xdotool")
READY_TIMEOUT = 20      # seconds for Xvfb to name its display, and to serve it


class Unavailable(Exception):
    """Something the run needs is not installed or does not start."""


def tools_missing():
    """The programs a display needs that are not installed."""
    return [t for t in TOOLS if shutil.which(t) is None]


def xdotool(name, *args):
    """xdotool on display name (":N"), ended after 10 s."""
    return subprocess.run(["timeout", "10", "xdotool"] + list(args), capture_output=True,
                          text=True, env=dict(os.environ, DISPLAY=name))


def wait_ready(name, timeout=READY_TIMEOUT, say=None):
    """Until an X client gets an answer on display name: True once xdotool
    has read the screen's size, False after timeout seconds. Said either
    way, when say is given."""
    start = time.monotonic()
    tries = 0
    while time.monotonic() < start + timeout:
        tries += 1
        if xdotool(name, "getdisplaygeometry").returncode == 0:
            if say:
                say("display %s answered after %.1f s (%d %s)"
                    % (name, time.monotonic() - start, tries, "try" if tries == 1 else "tries"))
            return True
        time.sleep(0.1)
    if say:
        say("display %s did not answer within %d s (%d tries)" % (name, timeout, tries))
    return False


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


def stop_process(process):
    """Ends a program, also one started under `timeout`: TERM (which
    timeout passes on to its child, and KILLs it 5 s later); should it not
    go, it and its children are killed by their pids. Killing timeout alone
    would leave its child running."""
    if process is None or process.poll() is not None:
        return
    inner = children(process.pid)
    process.terminate()
    try:
        process.wait(8)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    for pid in inner:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


class Display:
    """A running Xvfb server: name is its display (":N"), process the
    server (under `timeout` when it was given a lifetime)."""

    def __init__(self, process, name, say=None):
        self.process = process
        self.name = name
        self.say = say

    def env(self, **extra):
        """The environment of a client of this display."""
        return dict(os.environ, DISPLAY=self.name, **extra)

    def wait_ready(self, timeout=READY_TIMEOUT):
        """Until a client gets an answer (wait_ready): again after a client
        could not open the display."""
        return wait_ready(self.name, timeout, self.say)

    def stop(self):
        stop_process(self.process)


def start(log_path=None, lifetime=None, timeout=READY_TIMEOUT, say=None):
    """A new private display, ready for clients; Unavailable when Xvfb is
    missing, names no display or does not serve it within timeout seconds.
    log_path: Xvfb's output (else dropped). lifetime: seconds after which
    the server is ended whatever happens (it runs under `timeout`). say:
    called with a line on what the display did."""
    missing = tools_missing()
    if missing:
        raise Unavailable("%s not installed (apt-get install xvfb xdotool)" % " and ".join(missing))
    command = ["Xvfb", "-displayfd", None, "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset"]
    if lifetime is not None:
        command = ["timeout", "-k", "5", str(lifetime)] + command
    read_end, write_end = os.pipe()
    command[command.index(None)] = str(write_end)
    output = open(log_path, "wb") if log_path else subprocess.DEVNULL
    try:
        process = subprocess.Popen(command, pass_fds=(write_end,), stdout=output,
                                   stderr=subprocess.STDOUT)
    finally:
        os.close(write_end)
        if log_path:
            output.close()
    number = b""
    deadline = time.monotonic() + timeout
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], 0.5)
        if ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    where = " (see %s)" % log_path if log_path else ""
    if not number.strip().isdigit():
        stop_process(process)
        raise Unavailable("Xvfb did not report a display" + where)
    screen = Display(process, ":" + number.strip().decode(), say)
    if not screen.wait_ready(timeout):
        screen.stop()
        raise Unavailable("Xvfb named display %s but no client could use it within %d s%s"
                          % (screen.name, timeout, where))
    return screen
