"""SEARCHT (tests/search/searcht.cpp) as a scenario of the DOSBox and wine
runners: its folder, and the check of what it prints, which the program
cannot know in advance (the marks the search writes on standard output)."""
import re

# Zeros, longer than every case on every platform (the longest: an edge
# row behind two of the host's and Windows' 65024-byte reads, 130715
# bytes); the program writes each case over its tail and the zeros back.
CASES_SIZE = 196608
FILES = {"CASES.BIN": bytes(CASES_SIZE)}

MARKS = re.compile(r"(\.*)(\d+)")
SHAPE = re.compile(r".+: \d+ cases")
DONE = "search reference ok"


def stdout_problems(stdout):
    """The problems of SEARCHT's standard output ("\\r\\n" or "\\n" lines):
    every search's marks as many as the number behind them, a line for
    every shape, none failed, and the last line that says so."""
    lines = stdout.replace("\r\n", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    problems = []
    searches = shapes = 0
    for number, line in enumerate(lines, 1):
        marks = MARKS.fullmatch(line)
        if marks:
            searches += 1
            if len(marks.group(1)) != int(marks.group(2)):
                problems.append("line %d: %d marks, the reference has %s"
                                % (number, len(marks.group(1)), marks.group(2)))
        elif SHAPE.fullmatch(line):
            shapes += 1
        elif line != DONE or number != len(lines):
            problems.append("line %d: %r" % (number, line))
    if not lines or lines[-1] != DONE:
        problems.append("it did not end with %r" % DONE)
    if searches == 0 or shapes == 0:
        problems.append("%d searches, %d shapes" % (searches, shapes))
    shown = problems[:20] + (["... %d more" % (len(problems) - 20)] if len(problems) > 20 else [])
    return "".join("  stdout: %s\n" % p for p in shown)
