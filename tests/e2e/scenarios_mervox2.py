"""End-to-end scenarios of MERVOX2, the high-sensitivity patch tool."""
import os

from lib.scenario import (game_folder, Platforms, Scenario, analysing, banner, block, inserting,
                          menu, merge, no_executables, not_found, open_failure, ordinal, place)

# DOSBox shows every host file as a plain writable one: modes and owners do
# not reach DOS.
NO_DOS_MODES = Platforms(dos="file modes, which DOSBox does not pass on as attributes")
NO_DOS_USERS = Platforms(dos="a file of another user, which DOSBox does not show")

TITLE = "Galmere Hi Sensitivity Joystick Patch  V1.0"
CREDITS = "High sensitivity joystick routine patch for Galmere, freeware"
BANNER = banner(TITLE, CREDITS)
NAMES = ["original high sensitivity routine", "dampened high sensitivity routine",
         "high sensitivity bypass routine"]
MENU = menu(NAMES)
N = 100

OLD = block(N, 1)
NEW = block(N, 2)
IGN = block(N, 3)
MASK = place(bytes(N), 10, b"\xff\x01") + b""  # positions 10 and 11 are relocated
MASK = MASK[:N]
TEMPLATES = {"hs2.old": OLD, "hs2.new": NEW, "hs2.ign": IGN, "hs2.rel": MASK}


def relocated(template: bytes, seed: int) -> bytes:
    """The routine as it lies in an executable: other bytes where masked."""
    other = block(N, 100 + seed)
    return bytes(o if m else t for t, m, o in zip(template, MASK, other))


def filler(size: int, seed: int = 7) -> bytes:
    return block(size, seed)


def found(index: int, path: str, offset: int, instance: int) -> str:
    return ("\n\n\nThe %s was found inside %s\n at offset %d (%d%s instance)\n\n"
            % (NAMES[index], path, offset, instance, ordinal(instance)) + MENU)


def complete(path: str) -> str:
    return "\nPatching complete for file " + path + "\n"


def game(exes: dict, **templates) -> dict:
    return game_folder(TEMPLATES, exes, templates)


# DEMO.EXE: two instances of the original routine, 4,421 bytes apart.
DEMO = place(place(filler(24000), 5000, relocated(OLD, 1)), 9421, relocated(OLD, 2))
P = "flight\\DEMO.EXE"

# Every exact text of the most common run, spelled out once in full.
DEMO_STDOUT = (
    "Galmere Hi Sensitivity Joystick Patch  V1.0\n"
    "High sensitivity joystick routine patch for Galmere, freeware\n"
    "\n"
    "THIS PATCH IS NOT SUPPORTED BY VX!!\n"
    "Read the manual file before using this patch!\n"
    "\n"
    "\n"
    "Analysing flight\\DEMO.EXE\n"
    ".\n"
    "\n"
    "\n"
    "The original high sensitivity routine was found inside flight\\DEMO.EXE\n"
    " at offset 5000 (1st instance)\n"
    "\n"
    "Options: \n"
    "\n"
    "1: Install original high sensitivity routine\n"
    "2: Install dampened high sensitivity routine\n"
    "3: Install high sensitivity bypass routine\n"
    "4: Do nothing\n"
    "Inserting dampened high sensitivity routine into flight\\DEMO.EXE\n"
    "Patch succeeded\n"
    "\n"
    "Analysing flight\\DEMO.EXE\n"
    ".\n"
    "\n"
    "\n"
    "The original high sensitivity routine was found inside flight\\DEMO.EXE\n"
    " at offset 9421 (2nd instance)\n"
    "\n"
    "Options: \n"
    "\n"
    "1: Install original high sensitivity routine\n"
    "2: Install dampened high sensitivity routine\n"
    "3: Install high sensitivity bypass routine\n"
    "4: Do nothing\n"
    "\n"
    "Analysing flight\\DEMO.EXE\n"
    "..\n"
    "Patching complete for file flight\\DEMO.EXE\n")

DEMO_PATCHED = place(DEMO, 5000, merge(DEMO[5000:5100], NEW, MASK))


