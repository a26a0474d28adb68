"""The checks every archive a user gets must pass (tests/dosbox and
tests/wine distribution_check.py): the manual as DOS and Windows read it,
a zip that holds exactly the shipped files and the demo game folder and is
the same bytes wherever and whenever it is made from one commit, and the
demo patched as the Linux programs patch it."""
import os
import shutil
import struct
import subprocess
import tempfile
import time
import zipfile

MANUAL = "MERVOX.TXT"
MAX_COLUMNS = 78
SCREEN_LINES = 24
WHERE_TO_READ = b"on the computer that runs DOSBox"
# The demo game folder, in the archives under 8.3 names in capitals below
# DEMO/; how to try it, which the first screen of the manual and
# FILE_ID.DIZ tell; and the answers its run gets (the dampened routine at
# the first instance, the second left alone).
DEMO_SOURCE = os.path.join("examples", "galmere")
DEMO_FOLDER = "DEMO"
HOW_TO_TRY = [b"DEMO", b"scratch folder", b"MERVOX2"]
DEMO_ANSWERS = b"2\n4\n"


def demo_files(source_dir):
    """The demo's entries as the archives hold them, in their order: name
    -> bytes."""
    root = os.path.join(source_dir, DEMO_SOURCE)
    found = []
    for base, _, names in os.walk(root):
        for name in names:
            found.append(os.path.relpath(os.path.join(base, name), root).replace(os.sep, "/"))
    files = {}
    for rel in sorted(found):
        with open(os.path.join(root, rel), "rb") as f:
            files[DEMO_FOLDER + "/" + rel.upper()] = f.read()
    return files


def tree(root):
    """Every file below root: path from root, in lower case, -> bytes (DOS
    and Windows see the names in capitals, the Linux demo in lower case)."""
    out = {}
    for base, _, names in os.walk(root):
        for name in names:
            full = os.path.join(base, name)
            with open(full, "rb") as f:
                out[os.path.relpath(full, root).replace(os.sep, "/").lower()] = f.read()
    return out


def host_demo_run(host_program, source_dir, scratch):
    """What the Linux mervox2 gives on a copy of the demo: standard output
    and standard error with CR LF line ends, the exit status and the folder
    afterwards."""
    game = os.path.join(scratch, "host-demo")
    shutil.copytree(os.path.join(source_dir, DEMO_SOURCE), game)
    done = subprocess.run([os.path.abspath(host_program)], cwd=game, input=DEMO_ANSWERS,
                          capture_output=True)
    crlf = lambda b: b.replace(b"\n", b"\r\n")  # noqa: E731
    return crlf(done.stdout), crlf(done.stderr), done.returncode, tree(game)


def demo_run_problems(got, want, source_dir):
    """got, the archive's MERVOX2 on a copy of its demo, against want, the
    Linux program's run (host_demo_run): the same texts, status and files,
    and the demo patched."""
    problems = []
    for what, mine, theirs in zip(("standard output", "standard error", "exit status",
                                   "the demo folder afterwards"), got, want):
        if mine != theirs:
            problems.append("the archive's MERVOX2 on the demo differs from the Linux mervox2 "
                            "in %s" % what)
    original = {name[len(DEMO_FOLDER) + 1:].lower(): data
                for name, data in demo_files(source_dir).items()}
    if got[3] == original:
        problems.append("the archive's MERVOX2 left the demo as it was")
    return problems


def tells_how_to_try(lines):
    """The lines, words joined across line ends, say how to try the demo."""
    text = b" ".join(b" ".join(lines).split())
    return all(word in text for word in HOW_TO_TRY)


def text_problems(data, max_columns):
    """DOS text: plain ASCII, CR LF line ends, no tab, at most max_columns."""
    problems = []
    if not data.endswith(b"\r\n"):
        problems.append("does not end with CR LF")
    lines = data.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    for number, line in enumerate(lines, 1):
        if b"\n" in line or b"\r" in line:
            problems.append("line %d: a bare LF or CR" % number)
        if b"\t" in line:
            problems.append("line %d: a tab" % number)
        if any(c >= 0x80 or (c < 0x20 and c not in (0x0A, 0x0D)) for c in line):
            problems.append("line %d: not plain ASCII" % number)
        if len(line) > max_columns:
            problems.append("line %d: %d columns" % (number, len(line)))
    return problems, lines


def tells_where_to_read(lines):
    """The lines, words joined across line ends, say where to read the manual."""
    return WHERE_TO_READ in b" ".join(b" ".join(lines).split())


