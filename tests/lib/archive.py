"""The checks every archive a user gets must pass (tests/dosbox and
tests/wine distribution_check.py): the manual as DOS and Windows read it,
and a zip that holds exactly the shipped files and is the same bytes
wherever and whenever it is made from one commit."""
import os
import struct
import subprocess
import tempfile
import time
import zipfile

MANUAL = "MERVOX.TXT"
MAX_COLUMNS = 78
SCREEN_LINES = 24
WHERE_TO_READ = b"on the computer that runs DOSBox"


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
    shipped files in their order, each as in directory, dated and made so
    that it comes out the same every time. Returns the problems and the
    zip's files (name -> bytes)."""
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
    epoch = expected_epoch(source_dir)
    problems += archive_problems(zip_path, epoch)
    problems += remade_problems(zip_path, directory, shipped, source_dir, epoch)
    return problems, files
