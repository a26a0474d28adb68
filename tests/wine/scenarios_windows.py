"""The end-to-end table on Windows: what Windows changes in the host
scenarios, and the scenarios only Windows can show.

Under wine the game folder is a Linux folder seen through wine's eyes:
- the directory search delivers names sorted without regard to case,
  compared in upper case (as NTFS does), not in the directory's own order;
- a dot-file is hidden, and the hidden and system attributes of other files
  live in the extended attribute user.DOSATTRIB ("0x2", "0x4");
- the read-only attribute is the owner's missing write permission: a file
  of mode 0444 has attribute 21h, and clearing the attribute adds the write
  bits where the file can be read (less the umask), so the modes afterwards
  show whether the read-only path ran (root may write a 0444 file anyway);
- a FIFO shows as a plain file, and a symbolic link as the file it leads
  to (no reparse point): the platform tells such a link by the place its
  file lies in, outside the searched folder, and delivers it as a link;
- a Linux name is delivered as it is, backslashes included, for the walk
  to pass over;
- a second program's hold on a file is wine's own sharing mode, which
  flock does not take part in.
"""
import dataclasses
import fnmatch
import os
import signal
import stat
import subprocess
import tempfile
from typing import Callable, Dict, List, Optional

from lib.scenario import (WINDOWS, Platforms, Scenario, analysing, inserting, merge, not_found,
                          only)
from e2e.scenarios_hostile import backslash_answers, backslash_lines, skipped
from e2e.scenarios_mervox2 import (BANNER, DEMO, DEMO_PATCHED, DEMO_STDOUT, MASK, NAMES, NEW,
                                   OLD, complete, filler, found, game, place, relocated)
from lib import contract_fixture
from search import searcht

DOS_ATTRIBUTES = "user.DOSATTRIB"
HIDDEN = 0x02
SYSTEM = 0x04


class Context:
    """Set by the runner before each scenario: the wine environment of the
    runner's own user (a function, started at first use) and the folder
    that holds the programs."""
    wine = None
    bin = None


context = Context()


@dataclasses.dataclass
class WindowsScenario(Scenario):
    # DOS attributes (hidden, system) to give files before the run.
    attributes: Dict[str, int] = dataclasses.field(default_factory=dict)
    directories: List[str] = dataclasses.field(default_factory=list)
    # The game folder becomes this user's, and the program runs as them:
    # a read-only file then really cannot be written until it is made
    # writable (root's wine writes any file).
    owner: Optional[str] = None
    # Files beside the game folder (relative to the folder that holds it),
    # read-only, that must be unchanged afterwards.
    beside: Dict[str, bytes] = dataclasses.field(default_factory=dict)
    # Talks to the running program instead of the answers on standard
    # input: drive(proc) returns (stdout, stderr) once it has ended.
    drive: Optional[Callable] = None
    # Standard output goes to this file (its expected text is then "").
    stdout_to: Optional[str] = None
    platforms: Platforms = only(WINDOWS, why="a Windows scenario")


def windows_order(root):
    """The executables in the order the Windows search delivers them under
    wine: plain files (a FIFO included) that are neither hidden nor system,
    whose long names match *.exe, sorted by their upper-case names."""
    flight = None
    for entry in sorted(os.listdir(root)):
        if entry.lower() == "flight" and os.path.isdir(os.path.join(root, entry)):
            flight = os.path.join(root, entry)
            break
    if flight is None:
        return []
    names = []
    for name in os.listdir(flight):
        full = os.path.join(flight, name)
        try:
            st = os.stat(full)
        except OSError:
            continue
        if stat.S_ISDIR(st.st_mode) or name.startswith("."):
            continue
        if not fnmatch.fnmatchcase(name.lower(), "*.exe"):
            continue
        if dos_attributes(full) & (HIDDEN | SYSTEM):
            continue
        names.append(name)
    return sorted(names, key=lambda n: (n.upper(), n))


