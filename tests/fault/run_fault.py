#!/usr/bin/env python3
"""Runs the fault table against the programs linked with the fault platform.

usage: run_fault.py FAULT_BUILD_DIR [NAME...]
       run_fault.py --as-host FAULT_BUILD_DIR [NAME...]

Each row gets a fresh game folder in a temporary directory, as on the host;
the program runs there with the row's fault script in MERVOX_FAULTS and its
answers on standard input, and its standard output, standard error, exit
status, and every file's bytes and mode afterwards are compared byte for
byte (the fault platform writes its in-memory folder back when the program
exits). A row marked expected to fail shows a fault of the tools that is
not mended yet: it is reported, and fails the run once it passes.

With --as-host, the end-to-end table's scenarios that need no more than a
game folder of files with modes (no links or FIFOs made by a setup, no
second user, no other program meanwhile, no mount) run on the fault
platform without a fault: it must give what the host gives.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import run_host  # noqa: E402

SCRIPT = "MERVOX_FAULTS"


def portable(scenario):
    # preload, close_stdout and stdout_to act on the host's own system calls
    # and streams, which the fault platform's scripted files never reach.
    return not (scenario.dos_only or scenario.as_nobody
                or scenario.needs_root or scenario.setup or scenario.on_menu
                or scenario.preload or scenario.close_stdout or scenario.stdout_to)


def run_row(row, build_dir):
    faults = getattr(row, "faults", "")
    if faults:
        os.environ[SCRIPT] = faults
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
    only = set(args[1:])
    if as_host:
        rows = [s for s in run_host.load_scenarios() if portable(s)]
    else:
        from scenarios_fault import ROWS
        rows = ROWS
    passed = failed = expected = 0
    for row in rows:
        if only and row.name not in only:
            continue
        problems = run_row(row, build_dir)
        reason = getattr(row, "expect_fail", "")
        label = "%s %s" % (row.program, row.name)
        if reason and "never applied" in problems:
            failed += 1
            print("FAIL  %s: its fault no longer applies, so it shows nothing\n%s"
                  % (label, problems), end="")
        elif reason and problems:
            expected += 1
            print("xfail %s: %s\n%s" % (label, reason, problems), end="")
        elif reason:
            failed += 1
            print("XPASS %s: passes now; drop its expect_fail (%s)" % (label, reason))
        elif problems:
            failed += 1
            print("FAIL  %s  [%s]\n%s" % (label, getattr(row, "faults", ""), problems), end="")
        else:
            passed += 1
            print("ok    %s" % label)
    print("%d passed, %d failed, %d expected to fail" % (passed, failed, expected))
    return 1 if failed or not passed else 0


if __name__ == "__main__":
    sys.exit(main())
