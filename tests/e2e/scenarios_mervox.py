"""End-to-end scenarios of MERVOX, the joystick latency patch tool.

Where there is no game port MERVOX measures its simulated adapter (two
connected axes with micro latency counters 64 and 32, two not connected),
so every run calibrates to the latency counter 384, and the whole dialogue
can be compared byte for byte.
"""
from lib.scenario import (game_folder, Platforms, Scenario, analysing, banner, block, inserting,
                          menu, merge, no_executables, not_found, open_failure, place)

# DOSBox shows every host file as a plain writable one: modes do not reach DOS.
NO_DOS_MODES = Platforms(dos="file modes, which DOSBox does not pass on as attributes")

TITLE = "Galmere joystick patch  V1.0"
CREDITS = "Latency calibration and joystick routine patch for Galmere, freeware"
BANNER = banner(TITLE, CREDITS)
NAMES = ["original joystick routine", "patched joystick routine"]
MENU = menu(NAMES)
N = 47

LATENCY_COUNTER = 384

# Standard error of a run on the simulated adapter: the note before the
# banner, said again after the calibration (before any menu) and after the
# evaluation line, where it would otherwise have scrolled away.
FIRST_NOTE = ("mervox: the latency counter comes from a simulated game port; "
              "the real calibration is MERVOX.COM on the DOS machine\n")
AGAIN_NOTE = ("mervox: the latency counter %d comes from a simulated game port, not yours\n"
              % LATENCY_COUNTER)


def errors(walk: str = "", evaluated: bool = True) -> str:
    """Standard error of a run: the notes around what the walk wrote there;
    a run that ends in the walk (status 2) prints no evaluation line and no
    note after it."""
    return FIRST_NOTE + AGAIN_NOTE + walk + (AGAIN_NOTE if evaluated else "")


SIMULATED_NOTE = errors()

CALIBRATION = (
    "\n"
    "\n"
    "Please move all joysticks connected to your joystick port to the following\n"
    "positions:\n"
    "Standard joystick : lower right corner\n"
    "Rudder pedals     : yaw-to-right position\n"
    "Throttle          : min power position\n"
    "Coolie Hat (ThrustMaster): centered\n"
    "When ready, push a button and KEEP pushing it for the duration of the test\n"
    "(a few seconds max.).\n"
    "\n"
    " DON'T move the sticks during the test!\n"
    "Standard Calibration Pot. 0 :  : 372\n"
    "372 372 372 372 372 372 372 372 325 \n"
    "Micro latency counter : 64\n"
    "\n"
    "Standard Calibration Pot. 1 :  : 355\n"
    "355 355 355 355 355 355 355 355 355 310 \n"
    "Micro latency counter : 32\n"
    "\n"
    "Standard Calibration Pot. 2 :  : not connected\n"
    "Standard Calibration Pot. 3 :  : not connected\n"
    "Micro-calibration completed. You can now release the sticks\n"
    "\n")

EVALUATION = "Evaluation Result: Latency Counter = 384\n"

OLD = block(N, 41)
NEW = block(N, 42)
# Positions 10, 11 and 30 are relocated; the counter's bytes 3 and 4 count.
MASK = place(place(bytes(N), 10, b"\xff\x01"), 30, b"\x01")
TEMPLATES = {"jstk.old": OLD, "jstk.new": NEW, "jstk.rel": MASK}
# A template set meant for several machines, as the demo's: the counter's
# bytes 3 and 4 are ignored as well.
ANY_COUNTER_MASK = place(MASK, 3, b"\x01\x01")


def with_counter(template: bytes, counter: int) -> bytes:
    """Template 1 as the engine installs it: the counter at bytes 3 and 4."""
    return place(template, 3, bytes([counter & 0xFF, counter >> 8]))


PATCHED = with_counter(NEW, LATENCY_COUNTER)


def relocated(template: bytes, seed: int) -> bytes:
    """The routine as it lies in an executable: other bytes where masked."""
    other = block(N, 200 + seed)
    return bytes(o if m else t for t, m, o in zip(template, MASK, other))


def filler(size: int, seed: int) -> bytes:
    return block(size, seed)


def game(exes: dict, **templates) -> dict:
    return game_folder(TEMPLATES, exes, templates)


def found(index: int, path: str, offset: int) -> str:
    return ("\n\n\nThe %s was found inside %s at offset %d\n\n" % (NAMES[index], path, offset)
            + MENU)


