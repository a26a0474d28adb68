"""One table of end-to-end scenarios, run against the host programs and,
with DOS newlines and 8.3 names, against the DOS programs inside DOSBox.

A scenario is a game folder (files relative to the game's main directory,
with optional modes), the answers on standard input, and what the run must
give: standard output, standard error, exit status and the files afterwards.
Texts are written with "\\n"; the DOS runner turns them into "\\r\\n".
"""
from dataclasses import dataclass, field
from typing import Callable, Dict, Optional


class Skip(Exception):
    """Raised by a setup that cannot be made here; the message says why."""


@dataclass
class Scenario:
    name: str                      # short, unique; at most 8 characters A-Z0-9 for DOS
    program: str                   # "mervox" or "mervox2"
    files: Dict[str, bytes]        # "hs2.old", "flight/DEMO.EXE", ...
    # stdin, stdout and stderr may also be functions of the order in which
    # the directory search delivers the executables (a list of their names).
    stdin: bytes
    stdout: str                    # expected, with "\n" newlines
    stderr: str
    status: int
    # Files that differ afterwards (path -> bytes); every other file must be
    # unchanged. None means "no file changes".
    changed: Optional[Dict[str, bytes]] = None
    modes: Dict[str, int] = field(default_factory=dict)        # path -> mode before the run
    modes_after: Dict[str, int] = field(default_factory=dict)  # path -> mode afterwards
    host_only: bool = False        # cannot be reproduced in DOSBox (modes, FIFOs, long names)
    # Run as the unprivileged user "nobody" on files that root owns, so that
    # what cannot be changed really cannot be (needs root to set up).
    as_nobody: bool = False
    dos_only: bool = False
    # Builds odd entries that are not plain files (FIFOs, directories). It
    # may return a function that undoes what it did (a mount) after the run.
    setup: Optional[Callable[[str], Optional[Callable[[], None]]]] = None
    # Called with the game folder once the program shows its first menu,
    # before the answers are sent: what another program does meanwhile.
    on_menu: Optional[Callable[[str], None]] = None
    needs_root: bool = False       # mounts a filesystem of its own
    # Files or folders that on_menu or the world renames (old -> new path):
    # their content and mode are expected under the new name afterwards.
    moved: Dict[str, str] = field(default_factory=dict)
    # Environment of tests/e2e/hostile.c, loaded with LD_PRELOAD: what the
    # system does at one exact moment of the run.
    preload: Dict[str, str] = field(default_factory=dict)
    close_stdout: bool = False     # the reader of standard output goes away after the menu
    stdout_to: Optional[str] = None  # standard output goes to this file ("/dev/full")
    # Why the row needs the Linux host itself (wine passes over it).
    linux_only: Optional[str] = None


def game_folder(templates: dict, exes: dict, overrides: dict) -> dict:
    """The template files, with overrides ("hs2_new": bytes, or None for a
    missing file), and the executables under flight/."""
    files = dict(templates)
    for name, data in overrides.items():
        if data is None:
            files.pop(name.replace("_", "."))
        else:
            files[name.replace("_", ".")] = data
    for name, data in exes.items():
        files["flight/" + name] = data
    return files


def write_game(root: str, scenario: "Scenario"):
    """Lays out the scenario's game folder below root; returns what undoes
    the setup's work, or None."""
    import os
    for rel, data in scenario.files.items():
        full = os.path.join(root, rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
    for rel, mode in scenario.modes.items():
        os.chmod(os.path.join(root, rel), mode)
    if scenario.setup:
        return scenario.setup(root)
    return None


def block(n: int, seed: int) -> bytes:
    """N distinct-looking bytes, reproducible from the seed."""
    out = bytearray()
    x = seed * 2654435761 + 12345
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((x >> 16) & 0xFF)
    return bytes(out)


def place(base: bytes, offset: int, data: bytes) -> bytes:
    """base with data written at offset (base grows when needed)."""
    b = bytearray(base)
    if len(b) < offset + len(data):
        b.extend(b"\0" * (offset + len(data) - len(b)))
    b[offset:offset + len(data)] = data
    return bytes(b)


def merge(target: bytes, template: bytes, mask: bytes) -> bytes:
    """What an install writes: the template where the mask is zero."""
    return bytes(t if m == 0 else o for o, t, m in zip(target, template, mask))


# ---- texts the tools print, for building expected output -----------------

def banner(title: str, credits: str) -> str:
    return (title + "\n" + credits + "\n\n"
            "THIS PATCH IS NOT SUPPORTED BY VX!!\n"
            "Read the manual file before using this patch!\n\n")


def no_executables(tool: str) -> str:
    return ("\aUnable to find any file flight\\*.exe!\n"
            "Make sure " + tool + " is run from the Galmere main directory\n\n\n")


def analysing(path: str, marks: int = 1) -> str:
    return "\nAnalysing " + path + "\n" + "." * marks


def ordinal(n: int) -> str:
    if (n // 10) % 10 != 1:
        if n % 10 == 1:
            return "st"
        if n % 10 == 2:
            return "nd"
        if n % 10 == 3:
            return "rd"
    return "th"


def menu(names) -> str:
    out = "Options: \n\n"
    for k, name in enumerate(names, 1):
        out += "%d: Install %s\n" % (k, name)
    return out + "%d: Do nothing\n" % (len(names) + 1)


def inserting(name: str, path: str) -> str:
    return "Inserting " + name + " into " + path + "\nPatch succeeded\n"


def not_found(path: str) -> str:
    return "\nTemplate not found in " + path + "\n"


def open_failure(name: str, output: bool = False) -> str:
    return "unable to open file " + name + (" for output\n" if output else " for input\n")
