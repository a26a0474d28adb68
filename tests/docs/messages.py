#!/usr/bin/env python3
"""The manual's list of messages against the texts in the code, both ways.

usage: messages.py SOURCE_DIR

Every text that the programs' sources (engine/, gameport/, tools/,
platform/ without the test platform fault/) can print is a string literal:
C++ literals (adjacent ones joined, as the compiler joins them) and the
.ascii texts of the DOS start-up code. The dialogue of the front ends and
the engine (banner, calibration, found report, menu, progress) is the table
DIALOGUE below; the manual describes it in its sections 3 and 4. Every
other text is part of a message, and must take part in some entry of the
list in section 6 of docs/manual.txt. The other way, every entry of that
list must be made, from its start to its end, of texts of the code and of
the values a message names: a path (flight\\NAME.EXE, flight\\NAME), a
template file (hs2.new), a number, or a routine ("...").

An entry of the list starts at the left margin; a line indented by two
blanks goes on with it; lines indented further explain it. A code text
that holds a newline stands in the list line by line: the line before its
first newline ends an entry, the one after its last newline starts one,
and one between two newlines is an entry whole.

What --help prints on Linux and Windows is the table USAGE: the manual
shows it in its notes for those systems, so each line of it must be in the
manual.
"""
import os
import re
import sys

# Printed as the dialogue, not as messages: the banner, the calibration,
# "Analysing", the found report, the menu, the end of a file and the
# evaluation line. Each tool's own title and credits (the texts its
# tools::print_banner call is given) and routine names (its profile's
# routine_names) are found in the code.
DIALOGUE = {
    "THIS PATCH IS NOT SUPPORTED BY VX!!\n",
    "Read the manual file before using this patch!\n\n",
    "\n\nPlease move all joysticks connected to your joystick port to the following\n",
    "positions:\n",
    "Standard joystick : lower right corner\n",
    "Rudder pedals     : yaw-to-right position\n",
    "Throttle          : min power position\n",
    "Coolie Hat (ThrustMaster): centered\n",
    "When ready, push a button and KEEP pushing it for the duration of the test\n",
    "(a few seconds max.).\n\n DON'T move the sticks during the test!\n",
    "Standard Calibration Pot. ",
    " : not connected\n",
    "Micro latency counter : ",
    "Micro-calibration completed. You can now release the sticks\n\n",
    "\nAnalysing ",
    "\n\n\nThe ",
    " was found inside ",
    "\n at offset ",
    " at offset ",
    " instance)\n\n",
    "Options: \n\n",
    ": Install ",
    ": Do nothing\n",
    "\nPatching complete for file ",
    "Evaluation Result: Latency Counter = ",
}

# What --help prints (tools/options.h, the programs' Usage and the
# platforms' platform_command_line.h); --version prints the name and the version.
USAGE = {
    "Usage: ",
    " [--help | --version]\n",
    "Installs one of the three variants of the high sensitivity joystick\n"
    "routine (original, dampened, bypass) in the Galmere executables,\n"
    "flight\\*.exe, in a dialogue on the console.\n",
    "Calibrates the game port (here a simulated one, which always gives\n"
    "the counter 384) and installs the joystick routine carrying the\n"
    "measured latency counter in the Galmere executables, flight\\*.exe,\n"
    "or puts the original routine back, in a dialogue on the console.\n",
    "Run it from the game's main directory, which holds its template files\n",
    "hs2.old, hs2.new, hs2.ign and hs2.rel",
    "jstk.old, jstk.new and jstk.rel",
    ". It takes no other arguments.\n",
    "  --help, -h      print this help and exit\n",
    "  --help, -h, /?  print this help and exit\n",
    "  --version       print the name and version and exit\n",
    "The manual: ",
    "MERVOX.TXT, beside the program",
}

