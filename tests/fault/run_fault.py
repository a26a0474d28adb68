#!/usr/bin/env python3
"""Runs the fault table against the programs linked with the fault platform.

usage: run_fault.py FAULT_BUILD_DIR [NAME...]
       run_fault.py --as-host FAULT_BUILD_DIR [NAME...]

Each row gets a fresh game folder in a temporary directory, as on the host;
the program runs there with the row's fault script in MERVOX_FAULTS and its
answers on standard input, and its standard output, standard error, exit
status, and every file's bytes and mode afterwards are compared byte for
byte (the fault platform writes its in-memory folder back when the program
exits).

With --as-host, the end-to-end table's scenarios that need no more than a
game folder of files with modes (no links or FIFOs made by a setup, no
second user, no other program meanwhile, no mount) run on the fault
platform without a fault: it must give what the host gives.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/
from lib import harness  # noqa: E402
from e2e import run_host  # noqa: E402  (the host's way of running a program, shared here)
from lib.scenario import FAULT, on_platform  # noqa: E402
from fault.scenarios_fault import ROWS, FaultRow  # noqa: E402

SCRIPT = "MERVOX_FAULTS"


def run_row(row, build_dir):
    if row.faults:
        os.environ[SCRIPT] = row.faults
    else:
        os.environ.pop(SCRIPT, None)
    try:
        return run_host.run(row, build_dir)
    finally:
        os.environ.pop(SCRIPT, None)


def main():
    args = sys.argv[1:]
    as_host = "--as-host" in args
    args = [a for a in args if a != "--as-host"]
    build_dir = os.path.abspath(args[0])
    # The end-to-end table's rows as fault rows without a fault.
    rows = [on_platform(FaultRow, s, FAULT) for s in harness.e2e_scenarios()] if as_host else ROWS
    tally = harness.Tally()
    for row in harness.selected(rows, args[1:]):
        label = "%s %s" % (row.program, row.name)
        why = row.platforms.why_not(FAULT)
        if why:
            tally.skip(label, why)
            continue
        tally.result(label, run_row(row, build_dir), fail_note="  [%s]" % row.faults)
    tally.summary()
    return tally.status()


if __name__ == "__main__":
    sys.exit(main())
