"""What a hostile or careless game folder does to MERVOX2 on the host:
names and links that lead elsewhere, a target that changes or is held
while the menu waits, a file longer than the search reaches, a filesystem
that refuses the write. Nothing outside the reported block may change, and
the texts must say what really happened."""
import errno
import fcntl
import os
import signal
import subprocess
import sys

from lib.scenario import (Platforms, Scenario, Skip, analysing, inserting, merge, not_found,
                          open_failure, place)
from e2e.scenarios_mervox2 import (BANNER, DEMO, DEMO_PATCHED, DEMO_STDOUT, MASK, MENU, NAMES, NEW,
                                   OLD, P, TEMPLATES, filler, found, game, relocated)

CHANGED = "The routine in " + P + " changed since it was analysed; the file is unchanged\n"
IN_USE = ("unable to open file " + P + " for output\n"
          "File " + P + " is in use by another program; the file is unchanged\n")
LOST = "\nUnable to write to standard output; the program ends\n"
INTERRUPTED = "\nInterrupted; the program ends\n"
# The first instance installed: what the install prints once the choice is made.
INSTALLED = inserting(NAMES[1], P)

UP_TO_MENU = DEMO_STDOUT.split("Inserting")[0]


def skipped(why: str, name: str) -> str:
    return "\n%s, skipped: flight\\%s\n" % (why, name)


# ---- names that would lead out of flight ---------------------------------

# A backslash in a Linux name would become a folder in a DOS path: this one
# names outside/VICTIM.EXE, beside flight.
ESCAPE = "x\\..\\..\\outside\\VICTIM.EXE"
NO_FOLDER = "a\\b.exe"


def backslash_lines(order):
    return "".join(skipped("File name holds a backslash", n) for n in order if "\\" in n)


def backslash_answers(order):
    return b"".join(b"2\n4\n" for n in order if "\\" not in n)


def link_to_outside(root):
    os.symlink("../outside/V.EXE", os.path.join(root, "flight", "LINK.EXE"))


def link_in_flight(root):
    os.symlink("DEMO.EXE", os.path.join(root, "flight", "C.EXE"))


def flight_is_a_link(root):
    os.symlink("game", os.path.join(root, "flight"))


# ---- the target while the menu waits --------------------------------------

OTHER = filler(24000, 77)


def replace_target(root):
    with open(os.path.join(root, "flight", "DEMO.EXE"), "wb") as f:
        f.write(OTHER)


def target_becomes_link(root):
    target = os.path.join(root, "flight", "DEMO.EXE")
    os.unlink(target)
    os.symlink("../outside/V.EXE", target)


def target_gone(root):
    os.unlink(os.path.join(root, "flight", "DEMO.EXE"))


def target_becomes_fifo(root):
    target_gone(root)
    os.mkfifo(os.path.join(root, "flight", "DEMO.EXE"))


def target_becomes_folder(root):
    target_gone(root)
    os.mkdir(os.path.join(root, "flight", "DEMO.EXE"))


def target_links_to_itself(root):
    """The target moves to another name in flight and a link under its own
    name leads to it: the same file, so only the open's refusal to follow
    a link turns the install away."""
    flight = os.path.join(root, "flight")
    os.rename(os.path.join(flight, "DEMO.EXE"), os.path.join(flight, "REAL.BIN"))
    os.symlink("REAL.BIN", os.path.join(flight, "DEMO.EXE"))


def flight_to_outside(root):
    """flight renamed, and a link to an outside folder holding a copy of the
    executable put in its place."""
    os.rename(os.path.join(root, "flight"), os.path.join(root, "flight.away"))
    os.symlink("outside", os.path.join(root, "flight"))


def flight_to_outside_name_gone(root):
    """The same, and the target's name gone from the folder that was searched."""
    flight_to_outside(root)
    away = os.path.join(root, "flight.away")
    os.rename(os.path.join(away, "DEMO.EXE"), os.path.join(away, "GONE.EXE"))


def target_hard_links_outside(root):
    """The target's name now a hard link to the outside copy."""
    new = os.path.join(root, "flight", "NEW.TMP")
    os.link(os.path.join(root, "outside", "DEMO.EXE"), new)
    os.rename(new, os.path.join(root, "flight", "DEMO.EXE"))


def target_gains_a_name(root):
    """A second name for the analysed file itself, outside flight (a
    backup made the quick way while the menu waits)."""
    backup = os.path.join(root, "outside", "DEMO.BAK")
    os.unlink(backup)
    os.link(os.path.join(root, "flight", "DEMO.EXE"), backup)


def hold_target(root):
    """Another copy of the tool holds the target for update."""
    f = open(os.path.join(root, "flight", "DEMO.EXE"), "rb")
    fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
    return f.close