# What a message names, written in the list as these stand-ins.
FIELDS = [
    re.compile(r"flight\\NAME(\.EXE)?"),
    re.compile(r"flight\\\*\.exe"),
    re.compile(r"(hs2|jstk)\.(old|new|ign|rel)"),
    re.compile(r"[0-9]+"),
    re.compile(r"\.\.\."),
    re.compile(r"MERVOX2?\b"),  # the tool that prints it
]

SOURCE_FOLDERS = ["engine", "gameport", "tools", "platform"]
LEFT_OUT = [os.path.join("platform", "fault")]  # the test platform's own complaints

ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "a": "\a", "\\": "\\", '"': '"', "'": "'", "0": "\0"}


def decode(body):
    """The characters of a C literal's body."""
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            nxt = body[i + 1]
            if nxt == "x":
                m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
            out.append(ESCAPES[nxt])
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'|'
                   r'\b(?:asm|static_assert)\b|\S',
                   re.S)


def cpp_literals(text):
    """String literals outside comments, asm statements, static_asserts,
    #include and #error lines and the assembler's .error lines of a header
    shared with the .S files, adjacent literals joined."""
    text = re.sub(r"^\s*(#\s*include|#\s*error|\.error)\b[^\n]*", "", text, flags=re.M)
    found, pending, depth, in_asm = [], None, 0, False
    for m in TOKEN.finditer(text):
        t = m.group(0)
        if t.startswith("//") or t.startswith("/*"):
            continue
        if in_asm:
            depth += t == "("
            depth -= t == ")"
            if t == ")" and depth == 0:
                in_asm = False
            continue
        if t in ("asm", "static_assert"):
            in_asm, depth = True, 0
            continue
        if t.startswith('"'):
            pending = (pending or "") + decode(t[1:-1])
            continue
        if pending is not None:
            found.append(pending)
            pending = None
    if pending is not None:
        found.append(pending)
    return found


def asm_literals(text):
    """The .ascii texts of an assembly file, DOS's CR LF read as a newline."""
    text = re.sub(r"//[^\n]*", "", text)
    return [decode(m.group(1)).replace("\r\n", "\n")
            for m in re.finditer(r'\.ascii\s+"((?:[^"\\]|\\.)*)"', text)]


def is_text(literal):
    """A literal a user reads: words, or a line end (not a file name, a
    processor feature or a format's letters)."""
    return bool(re.search(r"[A-Za-z]", literal)) and bool(re.search(r"[ \n!]", literal))


# Where a tool's own dialogue texts stand: its banner call's arguments and
# its profile's routine names.
TOOL_DIALOGUE = [
    re.compile(r'\bprint_banner\(((?:\s*"(?:[^"\\\n]|\\.)*"\s*,?)+)\)'),
    re.compile(r'\.routine_names\s*=\s*\{([^}]*)\}'),
]


def tool_dialogue(source_dir):
    """Each tool's title, credits and routine names, from tools/."""
    found = set()
    for base, _, names in os.walk(os.path.join(source_dir, "tools")):
        for name in sorted(names):
            if name.endswith((".cpp", ".h")):
                with open(os.path.join(base, name), encoding="utf-8") as f:
                    text = f.read()
                for pattern in TOOL_DIALOGUE:
                    for m in pattern.finditer(text):
                        found.update(cpp_literals(m.group(1)))
    return found


def code_texts(source_dir):
    texts = {}
    for folder in SOURCE_FOLDERS:
        for base, _, names in os.walk(os.path.join(source_dir, folder)):
            rel = os.path.relpath(base, source_dir)
            if any(rel == l or rel.startswith(l + os.sep) for l in LEFT_OUT):
                continue
            for name in sorted(names):
                path = os.path.join(base, name)
                if name.endswith((".cpp", ".h")):
                    with open(path, encoding="utf-8") as f:
                        literals = cpp_literals(f.read())
                elif name.endswith(".S"):
                    with open(path, encoding="utf-8") as f:
                        literals = asm_literals(f.read())
                else:
                    continue
                for lit in literals:
                    if is_text(lit):
                        texts.setdefault(lit, os.path.relpath(path, source_dir))
    return texts


