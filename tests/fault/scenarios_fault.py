"""The fault table: every failure branch of the install and of the search's
reads, run through the whole dialogue of the real programs linked with the
fault platform.

Each row: name, program, game folder, fault script (see
platform/fault/script.h), answers on standard input, then the expected
standard output, standard error, exit status, the files that differ
afterwards and the modes afterwards (the owner-write bit is the read-only
attribute). Most rows install the dampened routine (answer 2) over the
first instance in DEMO.EXE, read-only, so that the row shows whether the
attribute the install cleared is set again.
"""
from dataclasses import dataclass

from lib.scenario import Scenario, analysing, merge, open_failure, place
from e2e import scenarios_mervox as mv
from e2e.scenarios_mervox2 import (BANNER, DEMO, DEMO_PATCHED, DEMO_STDOUT, MASK, NAMES, NEW, P,
                                   filler, game)


@dataclass
class FaultRow(Scenario):
    faults: str = ""  # the script, in MERVOX_FAULTS


def row(name, program, files, faults, stdin, stdout, stderr, status, changed=None, modes=None,
        modes_after=None):
    return FaultRow(name, program, files, stdin, stdout, stderr, status, changed=changed,
                    modes=modes or {}, modes_after=modes_after or {}, faults=faults)


TARGET = "flight/DEMO.EXE"
RO = {TARGET: 0o444}       # read-only before the run, and afterwards when it is set again
CLEARED = {TARGET: 0o644}  # afterwards, when the attribute stays cleared

UP_TO_MENU = DEMO_STDOUT.split("Inserting")[0]
INSERTING = "Inserting " + NAMES[1] + " into " + P + "\n"
SUCCEEDED = DEMO_STDOUT.split("Patch succeeded\n")[0] + "Patch succeeded\n"
# The dampened routine over the first instance, and its first half only.
MERGED = merge(DEMO[5000:5100], NEW, MASK)
HALF_WRITTEN = place(DEMO, 5000, MERGED[:50])
assert place(DEMO, 5000, MERGED) == DEMO_PATCHED

# Up to the menu of the second instance, after the first was patched.
SECOND_MENU = DEMO_STDOUT[:DEMO_STDOUT.index("4: Do nothing\n", DEMO_STDOUT.index("(2nd"))
                          + len("4: Do nothing\n")]

AS_IT_WAS = "Patch failed: unable to write " + P + "; the routine is as it was\n"
PARTLY = "Patch failed: unable to write " + P + "; the routine may be partly written\n"
ATTRIBUTE = "Unable to change file attribute of file " + P + "\n"
UNREADABLE_ROUTINE = "Unable to read the routine from " + P + "; the file is unchanged\n"
CHANGED = "The routine in " + P + " changed since it was analysed; the file is unchanged\n"
# The open for update's own message first, then why it was refused.
IN_USE = (open_failure(P, output=True)
          + "File " + P + " is in use by another program; the file is unchanged\n")
CLOSE = ("Unable to close " + P
         + " after the patch; the new routine was written and read back\n")
STAYS_CLEARED = "The read-only attribute of " + P + " stays cleared\n"
UNREADABLE = "\nUnable to read file " + P + "\n"
INTERRUPTED = "\nInterrupted; the program ends\n"
LOST = "\nUnable to write to standard output; the program ends\n"
# The flush of standard output that carries the "Inserting" line.
INSERTING_FLUSH = 15


def skipped(why, name):
    return "\n%s, skipped: flight\\%s\n" % (why, name)


OTHER = filler(24000, 77)
LONG_172 = "L" * 168 + ".EXE"
LONG_173 = "M" * 169 + ".EXE"
DEMO_GAME = game({"DEMO.EXE": DEMO})
# With OTHER.BIN beside it, for another program to copy over DEMO.EXE.
REPLACEABLE = dict(DEMO_GAME, **{"OTHER.BIN": OTHER})


def install(name, faults, stderr, stdout=UP_TO_MENU + INSERTING, changed=None, after=None):
    """Answer 2 at the first menu: an install over the read-only DEMO.EXE
    that ends the program with status 2."""
    return row(name, "mervox2", DEMO_GAME, faults, b"2\n", stdout, stderr, 2,
               changed=changed, modes=RO, modes_after=after)


def search(name, faults, stdout, stderr, stdin=b"", changed=None, status=2, files=DEMO_GAME):
    """A run of MERVOX2 over DEMO.EXE (or files) that a read or what the
    directory search delivers decides."""
    return row(name, "mervox2", files, faults, stdin, stdout, stderr, status, changed=changed)


MV_UP_TO_PATCH = mv.DEMO_STDOUT.split("Patch succeeded")[0]
MV_P = mv.DEMO_PATH
MV_MERGED = merge(mv.DEMO[17000:17047], mv.PATCHED, mv.MASK)

