#!/usr/bin/env python3
"""The order of one install's calls on the target's handle, from wine's
relay trace.

usage: install_order.py WINDOWS_DIR [--required]

mervox2.exe installs the dampened routine over the first instance in
DEMO.EXE with wine tracing its kernel32 file calls. On the handle opened
for update (GENERIC_WRITE on flight\\DEMO.EXE) the block must be written,
then flushed to the disk (FlushFileBuffers), then read back, then the
handle closed: a patch said to have succeeded is on the disk. wine's files
show no difference without the flush, so only the trace can tell.
"""
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/

from lib import harness  # noqa: E402
from lib.scenario import Scenario, write_game  # noqa: E402
from e2e.scenarios_mervox2 import DEMO, DEMO_PATCHED, game  # noqa: E402
import wine as wine_env  # noqa: E402

TRACED = ("KERNEL32.CreateFileA", "KERNEL32.ReadFile", "KERNEL32.WriteFile",
          "KERNEL32.FlushFileBuffers", "KERNEL32.CloseHandle")
GENERIC_WRITE = 0x40000000
CALL = re.compile(r'^[0-9a-f]+:Call KERNEL32\.(\w+)\((.*)\) ret=([0-9a-f]+)$')
RET = re.compile(r'^[0-9a-f]+:Ret  KERNEL32\.(\w+)\(\) retval=([0-9a-f]+) ret=([0-9a-f]+)$')


def calls_on_update_handle(trace):
    """The names of the calls made on the update handle, in order."""
    handle = None
    pending_open = False
    seen = []
    for line in trace.splitlines():
        call = CALL.match(line)
        if call:
            name, args = call.group(1), call.group(2)
            if name == "CreateFileA":
                path = re.search(r'"([^"]*)"', args)
                access = int(args.split(",")[1], 16) if path else 0
                pending_open = (handle is None and path is not None
                                and path.group(1).lower() == "flight\\\\demo.exe"
                                and access & GENERIC_WRITE != 0)
            elif handle is not None and int(args.split(",")[0], 16) == handle:
                seen.append(name)
                if name == "CloseHandle":
                    return seen
            continue
        ret = RET.match(line)
        if ret and ret.group(1) == "CreateFileA" and pending_open:
            handle = int(ret.group(2), 16)
            pending_open = False
    return seen


def main():
    windows_dir = sys.argv[1]
    why_not = wine_env.missing()
    if why_not:
        return harness.cannot_run(why_not, harness.required(sys.argv[2:]))
    program = os.path.join(os.path.abspath(windows_dir), "mervox2.exe")
    with tempfile.TemporaryDirectory() as work:
        wine = wine_env.Wine(os.path.join(work, "wine"))
        root = os.path.join(work, "game")
        os.makedirs(root)
        write_game(root, Scenario("order", "mervox2", game({"DEMO.EXE": DEMO}), b"", "", "", 0))
        empty = os.path.join(work, "empty")
        os.makedirs(empty)
        try:
            wine.start(program, empty)
            wine.run("reg", "add", "HKCU\\Software\\Wine\\Debug", "/v", "RelayInclude", "/t",
                     "REG_SZ", "/d", ";".join(TRACED), "/f", capture_output=True, check=True,
                     timeout=300)
            wine.env["WINEDEBUG"] = "+relay"
            proc = wine.run(program, input=b"2\n4\n", capture_output=True, cwd=root, timeout=300)
        finally:
            wine.stop()
        with open(os.path.join(root, "flight", "DEMO.EXE"), "rb") as f:
            patched = f.read() == DEMO_PATCHED
    order = calls_on_update_handle(proc.stderr.decode("latin-1"))
    # Reads before the write are the block read again and checked; then one
    # write, its flush, the read-back, the close.
    after_reads = order[next((i for i, n in enumerate(order) if n != "ReadFile"), len(order)):]
    want = ["WriteFile", "FlushFileBuffers", "ReadFile", "CloseHandle"]
    problems = []
    if proc.returncode != 0 or not patched:
        problems.append("the install did not succeed (status %d)" % proc.returncode)
    if not order or order[0] != "ReadFile" or after_reads != want:
        problems.append("calls on the update handle: %s; want ReadFile..., then %s"
                        % (" ".join(order) or "none found", " ".join(want)))
    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok   update handle: %s" % " ".join(order))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
