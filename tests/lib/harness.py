"""What every runner of the scenario tables shares: the table itself, the
game folder's snapshot and its comparison, the expected texts, the answers
held back until the first menu, and the counting and printing of results.

The runners (tests/e2e/run_host.py, tests/fault/run_fault.py,
tests/dosbox/run_dosbox.py, tests/wine/run_wine.py) differ only in how they
start a program and how their platform shows names, newlines and modes.
"""
import glob
import hashlib
import importlib
import os
import shutil
import stat
import sys
import tempfile

from lib.scenario import Skip  # noqa: F401  (raised by setups; the runners catch it)

# The end-to-end table's files: tests/e2e/scenarios_*.py.
E2E = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e")


# ---- where a run works ------------------------------------------------------

class WorkFolder:
    """Where a run keeps its files: a temporary folder that goes at the end,
    or with keep (a runner's --keep DIR) that folder, emptied first and left
    for inspection. path is the folder."""

    def __init__(self, keep=None):
        self._temporary = None
        if keep:
            self.path = os.path.abspath(keep)
            shutil.rmtree(self.path, ignore_errors=True)
            os.makedirs(self.path)
        else:
            self._temporary = tempfile.TemporaryDirectory()
            self.path = self._temporary.name

    def cleanup(self):
        if self._temporary is not None:
            self._temporary.cleanup()


# ---- the table ------------------------------------------------------------

def e2e_scenarios():
    """Every scenario of tests/e2e/scenarios_*.py, in file order."""
    scenarios = []
    for path in sorted(glob.glob(os.path.join(E2E, "scenarios_*.py"))):
        module = importlib.import_module("e2e." + os.path.basename(path)[:-3])
        scenarios.extend(module.SCENARIOS)
    return scenarios


def selected(scenarios, names):
    """The scenarios named; when none is, all but those run alone."""
    if names:
        return [s for s in scenarios if s.name in names]
    return [s for s in scenarios if not getattr(s, "run_alone", False)]


def needs_root_why(scenario):
    """Why the scenario cannot run as this user, or None."""
    if os.geteuid() == 0:
        return None
    if scenario.as_nobody or getattr(scenario, "owner", None):
        return "runs as another user: needs root"
    if scenario.needs_root:
        return "needs root"
    return None


# ---- the game folder afterwards -------------------------------------------

# Files above this size are compared by digest: a sparse 2 GiB file is
# not held in memory twice.
DIGEST_ABOVE = 1 << 26


def content(path, size):
    with open(path, "rb") as f:
        if size <= DIGEST_ABOVE:
            return f.read()
        digest = hashlib.sha256()
        for piece in iter(lambda: f.read(1 << 22), b""):
            digest.update(piece)
        return b"sha256:" + digest.hexdigest().encode()


def read_or_none(path):
    """A file's bytes, or None when there is no such file."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def snapshot(root):
    """Every regular file below root: relative path -> (bytes, mode)."""
    files = {}
    for directory, _, names in os.walk(root):
        for name in names:
            full = os.path.join(directory, name)
            st = os.lstat(full)
            if stat.S_ISREG(st.st_mode):
                files[os.path.relpath(full, root)] = (content(full, st.st_size),
                                                      stat.S_IMODE(st.st_mode))
    return files


def contents(files):
    """A snapshot's bytes alone: path -> bytes."""
    return {rel: data for rel, (data, _) in files.items()}


def moved_files(files, moved):
    """files (path -> anything) with the renames moved (old -> new path,
    files or folders) done to them."""
    files = dict(files)
    for old, new in moved.items():
        for rel in [r for r in files if r == old or r.startswith(old + "/")]:
            files[new + rel[len(old):]] = files.pop(rel)
    return files


def file_problems(before, after, changed):
    """Every file (path -> bytes) unchanged but the changed ones, which must
    hold what changed gives (None: no longer a file); none made, none gone."""
    problems = ""
    for rel in sorted(set(before) | set(after)):
        if rel not in after:
            if rel not in changed or changed[rel] is not None:
                problems += "  %s disappeared\n" % rel
            continue
        if rel not in before:
            problems += "  %s was created\n" % rel
            continue
        want = changed.get(rel, before[rel])
        if after[rel] != want:
            diff = [i for i, (a, b) in enumerate(zip(after[rel], want)) if a != b]
            problems += "  %s content differs (len %d vs %d, first bytes at %s)\n" % (
                rel, len(after[rel]), len(want), diff[:8])
    return problems