def share_target(root):
    """Another program reads the target under a shared flock."""
    f = open(os.path.join(root, "flight", "DEMO.EXE"), "rb")
    fcntl.flock(f, fcntl.LOCK_SH | fcntl.LOCK_NB)
    return f.close


# A POSIX lock belongs to a process and goes when that process closes any
# descriptor of the file (the runner's snapshot does): a child holds it.
POSIX_HOLDER = """
import fcntl, sys
f = open(sys.argv[1], "r+b")
fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
print("held", flush=True)
sys.stdin.read()
"""


def posix_lock_target(root):
    """Another program holds a POSIX write lock on the whole target."""
    holder = subprocess.Popen([sys.executable, "-c", POSIX_HOLDER,
                               os.path.join(root, "flight", "DEMO.EXE")],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    if holder.stdout.readline() != b"held\n":
        holder.kill()
        raise Skip("the lock holder could not take its lock")

    def release():
        holder.stdin.close()
        holder.wait(timeout=30)
    return release


# ---- a file longer than the search reaches -------------------------------

LIMIT = 2 ** 31 - 1


def huge_file(root):
    """2 GiB and a little more, all hole but one routine past the limit."""
    os.makedirs(os.path.join(root, "flight"), exist_ok=True)
    with open(os.path.join(root, "flight", "HUGE.EXE"), "wb") as f:
        f.truncate(LIMIT + 1000)
        f.seek(LIMIT + 500)
        f.write(OLD)


def huge_marks():
    # Windows of N bytes until the limit, one mark per hundred.
    windows = (LIMIT + 99) // 100
    return (windows + 99) // 100


# ---- a filesystem that refuses the write ---------------------------------

def full_filesystem(root):
    """flight on a small tmpfs filled to the last page; the target is a
    hole, so overwriting its block in place needs a page there is not."""
    flight = os.path.join(root, "flight")
    os.makedirs(flight, exist_ok=True)
    try:
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", flight],
                                 capture_output=True, text=True)
    except OSError as e:
        raise Skip("cannot mount a tmpfs here: %s" % e)
    if mounted.returncode != 0:
        raise Skip("cannot mount a tmpfs here: " + mounted.stderr.strip())
    with open(os.path.join(flight, "FULL.EXE"), "wb") as f:
        f.truncate(8192)
    try:
        with open(os.path.join(flight, "FILLER"), "wb", buffering=0) as f:
            while f.write(b"\xaa" * 4096):
                pass
    except OSError:
        pass
    return lambda: subprocess.run(["umount", flight], check=True)


ZERO_TEMPLATES = dict(TEMPLATES, **{"hs2.old": bytes(100), "hs2.rel": bytes(100)})
FULL = "flight\\FULL.EXE"

# DOSBox shows the host's links, locks, signals and streams to no program.
HOST_ONLY = "the host's own links, locks, signals and streams, which DOSBox does not show"
NOT_DOS = Platforms(dos=HOST_ONLY)
LINUX = Platforms(dos=HOST_ONLY,
                  windows="Linux links, locks, signals and streams; wine shows none of them "
                          "as Linux does")

# ---- which file the install acts on --------------------------------------

WITH_COPY = dict(game({"DEMO.EXE": DEMO}), **{"outside/DEMO.EXE": DEMO})
READ_ONLY_COPY = {"outside/DEMO.EXE": 0o444}

IDENTITY = [
    # The folder searched stays the folder written: the outside copy is
    # never opened for the install, let alone changed.
    Scenario("flightln", "mervox2", WITH_COPY, b"2\n", UP_TO_MENU, CHANGED, 2,
             modes=READ_ONLY_COPY, moved={"flight": "flight.away"},
             on_menu=flight_to_outside, platforms=LINUX),
    Scenario("flightgo", "mervox2", WITH_COPY, b"2\n", UP_TO_MENU, CHANGED, 2,
             modes=READ_ONLY_COPY,
             moved={"flight": "flight.away", "flight.away/DEMO.EXE": "flight.away/GONE.EXE"},
             on_menu=flight_to_outside_name_gone, platforms=LINUX),
    Scenario("hardln", "mervox2", WITH_COPY, b"2\n", UP_TO_MENU, CHANGED, 2,
             modes=READ_ONLY_COPY, modes_after={"flight/DEMO.EXE": 0o444},
             on_menu=target_hard_links_outside, platforms=LINUX),
    # The file analysed, given a second name while the menu waits: a patch
    # would reach that name too, so it is no longer the file analysed.
    Scenario("linkmenu", "mervox2", dict(game({"DEMO.EXE": DEMO}), **{"outside/DEMO.BAK": DEMO}),
             b"2\n", UP_TO_MENU, CHANGED, 2, on_menu=target_gains_a_name, platforms=NOT_DOS),
]

