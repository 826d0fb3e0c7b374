#!/usr/bin/env python3
"""Produced programs on Linux, showing pictures on the host's video model.

  run_viewer_linux.py --converter BUILD/vuepak --oracle BUILD/tests/oracle_tool
                      [--test NAME ...] [--logo assets/logo.gif]

The model saves the screen each time the program reads a key
(VUEPAK_CAPTURE_DIR), so every picture the show waits on is seen; each is
compared pixel for pixel with the oracle's screen for that picture.
"""

import os
import shutil
import subprocess
import sys

from e2e import cases
from pysupport import container, png, runner
from pysupport.gif import test_picture as picture
from pysupport.png import read_png_file

TIME_LIMIT = 30
ARGS = None

# Pictures of distinct heights, so each shows in its own mode.
FIRST = picture(64, 40, 11)      # mode 0, 320 x 200
SECOND = picture(300, 300, 12)   # mode 1, 640 x 400
THIRD = picture(500, 450, 13)    # mode 2, 640 x 480
SCREENS = {0: (320, 200), 1: (640, 400), 2: (640, 480), 3: (800, 600), 4: (1024, 768),
           5: (1280, 1024)}


class Folder(runner.Folder):
    def __init__(self):
        super().__init__(ARGS.converter, "vuepak-view-")

    def run(self, program, args="", keys="", env=None):
        """Runs a program of the folder; the converter writes Linux programs."""
        if program == "VUEPAK":
            args = ("--native " + args).strip()
        screens = self.file("screens")
        shutil.rmtree(screens, ignore_errors=True)
        os.mkdir(screens)
        environment = runner.without_display(os.environ)
        environment.update({"VUEPAK_KEYS": keys, "VUEPAK_CAPTURE_DIR": screens,
                            "VUEPAK_VIDEO_LOG": self.file("video.log")})
        environment.update(env or {})
        try:
            proc = subprocess.run([self.file(program)] + args.split(), cwd=self.path,
                                  env=environment, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=TIME_LIMIT)
        except subprocess.TimeoutExpired:
            proc = subprocess.CompletedProcess(program, -1, b"", b"no end within the time limit")
        shots = [os.path.join(screens, n) for n in sorted(os.listdir(screens))]
        return proc, shots


def expected_screen(folder, gif, size, autoscale=False):
    return ORACLE.screen(gif, size, autoscale)


def shows(folder, shots, pictures):
    """Problems unless the shots show exactly these (gif, screen size)."""
    problems = []
    if len(shots) != len(pictures):
        return ["%d screens captured, wanted %d" % (len(shots), len(pictures))]
    for i, (shot, (gif, size)) in enumerate(zip(shots, pictures)):
        got = read_png_file(shot)
        want = expected_screen(folder, gif, size)
        if (got.width, got.height) != size:
            problems.append("screen %d is %dx%d, wanted %dx%d" % (i, got.width, got.height, *size))
        elif not got.same_pixels(want):
            problems.append("screen %d differs from the oracle's" % i)
    return problems


def ends_in_text_mode(folder):
    modes = folder.mode_sets()
    return [] if modes and modes[-1] == 3 else ["the last mode set is %r, not text mode 3" % modes[-1:]]


def build_three(folder):
    for name, gif in (("FIRST.GIF", FIRST), ("SECOND.GIF", SECOND), ("THIRD.GIF", THIRD)):
        folder.write(name, gif)
    folder.write("SLIDES", b"first\nsecond\nthird\n")
    proc, _ = folder.run("VUEPAK", "@slides show")
    assert proc.returncode == 0, proc.stdout


def test_cycles():
    folder = Folder()
    build_three(folder)
    f, s, t = (FIRST, SCREENS[0]), (SECOND, SCREENS[1]), (THIRD, SCREENS[2])
    problems = []
    for args, keys, pictures in (
            ("", "32,32,32", [f, s, t]),
            ("/cycle=1", "32,32,32,32,27", [f, s, t, f, s]),
            ("/cycle=2", "32,32,32,27", [t, s, f, t]),
            ("/cycle=3", "32,32,32", [t, s, f]),
            ("", "27", [f]),
            ("/cycle=1 /stopkey=13", "27,27,27,13", [f, s, t, f])):
        proc, shots = folder.run("SHOW.EXE", args, keys)
        found = shows(folder, shots, pictures)
        if proc.returncode != 0:
            found.append("exit code %d: %r" % (proc.returncode, proc.stderr))
        found += ends_in_text_mode(folder)
        problems += ["SHOW %s, keys %s: %s" % (args, keys, p) for p in found]
    return problems