def twelve_instances():
    """Twelve routines back to back: instance numbers up to 12th and 13th call."""
    exe = filler(300)
    offsets = []
    for i in range(12):
        offsets.append(len(exe))
        exe += relocated(OLD, i)
    exe += filler(50, 9)
    path = "flight\\MANY.EXE"
    out = BANNER
    for i, off in enumerate(offsets):
        # The search starts at the end of the previous instance, so the next
        # one lies at the start of its first window.
        out += analysing(path) + found(0, path, off, i + 1)
    out += analysing(path) + complete(path)
    return Scenario("many", "mervox2", game({"MANY.EXE": exe}), b"4\n" * 12, out, "", 0)


def order_dependent(pieces_out, pieces_err):
    """Expected streams for several executables, in the directory's order."""
    def out(order):
        return BANNER + "".join(pieces_out[name] for name in order)

    def err(order):
        return "".join(pieces_err.get(name, "") for name in order)
    return out, err


def three_files():
    a = place(filler(1000, 11), 0, relocated(IGN, 1))          # bypass at offset 0
    b = filler(5000, 12)                                        # nothing
    c = place(filler(777, 13), 777 - N, relocated(NEW, 2))      # ends the file
    pa, pb, pc = "flight\\A.EXE", "flight\\B.EXE", "flight\\C.EXE"
    outs = {
        "A.EXE": analysing(pa) + found(2, pa, 0, 1) + inserting(NAMES[0], pa)
        + analysing(pa) + complete(pa),
        "B.EXE": analysing(pb),
        "C.EXE": analysing(pc) + found(1, pc, 677, 1) + analysing(pc) + complete(pc),
    }
    errs = {"B.EXE": not_found(pb)}
    out, err = order_dependent(outs, errs)
    # A takes "1" and C takes "4", in whatever order the directory gives.
    def answers(order):
        return b"".join({"A.EXE": b"1\n", "B.EXE": b"", "C.EXE": b"4\n"}[n] for n in order)
    s = Scenario("three", "mervox2", game({"A.EXE": a, "B.EXE": b, "C.EXE": c}), b"", out, err, 0,
                 changed={"flight/A.EXE": place(a, 0, merge(a[:N], OLD, MASK))})
    s.stdin = answers
    return s


def lowest_index_wins():
    # Bypass routine at 10 and original at 60 share the first window: the
    # original wins although it lies further right. Then the search goes on
    # from 160, past the bypass routine.
    exe = place(place(filler(400, 21), 10, relocated(IGN, 3)), 60, relocated(OLD, 4))
    p = "flight\\LOW.EXE"
    out = BANNER + analysing(p) + found(0, p, 60, 1) + analysing(p) + complete(p)
    return Scenario("lowidx", "mervox2", game({"LOW.EXE": exe}), b"4\n", out, "", 0)


def earlier_window_wins():
    # Bypass routine in window 0, original only in window 2: the bypass wins.
    exe = place(place(filler(600, 22), 30, relocated(IGN, 5)), 250, relocated(OLD, 6))
    p = "flight\\EARLY.EXE"
    out = (BANNER + analysing(p) + found(2, p, 30, 1) + analysing(p) + found(0, p, 250, 2)
           + analysing(p) + complete(p))
    return Scenario("early", "mervox2", game({"EARLY.EXE": exe}), b"4\n4\n", out, "", 0)


def failed_attempt():
    # A near miss (the first 60 bytes of the routine) right before the
    # routine itself: the scan restarts inside the failed attempt.
    exe = filler(500, 23)
    exe = place(exe, 100, relocated(OLD, 7)[:60])
    exe = place(exe, 130, relocated(OLD, 8))
    p = "flight\\NEAR.EXE"
    out = BANNER + analysing(p) + found(0, p, 130, 1) + analysing(p) + complete(p)
    return Scenario("nearmiss", "mervox2", game({"NEAR.EXE": exe}), b"4\n", out, "", 0)