def dos_attributes(path):
    try:
        return int(os.getxattr(path, DOS_ATTRIBUTES).split(b"\0")[0], 16)
    except OSError:
        return 0


def xattrs_work(folder):
    """True when the folder's filesystem keeps user extended attributes."""
    probe = os.path.join(folder, ".xattr-probe")
    try:
        with open(probe, "wb"):
            pass
        os.setxattr(probe, DOS_ATTRIBUTES, b"0x2")
        return True
    except OSError:
        return False
    finally:
        if os.path.exists(probe):
            os.unlink(probe)


def give_attributes(scenario, root):
    """The scenario's directories and attributes below root (the runner
    gives them after the files; a setup may have made them already)."""
    for rel in scenario.directories:
        os.makedirs(os.path.join(root, rel), exist_ok=True)
    for rel, bits in scenario.attributes.items():
        os.setxattr(os.path.join(root, rel), DOS_ATTRIBUTES, b"0x%x" % bits)


# ---- what Windows does to the host scenarios -----------------------------

def without_fifos(setup):
    """The setup, less the FIFOs it makes: Windows has none in a folder
    (wine would show one as a plain file)."""
    def windows_setup(root):
        undo = setup(root)
        for directory, _, names in os.walk(root):
            for name in names:
                full = os.path.join(directory, name)
                if stat.S_ISFIFO(os.lstat(full).st_mode):
                    os.unlink(full)
        return undo
    return windows_setup


ADAPTED = {
    "oddents": lambda s: dataclasses.replace(s, setup=without_fifos(s.setup)),
    # Windows has no symbolic link of the host's kind: the link is found
    # by where its file lies, and named as Windows names its links.
    "symlink": lambda s: dataclasses.replace(
        s, stderr=s.stderr.replace("Symbolic link", "Link or junction")),
}


def on_windows(s):
    """(the scenario as it runs on Windows, None) or (s, why it does not)."""
    why = s.platforms.why_not(WINDOWS)
    if why:
        return s, why
    if s.attributes and not xattrs_work(tempfile.gettempdir()):
        return s, "the filesystem here keeps no user extended attributes, where wine keeps " \
                  "the hidden and system attributes"
    if s.stdout_to and not os.path.exists(s.stdout_to):
        return s, "there is no %s here" % s.stdout_to
    if s.name in ADAPTED:
        return ADAPTED[s.name](s), None
    return s, None


# ---- scenarios only Windows can show --------------------------------------

UP_TO_MENU = DEMO_STDOUT.split("Inserting")[0]


def demo_run(path):
    """DEMO_STDOUT for the same executable under another path, less the banner."""
    return DEMO_STDOUT.replace("flight\\DEMO.EXE", path)[len(BANNER):]


def hold_target(root, path="flight\\DEMO.EXE", *lock):
    """A second Windows program holds flight\\DEMO.EXE for update, as
    another copy of the tool would, until the run is over; with lock
    (first byte, count), it holds that byte range with LockFileEx."""
    wine = context.wine()
    proc = wine.popen(os.path.join(context.bin, "hold.exe"), path, *lock, cwd=root,
                      stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                      stderr=subprocess.DEVNULL)
    said = proc.stdout.readline()
    if said != b"held\r\n":
        proc.kill()
        proc.wait()
        raise RuntimeError("hold.exe could not hold the target: %r" % said)

    def let_go():
        proc.stdin.close()
        proc.wait(timeout=60)
    return let_go


WPTEST_DEVICES = ["CON.EXE", "nul.exe", "Aux", "prn.txt.exe", "COM1.EXE", "LPT9", "COM0.EXE",
                  "CONIN$", "NUL .EXE"]
WPTEST_ODD = ['a*b.exe', 'a?b.exe', 'a<b.exe', 'a>b.exe', 'a|b.exe', 'a"b.exe']
WPTEST_LOOKALIKES = ["CONSOLE.EXE", "COM10.EXE", "LPT.EXE", "XNUL.EXE"]