def test_function_keys_and_picture_stop_key():
    """A function or cursor key is one press: its 0 and its scan code are
    read together (the model saves the screen at both reads), and the scan
    code counts only as a stop key."""
    folder = Folder()
    build_three(folder)
    f, s, t = (FIRST, SCREENS[0]), (SECOND, SCREENS[1]), (THIRD, SCREENS[2])
    problems = []
    for args, keys, pictures in (
            # ArrowRight and F1 each step once.
            ("/cycle=1 /stopkey=27", "0:77,0:59,27", [f, f, s, s, t]),
            # A stop key given as a scan code ends the show at its press.
            ("/cycle=1 /stopkey=59", "32,0:59", [f, s, s]),
            # No stop key (0): a function key, read as 0, ends the show.
            ("/cycle=1 /stopkey=0", "32,65,0:68", [f, s, t, t])):
        proc, shots = folder.run("SHOW.EXE", args, keys)
        found = shows(folder, shots, pictures)
        if proc.returncode != 0:
            found.append("exit code %d: %r" % (proc.returncode, proc.stderr))
        problems += ["SHOW %s, keys %s: %s" % (args, keys, p) for p in found]
    # A picture's own stop key: other keys are dropped, its key or the
    # show's ends it, also when it is a scan code.
    folder.write("PIC.GIF", FIRST)
    proc, _ = folder.run("VUEPAK", "pic one")
    data = bytearray(folder.read("ONE.EXE"))
    for picture_key, keys, reads in ((32, "65,66,32", 3), (32, "65,27", 2), (32, "0:59,32", 3),
                                     (59, "0:60,32,0:59", 5), (59, "0:59", 2)):
        container.set_record(data, container.last_record_at(data), stop_key=picture_key)
        container.set_tail(data, stop_key=27)
        folder.write("STOPS.EXE", bytes(data))
        os.chmod(folder.file("STOPS.EXE"), 0o755)
        proc, shots = folder.run("STOPS.EXE", "", keys)
        if len(shots) != reads or proc.returncode != 0:
            problems.append("picture stop key %d, keys %s: %d key reads, exit %d"
                            % (picture_key, keys, len(shots), proc.returncode))
    return problems


def test_mode_by_height_and_record():
    folder = Folder()
    problems = []
    for width, height, option, mode in ((64, 200, "", 0), (64, 350, "", 1), (640, 480, "", 2),
                                        (64, 600, "", 3), (64, 768, "", 4), (64, 1024, "", 4),
                                        (32, 1025, "", 5), (1024, 200, "", 0),
                                        (64, 40, "/mode=3", 3), (64, 40, "/mode=9", 5)):
        gif = picture(width, height, width + height)
        folder.write("P.GIF", gif)
        folder.run("VUEPAK", "p p %s" % option)
        proc, shots = folder.run("P.EXE", "", "32")
        found = shows(folder, shots, [(gif, SCREENS[mode])])
        problems += ["%dx%d %s: %s" % (width, height, option, p) for p in found]
    return problems


def test_autoscale():
    folder = Folder()
    gif = picture(300, 200, 5)
    folder.write("P.GIF", gif)
    folder.run("VUEPAK", "p /mode=2 /autoscale")
    proc, shots = folder.run("P.EXE", "", "32")
    want = expected_screen(folder, gif, SCREENS[2], autoscale=True)
    got = read_png_file(shots[0])
    return [] if got.same_pixels(want) else ["the enlarged picture differs from the oracle's"]


def test_keep_screen():
    folder = Folder()
    folder.write("PIC.GIF", FIRST)
    folder.run("VUEPAK", "pic show")
    data = bytearray(folder.read("SHOW.EXE"))
    container.set_tail(data, keep_screen=1)
    folder.write("KEEP.EXE", bytes(data))
    os.chmod(folder.file("KEEP.EXE"), 0o755)
    proc, shots = folder.run("KEEP.EXE", "", "32")
    modes = folder.mode_sets()
    if proc.returncode != 0 or len(shots) != 1 or modes[-1] != 0x13:
        return ["kept screen: exit %d, modes set %r" % (proc.returncode, modes)]
    return []