# ---- links at the install's opens ----------------------------------------

SELF_LINK = {"flight/DEMO.EXE": "flight/REAL.BIN"}

LINKS = [
    Scenario("relinked", "mervox2", dict(game({"DEMO.EXE": DEMO}), **{"outside/V.EXE": DEMO}),
             b"2\n", UP_TO_MENU, CHANGED, 2,
             changed={"flight/DEMO.EXE": None}, modes={"outside/V.EXE": 0o444},
             on_menu=target_becomes_link, platforms=NOT_DOS),
    # Whatever else takes the target's name while the menu waits is no
    # longer the file analysed: nothing is written, and the message says so.
    Scenario("menugone", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n", UP_TO_MENU, CHANGED, 2,
             changed={"flight/DEMO.EXE": None}, on_menu=target_gone, platforms=NOT_DOS),
    Scenario("menufifo", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n", UP_TO_MENU, CHANGED, 2,
             changed={"flight/DEMO.EXE": None}, on_menu=target_becomes_fifo, platforms=NOT_DOS),
    Scenario("menudir", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n", UP_TO_MENU, CHANGED, 2,
             changed={"flight/DEMO.EXE": None}, on_menu=target_becomes_folder,
             platforms=NOT_DOS),
    # A link put in the target's place between the search's look at it and
    # the analysis: the analysis open refuses it too, so nothing outside
    # flight is read, let alone offered for the install.
    Scenario("linkread", "mervox2", dict(game({"DEMO.EXE": DEMO}), **{"outside/V.EXE": DEMO}),
             b"2\n4\n", BANNER, open_failure(P), 2,
             changed={"flight/DEMO.EXE": None}, modes={"outside/V.EXE": 0o444},
             preload={"HOSTILE_STAT_RELINK": "DEMO.EXE:../outside/V.EXE"},
             platforms=LINUX),
    # A FIFO put in the target's place between the search's look at it and
    # the analysis is passed over as a device; a folder is no file, and
    # its open for the analysis fails as for a file that went.
    Scenario("fifoswap", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", BANNER,
             "\nDevice, skipped: " + P + "\n", 0, changed={"flight/DEMO.EXE": None},
             preload={"HOSTILE_STAT_SWAP": "DEMO.EXE:fifo"}, platforms=LINUX),
    Scenario("dirswap", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", BANNER,
             open_failure(P), 2, changed={"flight/DEMO.EXE": None},
             preload={"HOSTILE_STAT_SWAP": "DEMO.EXE:dir"}, platforms=LINUX),
    # A link to the very file analysed: identity cannot tell it, the
    # attribute open's refusal to follow it must.
    Scenario("linkself", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n", UP_TO_MENU, CHANGED, 2,
             moved=SELF_LINK, on_menu=target_links_to_itself, platforms=LINUX),
    # The same link put in place between the attribute change and the
    # update open: the update open's refusal, and the attribute put back.
    Scenario("linkupd", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n", UP_TO_MENU,
             "unable to open file " + P + " for output\n", 2,
             modes={"flight/DEMO.EXE": 0o444}, moved=SELF_LINK,
             preload={"HOSTILE_FCHMOD_RELINK": "flight/DEMO.EXE:flight/REAL.BIN"},
             platforms=LINUX),
    # A second name made for the target between the attribute change and
    # the open for update: nothing is written, and the attribute (which the
    # other name shares) is put back.
    Scenario("linkchmd", "mervox2", dict(game({"DEMO.EXE": DEMO}), **{"outside/DEMO.BAK": DEMO}),
             b"2\n", UP_TO_MENU, CHANGED, 2, modes={"flight/DEMO.EXE": 0o444},
             modes_after={"outside/DEMO.BAK": 0o444},
             preload={"HOSTILE_FCHMOD_LINK": "flight/DEMO.EXE:outside/DEMO.BAK"},
             platforms=LINUX),
]

# ---- another program holds the target ------------------------------------

# The read-only attribute cleared for the install is put back.
IN_USE_ON_WINDOWS = Platforms(
    dos=HOST_ONLY,
    windows="the host scenario holds the target with flock, which Windows programs do not see; "
            "winuse holds it with a second Windows program")
HOLDERS = [
    Scenario(name, "mervox2", game({"DEMO.EXE": DEMO}), b"2\n", UP_TO_MENU, IN_USE, 2,
             modes={"flight/DEMO.EXE": 0o444}, setup=holder,
             platforms=LINUX if name != "inuse" else IN_USE_ON_WINDOWS)
    for name, holder in [("inuse", hold_target), ("inshare", share_target),
                         ("inposix", posix_lock_target)]
]