def wptest_links(root):
    os.symlink("IN.TXT", os.path.join(root, "LNK", "SAME.TXT"))
    os.symlink("../DATA.BIN", os.path.join(root, "LNK", "OUT.TXT"))
    os.symlink("sub/DOWN.TXT", os.path.join(root, "LNK", "DOWN.TXT"))
    os.symlink("../LNKS/SIB.TXT", os.path.join(root, "LNK", "SIB.TXT"))
    os.symlink("../LNKB.TXT", os.path.join(root, "LNK", "BESIDE.TXT"))


def platform_checks():
    # wptest.exe (tests/wine/platform_test.cpp): the platform contract in
    # its folder (tests/lib/contract_fixture.py), then the checks only Windows
    # has, in folders beside the contract's.
    checks = ["open read_write", "second update in use", "reader beside update",
              "close written", "update after close", "grown", "device names",
              "names like devices"]
    out = contract_fixture.STDOUT + "".join(c + " ok\n" for c in checks)
    # Sorted in upper case: " " before ".", so the long name comes first.
    out += "a long name.txt|A.TXT|b.txt|\nA.TXT|b.txt|\n"
    # Device names are delivered like any other: the open refuses them.
    exes = [n for n in WPTEST_DEVICES + WPTEST_LOOKALIKES if n.lower().endswith(".exe")]
    out += "".join(n + "|" for n in sorted(exes, key=lambda n: (n.upper(), n))) + "\n"
    # A link that leads out, or to another name of the folder, is delivered
    # as a link; a name with backslashes as it is, for the walk to pass over.
    # So is one to a file in a folder of the folder, or beside it in a
    # folder or under a name that begins with the folder's.
    out += ("BESIDE.TXT(not plain)|DOWN.TXT(not plain)|IN.TXT|OUT.TXT(not plain)|SAME.TXT(not plain)|"
            "SIB.TXT(not plain)|x\\..\\..\\DATA.TXT|\n")
    out += "".join(c + " ok\n" for c in [
        "link out, read", "link out, attributes", "link out, update", "backslash name, update",
        "link in, update", "file in, attributes", "link down, update", "link beside, update",
        "link to a name beside, update", "folder held"])
    # The folder missing at the first search, then made with a file.
    out += "\n" + "missing folder, update ok\n" + "F.TXT|\n" + "found at last, update ok\n"
    out += "opens|" * len(WPTEST_ODD) + "\n"
    out += "".join(c + " ok\n" for c in [
        "nothing held", "outside: passed on", "inside: held", "released: came",
        "released again: none", "after: passed on", "inside: close kept",
        "released: close came"])
    out += "done\n"
    files = contract_fixture.files("windows")
    files.update({"DATA.TXT": b"d", "LNK/IN.TXT": b"in", "LNK/x\\..\\..\\DATA.TXT": b"x",
                  "LNK/sub/DOWN.TXT": b"down", "LNKS/SIB.TXT": b"sib", "LNKB.TXT": b"b",
                  "LATER/F.TXT": b"f"})
    for name in ["A.TXT", "b.txt", "a long name.txt", "x.txtt"]:
        files["LONG/" + name] = name.encode()
    for name in WPTEST_DEVICES + WPTEST_LOOKALIKES:
        files["DEV/" + name] = name.encode()
    for name in WPTEST_ODD:
        files["ODD/" + name] = name.encode()
    changed = contract_fixture.changed()
    changed["REPL.BIN"] = contract_fixture.REPL + b"!"
    s = WindowsScenario("wptest", "wptest", files, contract_fixture.STDIN, out,
                        contract_fixture.STDERR, 0, changed=changed,
                        attributes=contract_fixture.WINDOWS_ATTRIBUTES, run_alone=True,
                        moved={"LATER/F.TXT": "GONE/F.TXT"})

    def setup(root):
        contract_fixture.setup(root, "windows")
        give_attributes(s, root)
        wptest_links(root)
    s.setup = setup
    return s


