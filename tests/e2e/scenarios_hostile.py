"""What a hostile or careless game folder does to MERVOX2 on the host:
names and links that lead elsewhere, a target that changes or is held
while the menu waits, a file longer than the search reaches, a filesystem
that refuses the write. Nothing outside the reported block may change, and
the texts must say what really happened."""
import fcntl
import os
import subprocess

from scenario import Scenario, Skip, analysing, inserting, not_found, place
from scenarios_mervox2 import (BANNER, DEMO, DEMO_PATCHED, DEMO_STDOUT, MENU, NAMES, NEW, OLD, P,
                               TEMPLATES, filler, found, game)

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


def hold_target(root):
    """Another copy of the tool holds the target for update."""
    f = open(os.path.join(root, "flight", "DEMO.EXE"), "rb")
    fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
    return f.close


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

SCENARIOS = [
    Scenario("bslash", "mervox2",
             dict(game({"DEMO.EXE": DEMO, ESCAPE: DEMO, NO_FOLDER: DEMO}),
                  **{"outside/VICTIM.EXE": DEMO}),
             backslash_answers, DEMO_STDOUT, backslash_lines, 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED}, host_only=True),
    Scenario("symlink", "mervox2", dict(game({"DEMO.EXE": DEMO}), **{"outside/V.EXE": DEMO}),
             b"2\n4\n", DEMO_STDOUT, skipped("Symbolic link", "LINK.EXE"), 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED}, modes={"outside/V.EXE": 0o444},
             setup=link_to_outside, host_only=True),
    Scenario("linkdir", "mervox2", dict(TEMPLATES, **{"game/DEMO.EXE": DEMO}),
             b"2\n4\n", DEMO_STDOUT, "", 0, changed={"game/DEMO.EXE": DEMO_PATCHED},
             setup=flight_is_a_link, host_only=True),
    Scenario("replaced", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n", UP_TO_MENU,
             "The routine in " + P + " changed since it was analysed; the file is unchanged\n", 2,
             changed={"flight/DEMO.EXE": OTHER}, on_menu=replace_target, host_only=True),
    Scenario("relinked", "mervox2", dict(game({"DEMO.EXE": DEMO}), **{"outside/V.EXE": DEMO}),
             b"2\n", UP_TO_MENU, "Unable to change file attribute of file " + P + "\n", 2,
             changed={"flight/DEMO.EXE": None}, modes={"outside/V.EXE": 0o444},
             on_menu=target_becomes_link, host_only=True),
    # The read-only attribute cleared for the install is put back.
    Scenario("inuse", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n", UP_TO_MENU,
             "unable to open file " + P + " for output\n"
             "File " + P + " is in use by another program; the file is unchanged\n", 2,
             modes={"flight/DEMO.EXE": 0o444}, setup=hold_target, host_only=True),
    Scenario("huge", "mervox2", game({}), b"",
             BANNER + analysing("flight\\HUGE.EXE", huge_marks()),
             "\nOnly the first 2147483647 bytes of flight\\HUGE.EXE were searched\n"
             + not_found("flight\\HUGE.EXE"), 0, setup=huge_file, host_only=True),
    Scenario("fullfs", "mervox2", ZERO_TEMPLATES, b"2\n",
             BANNER + analysing(FULL) + found(0, FULL, 0, 1)
             + inserting(NAMES[1], FULL).replace("Patch succeeded\n", ""),
             "Patch failed: unable to write " + FULL + "; the routine is as it was\n", 2,
             setup=full_filesystem, host_only=True, needs_root=True),
]