# A lock that cannot be asked for (ENOLCK: a file system that keeps none)
# is no hold: the update open fails, and the attribute goes back.
HOLDERS.append(
    Scenario("nolock", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n", UP_TO_MENU,
             open_failure(P, True), 2, modes={"flight/DEMO.EXE": 0o444},
             preload={"HOSTILE_FLOCK_FAIL": str(errno.ENOLCK)}, platforms=LINUX))

# ---- signals and lost streams during the install ---------------------------

# Each signal raised from inside the install's write or commit: the install
# finishes and says so, then the program ends.
SIGNALS = [
    Scenario(name, "mervox2", game({"DEMO.EXE": DEMO}), b"2\n", UP_TO_MENU + INSTALLED,
             INTERRUPTED, 2, changed={"flight/DEMO.EXE": DEMO_PATCHED},
             preload={"HOSTILE_RAISE": "%s:%d" % (call, number)}, platforms=LINUX)
    for name, call, number in [("sigterm", "fsync", signal.SIGTERM),
                               ("sigint", "pwrite", signal.SIGINT),
                               ("sighup", "fsync", signal.SIGHUP),
                               ("sigquit", "pwrite", signal.SIGQUIT),
                               # Every other signal whose default ends a
                               # process: a job-control shell's, a timer's,
                               # a CPU limit's, an event loop's.
                               ("sigusr1", "fsync", signal.SIGUSR1),
                               ("sigusr2", "pwrite", signal.SIGUSR2),
                               ("sigalrm", "fsync", signal.SIGALRM),
                               ("sigvtalr", "fsync", signal.SIGVTALRM),
                               ("sigprof", "pwrite", signal.SIGPROF),
                               ("sigxcpu", "fsync", signal.SIGXCPU),
                               ("sigio", "fsync", signal.SIGIO),
                               ("sigpwr", "fsync", signal.SIGPWR),
                               ("sigstkfl", "pwrite", signal.SIGSTKFLT),
                               ("sigtrap", "fsync", signal.SIGTRAP),
                               ("sigrtmin", "fsync", signal.SIGRTMIN),
                               ("sigrtmax", "pwrite", signal.SIGRTMAX),
                               # The two that glibc keeps for itself and
                               # leaves out of its sigprocmask's sets.
                               ("sigrt32", "fsync", 32),
                               ("sigrt33", "pwrite", 33)]
]

# A signal in the second install is held as in the first: the first one
# gave the signals back as they were.
BOTH_PATCHED = place(DEMO_PATCHED, 9421, merge(DEMO[9421:9521], NEW, MASK))
SECOND_MENU = DEMO_STDOUT[:DEMO_STDOUT.index("4: Do nothing\n", DEMO_STDOUT.index("2nd")) + 14]
SIGNALS.append(
    Scenario("sigagain", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n2\n", SECOND_MENU + INSTALLED,
             INTERRUPTED, 2, changed={"flight/DEMO.EXE": BOTH_PATCHED},
             preload={"HOSTILE_RAISE": "fsync#2:%d" % signal.SIGTERM}, platforms=LINUX))

# A file-size limit (ulimit -f) below the block, or inside it: the write
# fails instead of killing the program, and the old block is put back.
SIGNALS += [
    Scenario(name, "mervox2", game({"DEMO.EXE": DEMO}), b"2\n",
             UP_TO_MENU + INSTALLED.replace("Patch succeeded\n", ""),
             "Patch failed: unable to write " + P + "; the routine is as it was\n", 2,
             modes={"flight/DEMO.EXE": 0o444}, preload={"HOSTILE_FSIZE": str(limit)},
             platforms=LINUX)
    for name, limit in [("fsize", 4096), ("fsizein", 5040)]
]

# A signal whose default action ends nothing (a terminal resized, a child
# ended, urgent socket data, a continue) is no interrupt either.
SIGNALS += [
    Scenario(name, "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT, "", 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED},
             preload={"HOSTILE_RAISE": "%s:%d" % (call, number)}, platforms=LINUX)
    for name, call, number in [("sigwinch", "fsync", signal.SIGWINCH),
                               ("sigchld", "pwrite", signal.SIGCHLD),
                               ("sigurg", "fsync", signal.SIGURG),
                               ("sigcont", "pwrite", signal.SIGCONT)]
]

# A signal the user has the program ignore (nohup) is no interrupt: the
# run goes on to the next instance.
SIGNALS.append(
    Scenario("nohup", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT, "", 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED},
             preload={"HOSTILE_IGNORE": str(int(signal.SIGHUP)),
                      "HOSTILE_RAISE": "fsync:%d" % signal.SIGHUP},
             platforms=LINUX))