# Three steps up from flight\\x: beside the game folder.
ESCAPE_BESIDE = "x\\..\\..\\..\\outside\\VICTIM.EXE"


def escape_beside():
    # The name reaches the search with its backslashes; the walk passes it
    # over aloud, and the file it would name is not touched.
    files = game({"DEMO.EXE": DEMO, ESCAPE_BESIDE: DEMO})
    return WindowsScenario("wescape", "mervox2", files, backslash_answers, DEMO_STDOUT,
                           backslash_lines, 0, changed={"flight/DEMO.EXE": DEMO_PATCHED},
                           beside={"outside/VICTIM.EXE": DEMO})


DEVICES = ["CON.EXE", "nul.exe", "Aux.Exe", "PRN.EXE", "COM1.EXE", "lpt9.exe", "CONOUT$.EXE",
           "NUL .EXE"]
NOT_DEVICES = ["CONSOLE.EXE", "COM10.EXE", "LPT.EXE"]


def device_names():
    # Names Windows keeps for its devices, with any extension, are passed
    # over without being opened (CON.EXE would open the console); names
    # that only look like them are files like any other.
    exes = {n: DEMO for n in DEVICES}
    exes.update({n: filler(3000, 40 + i) for i, n in enumerate(NOT_DEVICES)})
    exes["DEMO.EXE"] = DEMO
    files = game(exes)

    def stdout(order):
        out = BANNER
        for name in order:
            if name == "DEMO.EXE":
                out += demo_run("flight\\DEMO.EXE")
            elif name in NOT_DEVICES:
                out += analysing("flight\\" + name)
        return out

    def stderr(order):
        err = ""
        for name in order:
            if name in DEVICES:
                err += skipped("Device", name)
            elif name in NOT_DEVICES:
                err += not_found("flight\\" + name)
        return err
    return WindowsScenario("wdevice", "mervox2", files, b"2\n4\n", stdout, stderr, 0,
                           changed={"flight/DEMO.EXE": DEMO_PATCHED})


def case_only_link(root):
    os.symlink("DEMO.EXE", os.path.join(root, "flight", "demo.exe"))


def starred_link(root):
    os.symlink("DEMO.EXE", os.path.join(root, "flight", "x*y.exe"))


def starred_link_first(root):
    # Sorted before DEMO.EXE, so met first.
    os.symlink("DEMO.EXE", os.path.join(root, "flight", "a*b.exe"))


def case_pair_starred(root):
    # Two names that differ only in case, which wine gives one short name
    # (A_B~~1NE.EXE): it opens one of the two, whichever wine meets first.
    for name in ("a*b.exe", "A*B.EXE"):
        with open(os.path.join(root, "flight", name), "wb") as f:
            f.write(filler(1000, 5))


def devices_in_flight(root):
    # Names Windows does not keep for devices, that open one all the same.
    flight = os.path.join(root, "flight")
    os.symlink("/dev/null", os.path.join(flight, "DEVNULL.EXE"))
    os.mkfifo(os.path.join(flight, "PIPE.EXE"))


# Two Linux names that are no UTF-8, which wine gives one long name
# (caf\uFFFD.exe) and one short name (CAF_~4DV.EXE, which opens only one
# of them): both passed over, as the Linux build passes them over.
SHARED_SHORT = ["caf\udce9.exe", "caf\udce8.exe"]
UNCONVERTED = "caf\u00ef\u00bf\u00bd.exe"  # U+FFFD's bytes, as the texts hold them


