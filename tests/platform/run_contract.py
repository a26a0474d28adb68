#!/usr/bin/env python3
"""Runs the platform contract's Linux or fault test program in a fresh
folder made by tests/lib/contract_fixture.py and compares its standard output and error, its
exit status and the files it leaves, byte for byte.

usage: run_contract.py PROGRAM {linux,fault}"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/
from lib import contract_fixture as fixture  # noqa: E402


def main():
    program, platform = os.path.abspath(sys.argv[1]), sys.argv[2]
    problems = []
    with tempfile.TemporaryDirectory() as root:
        fixture.write(root, platform)
        env = dict(os.environ)
        env.pop("MERVOX_FAULTS", None)
        proc = subprocess.run([program], cwd=root, input=fixture.STDIN, capture_output=True,
                              env=env, timeout=120)
        for what, got, want in (("stdout", proc.stdout.decode("latin-1"), fixture.STDOUT),
                                ("stderr", proc.stderr.decode("latin-1"), fixture.STDERR)):
            if got != want:
                problems.append("%s: %r, expected %r" % (what, got, want))
        if proc.returncode != 0:
            problems.append("exit status %d" % proc.returncode)
        expected = fixture.files(platform)
        expected.update(fixture.changed())
        for rel, data in expected.items():
            with open(os.path.join(root, rel), "rb") as f:
                got = f.read()
            if got != data:
                problems.append("%s: %d bytes, not as expected" % (rel, len(got)))
        left = sorted(n for n in os.listdir(root) if n.upper() not in
                      {p.split("/")[0].upper() for p in expected} | {"BAD.BIN", "DIR", "LINK.BIN"})
        if left:
            problems.append("files left behind: %s" % left)
    for p in problems:
        print(p)
    print("%s contract: %s" % (platform, "FAIL" if problems else "ok"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