# Nor is one blocked before the program started: it stays pending, as the
# program's parent asked.
SIGNALS.append(
    Scenario("sigblock", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT, "", 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED},
             preload={"HOSTILE_BLOCK": str(int(signal.SIGTERM)),
                      "HOSTILE_RAISE": "fsync:%d" % signal.SIGTERM},
             platforms=LINUX))

# A signal that a handler in the process takes (a profiler's timer, a
# sanitizer's runtime) would not end the program: its handler runs, and it
# is no interrupt.
SIGNALS += [
    Scenario(name, "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT,
             "hostile: signal %d handled\n" % number, 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED},
             preload={"HOSTILE_HANDLE": str(int(number)),
                      "HOSTILE_RAISE": "%s:%d" % (call, number)},
             platforms=LINUX)
    for name, call, number in [("handprof", "fsync", signal.SIGPROF),
                               ("handusr1", "pwrite", signal.SIGUSR1)]
]

# Executables without a routine, whose lines fill a pipe of one page many
# times over.
MANY = {"F%03d.EXE" % k: filler(200, 1000 + k) for k in range(300)}


def many_lines(line):
    def lines(order):
        return (BANNER if line is analysing else "") + "".join(
            line("flight\\" + name) for name in order)
    return lines


# A small executable with one instance, which a file-size limit (ulimit -f)
# set for standard output lets the install write.
SMALL = place(filler(600, 9), 100, relocated(OLD, 1))
SMALL_PATCHED = place(SMALL, 100, merge(SMALL[100:200], NEW, MASK))
SMALL_STDOUT = (BANNER + analysing("flight\\SMALL.EXE") + found(0, "flight\\SMALL.EXE", 100, 1)
                + inserting(NAMES[1], "flight\\SMALL.EXE"))

STREAMS = [
    # The reader of standard output gone once the menu is shown: the
    # install's texts go to standard error, and then the program ends.
    Scenario("pipegone", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n", UP_TO_MENU,
             INSTALLED + LOST, 2, changed={"flight/DEMO.EXE": DEMO_PATCHED},
             close_stdout=True, platforms=LINUX),
    # Gone outside an install: the next write ends the program at once.
    Scenario("pipenone", "mervox2", game({"DEMO.EXE": DEMO}), b"4\n", UP_TO_MENU, LOST, 2,
             close_stdout=True, platforms=LINUX),
    Scenario("devfull", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", "", LOST, 2,
             stdout_to="/dev/full", platforms=LINUX),
    # Standard output to a file, past the file-size limit (ulimit -f): a
    # lost output like the others, not the end by SIGXFSZ.
    Scenario("fsizeout", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT[:100],
             LOST, 2, stdout_to="out.txt", preload={"HOSTILE_FSIZE": "100"}, platforms=LINUX),
    # The limit inside the outcome line: the file keeps the part it took,
    # and the whole line goes to standard error, where the outcome reads in
    # one place. (The target, smaller than the limit, is written within it.)
    Scenario("fsizeend", "mervox2", game({"SMALL.EXE": SMALL}), b"2\n", SMALL_STDOUT[:-11],
             SMALL_STDOUT[-16:] + LOST, 2, changed={"flight/SMALL.EXE": SMALL_PATCHED},
             stdout_to="out.txt", preload={"HOSTILE_FSIZE": str(len(SMALL_STDOUT) - 11)},
             platforms=LINUX),
    # Pipes left non-blocking by the caller: a read with no answer yet is no
    # end of the input, a full pipe is no lost output.
    Scenario("nbin", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT, "", 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED}, nonblocking=True, platforms=LINUX),
    Scenario("nbout", "mervox2", game(MANY), b"", many_lines(analysing), many_lines(not_found),
             0, nonblocking=True, platforms=LINUX),
    # A device under standard output that takes no byte: a lost output, not
    # a write made again forever.
    Scenario("outzero", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", "", LOST, 2,
             preload={"HOSTILE_STDOUT_ZERO": "1"}, platforms=LINUX),
    # A call that a handled signal cuts short (EINTR) is made again: the
    # read of the answer at the menu, a write to standard output, and the
    # wait of a full non-blocking standard output.
    Scenario("readintr", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT, "", 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED}, preload={"HOSTILE_EINTR": "read"},
             platforms=LINUX),
    Scenario("outintr", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT, "", 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED}, preload={"HOSTILE_EINTR": "write"},
             platforms=LINUX),
    Scenario("pollintr", "mervox2", game(MANY), b"", many_lines(analysing),
             many_lines(not_found), 0, nonblocking=True, preload={"HOSTILE_EINTR": "poll"},
             platforms=LINUX),
    # The install's write that takes no byte is a failed write, put back;
    # a close that fails after a good patch is the warning.
    Scenario("pwrite0", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n",
             UP_TO_MENU + INSTALLED.replace("Patch succeeded\n", ""),
             "Patch failed: unable to write " + P + "; the routine is as it was\n", 2,
             preload={"HOSTILE_PWRITE_ZERO": "1"}, platforms=LINUX),
    Scenario("closeerr", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT,
             "Unable to close " + P + " after the patch; the new routine was written and "
             "read back\n", 0, changed={"flight/DEMO.EXE": DEMO_PATCHED},
             preload={"HOSTILE_CLOSE_FAIL": "1"}, platforms=LINUX),
    # A read of the target that the disk refuses, on the host's own read path.
    Scenario("readerr", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n",
             BANNER + analysing(P), "\nUnable to read file " + P + "\n", 2,
             preload={"HOSTILE_PREAD_FAIL": "DEMO.EXE:5000"}, platforms=LINUX),
]