def big_file():
    # 100,000 bytes without a routine: 1,000 windows, 10 marks.
    p = "flight\\BIG.EXE"
    return Scenario("big", "mervox2", game({"BIG.EXE": filler(100000, 24)}), b"",
                    BANNER + analysing(p, 10), not_found(p), 0)


def missing_mask():
    # Without hs2.rel every position counts: an exact copy is found, a
    # relocated one is not.
    exe = place(place(filler(2000, 25), 100, relocated(OLD, 9)), 1000, OLD)
    p = "flight\\NOMASK.EXE"
    out = (BANNER + analysing(p) + found(0, p, 1000, 1) + inserting(NAMES[1], p)
           + analysing(p) + complete(p))
    err = open_failure("hs2.rel") * 2
    return Scenario("nomask", "mervox2", game({"NOMASK.EXE": exe}, hs2_rel=None), b"2\n", out, err, 0,
                    changed={"flight/NOMASK.EXE": place(exe, 1000, NEW)})


def fifo_and_friends(root):
    flight = os.path.join(root, "flight")
    os.mkfifo(os.path.join(flight, "PIPE.EXE"))
    os.mkdir(os.path.join(flight, "DIR.EXE"))
    with open(os.path.join(flight, ".HIDDEN.EXE"), "wb") as f:
        f.write(DEMO)
    with open(os.path.join(flight, "NOTES.TXT"), "wb") as f:
        f.write(DEMO)


LONG = "L" * 180 + ".EXE"