def second_names():
    return [
        # A link whose name differs only in case: Windows would open A.EXE
        # for a.exe, and the final name is A.EXE's, to the letter.
        WindowsScenario("wcase", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT,
                        skipped("Link or junction", "demo.exe"), 0,
                        changed={"flight/DEMO.EXE": DEMO_PATCHED}, setup=case_only_link),
        WindowsScenario("wshort", "mervox2",
                        game({"DEMO.EXE": DEMO, SHARED_SHORT[0]: DEMO,
                              SHARED_SHORT[1]: filler(9000, 61) + DEMO}),
                        b"2\n4\n", DEMO_STDOUT,
                        skipped("File name is not valid UTF-8", UNCONVERTED) * 2, 0,
                        changed={"flight/DEMO.EXE": DEMO_PATCHED}),
        # A link whose name no Windows name may hold goes by its short name
        # (wine's X_Y~~EAF.EXE for x*y.exe); its file's final name is not
        # the long name x*y.exe, so it is passed over as a link.
        WindowsScenario("wstar", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT,
                        skipped("Link or junction", "X_Y~~EAF.EXE"), 0,
                        changed={"flight/DEMO.EXE": DEMO_PATCHED}, setup=starred_link),
        # The same link met before its file, beside a file of such a name
        # of its own (e|f.exe, which only its short name opens): the link is
        # passed over, and both files are patched.
        WindowsScenario("wstarfst", "mervox2", game({"DEMO.EXE": DEMO, "e|f.exe": DEMO}),
                        b"2\n4\n2\n4\n",
                        BANNER + demo_run("flight\\DEMO.EXE") + demo_run("flight\\E_F~~3UV.EXE"),
                        skipped("Link or junction", "A_B~~1NE.EXE"), 0,
                        changed={"flight/DEMO.EXE": DEMO_PATCHED, "flight/e|f.exe": DEMO_PATCHED},
                        setup=starred_link_first),
        # Two files of such names that differ only in case share that short
        # name: the file it opens is searched once, and the other entry is no
        # link, but a second name for it (the other file is never searched).
        WindowsScenario("wstarcas", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n",
                        BANNER + analysing("flight\\A_B~~1NE.EXE") + DEMO_STDOUT[len(BANNER):],
                        not_found("flight\\A_B~~1NE.EXE") +
                        skipped("File already analysed under another name", "A_B~~1NE.EXE"), 0,
                        changed={"flight/DEMO.EXE": DEMO_PATCHED}, setup=case_pair_starred),
        # A symbolic link to a device and a FIFO: opened, found no file on a
        # disk, passed over as devices.
        WindowsScenario("wdevopen", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n",
                        DEMO_STDOUT,
                        skipped("Device", "DEVNULL.EXE") + skipped("Device", "PIPE.EXE"), 0,
                        changed={"flight/DEMO.EXE": DEMO_PATCHED}, setup=devices_in_flight),
    ]


MENU_END = b"Do nothing\r\n"
TIMEOUT = 300


def read_menus(proc, count):
    """Standard output up to the end of menu number count."""
    shown = b""
    while shown.count(MENU_END) < count:
        piece = os.read(proc.stdout.fileno(), 4096)
        if not piece:
            break
        shown += piece
    return shown


def interrupt_at_second_menu(proc):
    # After an install (whose hold on Ctrl-C has ended), Ctrl-C ends the
    # program as it ends any console program. Wine turns SIGINT into the
    # console's Ctrl-C event. Standard input stays open, so nothing but
    # the event can end the program.
    shown = read_menus(proc, 1)
    proc.stdin.write(b"2\n")
    proc.stdin.flush()
    shown += read_menus(proc, 1)
    os.kill(proc.pid, signal.SIGINT)
    try:
        proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    proc.stdin.close()
    return shown + proc.stdout.read(), proc.stderr.read()


def lose_stdout_at_menu(proc):
    # Standard output lost inside the install: the install runs to its
    # end, its texts go to standard error, and the program ends after it.
    shown = read_menus(proc, 1)
    proc.stdout.close()
    proc.stdin.write(b"2\n4\n")
    proc.stdin.close()
    proc.wait(timeout=TIMEOUT)
    return shown, proc.stderr.read()


def search_reference():
    # searcht.exe (tests/search/searcht.cpp): the search's shapes and edges
    # against the reference walk, on the host's loops built for Windows
    # and the Windows files.
    return WindowsScenario("search", "searcht", dict(searcht.FILES), b"", "", "", 0,
                           stdout_check=searcht.stdout_problems, run_alone=True)