def test_failure_after_a_picture():
    folder = Folder()
    build_three(folder)
    data = bytearray(folder.read("SHOW.EXE"))
    # The second picture's data begin right after the first picture's record.
    image = len(folder.read("VUEPAK")) - container.PAYLOAD
    second = image + len(FIRST) + container.RECORD
    assert data[second:second + 3] == b"GIF"
    data[second] = ord("X")
    folder.write("BROKEN.EXE", bytes(data))
    os.chmod(folder.file("BROKEN.EXE"), 0o755)
    proc, shots = folder.run("BROKEN.EXE", "", "32")
    problems = shows(folder, shots, [(FIRST, SCREENS[0])])
    want = cases.BANNER + "Not a GIF type file!  Corrupted program.\n"
    if proc.returncode != 1 or proc.stdout.decode() != want:
        problems.append("exit %d, stdout %r" % (proc.returncode, proc.stdout))
    return problems + ends_in_text_mode(folder)


def test_fifty_rows_come_back():
    folder = Folder()
    folder.write("PIC.GIF", FIRST)
    folder.run("VUEPAK", "pic show")
    proc, shots = folder.run("SHOW.EXE", "", "32", {"VUEPAK_TEXT_ROWS": "50"})
    # The frames waited for after the return to text mode read 3DAh only.
    log = [l for l in folder.read("video.log").decode().splitlines() if not l.startswith("in 3DAh")]
    tail = log[-12:]
    if not any(l.startswith("int10 ax=1112") for l in tail) or proc.returncode != 0:
        return ["no 8x8 font load after the picture: %r" % tail]
    return ends_in_text_mode(folder)


def test_no_vga():
    folder = Folder()
    folder.write("PIC.GIF", FIRST)
    folder.run("VUEPAK", "pic show")
    proc, shots = folder.run("SHOW.EXE", "", "", {"VUEPAK_ADAPTER": "ega"})
    want = cases.BANNER + "Can't initialize VGA graphics!\n"
    if proc.returncode != 1 or proc.stdout.decode() != want or shots:
        return ["exit %d, stdout %r" % (proc.returncode, proc.stdout)]
    return []


def test_refused_modes():
    # Boards whose BIOS lacks modes of their chip's table (as DOSBox-X's):
    # the picture shows in the lower mode that was really set.
    folder = Folder()
    problems = []
    for adapter, refused, size, screen in (("svga_s3", "105,107", (64, 768), SCREENS[3]),
                                           ("svga_et4000", "38", (64, 768), SCREENS[3]),
                                           ("ati", "61,62,63,64", (640, 480), SCREENS[0])):
        gif = picture(size[0], size[1], size[1])
        folder.write("P.GIF", gif)
        folder.run("VUEPAK", "p p")
        proc, shots = folder.run("P.EXE", "", "32", {"VUEPAK_ADAPTER": adapter,
                                                     "VUEPAK_REFUSED_MODES": refused})
        found = shows(folder, shots, [(gif, screen)]) + ends_in_text_mode(folder)
        if proc.returncode != 0:
            found.append("exit %d, stdout %r" % (proc.returncode, proc.stdout))
        problems += ["%s without %s: %s" % (adapter, refused, p) for p in found]
    return problems


def test_logo():
    folder = Folder()
    proc, shots = folder.run("VUEPAK", "", "32")
    with open(ARGS.logo, "rb") as f:
        logo = f.read()
    problems = shows(folder, shots, [(logo, SCREENS[0])])
    want = cases.BANNER + cases.USAGE
    if proc.returncode != 1 or proc.stdout.decode() != want:
        problems.append("exit %d, stdout %r" % (proc.returncode, proc.stdout))
    return problems + ends_in_text_mode(folder)


TESTS = runner.tests_of(globals())
ORACLE = None


def main():
    global ARGS, ORACLE
    ARGS = runner.parse(runner.parser(logo=True), TESTS, ("converter", "oracle"))
    ORACLE = png.Oracle(ARGS.oracle, TIME_LIMIT)
    return runner.run_tests(ARGS.test or list(TESTS), lambda name: TESTS[name]())


if __name__ == "__main__":
    sys.exit(main())
