#!/usr/bin/env python3
"""The Linux program's own options (--help, --version, --native, --show,
--png, unknown ones) and Linux paths as arguments.

  run_host_options.py --converter BUILD/vuepak --oracle BUILD/tests/oracle_tool
                      [--test NAME ...] [--list]

Every test works in a fresh folder holding the converter as VUEPAK.
"""

import os
import shutil
import subprocess
import sys

from e2e import cases
from pysupport import container, png, runner
from pysupport.gif import test_picture as picture

TIME_LIMIT = 30
ARGS = None

# Three pictures of distinct modes, in list order.
FIRST = picture(64, 40, 21)      # mode 0, 320 x 200
SECOND = picture(300, 300, 22)   # mode 1, 640 x 400
THIRD = picture(500, 450, 23)    # mode 2, 640 x 480
SLIDES = [(FIRST, (320, 200)), (SECOND, (640, 400)), (THIRD, (640, 480))]


class Folder(runner.Folder):
    def __init__(self):
        super().__init__(ARGS.converter, "vuepak-host-")

    def names(self):
        return sorted(os.listdir(self.path))

    def run(self, program, args, keys=None):
        """Runs a program of the folder (args: a list); no key script unless
        keys are given, and no input."""
        env = dict(os.environ)
        env.pop("VUEPAK_CAPTURE_DIR", None)
        env.pop("VUEPAK_KEYS", None)
        if keys is not None:
            env["VUEPAK_KEYS"] = keys
        try:
            return subprocess.run([self.file(program)] + args, cwd=self.path, env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=TIME_LIMIT)
        except subprocess.TimeoutExpired:
            return subprocess.CompletedProcess(program, -1, b"", b"no end within the time limit")


def outcome(proc):
    return "exit %d, stdout %r, stderr %r" % (proc.returncode, proc.stdout.decode("latin-1"),
                                             proc.stderr.decode("latin-1"))


def oracle_screen(folder, gif, size):
    return ORACLE.screen(gif, size)


def screens_problems(folder, dirname, pictures):
    """Problems unless dirname holds 000.png ... showing exactly these
    (gif, screen size), in order."""
    got = sorted(os.listdir(folder.file(dirname)))
    want = ["%03d.png" % i for i in range(len(pictures))]
    if got != want:
        return ["%s holds %s, wanted %s" % (dirname, got, want)]
    problems = []
    for name, (gif, size) in zip(want, pictures):
        shot = png.read_png_file(folder.file(os.path.join(dirname, name)))
        if not shot.same_pixels(oracle_screen(folder, gif, size)):
            problems.append("%s/%s is not the oracle's screen of a %dx%d picture"
                            % (dirname, name, *size))
    return problems


def build_slides(folder, options=(), native=False):
    for name, gif in (("FIRST.GIF", FIRST), ("SECOND.GIF", SECOND), ("THIRD.GIF", THIRD)):
        folder.write(name, gif)
    folder.write("SLIDES", b"first\nsecond\nthird\n")
    proc = folder.run("VUEPAK", (["--native"] if native else []) + ["@slides", "show"] + list(options))
    if proc.returncode != 0:
        raise AssertionError("building the slide show: " + outcome(proc))


# Tests ---------------------------------------------------------------------

def test_help_and_version():
    problems = []
    folder = Folder()
    folder.write("PIC.GIF", cases.PIC)
    for args in (["--help"], ["pic", "--help"]):
        proc = folder.run("VUEPAK", args)
        text = proc.stdout.decode("latin-1")
        if proc.returncode != 0 or cases.USAGE not in text:
            problems.append("%s: %s" % (args, outcome(proc)))
        for option in ("--native", "--show FILE", "--png DIR", "--html PAGE", "--version"):
            if option not in text:
                problems.append("%s: %s is not described" % (args, option))
    proc = folder.run("VUEPAK", ["--version"])
    if proc.returncode != 0 or proc.stdout != cases.BANNER.strip("\n").encode() + b"\n":
        problems.append("--version: " + outcome(proc))
    if folder.names() != ["PIC.GIF", "VUEPAK"]:
        problems.append("files written: %s" % folder.names())
    return problems


def test_option_errors():
    """Errors of the Linux program's options: a message on standard error
    that names the culprit, exit code 1, nothing written."""
    problems = []
    folder = Folder()
    folder.write("PIC.GIF", cases.PIC)
    table = [
        (["--fast", "pic"], "--fast"),
        (["pic", "--Native"], "--Native"),
        (["pic", "--show"], "--show"),
        (["--png"], "--png"),
        (["pic", "--html"], "--html"),
        (["--show", "MISSING.EXE"], "MISSING.EXE"),
        (["--show", "."], "."),
        (["--png", "PIC.GIF"], "PIC.GIF"),
        (["--png", "PIC.GIF/shots"], "PIC.GIF/shots"),
    ]
    for args, named in table:
        proc = folder.run("VUEPAK", args)
        err = proc.stderr.decode("latin-1")
        if proc.returncode != 1 or named not in err or proc.stdout:
            problems.append("%s: %s" % (args, outcome(proc)))
    # After "--" an argument is the core's again, here a picture name.
    proc = folder.run("VUEPAK", ["--", "--fast"])
    if proc.returncode != 1 or proc.stdout != (cases.BANNER + "Can't open input file --FAST.GIF\n").encode():
        problems.append("-- --fast: " + outcome(proc))
    if folder.names() != ["PIC.GIF", "VUEPAK"]:
        problems.append("files written: %s" % folder.names())
    return problems


