"""Scenarios that only DOS can show: a floppy image's attributes and refused
writes, the 8.3 upper-case names DOS makes of host file names, and the
program under HOOK.COM. FAT attributes and directory order are the shared
rows of tests/e2e/scenarios_directory.py."""
import hashlib
import os
import re
from dataclasses import dataclass, field
from typing import Callable, Dict, List, Optional

from lib.scenario import (DOS, Platforms, Scenario, analysing, inserting, merge, only, open_failure,
                          place)
from e2e.scenarios_mervox2 import (BANNER, DEMO, DEMO_PATCHED, DEMO_STDOUT, IGN, MASK, NEW, OLD, P,
                                   game)
from e2e import scenarios_mervox as mv
from fault.scenarios_fault import (AS_IT_WAS, ATTRIBUTE, CHANGED, CLOSE, IN_USE, INSERTING, MERGED,
                                   MV_UP_TO_PATCH, PARTLY, STAYS_CLEARED, SUCCEEDED, UP_TO_MENU)
from lib import contract_fixture
from search import searcht
from dosbox import fat_image


@dataclass
class DosScenario(Scenario):
    # Set: the game folder lies on a FAT floppy image, made in the order of
    # `files`; mattrib flags per path ("+h", "+s", "+r").
    fat_attributes: Dict[str, str] = field(default_factory=dict)
    fat_directories: List[str] = field(default_factory=list)
    # The executables in the order the FAT directory delivers them.
    fat_order: List[str] = field(default_factory=list)
    # The target's mode makes it unwritable: DOSBox must not run as root.
    unwritable: bool = False
    # The game folder lies on the floppy image, where every write to its
    # sectors is refused (see run_dosbox.py).
    fat_writes_refused: bool = False
    platforms: Platforms = only(DOS, why="a DOS scenario")
    # Set: the program runs under HOOK.COM with these rules (see
    # tests/dosbox/hook/hook.cpp); its log must hold hook_log's lines in
    # that order, and hook_check(lines) must find no problem.
    hook_rules: Optional[str] = None
    hook_log: List[str] = field(default_factory=list)
    hook_check: Optional[Callable[[List[str]], List[str]]] = None
    # Also run with the game folder on a disk image (run_dosbox.py --disk);
    # the end-to-end table always is.
    on_images: bool = False
    # Files the run deletes and makes anew, whose attributes on an image are
    # not compared: DOSBox's image driver gives a new file no archive bit,
    # where DOS sets it.
    remade: List[str] = field(default_factory=list)
    # Set: an edit of the image that mtools cannot make, fat_edit(image,
    # folder) after the image is made and its files noted; it returns the
    # undo, made before the files are compared afterwards. The folder lies
    # on an image on every lane (on the host mount's, the floppy).
    fat_edit: Optional[Callable[[str, str], Callable[[], None]]] = None


def demo_run(path):
    """DEMO_STDOUT for the same executable under another path."""
    return DEMO_STDOUT.replace("flight\\DEMO.EXE", path)


def mixed_case_names():
    # Host files in any case: DOS matches them regardless of case and
    # reports the upper-case short name.
    files = {"HS2.OLD": OLD, "Hs2.New": NEW, "hs2.IGN": IGN, "hs2.rel": MASK,
             "Flight/demo.Exe": DEMO}
    return DosScenario("case", "mervox2", files, b"2\n4\n", DEMO_STDOUT, "", 0,
                       changed={"Flight/demo.Exe": DEMO_PATCHED})


def long_host_name():
    # A host name longer than 8.3 reaches DOS as DOSBox's short form, under
    # which the tool opens and patches it.
    files = game({"longgamename.exe": DEMO})
    return DosScenario("longname", "mervox2", files, b"2\n4\n",
                       demo_run("flight\\LONGGA~1.EXE"), "", 0,
                       changed={"flight/longgamename.exe": DEMO_PATCHED})