# ---- names that would forge a line or a path -----------------------------

ODD_NAMES = [
    ("A\nPatch succeeded\nB.EXE", "File name holds a control character",
     "A\\nPatch succeeded\\nB.EXE"),
    ("\x1b[2J.EXE", "File name holds a control character", "\\x1b[2J.EXE"),
    ("C:D.EXE", "File name holds a colon", "C:D.EXE"),
    # The ends of the control bytes' range.
    ("A\x7fB.EXE", "File name holds a control character", "A\\x7fB.EXE"),
    ("A\x1fB.EXE", "File name holds a control character", "A\\x1fB.EXE"),
    # Terminals that take 8-bit controls start an escape sequence at 0x9B
    # (raw) or at U+009B; U+202E shows the rest of the line reversed;
    # bytes that are no UTF-8 show as the terminal likes. (Bytes that are no
    # UTF-8 come as surrogate escapes.)
    ("A\udc9b2J.EXE", "File name is not valid UTF-8", "A\\x9b2J.EXE"),
    ("A\u009b2J.EXE", "File name holds a control character", "A\\xc2\\x9b2J.EXE"),
    ("A\u202eEXE.TXT.EXE", "File name holds a control character",
     "A\\xe2\\x80\\xaeEXE.TXT.EXE"),
    ("A\u2066B.EXE", "File name holds a control character", "A\\xe2\\x81\\xa6B.EXE"),
    ("A\udcff\u00e9.EXE", "File name is not valid UTF-8", "A\\xff\u00c3\u00a9.EXE"),
    ("A\udce9.EXE", "File name is not valid UTF-8", "A\\xe9.EXE"),
    # The last C1 control, the last isolate and the Arabic letter mark
    # (the ends of the ranges and the lone code point).
    ("A\u009fB.EXE", "File name holds a control character", "A\\xc2\\x9fB.EXE"),
    ("A\u2069B.EXE", "File name holds a control character", "A\\xe2\\x81\\xa9B.EXE"),
    ("A\u061cB.EXE", "File name holds a control character", "A\\xd8\\x9cB.EXE"),
    # Forms that decoders must refuse: "/" written in two, three and four
    # bytes (overlong; a lax terminal shows the slash), a surrogate, and a
    # code point past U+10FFFF.
    ("A\udcc0\udcafB.EXE", "File name is not valid UTF-8", "A\\xc0\\xafB.EXE"),
    ("A\udce0\udc80\udcafB.EXE", "File name is not valid UTF-8", "A\\xe0\\x80\\xafB.EXE"),
    ("A\udcf0\udc80\udc80\udcafB.EXE", "File name is not valid UTF-8",
     "A\\xf0\\x80\\x80\\xafB.EXE"),
    ("A\udced\udca0\udc80B.EXE", "File name is not valid UTF-8", "A\\xed\\xa0\\x80B.EXE"),
    ("A\udcf4\udc90\udc80\udc80B.EXE", "File name is not valid UTF-8",
     "A\\xf4\\x90\\x80\\x80B.EXE"),
    # No lead byte past F4, and none of F0's second bytes below 90 (an
    # overlong four-byte form).
    ("A\udcf5\udc80\udc80\udc80B.EXE", "File name is not valid UTF-8",
     "A\\xf5\\x80\\x80\\x80B.EXE"),
    ("A\udcf0\udc8f\udcbf\udcbfB.EXE", "File name is not valid UTF-8",
     "A\\xf0\\x8f\\xbf\\xbfB.EXE"),
    # A control character after another odd character is still the reason
    # given; CR is written as itself; the first embedding, like the override.
    ("A:\x1b.EXE", "File name holds a control character", "A:\\x1b.EXE"),
    ("A\rB.EXE", "File name holds a control character", "A\\rB.EXE"),
    ("A\u202aB.EXE", "File name holds a control character", "A\\xe2\\x80\\xaaB.EXE"),
]