def test_show_and_png():
    """--show and --png on MS-DOS and Linux programs: every picture's screen
    is saved in the order shown, once each, whatever the cycle, and the run
    ends without keys."""
    problems = []
    orders = [("", SLIDES), ("/cycle=1", SLIDES), ("/cycle=2", SLIDES[::-1]),
              ("/cycle=3", SLIDES[::-1])]
    for native in (False, True):
        for options, pictures in orders:
            folder = Folder()
            build_slides(folder, options.split(), native)
            what = "%s %s" % ("Linux" if native else "DOS", options or "/cycle=0")
            if native:
                proc = folder.run("SHOW.EXE", ["--png", "shots"])
            else:
                proc = folder.run("VUEPAK", ["--show", "SHOW.EXE", "--png", "shots"])
            printed = "".join("shots/%03d.png\n" % i for i in range(3)).encode()
            if proc.returncode != 0 or proc.stdout != printed:
                problems.append("%s: %s" % (what, outcome(proc)))
                continue
            problems += ["%s: %s" % (what, p) for p in screens_problems(folder, "shots", pictures)]
    # --show with keys: the program's own key waits and its stop key.
    folder = Folder()
    build_slides(folder)
    proc = folder.run("VUEPAK", ["--show", folder.file("SHOW.EXE")], keys="32,27")
    if proc.returncode != 0 or proc.stdout:
        problems.append("--show with keys 32, 27: " + outcome(proc))
    return problems


def test_show_long_name():
    """A file to show whose name is longer than the program's own path may be."""
    folder = Folder()
    build_slides(folder)
    deep = os.path.join(folder.path, "d" * 60, "e" * 60)
    os.makedirs(deep)
    shutil.copy(folder.file("SHOW.EXE"), os.path.join(deep, "Show.exe"))
    proc = folder.run("VUEPAK", ["--show", os.path.join(deep, "Show.exe"), "--png", "shots"])
    if proc.returncode != 0:
        return [outcome(proc)]
    return screens_problems(folder, "shots", SLIDES)


def test_png_makes_its_folder():
    folder = Folder()
    folder.write("PIC.GIF", cases.PIC)
    proc = folder.run("VUEPAK", ["pic"])
    proc = folder.run("VUEPAK", ["--show", "PIC.EXE", "--png", "new"])
    if proc.returncode != 0 or proc.stdout != b"new/000.png\n":
        return [outcome(proc)]
    return screens_problems(folder, "new", [(cases.PIC, (320, 200))])


def expected_container(folder, name, gif):
    """What the converter writes for one picture stored under name."""
    dos = ARGS.dos_image
    rec = container.record(name[:container.NAME_LENGTH - 1], len(gif), stored_offset=len(dos))
    return dos + gif + rec + container.tail(1)


def dos_name(path):
    return path.upper().replace("/", "\\")


def test_absolute_paths():
    """Absolute paths, as a picture and as the output, bind the picture
    named, whatever the case of its name."""
    problems = []
    folder = Folder()
    folder.write("pics/Pic.gif", cases.PIC)
    folder.write("decoy/PIC.GIF", cases.B)
    picture = folder.file("pics/Pic.gif")
    table = [
        ([picture], folder.file("pics/PIC.EXE")),
        ([picture, folder.file("decoy/out")], folder.file("decoy/OUT.EXE")),
        (["/mode=1", picture, folder.file("decoy/New.exe")], folder.file("decoy/NEW.EXE")),
    ]
    for args, output in table:
        proc = folder.run("VUEPAK", args)
        want_name = dos_name(picture)
        if proc.returncode != 0 or (" Input: %s, length %d\n" % (want_name, len(cases.PIC))).encode() \
                not in proc.stdout:
            problems.append("%s: %s" % (args, outcome(proc)))
            continue
        with open(output, "rb") as f:
            got = f.read()
        want = bytearray(expected_container(folder, want_name, cases.PIC))
        if "/mode=1" in args:
            container.set_record(want, container.last_record_at(want), mode=1)
        if got != bytes(want):
            problems.append("%s: %s does not hold the picture as it should" % (args, output))
    # An unknown option stays one even when a file of that name might be
    # made in the root folder.
    proc = folder.run("VUEPAK", [picture, "/fast"])
    if proc.returncode != 1 or proc.stdout != (cases.BANNER + cases.USAGE).encode():
        problems.append("/fast: " + outcome(proc))
    return problems