def odd_entries(root):
    os.mkdir(os.path.join(root, "flight", "DIR.EXE"))
    with open(os.path.join(root, "flight", "NOTES.TXT"), "wb") as f:
        f.write(DEMO)


def unwritable_target():
    # DOSBox shows every host file with attribute 20h and its set-attributes
    # call changes nothing, so the open for writing is what fails: the
    # message for output, status 2, the file untouched.
    out = DEMO_STDOUT.split("Inserting")[0]
    return DosScenario("nowrite", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n", out,
                       open_failure("flight\\DEMO.EXE", output=True), 2,
                       modes={"flight/DEMO.EXE": 0o444}, unwritable=True)


def refused_writes():
    # A disk that takes no writes, under DOSBox, which tells DOS that every
    # write was done: the read-back finds the old routine. The old block is
    # put back (refused too) and reads back as it was, and the message says
    # so; no byte of the image changes. Installing the routine that is
    # already there reads back as meant and succeeds, which is true of the
    # file.
    cases = [("refused", b"2\n", DEMO_STDOUT.split("Patch succeeded")[0],
              "Patch failed: unable to write flight\\DEMO.EXE; the routine is as it was\n", 2),
             ("refusedsame", b"1\n4\n",
              DEMO_STDOUT.replace("Inserting dampened", "Inserting original"), "", 0)]
    return [DosScenario(name, "mervox2", game({"DEMO.EXE": DEMO}), answers, out, err, status,
                        fat_writes_refused=True, fat_order=["DEMO.EXE"])
            for name, answers, out, err, status in cases]


def platform_checks():
    # PTEST.COM (tests/dosbox/platform_test): the platform contract in its
    # folder (tests/lib/contract_fixture.py), then the checks only DOS has.
    checks = ["break held", "no break held", "critical error fails", "dta restored",
              "memcpy", "memmove", "memset", "memcmp", "typed keys kept"]
    out = contract_fixture.STDOUT + "".join(c + " ok\n" for c in checks) + "done\n"
    return DosScenario("platform", "ptest", contract_fixture.files("dos"), contract_fixture.STDIN,
                       out, contract_fixture.STDERR, 0, changed=contract_fixture.changed(),
                       setup=lambda root: contract_fixture.setup(root, "dos"), run_alone=True,
                       on_images=True, remade=["REPL.BIN"])


def search_reference():
    # SEARCHT.COM (tests/search/searcht.cpp): the search's shapes and edges
    # against the reference walk, on the DOS skip and the DOS files.
    return DosScenario("search", "searcht", dict(searcht.FILES), b"", "", "", 0,
                       stdout_check=searcht.stdout_problems, run_alone=True, on_images=True)


def device_name():
    # A host file whose DOS name is a device's: DOS opens CON (reading it
    # would wait on the keyboard). It is passed over with a line on
    # standard error, and the walk goes on to DEMO.EXE.
    files = game({"DEMO.EXE": DEMO, "CON.EXE": DEMO})
    return DosScenario("device", "mervox2", files, b"2\n4\n", DEMO_STDOUT,
                       "\nDevice, skipped: flight\\CON.EXE\n", 0,
                       changed={"flight/DEMO.EXE": DEMO_PATCHED})


