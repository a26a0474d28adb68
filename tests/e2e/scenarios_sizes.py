"""Executables of every kind of size: a whole number of 512-byte sectors,
as DOS linkers make them (the MZ header counts a file in such pages), and
sizes that are not. The routine lies near the start, in the middle or in
the last bytes; each is found, offered and patched alike. On DOSBox's disk
images a file of sector-aligned size once lost its writes and hid its last
routines (tests/dosbox/run_dosbox.py --disk)."""
from scenario import Scenario, analysing, inserting, merge, place
import scenarios_mervox as mv
from scenarios_mervox2 import (BANNER, IGN, MASK, N, NAMES, NEW, OLD, complete, filler, found,
                               game, relocated)

SECTOR = 512
CHOSEN = {1: OLD, 2: NEW, 3: IGN}


def marks(windows):
    """The search's progress marks: one for every hundred windows begun."""
    return max(1, -(-windows // 100))


def mervox2_row(name, size, offsets, answers):
    """MERVOX2 over one executable of `size` bytes holding the original
    routine at each offset, answered in turn."""
    path = "flight\\GAME.EXE"
    exe = filler(size, 61)
    for i, off in enumerate(offsets):
        exe = place(exe, off, relocated(OLD, 60 + i))
    assert len(exe) == size
    out, patched, start = BANNER, exe, 0
    for i, (off, answer) in enumerate(zip(offsets, answers)):
        out += analysing(path, marks((off - start) // N + 1)) + found(0, path, off, i + 1)
        if answer in CHOSEN:
            out += inserting(NAMES[answer - 1], path)
            patched = place(patched, off, merge(patched[off:off + N], CHOSEN[answer], MASK))
        start = off + N
    out += analysing(path, marks(-(-(size - start) // N))) + complete(path)
    stdin = b"".join(b"%d\n" % a for a in answers)
    return Scenario(name, "mervox2", game({"GAME.EXE": exe}), stdin, out, "", 0,
                    changed={"flight/GAME.EXE": patched})


def mervox_row(name, size, offset):
    """MERVOX over one executable of `size` bytes with its routine at
    offset, the patched routine installed."""
    path = "flight\\GAME.EXE"
    exe = place(mv.filler(size, 62), offset, mv.relocated(mv.OLD, 7))
    assert len(exe) == size
    out = (mv.BANNER + mv.CALIBRATION + analysing(path, marks(offset // mv.N + 1))
           + mv.found(0, path, offset) + inserting(mv.NAMES[1], path) + mv.EVALUATION)
    return Scenario(name, "mervox", mv.game({"GAME.EXE": exe}), b"2\n", out, mv.SIMULATED_NOTE, 0,
                    changed={"flight/GAME.EXE": mv.installed(exe, offset, mv.PATCHED)})


ALIGNED = 48 * SECTOR   # 24,576 bytes, the demo's size

SCENARIOS = [
    # Sector-aligned: two routines, the second near the end.
    mervox2_row("al2inst", ALIGNED, [5000, 20000], [2, 3]),
    # The routine in the file's last 100 bytes, then nothing left to search.
    mervox2_row("allast", ALIGNED, [ALIGNED - N], [2]),
    # One sector more: aligned to a sector but not to a 1 KB cluster.
    mervox2_row("al49sec", 49 * SECTOR, [5000, 49 * SECTOR - N], [3, 2]),
    # The same shapes one byte past a sector, and at a size of no pattern.
    mervox2_row("un2inst", ALIGNED + 1, [5000, 20000], [2, 3]),
    mervox2_row("unlast", 25000, [25000 - N], [2]),
    # MERVOX's 47-byte block, in the last bytes of an aligned file.
    mervox_row("mvallast", ALIGNED, ALIGNED - mv.N),
]
