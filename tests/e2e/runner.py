"""What the Linux test scripts share: the work folder with the converter in
it, an environment without a display, and the running of named tests.
"""

import argparse
import os
import re
import shutil
import sys
import tempfile

import cases

HERE = os.path.dirname(os.path.abspath(__file__))
LOGO = os.path.join(HERE, "..", "..", "assets", "logo.gif")


def without_display(environment, also=()):
    """The environment with no display in it (nor the variables named in
    also): the programs draw on the model whatever display the test runner
    has."""
    env = dict(environment)
    for name in ("DISPLAY", "WAYLAND_DISPLAY") + tuple(also):
        env.pop(name, None)
    return env


class Folder:
    """A fresh temporary folder holding the converter as VUEPAK."""

    def __init__(self, converter, prefix):
        self.tmp = tempfile.TemporaryDirectory(prefix=prefix)
        self.path = self.tmp.name
        shutil.copy2(converter, self.file("VUEPAK"))

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        path = self.file(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def mode_sets(self):
        """The BIOS mode numbers set, in order (VESA modes as 1xx), from the
        video log (VUEPAK_VIDEO_LOG=video.log)."""
        modes = []
        for line in self.read("video.log").decode().splitlines():
            m = re.match(r"int10 ax=(....) bx=(....)", line)
            if not m:
                continue
            ax, bx = int(m.group(1), 16), int(m.group(2), 16)
            if ax >> 8 == 0:
                modes.append(ax & 0xFF)
            elif ax == 0x4F02:
                modes.append(bx & 0x1FF)
        return modes


def tests_of(namespace):
    """A script's test_ functions by name, without the test_."""
    return {name[5:]: fn for name, fn in sorted(namespace.items()) if name.startswith("test_")}


def parser(logo=False):
    """The options of a script of named tests: the programs, --test NAME
    (repeatable; all tests without it) and --list."""
    p = argparse.ArgumentParser()
    p.add_argument("--converter")
    p.add_argument("--oracle")
    if logo:
        p.add_argument("--logo", default=LOGO)
    p.add_argument("--test", action="append")
    p.add_argument("--list", action="store_true")
    return p


def parse(parser, names, required=()):
    """The parsed command line. With --list the names are printed, separated
    by semicolons, and the script ends there, as with --help."""
    args = parser.parse_args()
    if args.list:
        print(";".join(names), end="")
        sys.exit(0)
    if any(not getattr(args, name) for name in required):
        parser.error(" and ".join("--" + name for name in required) + " are required")
    return args


def run_tests(names, run):
    """Runs run(name), which gives a list of problems, for each name; prints
    each outcome and the count. Gives the exit status: 1 if any failed."""
    failed = 0
    for name in names:
        failed += cases.print_outcome(name, run(name))
    print("%d passed, %d failed" % (len(names) - failed, failed))
    return 1 if failed else 0