def test_path_of_120_characters():
    """A picture named by a path of 120 characters is opened by its whole
    name; its record keeps the first 69 characters; an output name is never
    made from a cut name."""
    problems = []
    folder = Folder()
    base = folder.path + "/"
    rest = 120 - len(base) - len("/pic.gif")
    if rest < 10:
        return ["the temporary folder's path is too long for this test"]
    deep = base + "x" * (rest // 2) + "/" + "y" * (rest - rest // 2 - 1)
    picture = deep + "/pic.gif"
    assert len(picture) == 120, len(picture)
    folder.write(picture, cases.PIC)
    proc = folder.run("VUEPAK", [picture, "out"])
    if proc.returncode != 0:
        problems.append("with an output name: " + outcome(proc))
    elif folder.read("OUT.EXE") != expected_container(folder, dos_name(picture), cases.PIC):
        problems.append("OUT.EXE does not hold the picture with the first 69 characters of its name")
    # Relative, from the folder: the same 120 characters less the folder.
    relative = os.path.relpath(picture, folder.path)
    proc = folder.run("VUEPAK", [relative, "out2"])
    behind = container.RECORD + container.TAIL
    if proc.returncode != 0 or folder.read("OUT2.EXE")[-behind - len(cases.PIC):-behind] != cases.PIC:
        problems.append("a relative path: " + outcome(proc))
    # A list file's lines follow the command line's rules: read whole,
    # however long, and an absolute path is a name.
    longer = os.path.dirname(relative) + "/." * 60 + "/pic.gif"
    for line, output in ((relative, "OUT3.EXE"), (picture, "OUT4.EXE"), (longer, "OUT5.EXE")):
        folder.write("LIST", line.encode() + b" /mode=2\n")
        proc = folder.run("VUEPAK", ["@list", output])
        name = dos_name(line) if line.startswith("/") else line.upper()
        rec = bytearray(cases.record(name[:69], len(cases.PIC), mode=2))
        if proc.returncode != 0 or \
                folder.read(output) != ARGS.dos_image + cases.PIC + rec + cases.tail(1, stop_key=27):
            problems.append("a list file naming %s: %s" % (line, outcome(proc)))
    # Without an output name the output is named after all 120 characters,
    # beside the picture.
    proc = folder.run("VUEPAK", [picture])
    if proc.returncode != 0 or \
            folder.read(deep + "/PIC.EXE") != expected_container(folder, dos_name(picture), cases.PIC):
        problems.append("without an output name: " + outcome(proc))
    return problems


def test_show_is_case_blind():
    """--show finds its file whatever the case of its name, as every other
    name is found; a name matching exactly wins."""
    problems = []
    folder = Folder()
    folder.write("PIC.GIF", cases.PIC)
    folder.write("B.GIF", cases.B)
    for args, name in ((["pic", "one"], "SMALL1.EXE"), (["b", "two"], "small1.exe")):
        proc = folder.run("VUEPAK", args)
        if proc.returncode != 0:
            return ["building %s: %s" % (args, outcome(proc))]
        os.rename(folder.file(args[1].upper() + ".EXE"), folder.file(name))
    for name, gif in (("small1.exe", cases.B), ("SMALL1.EXE", cases.PIC), ("Small1.Exe", cases.B)):
        if name == "Small1.Exe":
            os.remove(folder.file("small1.exe"))
            gif = cases.PIC
        shots = "shots-" + name
        proc = folder.run("VUEPAK", ["--show", name, "--png", shots])
        if proc.returncode != 0:
            problems.append("--show %s: %s" % (name, outcome(proc)))
            continue
        problems += ["--show %s: %s" % (name, p) for p in screens_problems(folder, shots, [(gif, (320, 200))])]
    return problems


def test_control_bytes_are_shown_escaped():
    """Names holding control bytes are never written raw to the terminal."""
    folder = Folder()
    proc = folder.run("VUEPAK", ["--show", "\x1b[2Jgone"])
    if proc.returncode != 1 or b"\x1b" in proc.stderr or b"\\x1B[2Jgone" not in proc.stderr:
        return [outcome(proc)]
    return []


TESTS = runner.tests_of(globals())
ORACLE = None


def main():
    global ARGS, ORACLE
    parser = runner.parser()
    parser.add_argument("--dos", help="VUEPAK.EXE (default: beside the converter)")
    ARGS = runner.parse(parser, TESTS, ("converter", "oracle"))
    ORACLE = png.Oracle(ARGS.oracle, TIME_LIMIT)
    dos = ARGS.dos or os.path.join(os.path.dirname(ARGS.converter), "VUEPAK.EXE")
    with open(dos, "rb") as f:
        ARGS.dos_image = f.read()[:-container.PAYLOAD]
    return runner.run_tests(ARGS.test or list(TESTS), lambda name: TESTS[name]())


if __name__ == "__main__":
    sys.exit(main())