def install_opens(lines):
    """The program sets its own int 23h and int 24h handlers, and DOS puts
    the vectors back when it ends. The target is analysed through opens for reading that let others do
    anything (40h), and only the update asks for read and write access
    denying others writing (22h); every write on the update handle is
    committed before the block is read back."""
    problems = ["no %r" % want for want in ("vector 23 set", "vector 24 set", AS_BEFORE)
                if want not in lines]
    for line in lines:
        m = re.match(r"open (\w\w) flight\\DEMO\.EXE", line)
        if m and m.group(1) not in ("40", "22"):
            problems.append("the target opened with mode %s: %r" % (m.group(1), line))
    for i, line in enumerate(lines):
        m = re.fullmatch(r"write (\d+) (\d+): \2", line)  # written whole
        if not m or (i > 0 and lines[i - 1].endswith("short by rule")):
            continue
        handle = m.group(1)
        after = [x for x in lines[i + 1:]
                 if re.match(r"(read|commit|close|write) %s\b" % handle, x)]
        if not after or not after[0].startswith("commit %s" % handle):
            problems.append("%r is not followed by a commit of handle %s: %r"
                            % (line, handle, after[:1]))
    # A commit is followed at once by a disk reset (0Dh), which a cache
    # below DOS honours, and only then is the block read back.
    for i, line in enumerate(lines):
        if line.startswith("commit ") and not lines[i + 1].startswith("reset: "):
            problems.append("%r is not followed at once by a disk reset: %r"
                            % (line, lines[i + 1]))
    return problems


# The update as HOOK.COM sees it in a run without a rule: the analysis
# handle 5 (40h), the attribute handle 5 (40h) while the update handle 6
# (22h) reads the block (8 KB read ahead), writes, commits, resets the
# disk and reads back.
INSTALL_LOG = ["open 40 flight\\DEMO.EXE: 5", "open 40 flight\\DEMO.EXE: 5",
               "open 22 flight\\DEMO.EXE: 6", "read 6 8192: 8192", "write 6 100: 100",
               "commit 6: ok", "reset: ok", "read 6 1: 1", "read 6 8192: 8192", "close 6: ok"]
AS_BEFORE = "vectors 23 24 as before"
OUTPUT_LOST = "\nUnable to write to standard output; the program ends\n"


def hooked(name, rules, stdout, stderr, status, log=(), changed=None, fat=False,
           stdin=b"2\n4\n", program="mervox2"):
    """MERVOX2 (or MERVOX on the simulated adapter) over its DEMO.EXE under
    HOOK.COM; fat: on the floppy image, with DEMO.EXE read-only."""
    extra = {}
    if fat:
        extra = dict(fat_attributes={"flight/DEMO.EXE": "+r"}, fat_order=["DEMO.EXE"])
    files = game({"DEMO.EXE": DEMO}) if program == "mervox2" else mv.game({"DEMO.EXE": mv.DEMO})
    return DosScenario(name, program, files, stdin, stdout, stderr, status,
                       changed=changed, hook_rules=rules, hook_log=list(log),
                       hook_check=install_opens, **extra)


