#!/usr/bin/env python3
"""Builds the Debian package and checks it as a Linux user gets it.

usage: deb_check.py BUILD_DIR SOURCE_DIR [--required]

cpack -G DEB makes mervox_VERSION_ARCH.deb from the built tree; its control
file must name a section, the libraries it needs and a description of more
than one line; it must hold the two programs in /usr/bin, a compressed
manual page for each in section 1 and the manual, README, copyright and
changelog in /usr/share/doc/mervox, and there too the user's README and
the demo game folder, examples/galmere, as the sources hold it; lintian must
find no error in it. The manual pages give the options, and every /usr path
that the README, the manual pages and the installed programs' --help name
must be in the package. Then the package is installed into a scratch
root (dpkg --root, with an admin folder of its own that knows only the
host's packages the .deb depends on; as a user who is not root, unpacked
with dpkg -x), and the installed mervox2, run on a copy of the installed
demo with the answers "2" and "4", must give exactly what the built
mervox2 gives on a copy of examples/galmere: standard output, standard
error, exit status and every file afterwards.

Without dpkg-deb or lintian the check is skipped (exit 77), and fails with
--required (CI).
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # tests/
from lib import harness  # noqa: E402

ANSWERS = b"2\n4\n"
EXPECTED_FILES = [
    "./usr/bin/mervox", "./usr/bin/mervox2",
    "./usr/share/man/man1/mervox.1.gz", "./usr/share/man/man1/mervox2.1.gz",
    "./usr/share/doc/mervox/manual.txt", "./usr/share/doc/mervox/README",
    "./usr/share/doc/mervox/copyright", "./usr/share/doc/mervox/changelog.gz",
]
DOC = os.path.join("usr", "share", "doc", "mervox")
DEMO = os.path.join(DOC, "examples", "galmere")
# The /usr paths a text names (a man page's \- and \fB...\fR taken out).
USR_PATH = re.compile(rb"/usr/[A-Za-z0-9_./-]*[A-Za-z0-9_]")
MAN_SECTIONS = [b".SH NAME", b".SH SYNOPSIS", b".SH DESCRIPTION", b".SH FILES",
                b".SH EXIT STATUS", b".SH SEE ALSO"]


def run(command, **kw):
    return subprocess.run(command, capture_output=True, **kw)


def tree(root):
    """path -> bytes of every file below root."""
    out = {}
    for base, _, names in os.walk(root):
        for name in names:
            full = os.path.join(base, name)
            with open(full, "rb") as f:
                out[os.path.relpath(full, root)] = f.read()
    return out


def demo_run(program, demo, scratch, name):
    game = os.path.join(scratch, name)
    shutil.copytree(demo, game)
    done = subprocess.run([program], cwd=game, input=ANSWERS, capture_output=True)
    return done.stdout, done.stderr, done.returncode, tree(game)


def install(deb, root):
    """Installs deb into root as dpkg does on a system that has the host's
    packages that deb depends on; dpkg -x without root. Returns a problem
    or None."""
    if os.geteuid() != 0:
        done = run(["dpkg", "-x", deb, root])
        return None if done.returncode == 0 else "dpkg -x: " + done.stderr.decode()
    admin = os.path.join(root, "var", "lib", "dpkg")
    os.makedirs(os.path.join(admin, "info"))
    os.makedirs(os.path.join(admin, "updates"))
    depends = run(["dpkg-deb", "-f", deb, "Depends"]).stdout.decode()
    names = [d.split()[0].split(":")[0] for d in re.split(r"[,|]", depends) if d.strip()]
    status = b""
    for name in names:
        known = run(["dpkg-query", "-s", name])
        if known.returncode != 0:
            return "%s, which the package depends on, is not installed here" % name
        status += known.stdout.rstrip(b"\n") + b"\n\n"
        arch = run(["dpkg-query", "-W", "-f", "${Architecture}", name]).stdout.decode()
        list_name = name if arch == "all" else name + ":" + arch
        open(os.path.join(admin, "info", list_name + ".list"), "wb").close()
    with open(os.path.join(admin, "status"), "wb") as f:
        f.write(status)
    done = run(["dpkg", "--root", root, "--log", os.devnull, "-i", deb])
    if done.returncode != 0:
        return "dpkg --root -i: " + (done.stdout + done.stderr).decode()
    state = run(["dpkg", "--root", root, "-s", "mervox"]).stdout.decode()
    if "Status: install ok installed" not in state:
        return "dpkg --root -i left mervox not installed:\n" + state
    return None


def named_paths_missing(root, texts):
    """The /usr paths the texts name that are not in the installed tree."""
    missing = []
    for name, text in texts:
        for path in USR_PATH.findall(text.replace(b"\\-", b"-")):
            path = path.decode()
            if not os.path.exists(os.path.join(root, path.lstrip("/"))):
                missing.append("%s names %s, which the package does not install" % (name, path))
    return missing


def main():
    build_dir, source_dir = sys.argv[1:3]
    missing = [tool for tool in ("cpack", "dpkg-deb", "lintian") if not shutil.which(tool)]
    if missing:
        return harness.cannot_run("not installed: " + ", ".join(missing),
                                  harness.required(sys.argv[3:]))
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "out")
        made = run(["cpack", "-G", "DEB", "--config", os.path.join(build_dir, "CPackConfig.cmake"),
                    "-B", out], cwd=build_dir)
        debs = [f for f in os.listdir(out) if f.endswith(".deb")] if made.returncode == 0 else []
        if len(debs) != 1:
            print("FAIL cpack -G DEB: " + made.stdout.decode() + made.stderr.decode())
            return 1
        deb = os.path.join(out, debs[0])

        fields = {}
        for field in ("Package", "Version", "Section", "Depends", "Description"):
            fields[field] = run(["dpkg-deb", "-f", deb, field]).stdout.decode().strip()
        if not fields["Section"]:
            problems.append("no Section")
        if "libc6" not in fields["Depends"]:
            problems.append("Depends does not name libc6: %r" % fields["Depends"])
        if len(fields["Description"].splitlines()) < 3:
            problems.append("no long description: %r" % fields["Description"])
        want_name = "%s_%s_" % (fields["Package"], fields["Version"])
        if not debs[0].startswith(want_name):
            problems.append("%s is not named %sARCH.deb" % (debs[0], want_name))

        listing = run(["dpkg-deb", "-c", deb]).stdout.decode().splitlines()
        paths = {line.split()[-1] for line in listing}
        owners = {line.split()[1] for line in listing}
        problems += ["%s is not in the package" % p for p in EXPECTED_FILES if p not in paths]
        if owners != {"root/root"}:
            problems.append("files owned by %s" % sorted(owners))

        lint = run(["lintian", "--fail-on", "error", deb])
        report = lint.stdout.decode() + lint.stderr.decode()
        if lint.returncode != 0:
            problems.append("lintian:\n" + report)

        root = os.path.join(scratch, "root")
        failed = install(deb, root)
        if failed:
            problems.append(failed)
        else:
            texts = []
            for page in ("mervox.1.gz", "mervox2.1.gz"):
                with gzip.open(os.path.join(root, "usr/share/man/man1", page)) as f:
                    text = f.read()
                texts.append((page, text))
                problems += ["%s has no %s" % (page, s.decode()) for s in MAN_SECTIONS
                             if s not in text]
                for option in (b"\\-\\-help", b"\\-\\-version",
                               b"Every other argument is ignored"):
                    if option not in text:
                        problems.append("%s does not give %s" % (page, option.decode()))
            with open(os.path.join(root, DOC, "README"), "rb") as f:
                texts.append(("README", f.read()))
            # --help names the installed manual.
            for program in ("mervox2", "mervox"):
                done = subprocess.run([os.path.join(root, "usr", "bin", program), "--help"],
                                      capture_output=True, cwd=root)
                if done.returncode != 0 or b"/usr/share/doc/mervox/manual.txt" not in done.stdout:
                    problems.append("the installed %s --help (status %d) does not name the "
                                    "installed manual" % (program, done.returncode))
                texts.append((program + " --help", done.stdout))
            problems += named_paths_missing(root, texts)
            demo = os.path.join(source_dir, "examples", "galmere")
            installed_demo = os.path.join(root, DEMO)
            if not os.path.isdir(installed_demo):
                problems.append("no demo game folder in /" + DEMO)
                installed_demo = demo
            elif tree(installed_demo) != tree(demo):
                problems.append("/%s is not examples/galmere" % DEMO)
            installed = demo_run(os.path.join(root, "usr", "bin", "mervox2"), installed_demo,
                                 scratch, "a")
            built = demo_run(os.path.join(build_dir, "mervox2"), demo, scratch, "b")
            for what, got, want in zip(("standard output", "standard error", "exit status",
                                        "the game folder"), installed, built):
                if got != want:
                    problems.append("the installed mervox2 differs from the built one in " + what)
            if installed[2] != 0 or installed[3] == tree(demo):
                problems.append("the installed mervox2 did not patch the demo (status %d)"
                                % installed[2])

    for p in problems:
        print("FAIL " + p)
    if not problems:
        print("ok   %s: section %s, depends %s; lintian: no error; installed with %s; the "
              "README and the demo in /%s; the installed mervox2 patched a copy of the "
              "installed demo as the built one does"
              % (debs[0], fields["Section"], fields["Depends"],
                 "dpkg --root" if os.geteuid() == 0 else "dpkg -x", DOC))
        print(report.strip())
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
