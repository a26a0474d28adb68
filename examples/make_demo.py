#!/usr/bin/env python3
"""Builds the synthetic demo game folder in examples/galmere.

The routines are made up for this demo: byte images that look like small
real-mode routines, with the far-call targets (the bytes a relocation
changes) masked. Run it again to rebuild the folder; the output is fixed.
"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
GAME = os.path.join(HERE, "galmere")


def routine(rng, n, relocations):
    body = bytearray(rng.randrange(256) for _ in range(n))
    body[0:3] = b"\x55\x8b\xec"          # push bp; mov bp,sp
    body[-2:] = b"\x5d\xc3"              # pop bp; ret
    for at in relocations:
        body[at] = body[at + 1] = 0
    return bytes(body)


def mask_for(n, relocations):
    m = bytearray(n)
    for at in relocations:
        m[at] = m[at + 1] = 0xFF
    return bytes(m)


def variant(rng, base, changed):
    out = bytearray(base)
    for at in changed:
        out[at] = rng.randrange(256)
    return bytes(out)


def main():
    rng = random.Random(1994)
    files = {}

    # MERVOX2: 100-byte high-sensitivity routine, three variants.
    hs_reloc = [20, 61]
    hs_old = routine(rng, 100, hs_reloc)
    files["hs2.old"] = hs_old
    files["hs2.new"] = variant(rng, hs_old, range(30, 50))
    files["hs2.ign"] = variant(rng, hs_old, range(5, 18))
    files["hs2.rel"] = mask_for(100, hs_reloc)

    # MERVOX: 47-byte joystick routine; bytes 3 and 4 of the patched one
    # are where MERVOX puts the latency counter. The mask ignores them too,
    # as a set meant for several machines would: a file patched on one
    # machine (DOSBox measures 6) is then found, and can be put back, by a
    # MERVOX that measures another counter. The price: the counter never
    # reaches the file, which keeps its own bytes 3 and 4.
    js_reloc = [30]
    js_old = routine(rng, 47, js_reloc)
    files["jstk.old"] = js_old
    files["jstk.new"] = variant(rng, js_old, range(3, 12))
    js_mask = bytearray(mask_for(47, js_reloc))
    js_mask[3] = js_mask[4] = 0xFF
    files["jstk.rel"] = bytes(js_mask)

    # DEMO.EXE: an MZ header, filler, two instances of the high-sensitivity
    # routine (with different relocated bytes) and one joystick routine.
    exe = bytearray(b"MZ" + bytes(rng.randrange(256) for _ in range(24 * 1024 - 2)))

    def put(at, data, reloc):
        exe[at:at + len(data)] = data
        for r in reloc:
            exe[at + r] = rng.randrange(256)
            exe[at + r + 1] = rng.randrange(256)

    put(5000, hs_old, hs_reloc)
    put(9421, hs_old, hs_reloc)
    put(17000, js_old, js_reloc)
    files["flight/DEMO.EXE"] = bytes(exe)

    for name, data in files.items():
        path = os.path.join(GAME, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