def manual_problems(data, source):
    problems, lines = text_problems(data, MAX_COLUMNS)
    if data.replace(b"\r\n", b"\n") != source.replace(b"\r\n", b"\n"):
        problems.append("differs from the manual's source")
    if not tells_where_to_read(lines[:SCREEN_LINES]):
        problems.append("does not say in its first %d lines where DOSBox users read it (%r)"
                        % (SCREEN_LINES, WHERE_TO_READ.decode()))
    if not tells_how_to_try(lines[:SCREEN_LINES]):
        problems.append("does not say in its first %d lines how to try the demo (%s)"
                        % (SCREEN_LINES, ", ".join(w.decode() for w in HOW_TO_TRY)))
    return problems


def expected_epoch(source_dir):
    """The date every entry carries: SOURCE_DATE_EPOCH, else the commit's."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    out = subprocess.run(["git", "-C", source_dir, "log", "-1", "--format=%ct"],
                         capture_output=True, text=True)
    if out.returncode != 0 or not out.stdout.strip().isdigit():
        return 1767225600
    return int(out.stdout.strip())


def archive_problems(zip_path, epoch):
    """Entries dated by the epoch (UTC, DOS's two-second steps) and no extra
    field in a local or central header: nothing that tells when, where or
    by whom the zip was made."""
    t = time.gmtime(epoch - epoch % 2)
    want = (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec)
    problems = []
    with open(zip_path, "rb") as f:
        raw = f.read()
    with zipfile.ZipFile(zip_path) as z:
        for info in z.infolist():
            if info.date_time != want:
                problems.append("%s is dated %s, not %s" % (info.filename, info.date_time, want))
            local_extra = struct.unpack_from("<H", raw, info.header_offset + 28)[0]
            if info.extra or local_extra:
                problems.append("%s has an extra field" % info.filename)
            if info.filename.endswith("/"):
                problems.append("%s: a folder entry" % info.filename)
    return problems


def remade_problems(zip_path, directory, shipped, source_dir, epoch):
    """cmake/zip.cmake run again on the same files, later, with another
    umask and time zone, into another folder: the same bytes."""
    with tempfile.TemporaryDirectory() as scratch:
        again = os.path.join(scratch, os.path.basename(zip_path))
        env = dict(os.environ, TZ="America/New_York", SOURCE_DATE_EPOCH=str(epoch))
        old = os.umask(0o077)
        try:
            done = subprocess.run(
                ["cmake", "-DZIP=" + again, "-DDIR=" + directory, "-DFILES=" + ";".join(shipped),
                 "-DSOURCE_DIR=" + source_dir, "-DGIT=git", "-DZIP_EXECUTABLE=zip",
                 "-DTOUCH=touch", "-P", os.path.join(source_dir, "cmake", "zip.cmake")],
                env=env, capture_output=True, text=True)
        finally:
            os.umask(old)
        if done.returncode != 0:
            return ["cmake/zip.cmake failed: " + done.stderr.strip()]
        with open(again, "rb") as f, open(zip_path, "rb") as g:
            if f.read() != g.read():
                return ["made again from the same files, the zip differs"]
    return []


def distribution_problems(directory, zip_path, source_path, shipped, source_dir):
    """The manual in directory against its source, and the zip: exactly the
    shipped files in their order, then the demo's, each as in directory
    (the demo's as in the sources too), dated and made so that it comes out
    the same every time. Returns the problems and the zip's files (name ->
    bytes)."""
    demo = demo_files(source_dir)
    shipped = shipped + list(demo)
    problems = []
    with open(os.path.join(directory, MANUAL), "rb") as f:
        manual = f.read()
    with open(source_path, "rb") as f:
        source = f.read()
    problems += [MANUAL + " " + p for p in manual_problems(manual, source)]
    files = {}
    with zipfile.ZipFile(zip_path) as z:
        names = z.namelist()
        if names != shipped:
            problems.append("the zip holds %s, not %s in that order" % (names, shipped))
        for name in shipped:
            if name not in names:
                continue
            files[name] = z.read(name)
            with open(os.path.join(directory, name), "rb") as f:
                if files[name] != f.read():
                    problems.append("%s in the zip differs from %s" % (name, directory))
            if name in demo and files[name] != demo[name]:
                problems.append("%s in the zip differs from %s" % (name, DEMO_SOURCE))
    epoch = expected_epoch(source_dir)
    problems += archive_problems(zip_path, epoch)
    problems += remade_problems(zip_path, directory, shipped, source_dir, epoch)
    return problems, files