def hook_rows():
    # The same shapes as the fault platform's rows, through DOS itself:
    # DOSBox enforces no sharing mode and raises neither int 23h nor int
    # 24h, so HOOK.COM answers for SHARE, a failing disk and the keyboard.
    patched = {"flight/DEMO.EXE": DEMO_PATCHED}
    up_to_menu = UP_TO_MENU + INSERTING
    return [
        hooked("hookbase", "", DEMO_STDOUT, "", 0, INSTALL_LOG + ["exit 0 type 0"], patched),
        # A file of a network drive: DOS's device information has bit 15
        # set (remote) and bit 7 clear (a file, not a device); the file is
        # searched and patched like any other.
        hooked("hremote", "ioctl=remote", DEMO_STDOUT, "", 0,
               INSTALL_LOG + ["exit 0 type 0"], patched),
        # A second program holds the target deny-write.
        hooked("hinuse", "open_rw=share", UP_TO_MENU, IN_USE, 2,
               ["open 22 flight\\DEMO.EXE: share by rule", "exit 2 type 0"]),
        # The same with the read-only attribute, which cannot be set again.
        hooked("hkeepuse", "open_rw=share set_attr#2=fail", UP_TO_MENU,
               IN_USE + STAYS_CLEARED, 2,
               ["set_attr 20 flight\\DEMO.EXE: ok", "open 22 flight\\DEMO.EXE: share by rule",
                "set_attr 21 flight\\DEMO.EXE: fail by rule"], fat=True),
        # Another file under the target's name, told by its date (all DOS
        # can tell): seen when the install opens the file to change its
        # attribute, or once it is open for update (the attribute put back).
        hooked("hswapatt", "get_time#2=other", UP_TO_MENU, CHANGED, 2,
               ["get_time #2: other by rule", "exit 2 type 0"]),
        hooked("hswapupd", "get_time#3=other", UP_TO_MENU, CHANGED, 2,
               ["set_attr 20 flight\\DEMO.EXE: ok", "get_time #3: other by rule",
                "set_attr 21 flight\\DEMO.EXE: ok"], fat=True),
        # The same size and date, another time: a copy of the game made the
        # same day (a second copy of the tool patched it meanwhile).
        hooked("hswaptim", "get_time#2=later", UP_TO_MENU, CHANGED, 2,
               ["get_time #2: later by rule", "exit 2 type 0"]),
        # The target gone by the second instance's analysis (the eleventh
        # open for reading: four template files and the target per
        # analysis, and the install's attribute handle): a name DOS listed
        # and opened before is no name DOS cannot open, and the run ends.
        hooked("hgone", "open_r#11=gone", SUCCEEDED, open_failure(P), 2,
               ["open 40 flight\\DEMO.EXE: gone by rule", "exit 2 type 0"], patched),
        # Another program holds the target deny-read while the menu waits:
        # the attribute handle's open is refused by sharing. The file is
        # still the one analysed: its attribute cannot be changed.
        hooked("hattrshr", "open_r#6=share", UP_TO_MENU, ATTRIBUTE, 2,
               ["open 40 flight\\DEMO.EXE: share by rule", "exit 2 type 0"]),
        hooked("hattr", "set_attr#1=fail", UP_TO_MENU, ATTRIBUTE, 2,
               ["set_attr 20 flight\\DEMO.EXE: fail by rule", "exit 2 type 0"]),
        hooked("hopenrw", "open_rw#1=fail", UP_TO_MENU, open_failure(P, output=True), 2,
               ["open 22 flight\\DEMO.EXE: fail by rule", "exit 2 type 0"]),
        hooked("hwrfail", "write#1=fail", up_to_menu, AS_IT_WAS, 2,
               ["write 6 100: fail by rule", "write 6 100: 100", "commit 6: ok",
                "read 6 8192: 8192", "close 6: ok"]),
        # The disk reset after the commit fails: DOS answers nothing to it,
        # and nothing changes.
        hooked("hreset", "reset=fail", DEMO_STDOUT, "", 0,
               ["commit 6: ok", "reset: fail by rule", "read 6 1: 1", "read 6 8192: 8192",
                "close 6: ok", "exit 0 type 0"], patched),
        hooked("hcommit", "commit#1=fail", up_to_menu, AS_IT_WAS, 2,
               ["write 6 100: 100", "commit 6: fail by rule", "write 6 100: 100",
                "commit 6: ok"]),
        # The 1-byte read of the seek to the block fails: nothing is
        # written anywhere else, and the old block is put back in place.
        hooked("hplace", "read_rw#4=fail", up_to_menu, AS_IT_WAS, 2,
               ["read 6 1: fail by rule", "write 6 100: 100", "commit 6: ok"]),
        # The read back after the commit fails (the update handle's sixth
        # read, counting the 1-byte reads that follow its seeks).
        hooked("hrbfail", "read_rw#6=fail", up_to_menu, AS_IT_WAS, 2,
               ["commit 6: ok", "read 6 8192: fail by rule", "write 6 100: 100"]),
        # One byte fewer written, as on a full disk, and the put-back
        # refused: the first 99 bytes of the new block stay.
        hooked("hpartly", "write#1=short write#2=fail", up_to_menu, PARTLY, 2,
               ["write 6 100: short by rule", "write 6 99: 99", "write 6 100: fail by rule"],
               {"flight/DEMO.EXE": place(DEMO, 5000, MERGED[:99])}),
        # The put-back written, but its commit fails: not known to be on
        # the disk.
        hooked("hpbcommit", "write#1=short commit#1=fail", up_to_menu, PARTLY, 2,
               ["write 6 99: 99", "write 6 100: 100", "commit 6: fail by rule"]),
        # A failed write of a read-only file: the attribute cannot be set
        # again either.
        hooked("hkeepwr", "write#1=fail set_attr#2=fail", up_to_menu, AS_IT_WAS + STAYS_CLEARED, 2,
               ["set_attr 20 flight\\DEMO.EXE: ok", "write 6 100: fail by rule",
                "set_attr 21 flight\\DEMO.EXE: fail by rule"], fat=True),
        # MERVOX's 47-byte block, the same way.
        hooked("hmvcommit", "commit#1=fail", MV_UP_TO_PATCH,
               mv.errors("Patch failed: unable to write " + mv.DEMO_PATH
                         + "; the routine is as it was\n", evaluated=False),
               2, ["write 6 47: 47", "commit 6: fail by rule", "write 6 47: 47", "commit 6: ok"],
               stdin=b"2\n", program="mervox"),
        # The close after a good write: a warning, and the walk goes on.
        hooked("hclose", "close_rw#1=fail", DEMO_STDOUT, CLOSE, 0,
               ["read 6 8192: 8192", "close 6: fail by rule"], patched),
        # A critical error on the write, answered Fail by the program's own
        # handler: the write fails and the old block is put back.
        hooked("hcrit", "write#1=crit", up_to_menu, AS_IT_WAS, 2,
               ["int 24h raised: answer 3", "write 6 100: 100"]),
        # A critical error outside the install, in the search's first read
        # of the target (the sixth read: one of each template file, then
        # the 1-byte read that puts an image's drive on its sector after
        # the search's seek to the start): Fail makes it a failed read,
        # which ends the run.
        hooked("hcritrd", "read_r#6=crit", BANNER + analysing(P),
               "\nUnable to read file " + P + "\n", 2,
               ["open 40 flight\\DEMO.EXE: 5", "int 24h raised: answer 3", "exit 2 type 0"]),
        # The date and time of the file found, its identity for the
        # install, cannot be read: the run ends the same way, no menu shown.
        hooked("hidfail", "get_time#1=fail", BANNER + analysing(P),
               "\nUnable to read file " + P + "\n", 2,
               ["get_time #1: fail by rule", "exit 2 type 0"]),
        # That 1-byte read failing is a failed seek: the run ends the same
        # way, before the first stretch is read.
        hooked("hsettle", "read_r#5=crit", BANNER + analysing(P, 0),
               "\nUnable to read file " + P + "\n", 2,
               ["open 40 flight\\DEMO.EXE: 5", "int 24h raised: answer 3", "exit 2 type 0"]),
        # Ctrl-C inside the install: it is finished and then the program
        # ends.
        hooked("hbreak", "write#1=break", SUCCEEDED, "\nInterrupted; the program ends\n", 2,
               ["write 6 100: break by rule", "write 6 100: 100", "commit 6: ok"], patched),
        # Ctrl-C outside it, at the first template's open: the program
        # ends at once, status 2.
        hooked("hbreakout", "open_r#1=break", BANNER, "", 2,
               ["open 40 hs2.old: break by rule",
                "open 40 hs2.old: not done", "exit 2 type 0"]),
        # Standard output takes fewer bytes than written (a full disk): the
        # run ends at once, or, inside the install, after it.
        hooked("hout", "out#1=short", BANNER.split("\n")[0] + "\r", OUTPUT_LOST, 2,
               ["out #1: short by rule"]),
        hooked("houtins", "out_rw#1=short", up_to_menu[:-1] + "\r",
               INSERTING + "Patch succeeded\n" + OUTPUT_LOST, 2,
               ["open 22 flight\\DEMO.EXE: 6", "out_rw #1: short by rule"], patched),
    ]