# A.EXE: the routine at 100, inside the range another program locks.
LOCKED = place(filler(6000, 11), 100, relocated(OLD, 1))
LOCKED_PATCHED = place(LOCKED, 100, merge(LOCKED[100:200], NEW, MASK))
LOCKED_UP_TO_MENU = BANNER + analysing("flight\\A.EXE") + found(0, "flight\\A.EXE", 100, 1)

UP_TO_SECOND_MENU = DEMO_STDOUT[:DEMO_STDOUT.index("Do nothing\n", len(UP_TO_MENU)) + 11]

SCENARIOS = [
    platform_checks(),
    search_reference(),
    escape_beside(),
    device_names(),
] + second_names() + [
    # Held by another program: the tool says so, puts the read-only
    # attribute back and changes nothing.
    WindowsScenario("winuse", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n", UP_TO_MENU,
                    "unable to open file flight\\DEMO.EXE for output\n"
                    "File flight\\DEMO.EXE is in use by another program; the file is unchanged\n",
                    2, modes={"flight/DEMO.EXE": 0o444}, setup=hold_target),
    # Another program holds the bytes of the block with LockFileEx: the
    # same refusal, the file unchanged and its read-only attribute back.
    WindowsScenario("winlock", "mervox2", game({"A.EXE": LOCKED}), b"2\n", LOCKED_UP_TO_MENU,
                    "unable to open file flight\\A.EXE for output\n"
                    "File flight\\A.EXE is in use by another program; the file is unchanged\n",
                    2, modes={"flight/A.EXE": 0o444},
                    setup=lambda root: hold_target(root, "flight\\A.EXE", "0", "5000")),
    # A lock on other bytes of the file is none of the install's business.
    WindowsScenario("winlockby", "mervox2", game({"A.EXE": LOCKED}), b"2\n",
                    LOCKED_UP_TO_MENU + inserting(NAMES[1], "flight\\A.EXE")
                    + analysing("flight\\A.EXE") + complete("flight\\A.EXE"), "", 0,
                    changed={"flight/A.EXE": LOCKED_PATCHED},
                    setup=lambda root: hold_target(root, "flight\\A.EXE", "1000", "1000")),
    # wine's default handler ends the program with status 0.
    WindowsScenario("wctrlc", "mervox2", game({"DEMO.EXE": DEMO}), b"", UP_TO_SECOND_MENU, "", 0,
                    changed={"flight/DEMO.EXE": DEMO_PATCHED}, drive=interrupt_at_second_menu),
    # A full disk under standard output: the banner cannot be written, and
    # the program ends before it reads or changes anything.
    WindowsScenario("wfullout", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", "",
                    "\nUnable to write to standard output; the program ends\n", 2,
                    stdout_to="/dev/full"),
    WindowsScenario("wlostout", "mervox2", game({"DEMO.EXE": DEMO}), b"", UP_TO_MENU,
                    inserting(NAMES[1], "flight\\DEMO.EXE")
                    + "\nUnable to write to standard output; the program ends\n", 2,
                    changed={"flight/DEMO.EXE": DEMO_PATCHED}, drive=lose_stdout_at_menu),
    # From a pipe Ctrl-Z is an ordinary byte, dropped like any other; only
    # at the console does it end the input.
    WindowsScenario("wctrlz", "mervox2", game({"DEMO.EXE": DEMO}), b"\x1a2\n\x1a4\n",
                    DEMO_STDOUT, "", 0, changed={"flight/DEMO.EXE": DEMO_PATCHED}),
    # The game folder is nobody's own and its target read-only: wine lets
    # nobody write it only once the attribute is cleared.
    WindowsScenario("wronly", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT, "", 0,
                    changed={"flight/DEMO.EXE": DEMO_PATCHED},
                    modes={"flight/DEMO.EXE": 0o444}, modes_after={"flight/DEMO.EXE": 0o644},
                    owner="nobody"),
]
