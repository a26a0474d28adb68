"""Windows programs under wine, for the tests.

One wine environment per user: its prefix in a temporary folder (never the
user's home), one persistent wine server for all the starts, and wine's own
services started once by a first program whose streams go nowhere (a
service started by a program under test would inherit its pipes and hold
them open). Every start runs under `setarch -R`: without address space
randomisation wine never fails to map its shared user data, which otherwise
happens about once in thousands of starts.
"""
import os
import platform
import shutil
import subprocess

LOADER_PLACES = ["/usr/lib/wine/wine64", "/usr/lib64/wine/wine64", "/opt/wine-stable/bin/wine64"]
SERVER_PLACES = ["/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver"]


def find_loader():
    """The wine64 loader, which Debian's wine64 package installs off PATH."""
    found = shutil.which("wine64")
    if found:
        return found
    try:
        listed = subprocess.run(["dpkg", "-L", "wine64"], capture_output=True, text=True).stdout
        for line in listed.splitlines():
            if (os.path.basename(line) == "wine64" and "/lib" in line and os.path.isfile(line)
                    and os.access(line, os.X_OK)):
                return line
    except OSError:
        pass
    for place in LOADER_PLACES:
        if os.access(place, os.X_OK):
            return place
    return None


def find_server():
    """The server beside the loader first: the two must be of one wine."""
    loader = find_loader()
    beside = [os.path.join(os.path.dirname(loader), n) for n in ("wineserver64", "wineserver")
              ] if loader else []
    for place in beside + [shutil.which("wineserver")] + SERVER_PLACES:
        if place and os.access(place, os.X_OK):
            return place
    return None


def missing():
    """Why the Windows programs cannot run here, or None."""
    if find_loader() is None:
        return "wine64 is not installed (its loader was not found)"
    if find_server() is None:
        return "wineserver is not installed"
    if shutil.which("setarch") is None:
        return "setarch is not installed"
    return None


class Wine:
    def __init__(self, folder, user=None):
        """A wine environment whose prefix lies in folder (made here), for
        user (None: the caller's own)."""
        self.loader = find_loader()
        self.server = find_server()
        self.user = user
        self.prefix = os.path.join(folder, "prefix")
        os.makedirs(self.prefix)
        if user:
            # wine refuses a prefix that is not the user's own.
            shutil.chown(folder, user)
            shutil.chown(self.prefix, user)
        env = {k: v for k, v in os.environ.items() if not k.startswith("WINE")}
        env.pop("DISPLAY", None)       # no window, no X server
        env.pop("WAYLAND_DISPLAY", None)
        env.update(WINEPREFIX=self.prefix, WINEDEBUG="-all", WINELOADER=self.loader,
                   WINEDLLOVERRIDES="mscoree,mshtml=", HOME=folder)
        self.env = env
        self.arch = platform.machine()

    def command(self, program, *args):
        return ["setarch", self.arch, "-R", self.loader, program] + list(args)

    def run(self, program, *args, **kwargs):
        return subprocess.run(self.command(program, *args), env=self.env, user=self.user,
                              **kwargs)

    def popen(self, program, *args, **kwargs):
        return subprocess.Popen(self.command(program, *args), env=self.env, user=self.user,
                                **kwargs)

    def start(self, first_program, folder):
        """Starts the wine server for good and, with first_program run in
        folder, the prefix and wine's services."""
        subprocess.run([self.server, "-p"], env=self.env, user=self.user, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        self.run(first_program, cwd=folder, stdin=subprocess.DEVNULL,
                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)

    def stop(self):
        subprocess.run([self.server, "-k"], env=self.env, user=self.user,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run([self.server, "-w"], env=self.env, user=self.user, timeout=60,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
