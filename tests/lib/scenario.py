"""One table of end-to-end scenarios, run against the host programs and,
with DOS newlines and 8.3 names, against the DOS programs inside DOSBox.

A scenario is a game folder (files relative to the game's main directory,
with optional modes), the answers on standard input, and what the run must
give: standard output, standard error, exit status and the files afterwards.
Texts are written with "\\n"; the DOS runner turns them into "\\r\\n".
"""
from dataclasses import dataclass, field
from typing import Any, Callable, Dict, Optional


class Skip(Exception):
    """Raised by a setup that cannot be made here; the message says why."""


# The platforms a scenario can run on: the Linux host, the fault platform
# (its scripted in-memory folder), DOS in DOSBox and Windows under wine.
HOST, FAULT, DOS, WINDOWS = "host", "fault", "dos", "windows"
ALL_PLATFORMS = (HOST, FAULT, DOS, WINDOWS)


class Platforms:
    """Where a scenario runs: every platform but those given, each with the
    reason it cannot show the scenario there (the runner prints it as the
    row's skip)."""

    def __init__(self, **not_on: str):
        unknown = set(not_on) - set(ALL_PLATFORMS)
        if unknown:
            raise ValueError("no platform %s" % ", ".join(sorted(unknown)))
        self.not_on = dict(not_on)

    def why_not(self, platform: str) -> Optional[str]:
        """None where the scenario runs, else why it does not."""
        return self.not_on.get(platform)

    def also_not_on(self, platform: str, why: str) -> "Platforms":
        if platform in self.not_on:
            return self
        return Platforms(**dict(self.not_on, **{platform: why}))

    def __repr__(self):
        return "Platforms(%r)" % self.not_on


def only(*where: str, why: str) -> Platforms:
    """Runs on the platforms named, and on no other, for one reason."""
    return Platforms(**{p: why for p in ALL_PLATFORMS if p not in where})


EVERYWHERE = Platforms()


# Field values one platform's runner takes instead of, or beside, a
# scenario's own: platform (HOST, FAULT, DOS, WINDOWS) -> {name of a field
# of that platform's scenario type (DosScenario, WindowsScenario): value}.
# Checked when the scenario is made (the platform) and when a runner takes
# it (the fields, by on_platform).
PerPlatform = Dict[str, Dict[str, Any]]


@dataclass
class Scenario:
    # ---- the run: given by position in the tables ----
    name: str                      # short, unique; at most 8 characters A-Z0-9 for DOS
    program: str                   # "mervox" or "mervox2"
    files: Dict[str, bytes]        # "hs2.old", "flight/DEMO.EXE", ...
    # stdin, stdout and stderr may also be functions of the order in which
    # the directory search delivers the executables (a list of their names).
    stdin: bytes
    stdout: str                    # expected, with "\n" newlines
    stderr: str
    status: int
    # The program's arguments; the programs of DOS and the fault platform
    # ignore them.
    args: tuple = ()

    # ---- the game folder before and after ----
    # Files that differ afterwards (path -> bytes); every other file must be
    # unchanged. None means "no file changes".
    changed: Optional[Dict[str, bytes]] = None
    modes: Dict[str, int] = field(default_factory=dict)        # path -> mode before the run
    modes_after: Dict[str, int] = field(default_factory=dict)  # path -> mode afterwards
    # Files or folders that on_menu or the world renames (old -> new path):
    # their content and mode are expected under the new name afterwards.
    moved: Dict[str, str] = field(default_factory=dict)

    # ---- where it runs ----
    # Where it runs, and why not elsewhere.
    platforms: Platforms = EVERYWHERE
    # A test of its own (ctest gives it a name): a table runs it only when
    # it is named, not as one row among the others.
    run_alone: bool = False
    # What one platform's runner takes in place of the fields here, or
    # beside them (FAT placement on DOS, attributes on Windows).
    per_platform: PerPlatform = field(default_factory=dict)

    # ---- what the host's own system does meanwhile (none reach the fault
    # platform: fault_cannot_show) ----
    # Run as the unprivileged user "nobody" on files that root owns, so that
    # what cannot be changed really cannot be (needs root to set up).
    as_nobody: bool = False
    needs_root: bool = False       # mounts a filesystem of its own
    # Builds odd entries that are not plain files (FIFOs, directories). It
    # may return a function that undoes what it did (a mount) after the run.
    setup: Optional[Callable[[str], Optional[Callable[[], None]]]] = None
    # Called with the game folder once the program shows its first menu,
    # before the answers are sent: what another program does meanwhile.
    on_menu: Optional[Callable[[str], None]] = None
    # Environment of tests/e2e/hostile.c, loaded with LD_PRELOAD: what the
    # system does at one exact moment of the run.
    preload: Dict[str, str] = field(default_factory=dict)
    close_stdout: bool = False     # the reader of standard output goes away after the menu
    # Standard output goes to this file ("/dev/full"); a name without a
    # folder is a new file in a folder of its own (the host's runner).
    stdout_to: Optional[str] = None
    # Standard input and output are pipes the caller left non-blocking
    # (O_NONBLOCK), as an event loop does: the answers come only once the
    # menu has been read, and the reader of a small standard output pipe
    # lets it fill before it reads.
    nonblocking: bool = False

    # ---- how the output is checked ----
    # Set: checks standard output (as the platform shows it) instead of
    # comparing it with stdout, for a test program whose output holds
    # what only it knows (SEARCHT's marks); returns the problems as text.
    stdout_check: Optional[Callable[[str], str]] = None

    def __post_init__(self):
        unknown = set(self.per_platform) - set(ALL_PLATFORMS)
        if unknown:
            raise ValueError("%s: per_platform names no platform %s"
                             % (self.name, ", ".join(sorted(unknown))))
        # The fault platform holds a folder of plain files with modes, run
        # by one user; what acts on the host's own system beside that
        # cannot be shown there.
        why = fault_cannot_show(self)
        if why:
            self.platforms = self.platforms.also_not_on(FAULT, why)


def fault_cannot_show(s: "Scenario") -> Optional[str]:
    if s.as_nobody:
        return "runs as a second user"
    if s.needs_root:
        return "mounts a file system of its own"
    if s.setup:
        return "its setup makes entries other than plain files"
    if s.on_menu:
        return "the world acts while the program runs"
    # preload, close_stdout and stdout_to act on the host's own system
    # calls and streams, which the fault platform's scripted files never reach.
    if s.preload or s.close_stdout or s.stdout_to or s.nonblocking:
        return "acts on the host's own system calls and streams"
    return None


def on_platform(cls, s: "Scenario", platform: str):
    """s as a scenario of its platform's own type cls (a subclass of
    Scenario, whose extra fields take their defaults), with the values
    s gives that platform."""
    import dataclasses
    own = {g.name for g in dataclasses.fields(cls) if g.init}
    values = {f.name: getattr(s, f.name) for f in dataclasses.fields(s)
              if f.init and f.name in own}
    extra = s.per_platform.get(platform, {})
    unknown = set(extra) - own
    if unknown:
        raise ValueError("%s: %s has no field %s for its per_platform"
                         % (s.name, cls.__name__, ", ".join(sorted(unknown))))
    values.update(extra)
    made = cls(**values)
    made.platforms = s.platforms   # as given, not derived once more
    return made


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
