#!/usr/bin/env python3
"""The C and C++ sources against the project's .clang-format: every file
as clang-format would leave it, or the test fails naming the files and
the command that formats them.

usage: format_check.py SOURCE_DIR [--required]
       format_check.py --self-test [--required]

--self-test holds the check itself to a small made-up tree: a file
formatted on purpose wrongly must fail it, the same file formatted must
pass. A missing clang-format skips (status 77), or fails with
--required.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/
from lib import harness  # noqa: E402

# The folders that hold the project's C and C++ sources; build trees and
# everything else are not looked at.
SOURCE_FOLDERS = ("bench", "engine", "examples", "gameport", "platform", "tests", "tools")
SUFFIXES = (".c", ".cpp", ".h")


def sources(root):
    found = []
    for folder in SOURCE_FOLDERS:
        for base, dirs, names in os.walk(os.path.join(root, folder)):
            dirs.sort()
            found += [os.path.join(base, n) for n in sorted(names) if n.endswith(SUFFIXES)]
    return found


def unformatted(clang_format, root):
    """The files under root that clang-format would change."""
    bad = []
    for path in sources(root):
        with open(path, "rb") as f:
            text = f.read()
        formatted = subprocess.run([clang_format, "--style=file", "--assume-filename=" + path],
                                   input=text, capture_output=True, check=True,
                                   cwd=root).stdout
        if formatted != text:
            bad.append(os.path.relpath(path, root))
    return bad


def check(clang_format, root):
    bad = unformatted(clang_format, root)
    for path in bad:
        print("FAIL %s is not formatted: clang-format -i %s" % (path, path))
    if bad:
        return 1
    print("ok   %d sources formatted as .clang-format says" % len(sources(root)))
    return 0


WRONG = b"int  main( ) {return 0 ;}\n"


def self_test(clang_format, root):
    """The check must reject a badly formatted file and pass it formatted."""
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        shutil.copy(os.path.join(root, ".clang-format"), scratch)
        os.mkdir(os.path.join(scratch, "engine"))
        path = os.path.join(scratch, "engine", "wrong.cpp")
        with open(path, "wb") as f:
            f.write(WRONG)
        if unformatted(clang_format, scratch) != [os.path.join("engine", "wrong.cpp")]:
            problems.append("a file formatted wrongly on purpose passes the check")
        subprocess.run([clang_format, "-i", "--style=file", path], check=True, cwd=scratch)
        if unformatted(clang_format, scratch):
            problems.append("the same file, formatted, fails the check")
    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok   the check rejects a wrongly formatted file and passes it formatted")
    return 1 if problems else 0


def main(argv):
    required = harness.required(argv)
    args = [a for a in argv if a != "--required"]
    clang_format = os.environ.get("CLANG_FORMAT") or shutil.which("clang-format")
    if clang_format is None:
        return harness.cannot_run("clang-format not found (Debian: apt install clang-format)",
                                  required)
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    if args == ["--self-test"]:
        return self_test(clang_format, root)
    if len(args) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    return check(clang_format, args[0])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