def installed(exe: bytes, offset: int, template: bytes, mask: bytes = MASK) -> bytes:
    return place(exe, offset, merge(exe[offset:offset + N], template, mask))


def run_of(pieces_out, pieces_err, answers):
    """Expected streams and answers for several executables, in the order
    the directory search delivers them."""
    def out(order):
        return (BANNER + CALIBRATION + "".join(pieces_out[name] for name in order)
                + EVALUATION)

    def err(order):
        return errors("".join(pieces_err.get(name, "") for name in order))

    def stdin(order):
        return b"".join(answers.get(name, b"") for name in order)
    return out, err, stdin


# DEMO.EXE: the original routine at 17000 of 24000 bytes (window 361: four marks).
DEMO = place(filler(24000, 51), 17000, relocated(OLD, 1))
DEMO_PATH = "flight\\DEMO.EXE"

DEMO_STDOUT = (
    BANNER + CALIBRATION +
    "\n"
    "Analysing flight\\DEMO.EXE\n"
    "....\n"
    "\n"
    "\n"
    "The original joystick routine was found inside flight\\DEMO.EXE at offset 17000\n"
    "\n"
    "Options: \n"
    "\n"
    "1: Install original joystick routine\n"
    "2: Install patched joystick routine\n"
    "3: Do nothing\n"
    "Inserting patched joystick routine into flight\\DEMO.EXE\n"
    "Patch succeeded\n"
    "Evaluation Result: Latency Counter = 384\n")

DEMO_PATCHED = installed(DEMO, 17000, PATCHED)
# The counter reaches the file: bytes 3 and 4 of the block are 384, low first.
assert DEMO_PATCHED[17003:17005] == b"\x80\x01"


def several_executables():
    # A and C carry the routine, B does not; both patches carry the same
    # counter, measured once before the first file.
    a = place(filler(3000, 52), 0, relocated(OLD, 2))            # at offset 0
    b = filler(6000, 53)                                           # nothing: two marks
    c = place(filler(777, 54), 777 - N, relocated(OLD, 3))         # ends the file
    pa, pb, pc = "flight\\A.EXE", "flight\\B.EXE", "flight\\C.EXE"
    outs = {
        "A.EXE": analysing(pa) + found(0, pa, 0) + inserting(NAMES[1], pa),
        "B.EXE": analysing(pb, 2),
        "C.EXE": analysing(pc) + found(0, pc, 730) + inserting(NAMES[1], pc),
    }
    out, err, stdin = run_of(outs, {"B.EXE": not_found(pb)}, {"A.EXE": b"2\n", "C.EXE": b"2\n"})
    s = Scenario("mvthree", "mervox", game({"A.EXE": a, "B.EXE": b, "C.EXE": c}), b"", out, err, 0,
                 changed={"flight/A.EXE": installed(a, 0, PATCHED),
                          "flight/C.EXE": installed(c, 730, PATCHED)})
    s.stdin = stdin
    return s


def already_patched():
    # An executable patched before carries the counter 384: with bytes 3 and 4
    # significant it is the patched routine; installing the original restores
    # it, keeping the relocated bytes.
    exe = place(filler(2000, 55), 500, relocated(PATCHED, 4))
    p = "flight\\PATCHED.EXE"
    out = BANNER + CALIBRATION + analysing(p) + found(1, p, 500) + inserting(NAMES[0], p) + EVALUATION
    return Scenario("mvundo", "mervox", game({"PATCHED.EXE": exe}), b"1\n", out, SIMULATED_NOTE, 0,
                    changed={"flight/PATCHED.EXE": installed(exe, 500, OLD)})


def other_counter():
    # Patched by a run that measured another counter (6): with bytes 3 and 4
    # significant it matches neither template.
    exe = place(filler(2000, 56), 500, relocated(with_counter(NEW, 6), 5))
    p = "flight\\OLDRUN.EXE"
    return Scenario("mvother", "mervox", game({"OLDRUN.EXE": exe}), b"", BANNER + CALIBRATION
                    + analysing(p) + EVALUATION, errors(not_found(p)), 0)


