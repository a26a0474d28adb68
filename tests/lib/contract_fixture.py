"""The folder the platform contract (tests/platform/contract.h) runs in,
and what the contract must leave and print: one helper for the host and
fault runner (run_contract.py) and the DOSBox and wine scenarios."""
import os

DATA_SIZE = 140000    # larger than every platform's read-ahead (64 KB)
SCRATCH_SIZE = 10000
ALIGNED_SIZE = 24576  # a whole number of clusters on every FAT disk
DATA = bytes(i * 7 % 251 for i in range(DATA_SIZE))
REPL = b"same size"

STDIN = b"a\r\n\x1ab"
STDOUT = "-2147483648 4294967295 0\n\ncontract ok\n"
STDERR = "to stderr\n"

# DIR's hidden and system files per platform (the hook's names): none in
# DOSBox's folders of the host; dot-files on the host and the fault
# platform; attributes under wine, given by the caller (WINDOWS_ATTRIBUTES).
HIDDEN = {"linux": ".HID.TXT", "fault": ".HID.TXT", "windows": "HID.TXT"}
SYSTEM = {"windows": "SYS.TXT"}
WINDOWS_ATTRIBUTES = {"DIR/HID.TXT": 0x02, "DIR/SYS.TXT": 0x04}

# Where the contract's reads fail: the host and wine read /proc/self/mem
# at offset 0 (EIO) through a link; DOS opens BAD.BIN for writing only,
# the fault platform's script fails its reads.
BAD_LINK = {"linux", "windows"}


def place(data, offset, patch):
    return data[:offset] + patch + data[offset + len(patch):]


def files(platform):
    """The regular files, relative path -> bytes."""
    out = {"DATA.BIN": DATA, "SCRATCH.BIN": DATA[:SCRATCH_SIZE],
           "ALIGNED.BIN": DATA[:ALIGNED_SIZE], "REPL.BIN": REPL,
           "DIR/A.TXT": b"a", "DIR/B.TXT": b"b", "DIR/C.TXT": b"c"}
    if platform not in BAD_LINK:
        out["BAD.BIN"] = b"bad"
    for name in (HIDDEN.get(platform), SYSTEM.get(platform)):
        if name:
            out["DIR/" + name] = name.encode()
    if platform == "fault":
        out["DEVICE.BIN"] = b"device"
    return out


def changed():
    """The files the contract changes, as it leaves them."""
    aligned = DATA[:ALIGNED_SIZE]
    for offset, mark in ((5000, b"EFGH"), (20000, b"IJKL"), (12000, b"MNOP"),
                         (ALIGNED_SIZE - 900, b"QRST")):
        aligned = place(aligned, offset, mark)
    return {"SCRATCH.BIN": place(place(DATA[:SCRATCH_SIZE], 100, b"ABCD"), SCRATCH_SIZE - 2, b"AB"),
            "ALIGNED.BIN": aligned}


def setup(root, platform):
    """What files() cannot say: the folder SUB.TXT, the link BAD.BIN, and
    an old time on REPL.BIN, so that DOS (which knows a file only by its
    size and time) tells its replacement from it."""
    os.makedirs(os.path.join(root, "DIR", "SUB.TXT"), exist_ok=True)
    if platform in BAD_LINK:
        os.symlink("/proc/self/mem", os.path.join(root, "BAD.BIN"))
    if platform == "linux":
        os.symlink("DATA.BIN", os.path.join(root, "LINK.BIN"))
    os.utime(os.path.join(root, "REPL.BIN"), (946684800, 946684800))


def write(root, platform):
    for rel, data in files(platform).items():
        full = os.path.join(root, rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
    setup(root, platform)
