"""What the test scripts share to run: the options of a script of named
tests, the pass/fail loop, and for the Linux scripts a work folder with the
converter in it and an environment without a display.
"""

import argparse
import os
import re
import shutil
import sys
import tempfile
import time
import traceback

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LOGO = os.path.join(SOURCE, "assets", "logo.gif")


class HarnessError(Exception):
    """A test could not be run as planned: a tool is missing, an emulator
    did not start or did not end in time. The test fails with the reason."""


def without_display(environment, also=()):
    """The environment with no display in it (nor the variables named in
    also): the programs draw on the model whatever display the test runner
    has."""
    env = dict(environment)
    for name in ("DISPLAY", "WAYLAND_DISPLAY") + tuple(also):
        env.pop(name, None)
    return env


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def write_file(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# Files past this size (the sparse pictures of gigabytes that some cases
# make) are not read: their content would fill the machine's memory, and no
# case compares it.
LARGEST_READ = 64 * 2 ** 20


def folder_files(path):
    """The files of a folder (not its folders), by upper-case name; none if
    there is no such folder. A file larger than LARGEST_READ stands as a
    line naming its size."""
    files = {}
    if os.path.isdir(path):
        for name in os.listdir(path):
            full = os.path.join(path, name)
            if os.path.isfile(full):
                size = os.path.getsize(full)
                if size > LARGEST_READ:
                    files[name.upper()] = b"<%d bytes, not read>" % size
                else:
                    files[name.upper()] = read_file(full)
    return files


class Folder:
    """A fresh temporary folder holding the converter as VUEPAK."""

    def __init__(self, converter, prefix):
        self.tmp = tempfile.TemporaryDirectory(prefix=prefix)
        self.path = self.tmp.name
        shutil.copy2(converter, self.file("VUEPAK"))

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        write_file(self.file(name), data)

    def read(self, name):
        return read_file(self.file(name))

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
    if getattr(args, "list", False):
        print(";".join(names), end="")
        sys.exit(0)
    if any(not getattr(args, name) for name in required):
        parser.error(" and ".join("--" + name for name in required) + " are required")
    return args


def print_outcome(name, problems, seconds=None):
    """Prints PASS or FAIL with the problems; gives 1 for a failure."""
    took = "" if seconds is None else " (%.1f s)" % seconds
    print("%s %s%s" % ("PASS" if not problems else "FAIL", name, took))
    for p in problems:
        print("    " + str(p).replace("\n", "\n    "))
    sys.stdout.flush()
    return 1 if problems else 0


def problems_of(run, name):
    """run(name)'s list of problems; an exception it raises is one too."""
    try:
        return list(run(name))
    except HarnessError as e:
        return ["harness: %s" % e]
    except Exception as e:  # the test failed; its cause is its report
        return ["%s: %s" % (type(e).__name__, e),
                traceback.format_exc().rstrip()]


def run_tests(names, run, timed=False):
    """Runs run(name), which gives a list of problems, for each name; prints
    each outcome and the count. Gives the exit status: 1 if any failed."""
    failed = 0
    for name in names:
        t0 = time.monotonic()
        problems = problems_of(run, name)
        failed += print_outcome(name, problems, time.monotonic() - t0 if timed else None)
    print("%d passed, %d failed" % (len(names) - failed, failed))
    return 1 if failed else 0


def report(name, problems):
    """run_tests for a script that is one test and has found its problems."""
    return run_tests([name], lambda _: problems)