# What wine delivers for each name that is no UTF-8 (measured): U+FFFD
# for the bytes it could not take, as many as its decoder counts. The
# Windows programs pass such a name over too, shown as they got it.
WINE_STAND_INS = {
    "A\udc9b2J.EXE": "A\ufffd2J.EXE",
    "A\udcff\u00e9.EXE": "A\ufffd\u00e9.EXE",
    "A\udce9.EXE": "A\ufffd.EXE",
    "A\udcc0\udcafB.EXE": "A\ufffd\ufffdB.EXE",
    "A\udce0\udc80\udcafB.EXE": "A\ufffd\ufffdB.EXE",
    "A\udcf0\udc80\udc80\udcafB.EXE": "A\ufffd\ufffd\ufffdB.EXE",
    "A\udced\udca0\udc80B.EXE": "A\ufffd\ufffdB.EXE",
    "A\udcf4\udc90\udc80\udc80B.EXE": "A\ufffd\ufffd\ufffdB.EXE",
    "A\udcf5\udc80\udc80\udc80B.EXE": "A\ufffd\ufffd\ufffd\ufffdB.EXE",
    "A\udcf0\udc8f\udcbf\udcbfB.EXE": "A\ufffd\ufffd\ufffdB.EXE",
}


def odd_name_lines(name, why, shown):
    def lines(order):
        return skipped(why, shown) if name in order else ""
    return lines


def demo_runs(paths):
    """The demo's dialogue, answered "2" and "4", for each path in turn."""
    run = DEMO_STDOUT[len(BANNER):]
    return BANNER + "".join(run.replace(P, p) for p in paths)


def as_shown(name):
    """A name as the expected texts hold it: its bytes, one character each."""
    return name.encode("utf-8", "surrogateescape").decode("latin-1")


def on_windows_as_wine_gives(name, why):
    """The Windows run of a name that is no UTF-8: passed over, as wine
    delivered it (its short name, which such names can share, is not
    taken)."""
    if "not valid UTF-8" not in why:
        return {}
    return {"windows": dict(stderr=odd_name_lines(name, why, as_shown(WINE_STAND_INS[name])))}


# The names run under wine too: Windows sees the characters of the Linux
# name (its programs ask for UTF-8 names in their manifest), so the same
# names are passed over, shown the same way.
NAMES_ON_WINDOWS = Platforms(dos=HOST_ONLY)

NAMES_TABLE = [
    Scenario("oddname%d" % k, "mervox2", game({"DEMO.EXE": DEMO, name: DEMO}), b"2\n4\n",
             DEMO_STDOUT, odd_name_lines(name, why, shown), 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED}, platforms=NAMES_ON_WINDOWS,
             per_platform=on_windows_as_wine_gives(name, why))
    for k, (name, why, shown) in enumerate(ODD_NAMES, 1)
] + [
    # Letters beyond ASCII are a name like any other: analysed and patched
    # as the directory names the file (under wine too, whose code page
    # would otherwise have turned "é" into a byte that is no UTF-8).
    Scenario("letters", "mervox2", game({"DEMO.EXE": DEMO, "CAF\u00c9.EXE": DEMO,
                                         "\u00e9t\u00e9.EXE": DEMO}),
             lambda order: b"2\n4\n" * len(order),
             lambda order: demo_runs(["flight\\" + as_shown(n) for n in order]), "", 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED, "flight/CAF\u00c9.EXE": DEMO_PATCHED,
                      "flight/\u00e9t\u00e9.EXE": DEMO_PATCHED}, platforms=NAMES_ON_WINDOWS),
]

# ---- one file under two names ---------------------------------------------

HARD_LINKS = "File has other names (hard links)"


def hard_link_in_flight(root):
    flight = os.path.join(root, "flight")
    os.link(os.path.join(flight, "DEMO.EXE"), os.path.join(flight, "B.EXE"))


def linked_backup(root):
    """A backup made the quick way, which shares every file with flight."""
    subprocess.run(["cp", "-al", os.path.join(root, "flight"), os.path.join(root, "flight.bak")],
                   check=True)


def template_linked_in(root):
    os.link(os.path.join(root, "hs2.old"), os.path.join(root, "flight", "A.EXE"))


def bind_mounted(root):
    """outside/M.EXE mounted onto flight/M.EXE: one link, the device of
    flight; only the mount tells."""
    target = os.path.join(root, "flight", "M.EXE")
    try:
        mounted = subprocess.run(["mount", "--bind", os.path.join(root, "outside", "M.EXE"),
                                  target], capture_output=True, text=True)
    except OSError as e:
        raise Skip("cannot bind-mount here: %s" % e)
    if mounted.returncode != 0:
        raise Skip("cannot bind-mount here: " + mounted.stderr.strip())
    return lambda: subprocess.run(["umount", target], check=True)