SCENARIOS = [
    Scenario("demo", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT, "", 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED}),
    Scenario("noflight", "mervox2", dict(TEMPLATES), b"", BANNER + no_executables("MERVOX2"), "", 0),
    Scenario("noexe", "mervox2", dict(TEMPLATES, **{"flight/README.TXT": b"hello"}), b"",
             BANNER + no_executables("MERVOX2"), "", 0),
    Scenario("notfound", "mervox2", game({"PLAIN.EXE": filler(3000)}), b"",
             BANNER + analysing("flight\\PLAIN.EXE"), not_found("flight\\PLAIN.EXE"), 0),
    Scenario("tiny", "mervox2", game({"TINY.EXE": OLD[:60]}), b"",
             BANNER + analysing("flight\\TINY.EXE"), not_found("flight\\TINY.EXE"), 0),
    Scenario("empty", "mervox2", game({"EMPTY.EXE": b""}), b"",
             BANNER + analysing("flight\\EMPTY.EXE"), not_found("flight\\EMPTY.EXE"), 0),
    # Junk, out-of-range digits and blanks are dropped; "x3" selects 3.
    Scenario("junk", "mervox2", game({"DEMO.EXE": DEMO}), b"a 0 5 9\n\tx3\n4\n",
             DEMO_STDOUT.replace("Inserting " + NAMES[1], "Inserting " + NAMES[2]),
             "", 0, changed={"flight/DEMO.EXE": place(DEMO, 5000, merge(DEMO[5000:5100], IGN, MASK))}),
    # Two digits on one line answer two menus.
    Scenario("twodigit", "mervox2", game({"DEMO.EXE": DEMO}), b"21\n",
             DEMO_STDOUT.replace(
                 "4: Do nothing\n\nAnalysing flight\\DEMO.EXE\n..",
                 "4: Do nothing\n" + inserting(NAMES[0], P) + "\nAnalysing flight\\DEMO.EXE\n.."),
             "", 0, changed={"flight/DEMO.EXE": place(DEMO_PATCHED, 9421, merge(DEMO[9421:9521], OLD, MASK))}),
    # Input that ends before a choice: a clear message, the file untouched.
    Scenario("eof", "mervox2", game({"DEMO.EXE": DEMO}), b"x y\n",
             DEMO_STDOUT.split("Inserting")[0],
             "\nStandard input ended before a choice was made for flight\\DEMO.EXE\n", 2),
    Scenario("nonew", "mervox2", game({"DEMO.EXE": DEMO}, hs2_new=None), b"2\n",
             BANNER, open_failure("hs2.new"), 2),
    Scenario("noold", "mervox2", game({"DEMO.EXE": DEMO}, hs2_old=None), b"2\n",
             BANNER, open_failure("hs2.old"), 2),
    Scenario("shortign", "mervox2", game({"DEMO.EXE": DEMO}, hs2_ign=IGN[:50]), b"2\n",
             BANNER, "file hs2.ign holds fewer than 100 bytes\n", 2),
    Scenario("shortrel", "mervox2", game({"DEMO.EXE": DEMO}, hs2_rel=MASK[:99]), b"2\n",
             BANNER, "file hs2.rel holds fewer than 100 bytes\n", 2),
    # Longer template files contribute their first 100 bytes.
    Scenario("longtmpl", "mervox2", game({"DEMO.EXE": DEMO}, hs2_new=NEW + b"TRAILING" * 10,
                                         hs2_rel=MASK + b"\0" * 30),
             b"2\n4\n", DEMO_STDOUT, "", 0, changed={"flight/DEMO.EXE": DEMO_PATCHED}),
    missing_mask(),
    twelve_instances(),
    three_files(),
    lowest_index_wins(),
    earlier_window_wins(),
    failed_attempt(),
    big_file(),
    # Installing the routine that was found rewrites the same bytes.
    Scenario("same", "mervox2", game({"DEMO.EXE": DEMO}), b"1\n1\n",
             DEMO_STDOUT.replace("Inserting dampened", "Inserting original").replace(
                 "4: Do nothing\n\nAnalysing flight\\DEMO.EXE\n..",
                 "4: Do nothing\n" + inserting(NAMES[0], P) + "\nAnalysing flight\\DEMO.EXE\n.."),
             "", 0),
    # ---- not in DOSBox: permissions, odd entries, case, long names ----
    Scenario("readonly", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT, "", 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED},
             modes={"flight/DEMO.EXE": 0o454}, modes_after={"flight/DEMO.EXE": 0o654},
             platforms=NO_DOS_MODES),
    Scenario("rokeep", "mervox2", game({"DEMO.EXE": DEMO}), b"4\n4\n",
             DEMO_STDOUT.replace("Inserting dampened high sensitivity routine into flight\\DEMO.EXE\nPatch succeeded\n", ""),
             "", 0, modes={"flight/DEMO.EXE": 0o444}, platforms=NO_DOS_MODES),
    Scenario("oddents", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT, "", 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED}, setup=fifo_and_friends,
             platforms=Platforms(dos="FIFOs and links, which DOSBox does not show")),
    Scenario("case", "mervox2",
             {"HS2.OLD": OLD, "Hs2.New": NEW, "hs2.IGN": IGN, "hs2.rel": MASK,
              "Flight/demo.Exe": DEMO},
             b"2\n4\n", DEMO_STDOUT.replace("DEMO.EXE", "demo.Exe"), "", 0,
             changed={"Flight/demo.Exe": DEMO_PATCHED},
             platforms=Platforms(dos="DOS reports upper-case names: its own row is case")),
    # The target belongs to root: as nobody, a read-only one cannot be made
    # writable, and a writable-looking one cannot be opened for writing.
    Scenario("noattr", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n",
             DEMO_STDOUT.split("Inserting")[0],
             "Unable to change file attribute of file flight\\DEMO.EXE\n", 2,
             modes={"flight/DEMO.EXE": 0o444}, platforms=NO_DOS_USERS, as_nobody=True),
    Scenario("nowrite", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n",
             DEMO_STDOUT.split("Inserting")[0], open_failure("flight\\DEMO.EXE", output=True), 2,
             platforms=NO_DOS_USERS, as_nobody=True),
    Scenario("longname", "mervox2", game({LONG: DEMO, "DEMO.EXE": DEMO}), b"2\n4\n",
             DEMO_STDOUT, "\nFile name too long, skipped: flight\\" + LONG + "\n", 0,
             changed={"flight/DEMO.EXE": DEMO_PATCHED},
             platforms=Platforms(dos="DOS sees a long name as a short one: its own row is "
                                     "longname")),
]
