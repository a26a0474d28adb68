#!/usr/bin/env python3
"""The manual's message check on made-up pairs of a source and a manual:
those it must reject, and those it must let pass.

usage: messages_test.py
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import messages  # noqa: E402

# name, the source (engine/x.cpp), the manual's list of messages, the
# --help texts, and a piece of the problem the check must report (None:
# the check must pass). Every source also prints "Exit now", the list's
# last entry.
CASES = [
    # A text that ends a line, matched in the middle of an entry: the
    # program prints "Disk full" and a newline, then " at the end" on a
    # line of its own, never the entry's one line.
    ("eol_in_middle", 'p("Disk full\\n"); p(" at the end");',
     ["Disk full at the end"], set(), "the manual lists 'Disk full at the end'"),
    ("eol_then_entry", 'p("Disk full\\n"); p("Done at the end");',
     ["Disk full", "Done at the end"], set(), None),
    ("eol_ends_entry", 'p("Unable to read file ", path, "\\n");',
     ["Unable to read file flight\\NAME.EXE"], set(), None),
    # After a text's newline its next line starts an entry.
    ("second_line_in_middle", 'p("\\aNo file!\\nMake sure ", name, " is run here\\n");',
     ["No file! Make sure MERVOX2 is run here"], set(), "the manual lists"),
    ("second_line_after_text", 'p("Please "); p("No file!\\nMake sure ", name, " is run here\\n");',
     ["No file!", "Please Make sure MERVOX2 is run here"], set(), "the manual lists 'Please"),
    ("second_line_missing", 'p("\\aNo file!\\nMake sure ", name, " is run here\\n");',
     ["No file!"], set(), "which is in no entry"),
    ("second_line_entry", 'p("\\aNo file!\\nMake sure ", name, " is run here\\n");',
     ["No file!", "Make sure MERVOX2 is run here"], set(), None),
    # An entry goes on on a line indented by two blanks.
    ("continued", 'p("The routine in ", path, " changed since it was analysed; the file is "'
                  '"unchanged\\n");',
     ["The routine in flight\\NAME.EXE changed since it was analysed; the file is",
      "  unchanged"], set(), None),
    ("unlisted", 'p("Cannot go on\\n"); p("Disk full\\n");', ["Disk full"], set(),
     "prints 'Cannot go on\\n', which is in no entry"),
    ("unprinted", 'p("Disk full\\n");', ["Disk full", "Disk on fire"], set(),
     "the manual lists 'Disk on fire'"),
    ("comment_only", '// p("Disk on fire\\n");\np("Disk full\\n");', ["Disk full", "Disk on fire"],
     set(), "the manual lists 'Disk on fire'"),
    # The help is shown in the manual, not listed.
    ("help_shown", 'p("Disk full\\n"); p("Usage: ", name, " [--help]\\n");', ["Disk full"],
     {"Usage: ", " [--help]\n"}, None),
    ("help_not_shown", 'p("Disk full\\n"); p("Usage: ", name, " [--help | -x]\\n");',
     ["Disk full"], {"Usage: ", " [--help | -x]\n"},
     "--help prints ' [--help | -x]', which the manual does not show"),
    ("help_gone", 'p("Disk full\\n");', ["Disk full"], {"Usage: "},
     "the help text 'Usage: ' is no longer in the code"),
]

MANUAL = """Made-up manual

  $ tool --help
  Usage: tool [--help]

6. Messages
-----------

The messages, in the order a run may meet them:

%s
    What it means.

Exit status: 0.
"""


def run(source, listed, usage):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "engine"))
        os.makedirs(os.path.join(root, "docs"))
        with open(os.path.join(root, "engine", "x.cpp"), "w") as f:
            f.write('void f() {\n%s\np("Exit now\\n");\n}\n' % source)
        with open(os.path.join(root, "docs", "manual.txt"), "w") as f:
            f.write(MANUAL % "\n".join(listed + ["Exit now"]))
        problems, _, _ = messages.check(root, dialogue=set(), usage=usage)
        return problems


def main():
    failed = 0
    for name, source, listed, usage, want in CASES:
        problems = run(source, listed, usage)
        if want is None:
            bad = problems
        else:
            bad = [] if any(want in p for p in problems) else (
                ["expected a problem with %r, got %r" % (want, problems)])
        print(("FAIL " if bad else "ok   ") + name)
        for p in bad:
            print("     " + p)
        failed += bool(bad)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