def masked_counter():
    # With bytes 3 and 4 masked the counter never reaches the file: the
    # executable keeps its own bytes there.
    mask = ANY_COUNTER_MASK
    exe = place(filler(2000, 57), 1234, relocated(OLD, 6))
    p = "flight\\MASKED.EXE"
    out = BANNER + CALIBRATION + analysing(p) + found(0, p, 1234) + inserting(NAMES[1], p) + EVALUATION
    patched = installed(exe, 1234, PATCHED, mask)
    assert patched[1237:1239] == exe[1237:1239]
    return Scenario("mvmasked", "mervox", game({"MASKED.EXE": exe}, jstk_rel=mask), b"2\n", out,
                    SIMULATED_NOTE, 0, changed={"flight/MASKED.EXE": patched})


def undo_across_counters():
    # Patched by a run that measured 6 (DOSBox), with the counter's bytes
    # ignored: this run (384) finds the patched routine, and key 1 gives
    # back the original file byte for byte. The counter never reached the
    # file, so nothing of it is left behind.
    original = place(filler(2000, 59), 700, relocated(OLD, 7))
    exe = installed(original, 700, with_counter(NEW, 6), ANY_COUNTER_MASK)
    assert exe != original and exe[703:705] == original[703:705]
    p = "flight\\DOSBOX.EXE"
    out = BANNER + CALIBRATION + analysing(p) + found(1, p, 700) + inserting(NAMES[0], p) + EVALUATION
    restored = installed(exe, 700, OLD, ANY_COUNTER_MASK)
    assert restored == original
    return Scenario("mvacross", "mervox", game({"DOSBOX.EXE": exe}, jstk_rel=ANY_COUNTER_MASK),
                    b"1\n", out, SIMULATED_NOTE, 0, changed={"flight/DOSBOX.EXE": original})


SCENARIOS = [
    Scenario("mvdemo", "mervox", game({"DEMO.EXE": DEMO}), b"2\n", DEMO_STDOUT, SIMULATED_NOTE, 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED}),
    # Do nothing: no text after the menu, the file untouched.
    Scenario("mvkeep", "mervox", game({"DEMO.EXE": DEMO}), b"3\n",
             DEMO_STDOUT.replace(inserting(NAMES[1], DEMO_PATH), ""), SIMULATED_NOTE, 0),
    # Junk and digits out of range are dropped; "x2" selects 2.
    Scenario("mvjunk", "mervox", game({"DEMO.EXE": DEMO}), b"a 0 4 9\n\tx2\n",
             DEMO_STDOUT, SIMULATED_NOTE, 0, changed={"flight/DEMO.EXE": DEMO_PATCHED}),
    # The calibration runs before the directory is searched, also with
    # nothing to patch.
    Scenario("mvnoflt", "mervox", dict(TEMPLATES), b"",
             BANNER + CALIBRATION + no_executables("MERVOX") + EVALUATION, SIMULATED_NOTE, 0),
    Scenario("mvnoexe", "mervox", dict(TEMPLATES, **{"flight/README.TXT": b"hello"}), b"",
             BANNER + CALIBRATION + no_executables("MERVOX") + EVALUATION, SIMULATED_NOTE, 0),
    Scenario("mvnotfnd", "mervox", game({"PLAIN.EXE": filler(3000, 58)}), b"",
             BANNER + CALIBRATION + analysing("flight\\PLAIN.EXE") + EVALUATION,
             errors(not_found("flight\\PLAIN.EXE")), 0),
    # A missing template ends the run with status 2 before the target is
    # looked at: no "Analysing" line, no evaluation line.
    Scenario("mvnonew", "mervox", game({"DEMO.EXE": DEMO}, jstk_new=None), b"2\n",
             BANNER + CALIBRATION, errors(open_failure("jstk.new"), evaluated=False), 2),
    Scenario("mvnoold", "mervox", game({"DEMO.EXE": DEMO}, jstk_old=None), b"2\n",
             BANNER + CALIBRATION, errors(open_failure("jstk.old"), evaluated=False), 2),
    several_executables(),
    already_patched(),
    other_counter(),
    masked_counter(),
    undo_across_counters(),
    # ---- not in DOSBox: permissions ----
    Scenario("mvrdonly", "mervox", game({"DEMO.EXE": DEMO}), b"2\n", DEMO_STDOUT, SIMULATED_NOTE, 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED},
             modes={"flight/DEMO.EXE": 0o444}, modes_after={"flight/DEMO.EXE": 0o644},
             platforms=NO_DOS_MODES),
]