def manual_entries(manual_path):
    with open(manual_path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    start = lines.index("6. Messages") + 2
    first = next(i for i in range(start, len(lines))
                 if lines[i].startswith("The messages, in the order a run may meet them"))
    # The list starts after the paragraph that introduces it and ends at the
    # first blank line after an entry.
    i = first
    while lines[i].strip():
        i += 1
    i += 1
    entries = []
    while i < len(lines) and lines[i].strip():
        line = lines[i]
        if not line.startswith(" "):
            entries.append(line)
        elif line.startswith("  ") and not line.startswith("   "):
            entries[-1] += " " + line.strip()
        i += 1
    return entries


def pieces_of(text):
    """How a code text stands in the one-line entries: its lines, without a
    bell, each as (line, starts an entry, ends an entry)."""
    lines = text.replace("\a", "").split("\n")
    return [(line, i > 0, i < len(lines) - 1) for i, line in enumerate(lines) if line]


def cover(entry, pieces):
    """The pieces of code texts ((text, index)) that take part in some way
    of writing the entry as pieces and fields, or None when there is none."""
    n = len(entry)
    steps = {}  # position -> [(end, piece or None)]
    for i in range(n):
        for field in FIELDS:
            m = field.match(entry, i)
            if m and m.end() > i:
                steps.setdefault(i, []).append((m.end(), None))
        for text, lines in pieces.items():
            for index, (line, starts, ends) in enumerate(lines):
                if (starts and i != 0) or not entry.startswith(line, i):
                    continue
                end = i + len(line)
                if ends and end != n:
                    continue
                steps.setdefault(i, []).append((end, (text, index)))
    reach = [False] * (n + 1)
    reach[0] = True
    for i in range(n):
        if reach[i]:
            for end, _ in steps.get(i, []):
                reach[end] = True
    if not reach[n]:
        return None
    back = [False] * (n + 1)
    back[n] = True
    for i in range(n - 1, -1, -1):
        back[i] = any(back[end] for end, _ in steps.get(i, []))
    return {piece for i in range(n) if reach[i] for end, piece in steps.get(i, [])
            if piece is not None and back[end]}


def check(source_dir, dialogue=DIALOGUE, usage=USAGE):
    """What is wrong between the manual and the code under source_dir, as
    lines; none when they agree."""
    texts = code_texts(source_dir)
    manual_path = os.path.join(source_dir, "docs", "manual.txt")
    entries = manual_entries(manual_path)
    with open(manual_path, encoding="utf-8") as f:
        manual = f.read()
    problems = []
    if len(entries) < 2:
        problems.append("no list of messages found in section 6 of docs/manual.txt")
    dialogue = dialogue | tool_dialogue(source_dir)
    messages = {t: where for t, where in texts.items() if t not in dialogue and t not in usage}
    pieces = {t: pieces_of(t) for t in messages}
    used = set()
    for entry in entries:
        got = cover(entry, pieces)
        if got is None:
            problems.append("the manual lists %r, which the code does not print" % entry)
        else:
            used |= got
    for text, where in sorted(messages.items()):
        if any((text, i) not in used for i in range(len(pieces[text]))):
            problems.append("%s prints %r, which is in no entry of the manual's list "
                            "(section 6)" % (where, text))
    for text in sorted(dialogue - set(texts)):
        problems.append("the dialogue text %r is no longer in the code: take it out of "
                        "DIALOGUE" % text)
    for text in sorted(usage - set(texts)):
        problems.append("the help text %r is no longer in the code: take it out of USAGE"
                        % text)
    for text in sorted(usage & set(texts)):
        for line in text.split("\n"):
            if line.strip() and line.strip() not in manual:
                problems.append("--help prints %r, which the manual does not show" % line)
    return problems, len(entries), len(used)


def main():
    problems, entries, used = check(sys.argv[1])
    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok   %d entries in the manual's list, made of %d pieces of code texts; %d texts "
              "of the dialogue, %d of --help" % (entries, used, len(DIALOGUE), len(USAGE)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
