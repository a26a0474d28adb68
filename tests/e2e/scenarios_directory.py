"""What the directory search delivers, on the platforms whose search can
be told to show it: which entries (attributes) and in which order.

The host's search delivers what readdir gives, in the file system's own
order, and knows no hidden or system file: these rows run on DOS, whose
search on a FAT floppy delivers entries in the order they were made, and on
Windows, whose search under wine delivers names sorted in upper case. The
tool keeps the order it is given, so the expected dialogue is a function of
the order.
"""
from lib.scenario import DOS, WINDOWS, Scenario, analysing, inserting, merge, not_found, only, place
from e2e.scenarios_mervox2 import (BANNER, DEMO, DEMO_PATCHED, DEMO_STDOUT, IGN, MASK, NAMES, NEW,
                                   OLD, complete, filler, found, game, relocated)

NOT_ON_THE_HOST = only(DOS, WINDOWS, why="the host's search knows no hidden or system file "
                                         "and gives the file system's own order")
HIDDEN, SYSTEM = 0x02, 0x04   # DOS attribute bits, as wine keeps them


def visits_in(order, visits):
    """The dialogue of each executable delivered, in the order delivered;
    one the row does not expect gets a line that no program prints, so the
    comparison shows it."""
    return "".join(visits.get(name, "(flight\\%s delivered, not expected)" % name)
                   for name in order)


def attributes_rule():
    # Attribute 0 delivers plain files only: hidden and system files and a
    # directory named like an executable are passed over; a read-only one
    # is visited, made writable and patched. On Windows a dot-file is
    # hidden too, and "x.exee" matches *.exe only through its generated
    # short name, and is passed over as well. DOSBox does not enforce
    # read-only on FAT, and its set-attributes call changes nothing, so the
    # attribute itself is checked afterwards on Windows alone.
    plain = filler(3000, 31)
    files = game({"HID.EXE": DEMO, "PLAIN.EXE": plain, "SYS.EXE": DEMO, "RO.EXE": DEMO})
    visits = {"PLAIN.EXE": analysing("flight\\PLAIN.EXE"),
              "RO.EXE": DEMO_STDOUT.replace("flight\\DEMO.EXE", "flight\\RO.EXE")[len(BANNER):]}

    def stdout(order):
        return BANNER + visits_in(order, visits)

    def stderr(order):
        return not_found("flight\\PLAIN.EXE") if "PLAIN.EXE" in order else ""

    def stdin(order):
        return b"2\n4\n" if "RO.EXE" in order else b""

    return Scenario(
        "dirattr", "mervox2", files, stdin, stdout, stderr, 0,
        changed={"flight/RO.EXE": DEMO_PATCHED}, platforms=NOT_ON_THE_HOST,
        per_platform={
            # The floppy image, made in the order of the files.
            DOS: dict(fat_attributes={"flight/HID.EXE": "+h", "flight/SYS.EXE": "+s",
                                      "flight/RO.EXE": "+r"},
                      fat_directories=["flight/SUB.EXE"],
                      fat_order=["PLAIN.EXE", "RO.EXE"]),
            WINDOWS: dict(files=dict(files, **{"flight/.DOT.EXE": DEMO, "flight/x.exee": DEMO}),
                          attributes={"flight/HID.EXE": HIDDEN, "flight/SYS.EXE": SYSTEM},
                          directories=["flight/DIR.EXE"],
                          modes={"flight/RO.EXE": 0o444},
                          modes_after={"flight/RO.EXE": 0o644}),
        })


def delivery_order():
    # Z.EXE is made first and A.EXE second: DOS delivers Z.EXE first, the
    # order they were made in, and Windows A.EXE first, sorted. The tool
    # keeps the order it is given: Z.EXE's original routine is left alone
    # (4), A.EXE's dampened one replaced by the bypass (3).
    z = place(filler(500, 32), 40, relocated(OLD, 11))
    a = place(filler(500, 33), 140, relocated(NEW, 12))
    files = game({"Z.EXE": z, "A.EXE": a})
    pz, pa = "flight\\Z.EXE", "flight\\A.EXE"
    visits = {"Z.EXE": analysing(pz) + found(0, pz, 40, 1) + analysing(pz) + complete(pz),
              "A.EXE": (analysing(pa) + found(1, pa, 140, 1) + inserting(NAMES[2], pa)
                        + analysing(pa) + complete(pa))}
    answers = {"Z.EXE": b"4\n", "A.EXE": b"3\n"}

    def stdout(order):
        return BANNER + visits_in(order, visits)

    def stdin(order):
        return b"".join(answers.get(name, b"") for name in order)

    return Scenario(
        "dirorder", "mervox2", files, stdin, stdout, "", 0,
        changed={"flight/A.EXE": place(a, 140, merge(a[140:240], IGN, MASK))},
        platforms=NOT_ON_THE_HOST,
        # On the floppy image, placed there by an attribute it does not use.
        per_platform={DOS: dict(fat_attributes={"flight/Z.EXE": "-a"},
                                fat_order=["Z.EXE", "A.EXE"])})


SCENARIOS = [attributes_rule(), delivery_order()]