ROWS = [
    # ---- no fault: what the host programs give ----------------------------
    row("base2", "mervox2", DEMO_GAME, "", b"2\n4\n", DEMO_STDOUT, "", 0,
        changed={TARGET: DEMO_PATCHED}),
    row("base1", "mervox", mv.game({"DEMO.EXE": mv.DEMO}), "", b"2\n", mv.DEMO_STDOUT,
        mv.SIMULATED_NOTE, 0, changed={TARGET: mv.DEMO_PATCHED}),
    # A patched file loses its read-only attribute.
    row("baseattr", "mervox2", DEMO_GAME, "", b"2\n4\n", DEMO_STDOUT, "", 0,
        changed={TARGET: DEMO_PATCHED}, modes=RO, modes_after=CLEARED),

    # ---- the attribute, the open for update -------------------------------
    install("attrget", "get_attr#1=fail", ATTRIBUTE, stdout=UP_TO_MENU),
    install("attrclr", "set_attr#1=fail", ATTRIBUTE, stdout=UP_TO_MENU),
    install("openrw", "open_rw#1=fail", open_failure(P, output=True), stdout=UP_TO_MENU),
    install("inuse", "open_rw#1=in_use", IN_USE, stdout=UP_TO_MENU),
    # Another program's lock over the block's bytes (Windows' LockFileEx),
    # met on the attribute handle before the attribute is cleared, and on
    # the update handle, after it: the file unchanged, the attribute back.
    install("lockattr", "hold_range#1=in_use", IN_USE, stdout=UP_TO_MENU),
    install("lockupd", "hold_range#2=in_use", IN_USE, stdout=UP_TO_MENU),

    # ---- the block, read again on the update handle -----------------------
    install("blkseek", "seek_rw#1=fail", UNREADABLE_ROUTINE, stdout=UP_TO_MENU),
    install("blkread", "read_rw#1=fail", UNREADABLE_ROUTINE, stdout=UP_TO_MENU),
    install("blkshort", "read_rw#1=short", UNREADABLE_ROUTINE, stdout=UP_TO_MENU),
    # Another program puts other bytes into the target while the menu waits.
    row("replaced", "mervox2", REPLACEABLE, "read_char#1=replace:flight/DEMO.EXE<OTHER.BIN",
        b"2\n", UP_TO_MENU, CHANGED, 2, changed={TARGET: OTHER}, modes=RO),
    # The seek back to the block, before the first byte is written: the
    # write fails, and nothing reached the file.
    install("wrseek", "seek_rw#2=fail", AS_IT_WAS),

    # ---- the write, the commit, the read-back: the old bytes put back ------
    install("wrfail", "write#1=fail", AS_IT_WAS),
    install("wrshort", "write#1=short", AS_IT_WAS),
    install("wrother", "write#1=other", AS_IT_WAS),
    install("commit", "commit#1=fail", AS_IT_WAS),
    install("rbother", "read_rw#2=other", AS_IT_WAS),
    install("rbfail", "read_rw#2=fail", AS_IT_WAS),
    install("rbseek", "seek_rw#3=fail", AS_IT_WAS),
    # The put-back's commit fails: the old bytes read back from the cache,
    # but whether the disk holds them is not known.
    install("pbcommit", "write#1=short;commit#1=fail", PARTLY, after=CLEARED),
    install("commits", "commit=fail", PARTLY, after=CLEARED),
    install("othercm", "write#1=other;commit#2=fail", PARTLY, after=CLEARED),
    # A write refused whole changed nothing: the refused put-back leaves
    # the routine as it was.
    install("pbnone", "write#1=fail;write#2=fail", AS_IT_WAS),

    # "As it was" is the block as this install found it: the second
    # instance's failed write leaves the first instance's patch in place.
    row("second", "mervox2", DEMO_GAME, "write#2=fail", b"2\n2\n",
        SECOND_MENU + INSERTING, AS_IT_WAS, 2, changed={TARGET: DEMO_PATCHED}, modes=RO,
        modes_after=CLEARED),

    # ---- the put-back fails: the routine may be partly written -------------
    # The attribute stays cleared: a partly patched file counts as patched.
    install("pbfail", "write#1=short;write#2=fail", PARTLY,
            changed={TARGET: HALF_WRITTEN}, after=CLEARED),
    install("pbseek", "write#1=short;seek_rw#3=fail", PARTLY,
            changed={TARGET: HALF_WRITTEN}, after=CLEARED),
    install("pbother", "write#1=short;write#2=other", PARTLY,
            changed={TARGET: place(DEMO, 5000, bytes(~b & 0xFF for b in DEMO[5000:5100]))},
            after=CLEARED),
    # The old bytes are back, but the read that would show it fails.
    install("pbread", "write#1=fail;read_rw#2=fail", PARTLY, after=CLEARED),
    # The old bytes read back, but the close fails.
    install("pbclose", "write#1=fail;close_rw#1=fail", PARTLY, after=CLEARED),

    # ---- the close after the patch ----------------------------------------
    # The routine is on the disk and read back: a warning, and the walk
    # goes on to the second instance.
    row("close", "mervox2", DEMO_GAME, "close_rw#1=fail", b"2\n4\n", DEMO_STDOUT, CLOSE, 0,
        changed={TARGET: DEMO_PATCHED}, modes=RO, modes_after=CLEARED),

    # ---- the attribute cannot be set again ----------------------------------
    install("keepuse", "open_rw#1=in_use;set_attr#2=fail", IN_USE + STAYS_CLEARED,
            stdout=UP_TO_MENU, after=CLEARED),
    install("keepopen", "open_rw#1=fail;set_attr#2=fail",
            open_failure(P, output=True) + STAYS_CLEARED, stdout=UP_TO_MENU, after=CLEARED),
    install("keepread", "read_rw#1=fail;set_attr#2=fail", UNREADABLE_ROUTINE + STAYS_CLEARED,
            stdout=UP_TO_MENU, after=CLEARED),
    install("keepwr", "write#1=fail;set_attr#2=fail", AS_IT_WAS + STAYS_CLEARED, after=CLEARED),
    row("keeprepl", "mervox2", REPLACEABLE,
        "read_char#1=replace:flight/DEMO.EXE<OTHER.BIN;set_attr#2=fail", b"2\n", UP_TO_MENU,
        CHANGED + STAYS_CLEARED, 2, changed={TARGET: OTHER}, modes=RO, modes_after=CLEARED),

    # ---- another file under the target's name --------------------------------
    # Another program replaces DEMO.EXE with a copy of it (a hard link to an
    # outside copy, a renamed folder): the same bytes, another file. While
    # the menu waits, or between the install's own calls: the handle that
    # the attribute was cleared on is the analysed file, and only it is put
    # back; the file now under the name is never changed.
    row("swapmenu", "mervox2", DEMO_GAME, "read_char#1=swap:flight/DEMO.EXE", b"2\n",
        UP_TO_MENU, CHANGED, 2, modes=RO),
    row("swapattr", "mervox2", DEMO_GAME, "get_attr#1=swap:flight/DEMO.EXE", b"2\n",
        UP_TO_MENU, CHANGED, 2, modes=RO),
    row("swapset", "mervox2", DEMO_GAME, "set_attr#1=swap:flight/DEMO.EXE", b"2\n",
        UP_TO_MENU, CHANGED, 2, modes=RO),
    row("swapupd", "mervox2", DEMO_GAME, "open_rw#1=swap:flight/DEMO.EXE", b"2\n",
        UP_TO_MENU, CHANGED, 2, modes=RO),

    # ---- signals and a lost standard output --------------------------------
    # Held from the attribute change to the outcome, then the program ends.
    row("sigwrite", "mervox2", DEMO_GAME, "write#1=signal", b"2\n4\n", SUCCEEDED, INTERRUPTED, 2,
        changed={TARGET: DEMO_PATCHED}, modes=RO, modes_after=CLEARED),
    row("sigcommit", "mervox2", DEMO_GAME, "commit#1=signal;write#1=fail", b"2\n4\n",
        UP_TO_MENU + INSERTING, AS_IT_WAS, 2, modes=RO),
    # Outside the install a signal ends the program at once: nothing changed.
    row("sigmenu", "mervox2", DEMO_GAME, "read_char#1=signal", b"2\n", UP_TO_MENU, "", 130,
        modes=RO),
    # The banner cannot be written: nobody sees the menu, nothing is asked.
    row("lostout", "mervox2", DEMO_GAME, "write_out#1=fail", b"2\n4\n", "", LOST, 2),
    # Lost in the install: it finishes, its outcome on standard error, and
    # the run ends before the next menu.
    row("lostins", "mervox2", DEMO_GAME, "write_out#%d=fail" % INSERTING_FLUSH, b"2\n4\n",
        UP_TO_MENU, INSERTING + "Patch succeeded\n" + LOST, 2, changed={TARGET: DEMO_PATCHED}),

    # ---- the search's reads ---------------------------------------------
    # A read that fails in the middle of the file, before any find.
    search("midread", "read_r:flight/DEMO.EXE@2500=fail", BANNER + analysing(P), UNREADABLE),
    # A failure behind a find: the find is offered and installed, and the
    # next analysis, which would reach the failure, stops there.
    search("afterfnd", "read_r:flight/DEMO.EXE@7000=fail", SUCCEEDED + analysing(P), UNREADABLE, stdin=b"2\n", changed={TARGET: DEMO_PATCHED}),
    # The same failure in the read of the window that holds the find.
    search("samewin", "read_r:flight/DEMO.EXE@5150=fail",
           SUCCEEDED + analysing(P), UNREADABLE, stdin=b"2\n", changed={TARGET: DEMO_PATCHED}),
    # The confirmation's read of the block found.
    search("confirm", "read_r:flight/DEMO.EXE@5000#2=fail", BANNER + analysing(P), UNREADABLE),
    search("openr", "open_r:flight/DEMO.EXE#1=fail", BANNER, open_failure(P)),
    # The template files, read again for every analysis.
    search("tmplold", "read_r:hs2.old#1=fail", BANNER, "Unable to read file hs2.old\n"),
    search("tmplign", "read_r:hs2.ign#1=short", BANNER, "Unable to read file hs2.ign\n"),
    search("tmplrel", "read_r:hs2.rel#1=fail", BANNER, "Unable to read file hs2.rel\n"),
    search("tmplnew2", "read_r:hs2.new#2=fail", SUCCEEDED, "Unable to read file hs2.new\n",
           stdin=b"2\n", changed={TARGET: DEMO_PATCHED}),

    # ---- what the directory search delivers -------------------------------
    search("link", "kind:flight/LINK.EXE=link", DEMO_STDOUT,
           skipped("Symbolic link", "LINK.EXE"), stdin=b"2\n4\n", status=0,
           changed={TARGET: DEMO_PATCHED}, files=game({"DEMO.EXE": DEMO, "LINK.EXE": DEMO})),
    search("reparse", "kind:flight/B.EXE=reparse", DEMO_STDOUT,
           skipped("Link or junction", "B.EXE"), stdin=b"2\n4\n", status=0,
           changed={TARGET: DEMO_PATCHED}, files=game({"DEMO.EXE": DEMO, "B.EXE": DEMO})),
    # A device under an executable's name (DOS's CON.EXE) is never read.
    search("device", "kind:flight/CON.EXE=device", DEMO_STDOUT,
           "\nDevice, skipped: flight\\CON.EXE\n", stdin=b"2\n4\n", status=0,
           changed={TARGET: DEMO_PATCHED}, files=game({"DEMO.EXE": DEMO, "CON.EXE": DEMO})),
    # The path buffer holds 179 characters: "flight\\" and a 172-character
    # name fit, a 173-character one is passed over.
    search("pathedge", "", DEMO_STDOUT.replace(P, "flight\\" + LONG_172),
           skipped("File name too long", LONG_173), stdin=b"2\n4\n", status=0,
           changed={"flight/" + LONG_172: DEMO_PATCHED},
           files=game({LONG_172: DEMO, LONG_173: DEMO})),
    # A name on the disk that holds a backslash is delivered as one.
    search("bsname", "", DEMO_STDOUT, skipped("File name holds a backslash", "x\\..\\B.EXE"),
           stdin=b"2\n4\n", status=0, changed={TARGET: DEMO_PATCHED},
           files=game({"DEMO.EXE": DEMO, "x\\..\\B.EXE": DEMO})),

    # ---- a failed seek in the search is no end of the file ----------------
    # Taken for the end, it gave "Template not found", or, in the analysis
    # after a find, "Patching complete" with the second instance unseen.
    search("seekfind", "seek_r:flight/DEMO.EXE#3=fail", UP_TO_MENU + analysing(P, 0),
           UNREADABLE, stdin=b"4\n"),
    search("seekconf", "seek_r:flight/DEMO.EXE#2=fail", BANNER + analysing(P), UNREADABLE),

    # ---- MERVOX: the same install with its 47-byte block -----------------
    row("mvcommit", "mervox", mv.game({"DEMO.EXE": mv.DEMO}), "commit#1=fail", b"2\n",
        MV_UP_TO_PATCH,
        mv.errors("Patch failed: unable to write " + MV_P + "; the routine is as it was\n",
                  evaluated=False), 2),
    row("mvpartly", "mervox", mv.game({"DEMO.EXE": mv.DEMO}), "write#1=short;write#2=fail",
        b"2\n", MV_UP_TO_PATCH,
        mv.errors("Patch failed: unable to write " + MV_P + "; the routine may be partly written\n",
                  evaluated=False), 2,
        changed={TARGET: place(mv.DEMO, 17000, MV_MERGED[:23])}),
    row("mvtmpl", "mervox", mv.game({"DEMO.EXE": mv.DEMO}), "read_r:jstk.new#1=fail", b"2\n",
        mv.BANNER + mv.CALIBRATION, mv.errors("Unable to read file jstk.new\n", evaluated=False), 2),
]
