#!/usr/bin/env python3
"""A test whose platform is not there to run it (tests/scenario_tests.cmake's
mervox_missing_test): ends as every runner does when a tool it needs is
missing, through harness.cannot_run.

usage: cannot_run.py WHY [--required]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/
from lib import harness  # noqa: E402

if __name__ == "__main__":
    sys.exit(harness.cannot_run(sys.argv[1], harness.required(sys.argv[2:])))