def put_back_rows():
    # PTEST PUTBACK under HOOK.COM: SCRATCH.BIN read (8 KB read ahead) and
    # then written. The seek back over the read-ahead fails, or the 1-byte
    # read that settles an image's drive after it: the write is refused
    # and the handle marked as a failed read, the file unchanged.
    files = {"SCRATCH.BIN": contract_fixture.DATA[:contract_fixture.SCRATCH_SIZE]}
    return [DosScenario(name, "ptest", files, b"", "put-back refused ok\n", "", 0,
                        hook_rules=rule, hook_log=[logged, "exit 0 type 0"], args=("PUTBACK",),
                        on_images=True)
            for name, rule, logged in (("hputseek", "seek_rw#1=fail", "seek_rw #1: fail by rule"),
                                       ("hputread", "read_rw#2=fail", "read 5 1: fail by rule"))]


def cut_chain():
    # DEMO.EXE's cluster chain on the image ends after its first 17,000 bytes
    # while its size says 24,000 bytes (what DOSBox makes of a chain read
    # from another image's FAT): the first instance is patched, and the
    # search for the second, at 9421, meets the short read and ends the
    # run instead of taking the cut for the end of the file.
    return DosScenario("cutchain", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n",
                       SUCCEEDED + analysing(P), "\nUnable to read file " + P + "\n", 2,
                       changed={"flight/DEMO.EXE": DEMO_PATCHED}, fat_order=["DEMO.EXE"],
                       fat_edit=lambda image, tag: fat_image.cut_chain(
                           image, tag + "/FLIGHT/DEMO.EXE", 17000),
                       on_images=True)