BIND_UNDER_WINE = ("a bind mount, which wine shows a Windows program as a file of its own (one "
                   "link, the volume of the folder)")


def all_but(name, why):
    def lines(order):
        return "".join(skipped(why, n) for n in order if n != name)
    return lines


SECOND_NAMES = [
    # Both names of the file are passed over (either one's menu could undo
    # the other's choice); the walk goes on to C.EXE.
    Scenario("hardin", "mervox2", game({"DEMO.EXE": DEMO, "C.EXE": DEMO}), b"2\n4\n",
             demo_runs(["flight\\C.EXE"]), all_but("C.EXE", HARD_LINKS), 0,
             changed={"flight/C.EXE": DEMO_PATCHED}, setup=hard_link_in_flight,
             platforms=NOT_DOS),
    # A backup made with cp -al: a patch would have reached it too.
    Scenario("hardbak", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", BANNER,
             skipped(HARD_LINKS, "DEMO.EXE"), 0, setup=linked_backup, platforms=NOT_DOS),
    # The template file itself under a name in flight.
    Scenario("hardtpl", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT,
             skipped(HARD_LINKS, "A.EXE"), 0, changed={"flight/DEMO.EXE": DEMO_PATCHED},
             setup=template_linked_in, platforms=NOT_DOS),
    Scenario("bindmnt", "mervox2",
             dict(game({"DEMO.EXE": DEMO, "M.EXE": b""}), **{"outside/M.EXE": DEMO}),
             b"2\n4\n", DEMO_STDOUT, skipped("File is mounted from elsewhere", "M.EXE"), 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED}, setup=bind_mounted, needs_root=True,
             platforms=Platforms(dos=HOST_ONLY, windows=BIND_UNDER_WINE)),
]

SCENARIOS = IDENTITY + LINKS + HOLDERS + SIGNALS + STREAMS + SECOND_NAMES + NAMES_TABLE + [
    Scenario("bslash", "mervox2",
             dict(game({"DEMO.EXE": DEMO, ESCAPE: DEMO, NO_FOLDER: DEMO}),
                  **{"outside/VICTIM.EXE": DEMO}),
             backslash_answers, DEMO_STDOUT, backslash_lines, 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED}, platforms=NOT_DOS),
    Scenario("symlink", "mervox2", dict(game({"DEMO.EXE": DEMO}), **{"outside/V.EXE": DEMO}),
             b"2\n4\n", DEMO_STDOUT, skipped("Symbolic link", "LINK.EXE"), 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED}, modes={"outside/V.EXE": 0o444},
             setup=link_to_outside, platforms=NOT_DOS),
    # A second name in flight for a file of flight: the file is offered once,
    # under its own name (the link's menu could undo the first choice).
    Scenario("linkin", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT,
             skipped("Symbolic link", "C.EXE"), 0, changed={"flight/DEMO.EXE": DEMO_PATCHED},
             setup=link_in_flight, platforms=NOT_DOS,
             per_platform={"windows": dict(stderr=skipped("Link or junction", "C.EXE"))}),
    Scenario("linkdir", "mervox2", dict(TEMPLATES, **{"game/DEMO.EXE": DEMO}),
             b"2\n4\n", DEMO_STDOUT, "", 0, changed={"game/DEMO.EXE": DEMO_PATCHED},
             setup=flight_is_a_link, platforms=NOT_DOS),
    Scenario("replaced", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n", UP_TO_MENU,
             "The routine in " + P + " changed since it was analysed; the file is unchanged\n", 2,
             changed={"flight/DEMO.EXE": OTHER}, on_menu=replace_target, platforms=NOT_DOS),
    # The read-only attribute cleared for the install is put back.
    Scenario("huge", "mervox2", game({}), b"",
             BANNER + analysing("flight\\HUGE.EXE", huge_marks()),
             "\nOnly the first 2147483647 bytes of flight\\HUGE.EXE were searched\n"
             + not_found("flight\\HUGE.EXE"), 0, setup=huge_file, platforms=NOT_DOS),
    Scenario("fullfs", "mervox2", ZERO_TEMPLATES, b"2\n",
             BANNER + analysing(FULL) + found(0, FULL, 0, 1)
             + inserting(NAMES[1], FULL).replace("Patch succeeded\n", ""),
             "Patch failed: unable to write " + FULL + "; the routine is as it was\n", 2,
             setup=full_filesystem, platforms=NOT_DOS, needs_root=True),
]
