"""The command line: --help, -h (and /? on Windows) and --version on Linux
and Windows, which end the program before it looks at any file; every
other argument, and every argument on DOS, is ignored.

The game folder of the option rows is the demo, with the answer 2 waiting
on standard input: a program that went on to the dialogue would patch
flight/DEMO.EXE. Beside it lies flight/WATCH.EXE, a FIFO with no writer:
opening it would block the program, and the row would time out.
"""
import dataclasses
import os

from e2e import scenarios_mervox, scenarios_mervox2
from lib.scenario import DOS, EVERYWHERE, FAULT, HOST, WINDOWS, Scenario, only

VERSION = "1.0.0"  # project() in CMakeLists.txt

OPTIONS_TAKEN = only(HOST, WINDOWS, why="its programs ignore their command line")


def usage(name, purpose, templates, windows):
    return ("Usage: %s [--help | --version]\n" % name + purpose +
            "Run it from the game's main directory, which holds its template files\n"
            + templates + ". It takes no other arguments.\n"
            + ("  --help, -h, /?  print this help and exit\n" if windows
               else "  --help, -h      print this help and exit\n")
            + "  --version       print the name and version and exit\n"
            + "The manual: "
            + ("MERVOX.TXT, beside the program\n" if windows
               else "/usr/share/doc/mervox/manual.txt\n"))


MERVOX2_PURPOSE = (
    "Installs one of the three variants of the high sensitivity joystick\n"
    "routine (original, dampened, bypass) in the Galmere executables,\n"
    "flight\\*.exe, in a dialogue on the console.\n")
MERVOX_PURPOSE = (
    "Calibrates the game port (here a simulated one, which always gives\n"
    "the counter 384) and installs the joystick routine carrying the\n"
    "measured latency counter in the Galmere executables, flight\\*.exe,\n"
    "or puts the original routine back, in a dialogue on the console.\n")
HELP = {
    "mervox2": lambda windows: usage("mervox2", MERVOX2_PURPOSE,
                                     "hs2.old, hs2.new, hs2.ign and hs2.rel", windows),
    "mervox": lambda windows: usage("mervox", MERVOX_PURPOSE, "jstk.old, jstk.new and jstk.rel",
                                    windows),
}
DEMO_GAME = {"mervox2": scenarios_mervox2.game({"DEMO.EXE": scenarios_mervox2.DEMO}),
             "mervox": scenarios_mervox.game({"DEMO.EXE": scenarios_mervox.DEMO})}


def watched_fifo(root):
    os.mkfifo(os.path.join(root, "flight", "WATCH.EXE"))


def option(name, program, args, stdout, windows_stdout=None, platforms=OPTIONS_TAKEN):
    """A row whose program prints stdout and ends, the game untouched."""
    per_platform = {WINDOWS: {"stdout": windows_stdout}} if windows_stdout else {}
    return Scenario(name, program, DEMO_GAME[program], b"2\n", stdout, "", 0, args=args,
                    setup=watched_fifo, platforms=platforms, per_platform=per_platform)


def ignored(name, args, platforms):
    """The demo row of MERVOX2, run with args that change nothing."""
    demo = next(s for s in scenarios_mervox2.SCENARIOS if s.name == "demo")
    return dataclasses.replace(demo, name=name, args=args, platforms=platforms)


SCENARIOS = [
    option("help", "mervox2", ("--help",), HELP["mervox2"](False), HELP["mervox2"](True)),
    option("helph", "mervox2", ("-h",), HELP["mervox2"](False), HELP["mervox2"](True)),
    option("mvhelp", "mervox", ("--help",), HELP["mervox"](False), HELP["mervox"](True)),
    option("version", "mervox2", ("--version",), "mervox2 %s\n" % VERSION),
    option("mvvers", "mervox", ("--version",), "mervox %s\n" % VERSION),
    # The first option acts; the arguments before it are ignored.
    option("helpargs", "mervox2", ("x", "--versio", "--help", "--version"),
           HELP["mervox2"](False), HELP["mervox2"](True)),
    option("winqmark", "mervox2", ("/?",), HELP["mervox2"](True), None,
           platforms=only(WINDOWS, why="/? asks for help on Windows alone")),
    # Arguments that are no option, everywhere; /? where it is none (on
    # Linux a file name, on DOS ignored as every argument is); and on DOS
    # and the test platform, whose programs never read their command line,
    # the options themselves: each runs the dialogue as without them.
    ignored("argsign", ("--verbose", "x", "/h", "-help"), EVERYWHERE),
    ignored("qmark", ("/?",), only(HOST, FAULT, DOS, why="/? asks for help on Windows")),
    ignored("doshelp", ("--help", "-h"), only(FAULT, DOS, why="its programs take --help")),
    ignored("dosvers", ("--version",), only(FAULT, DOS, why="its programs take --version")),
]
