#!/usr/bin/env python3
"""Checks the Windows distribution: MERVOX.TXT and mervox-VERSION-win64.zip.

usage: distribution_check.py WINDOWS_DIR ZIP MANUAL_SOURCE VERSION SOURCE_DIR

MERVOX.TXT is read in Notepad or with TYPE in cmd.exe: plain ASCII, every
line ended by CR LF, none longer than 78 columns, no tabs, and the text of
the manual's source, whose section 7 is about Windows. The zip is named with
the version and the architecture and holds exactly mervox2.exe, mervox.exe
and MERVOX.TXT, in that order, at its top level, byte for byte as in
WINDOWS_DIR; both programs are 64-bit Windows console programs whose header
carries no link time and whose version resource (what Explorer shows under
Properties > Details) names the program and carries the project's VERSION,
in its numbers and its texts, and no company. As for DOS, the zip is the
same bytes on every build of one commit (dated by the commit, no extra
fields).
"""
import os
import struct
import sys

# The rules for the manual and the zip are the DOS distribution's too.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/
from lib.archive import distribution_problems  # noqa: E402

SHIPPED = ["mervox2.exe", "mervox.exe", "MERVOX.TXT"]
SUBSYSTEM_CONSOLE = 3
MACHINE_AMD64 = 0x8664


def exe_problems(name, data):
    """A PE image for x86-64 with the console subsystem."""
    if data[:2] != b"MZ" or len(data) < 0x40:
        return [name + " is no Windows program"]
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return [name + " has no PE header"]
    machine = struct.unpack_from("<H", data, pe + 4)[0]
    subsystem = struct.unpack_from("<H", data, pe + 24 + 68)[0]
    stamp = struct.unpack_from("<I", data, pe + 8)[0]
    problems = []
    if stamp != 0:
        problems.append("%s carries its link time %#x: no two builds are the same" % (name, stamp))
    if machine != MACHINE_AMD64:
        problems.append("%s is for machine %#x, not x86-64" % (name, machine))
    if subsystem != SUBSYSTEM_CONSOLE:
        problems.append("%s has subsystem %d, not the console" % (name, subsystem))
    return problems


VERSION_KEY = "VS_VERSION_INFO".encode("utf-16-le") + b"\0\0"
FIXED_SIGNATURE = 0xFEEF04BD


def version_blocks(data, at, end):
    """The blocks of a version resource from at to end, each as
    (key, value bytes, is text, children)."""
    blocks = []
    while at + 6 <= end:
        length, value_length, is_text = struct.unpack_from("<HHH", data, at)
        if length == 0:
            break
        key_end = at + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if is_text else value_length
        value = data[value_at:value_at + value_size]
        children_at = (value_at + value_size + 3) & ~3
        blocks.append((key, value, is_text, version_blocks(data, children_at, at + length)))
        at = (at + length + 3) & ~3
    return blocks


def version_problems(name, data, version):
    """The version resource: its numbers and its texts."""
    found = data.find(VERSION_KEY)
    if found < 6:
        return [name + " has no version resource"]
    root = version_blocks(data, found - 6, found - 6 + struct.unpack_from("<H", data, found - 6)[0])
    key, fixed, _, children = root[0]
    problems = []
    numbers = [int(n) for n in version.split(".")] + [0, 0, 0, 0]
    want = ((numbers[0] << 16 | numbers[1]), (numbers[2] << 16 | numbers[3]))
    if len(fixed) < 16 or struct.unpack_from("<I", fixed, 0)[0] != FIXED_SIGNATURE:
        problems.append(name + ": the version resource has no fixed file information")
    else:
        file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", fixed, 8)
        if (file_ms, file_ls) != want or (product_ms, product_ls) != want:
            problems.append("%s: version numbers %#x.%#x, not %s" % (name, file_ms, file_ls,
                                                                     version))
    texts = {}
    for key, _, _, tables in children:
        if key == "StringFileInfo":
            for _, _, _, values in tables:
                for text_key, value, _, _ in values:
                    texts[text_key] = value.decode("utf-16-le").rstrip("\0")
    program = name[:-len(".exe")].upper()
    wanted = {"ProductName": program, "InternalName": program, "OriginalFilename": name,
              "FileVersion": version, "ProductVersion": version}
    for key, value in wanted.items():
        if texts.get(key) != value:
            problems.append("%s: %s is %r, not %r" % (name, key, texts.get(key), value))
    if not texts.get("FileDescription"):
        problems.append(name + ": no FileDescription")
    if "CompanyName" in texts:
        problems.append(name + ": names a company")
    return problems


def main():
    windows_dir, zip_path, source_path, version, source_dir = sys.argv[1:6]
    problems = []
    want = "mervox-%s-win64.zip" % version
    if os.path.basename(zip_path) != want:
        problems.append("the zip is %s, not %s" % (os.path.basename(zip_path), want))
    more, files = distribution_problems(windows_dir, zip_path, source_path, SHIPPED, source_dir)
    problems += more
    for name, data in files.items():
        if name.endswith(".exe"):
            problems += exe_problems(name, data)
            problems += version_problems(name, data, version)
    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok   %s: %s; MERVOX.TXT %d lines, CR LF; no link time; dated, no extra"
              " fields, made again the same; version %s"
              % (os.path.basename(zip_path), ", ".join(SHIPPED),
                 files["MERVOX.TXT"].count(b"\r\n"), version))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