def e5_name():
    # A name whose first byte is E5h, kept as 05h in its directory entry
    # (E5h marks a free entry). DOSBox's image drive delivers the 05h and
    # opens the file under neither spelling: it is shown as DOS shows it,
    # with the E5h, and passed over as a name DOS cannot open; the walk
    # goes on to DEMO.EXE.
    return DosScenario("e5name", "mervox2", game({"XABC.EXE": DEMO, "DEMO.EXE": DEMO}),
                       b"2\n4\n", DEMO_STDOUT,
                       "\nFile name DOS cannot open, skipped: flight\\\xe5ABC.EXE\n", 0,
                       changed={"flight/DEMO.EXE": DEMO_PATCHED}, fat_order=["DEMO.EXE"],
                       fat_edit=lambda image, tag: fat_image.set_first_byte(
                           image, tag + "/FLIGHT/XABC.EXE", 0x05),
                       on_images=True)


def unopenable_names():
    # Host names that no DOS name can hold, which DOSBox lists from a host
    # mount all the same and then cannot open: each is passed over, and
    # the walk goes on to DEMO.EXE between them. UTF-8 bytes are
    # code-page letters to DOS and are shown as they are, and so is a byte
    # that is no UTF-8 (C9h, "É" in Latin-1): DOS names are no UTF-8. In
    # the order DOSBox lists them, by their bytes.
    names = ["A;B.EXE", "A=B.EXE", "B\udcc9.EXE", "[Z].EXE", "\u00e4.exe"]
    files = game(dict({n: DEMO for n in names}, **{"DEMO.EXE": DEMO}))
    shown = ["A;B.EXE", "A=B.EXE", "B\xc9.EXE", "[Z].EXE",
             "\u00e4".encode().decode("latin-1") + ".EXE"]
    err = "".join("\nFile name DOS cannot open, skipped: flight\\%s\n" % n for n in shown)
    return DosScenario("badnames", "mervox2", files, b"2\n4\n", DEMO_STDOUT, err, 0,
                       changed={"flight/DEMO.EXE": DEMO_PATCHED})


BIG_SIZE = 1 << 31
BIG_AT = 1000