def folder_problems(scenario, before, after):
    """Snapshots (path -> (bytes, mode)) before and after the run against
    the scenario: its changes, its renames and its modes afterwards."""
    before = moved_files(before, scenario.moved)
    problems = file_problems(contents(before), contents(after), scenario.changed or {})
    for rel in sorted(set(before) & set(after)):
        want_mode = scenario.modes_after.get(rel, before[rel][1])
        if after[rel][1] != want_mode:
            problems += show(rel + " mode", oct(after[rel][1]), oct(want_mode))
    return problems


# ---- what the program must print ------------------------------------------

def expected_text(value, order):
    """A scenario's stdin, stdout or stderr: a value, or a function of the
    order in which the directory search delivers the executables."""
    return value(order) if callable(value) else value


def show(label, got, want):
    return "  %s differs:\n    got:  %r\n    want: %r\n" % (label, got, want)


def lines(problems):
    """A list of problems as the indented text that Tally.result prints."""
    return "".join("  %s\n" % p for p in problems)


def output_problems(scenario, order, stdout, stderr, status, text=lambda t: t):
    """Standard output, standard error (decoded) and exit status against
    the scenario's; text turns an expected text into the platform's form
    (its newlines, its names)."""
    problems = ""
    want_out = text(expected_text(scenario.stdout, order))
    want_err = text(expected_text(scenario.stderr, order))
    if scenario.stdout_check is not None:
        problems += scenario.stdout_check(stdout)
    elif stdout != want_out:
        problems += show("stdout", stdout, want_out)
    if stderr != want_err:
        problems += show("stderr", stderr, want_err)
    if status != scenario.status:
        problems += show("exit status", status, scenario.status)
    return problems


# ---- the answers held back until the first menu ---------------------------

def read_until(stream, end):
    """What the program writes on stream up to and including end (or up to
    its end of output, when it never writes end)."""
    shown = b""
    while end not in shown:
        piece = os.read(stream.fileno(), 4096)
        if not piece:
            break
        shown += piece
    return shown


def answer_at_menu(proc, root, scenario, stdin, menu_end, timeout, close_stdout=False):
    """For a program started with pipes: waits for its first menu, lets
    the scenario's on_menu act on the game folder, optionally takes the
    reader of standard output away, then sends the answers. Returns
    (everything on standard output, standard error)."""
    shown = read_until(proc.stdout, menu_end)
    if scenario.on_menu:
        scenario.on_menu(root)
    if close_stdout:
        proc.stdout.close()
        proc.stdout = None
    out, err = proc.communicate(stdin, timeout=timeout)
    return shown + (out or b""), err


# ---- a test that cannot run here ------------------------------------------

# ctest's SKIP_RETURN_CODE for every test whose runner can skip.
SKIP = 77

REQUIRED = "--required"


def add_required(parser, tools):
    """A runner's --required (REQUIRED): a tool it needs that is missing
    fails the test instead of skipping it. tests/scenario_tests.cmake gives
    it to every runner that can skip when CMake runs under CI (the CI
    environment variable set)."""
    parser.add_argument(REQUIRED, action="store_true",
                        help="fail, not skip, when %s is missing (CI)" % tools)


def required(args):
    """Whether REQUIRED is among args, for a runner without argparse."""
    return REQUIRED in args


def cannot_run(why, required):
    """The one way a runner ends when a tool it needs is missing (why says
    which): "skip: WHY" and SKIP, or when required "FAIL: WHY" and 1. A
    failure is never printed as a skip. Returns the exit status."""
    if required:
        print("FAIL: " + why)
        return 1
    print("skip: " + why)
    return SKIP


# ---- counting and printing ------------------------------------------------

class Tally:
    """The rows' results as they come, and the line that sums them up."""

    def __init__(self):
        self.passed = self.failed = self.skipped = 0

    def _line(self, word, label, rest=""):
        print("%-4s %s%s" % (word, label, rest))
        sys.stdout.flush()

    def skip(self, label, why):
        self.skipped += 1
        self._line("skip", label, ": " + why)

    def result(self, label, problems, fail_note="", ok_note=""):
        """ok, or FAIL with the problems (a text of indented lines); the
        note of the outcome follows the label."""
        if problems:
            self.failed += 1
            print("FAIL %s%s\n%s" % (label, fail_note, problems), end="")
            sys.stdout.flush()
        else:
            self.passed += 1
            self._line("ok", label, ok_note)

    def summary(self, after=""):
        print("%d passed, %d failed, %d skipped%s" % (self.passed, self.failed, self.skipped, after))

    def status(self, *also_failed):
        """The runner's exit status: 1 when a row failed, none passed, or
        the run went wrong another way. A run that fails with no row
        failed says so, so that the last lines it printed (skips, say) do
        not read as its outcome."""
        if not self.failed and not self.passed:
            print("FAIL: no row passed")
        return 1 if self.failed or not self.passed or any(also_failed) else 0