def big_file(root):
    os.makedirs(os.path.join(root, "flight"), exist_ok=True)
    with open(os.path.join(root, "flight", "BIG.EXE"), "wb") as f:
        f.truncate(BIG_SIZE)
        f.seek(BIG_AT)
        f.write(mv.relocated(mv.OLD, 8))


def big_digest(block):
    """The harness's digest of the 2 GiB file holding block at BIG_AT."""
    digest = hashlib.sha256()
    digest.update(bytes(BIG_AT) + block)
    zeros, left = bytes(1 << 22), BIG_SIZE - BIG_AT - len(block)
    while left:
        digest.update(zeros[:min(left, len(zeros))])
        left -= min(left, len(zeros))
    return b"sha256:" + digest.hexdigest().encode()


def two_gib_file():
    # A file of 2 GiB, past the signed 32-bit positions: searched (as far
    # as the 2 GiB - 1 of its offsets) and patched like any other, though
    # its size reads back with the top bit set.
    path = "flight\\BIG.EXE"
    head = mv.relocated(mv.OLD, 8)
    patched = mv.installed(bytes(BIG_AT) + head, BIG_AT, mv.PATCHED)[BIG_AT:]
    out = (mv.BANNER + mv.CALIBRATION + analysing(path) + mv.found(0, path, BIG_AT)
           + inserting(mv.NAMES[1], path) + mv.EVALUATION)
    return DosScenario("bigfile", "mervox", mv.game({}), b"2\n", out, mv.SIMULATED_NOTE, 0,
                       setup=big_file, changed={"flight/BIG.EXE": big_digest(patched)})


def read_only_on_image():
    # DOSBox's image drive ignores the read-only attribute: the file opens
    # for writing and is patched, and its set-attributes call changes
    # nothing, so the attribute is still set afterwards (run_dosbox.py
    # checks that every attribute reads back as it was).
    return DosScenario("rdonly", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT,
                       "", 0, changed={"flight/DEMO.EXE": DEMO_PATCHED},
                       fat_attributes={"flight/DEMO.EXE": "+r"}, fat_order=["DEMO.EXE"],
                       on_images=True)


EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                       "galmere")


def the_demo():
    # The demo game folder as a user gets it (its DEMO.EXE has 24,576
    # bytes, 48 sectors), patched as README's demo run does.
    files = {}
    for directory, _, names in os.walk(EXAMPLE):
        for name in names:
            full = os.path.join(directory, name)
            with open(full, "rb") as f:
                files[os.path.relpath(full, EXAMPLE)] = f.read()
    exe = files["flight/DEMO.EXE"]
    patched = place(exe, 5000, merge(exe[5000:5100], files["hs2.new"], files["hs2.rel"]))
    return DosScenario("galdemo", "mervox2", files, b"2\n4\n", DEMO_STDOUT, "", 0,
                       changed={"flight/DEMO.EXE": patched}, on_images=True)


SCENARIOS = [
    *hook_rows(),
    *put_back_rows(),
    cut_chain(),
    e5_name(),
    unopenable_names(),
    two_gib_file(),
    read_only_on_image(),
    the_demo(),
    device_name(),
    platform_checks(),
    search_reference(),
    mixed_case_names(),
    long_host_name(),
    unwritable_target(),
    *refused_writes(),
    # A directory named like an executable and a file of another extension
    # are not visited.
    DosScenario("dirent", "mervox2", game({"DEMO.EXE": DEMO}), b"2\n4\n", DEMO_STDOUT, "", 0,
                changed={"flight/DEMO.EXE": DEMO_PATCHED}, setup=odd_entries),
    # From a file, Ctrl-Z is an ordinary byte (dropped like any other); only
    # from the keyboard does it end the input.
    DosScenario("ctrlz", "mervox2", game({"DEMO.EXE": DEMO}), b"\x1a2\n\x1a4\n", DEMO_STDOUT,
                "", 0, changed={"flight/DEMO.EXE": DEMO_PATCHED}),
]
