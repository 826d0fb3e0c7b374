#!/usr/bin/env python3
"""Pictures on the emulated screen in DOSBox, compared with the oracle.

Produced programs are run under Xvfb; every screenshot (DOSBox's capture
key) must equal the screen that oracle_tool (tests/support) expects for the
picture at the mode's resolution:

  - svga_s3: pictures of 320x200, 640x480, 800x600, 1024x768 and
    1280x1024, each in modes 0 to 5 (one program a mode, five pictures
    stepped with keys), pixel for pixel;
  - vgaonly: the same pictures in mode 0; DOSBox captures mode 13h there
    as 640x400 RGB with red and blue cut to 5 bits, so it is halved and
    compared with a tolerance;
  - a three-picture slide show cycling backwards, stepped with keys (a
    cursor or function key one step) and ended by its stop key;
  - the plain converter's logo, then its usage text;
  - svga_et4000, svga_et3000, svga_paradise: 640x480 and the larger modes
    each adapter has, through its own mode numbers and bank registers;
  - animations at the edges of memory: a full-screen frame to be put back
    (disposal 3) at 640x480, which DOS has room to keep, and at 1024x768,
    which it has not (the frame then stays, as disposal 1 leaves it); and
    65,535 frames, which play until a key moves on; later frames drawn
    through the nearest colours of the table the first one loaded;
  - frames decoded while the frame before shows, screen-wide with
    transparent holes, at 320x200 and 640x480;
  - the animation and disposal tests of the conformance suite
    (../shared/gif-suite beside the checkout), each played once (its loop
    extension left out) with /autoscale: the last frame stays on the
    screen, as the oracle composes it.

  test_graphics.py --build BUILD [--only NAME ...]
"""

import argparse
import os
import subprocess
import sys
import tempfile

from e2e import cases
from pysupport import container, png, runner
from pysupport import dosbox as dh
from pysupport import gif as gw
from pysupport.gif import gif_size, test_picture, without_loop

MODE_SIZES = {0: (320, 200), 1: (640, 400), 2: (640, 480), 3: (800, 600), 4: (1024, 768), 5: (1280, 1024)}
PICTURE_SIZES = [(320, 200), (640, 480), (800, 600), (1024, 768), (1280, 1024)]
ESC = 27


class Context:
    def __init__(self, build):
        self.build = build
        self.tools = os.path.join(build, "dostools")
        with open(os.path.join(build, "VUEPAK.EXE"), "rb") as f:
            self.converter = f.read()
        self.oracle = png.Oracle(os.path.join(build, "tests", "oracle_tool"))
        if not os.path.exists(self.oracle.tool):
            raise dh.HarnessError("oracle_tool is not built (%s)" % self.oracle.tool)
        self.pictures = {}

    def picture(self, size, seed):
        key = (size, seed)
        if key not in self.pictures:
            self.pictures[key] = test_picture(size[0], size[1], seed)
        return self.pictures[key]

    def oracle_screen(self, gif, screen, autoscale=False):
        return self.oracle.screen(gif, screen, autoscale)

    def build_program(self, files, command, name):
        """Runs the converter headless in DOSBox; returns the produced file."""
        job = dh.Job("build", dict(files, **{"VUEPAK.EXE": self.converter}), [dh.Step(command)])
        r = dh.run_jobs([job], self.tools)["build"]
        if r.error:
            raise dh.HarnessError("building %s: %s" % (name, r.error))
        if r.results[0].rc != 0 or name not in r.results[0].files:
            raise dh.HarnessError("building %s: rc %d, %r" % (name, r.results[0].rc, r.results[0].stdout))
        return r.results[0].files[name]


compare_exact = png.differences


def compare_vga_capture(got, want, tolerance=10):
    """A 640x400 RGB capture of mode 13h against a 320x200 screen."""
    if (got.width, got.height) != (2 * want.width, 2 * want.height):
        return "capture %dx%d, wanted %dx%d" % (got.width, got.height, 2 * want.width, 2 * want.height)
    bad = 0
    first = None
    for y in range(want.height):
        for x in range(want.width):
            w = want.pixel(x, y)
            block = [got.pixel(2 * x + dx, 2 * y + dy) for dx in (0, 1) for dy in (0, 1)]
            if any(b != block[0] for b in block) or any(abs(a - b) > tolerance for a, b in zip(block[0], w)):
                bad += 1
                if first is None:
                    first = (x, y, block[0], w)
    if bad:
        return "%d pixels differ, the first at (%d, %d): %s, wanted %s" % (bad, *first)
    return None


def show_sequence(ctx, program, machine, expected, final_key=ESC, vga_capture=False, timeout=300,
                  keys=None, autoscale=False):
    """Runs a produced program; for each (gif, screen size) in expected,
    waits for the screen, compares it and presses a key (space, or the
    xdotool key names of keys in turn, and the final key after the last).
    Returns problems."""
    problems = []
    with dh.GraphicsSession({"SHOW.EXE": program}, "SHOW", machine=machine, timeout=timeout) as g:
        previous = None
        for i, (gif, screen) in enumerate(expected):
            want = ctx.oracle_screen(gif, screen, autoscale)
            size = (2 * screen[0], 2 * screen[1]) if vga_capture else screen
            compare = compare_vga_capture if vga_capture else compare_exact
            got, _ = g.capture_until(lambda image: compare(image, want) is None, size, differs_from=previous)
            error = compare(got, want)
            if error:
                problems.append("picture %d (%dx%d on %dx%d): %s" % (
                    i + 1, gif_size(gif)[0], gif_size(gif)[1], screen[0], screen[1], error))
            previous = got
            if i + 1 < len(expected):
                g.key(keys[i] if keys else "space")
            else:
                g.type_code(final_key)
        out, rc = g.wait_end()
        if rc != 0 or out != b"":
            problems.append("the program ended with rc %d and output %r" % (rc, out))
    return problems


def list_program(ctx, gifs, mode=None, options="", autoscale=False):
    files = {}
    lines = []
    for i, gif in enumerate(gifs):
        name = "P%d.GIF" % i
        files[name] = gif
        lines.append(name + (" /mode=%d" % mode if mode is not None else "") +
                     (" /autoscale" if autoscale else ""))
    files["SLIDES"] = ("\r\n".join(lines) + "\r\n").encode("ascii")
    return ctx.build_program(files, ("VUEPAK @slides show " + options).strip(), "SHOW.EXE")


def svga_s3_mode(mode):
    def test(ctx):
        gifs = [ctx.picture(s, 1 + i) for i, s in enumerate(PICTURE_SIZES)]
        program = list_program(ctx, gifs, mode)
        expected = [(gif, MODE_SIZES[mode]) for gif in gifs]
        return show_sequence(ctx, program, "svga_s3", expected)
    return test


def vgaonly_mode0(ctx):
    gifs = [ctx.picture(s, 1 + i) for i, s in enumerate(PICTURE_SIZES)]
    program = list_program(ctx, gifs, 0)
    expected = [(gif, MODE_SIZES[0]) for gif in gifs]
    return show_sequence(ctx, program, "vgaonly", expected, vga_capture=True)


def slide_show(ctx):
    # Written first, second, third; cycle 2 shows third, second, first,
    # third, ... until the stop key ('q'). A cursor or function key, which
    # reads as 0 and then its scan code, is one press: one step.
    gifs = [ctx.picture((320, 200), 11), ctx.picture((640, 480), 12), ctx.picture((320, 200), 13)]
    program = list_program(ctx, gifs, None, "/cycle=2 /stopkey=113")
    order = [2, 1, 0, 2, 1]
    expected = [(gifs[i], MODE_SIZES[0] if i != 1 else MODE_SIZES[2]) for i in order]
    return show_sequence(ctx, program, "svga_s3", expected, final_key=113,
                         keys=["Right", "F1", "Next", "space"])


def logo(ctx):
    problems = []
    gif = ctx.converter[-container.PAYLOAD:-container.PAYLOAD + container.LOGO_LENGTH]
    if runner.read_file(runner.LOGO) != gif:
        problems.append("the converter does not carry assets/logo.gif")
    want = ctx.oracle_screen(gif, (320, 200))
    with dh.GraphicsSession({"VUEPAK.EXE": ctx.converter}, "VUEPAK", machine="svga_s3") as g:
        got, _ = g.capture_until(lambda image: compare_exact(image, want) is None, (320, 200))
        error = compare_exact(got, want)
        if error:
            problems.append("logo: " + error)
        g.key("x")
        out, rc = g.wait_end()
        want_out = (cases.BANNER + cases.USAGE).replace("\n", "\r\n").encode("ascii")
        if rc != 1 or out != want_out:
            problems.append("after the logo: rc %d, output %r" % (rc, out))
    return problems


def chipsets(ctx):
    problems = []
    plans = {
        "svga_et4000": [2, 3, 4],
        "svga_et3000": [2, 3],
        "svga_paradise": [1, 2],
    }
    for machine, modes in plans.items():
        gifs = [ctx.picture(MODE_SIZES[m], 20 + m) for m in modes]
        files = {}
        lines = []
        for i, (gif, m) in enumerate(zip(gifs, modes)):
            files["P%d.GIF" % i] = gif
            lines.append("P%d.GIF /mode=%d" % (i, m))
        files["SLIDES"] = ("\r\n".join(lines) + "\r\n").encode("ascii")
        program = ctx.build_program(files, "VUEPAK @slides show", "SHOW.EXE")
        expected = [(gif, MODE_SIZES[m]) for gif, m in zip(gifs, modes)]
        problems += ["%s: %s" % (machine, p) for p in show_sequence(ctx, program, machine, expected)]
    return problems


def show_on_linux(ctx):
    """A slide show that VUEPAK.EXE built in DOSBox, shown by the Linux
    program (--show) with its screens saved (--png): the pictures in the
    order written, each as the oracle draws it."""
    gifs = [ctx.picture((320, 200), 31), ctx.picture((640, 480), 32), ctx.picture((800, 600), 33)]
    program = list_program(ctx, gifs)
    sizes = [MODE_SIZES[0], MODE_SIZES[2], MODE_SIZES[3]]
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "SHOW.EXE"), "wb") as f:
            f.write(program)
        env = {k: v for k, v in os.environ.items() if k not in ("VUEPAK_KEYS", "VUEPAK_CAPTURE_DIR")}
        proc = subprocess.run([os.path.join(ctx.build, "vuepak"), "--show", "SHOW.EXE", "--png", "shots"],
                              cwd=tmp, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        want = "".join("shots/%03d.png\n" % i for i in range(len(gifs))).encode()
        if proc.returncode != 0 or proc.stdout != want:
            return ["vuepak --show: exit %d, stdout %r, stderr %r" % (proc.returncode, proc.stdout, proc.stderr)]
        for i, (gif, size) in enumerate(zip(gifs, sizes)):
            got = png.read_png_file(os.path.join(tmp, "shots", "%03d.png" % i))
            problem = compare_exact(got, ctx.oracle_screen(gif, size))
            if problem:
                problems.append("picture %d: %s" % (i, problem))
    return problems


def bands(width, height, seed):
    return [((x + 2 * y + seed) // 3) % 16 for y in range(height) for x in range(width)]


def memory_edges(ctx):
    palette = [((i * 37) % 256, (i * 91) % 256, (255 - i * 13) % 256) for i in range(16)]
    corner = gw.Frame(8, 8, [15] * 64, left=4, top=4, delay=10)

    def put_back(w, h):
        # The first frame, a frame over all of it to be put back, a corner.
        return gw.animation(w, h, palette, [gw.Frame(w, h, bands(w, h, 0), delay=10),
                                            gw.Frame(w, h, bands(w, h, 7), delay=10, disposal=3), corner])

    # 65,535 one-pixel frames: the first 64 fill a square, the others draw
    # the same pixels again, so the screen stays once the square is whole.
    many = [gw.Frame(1, 1, [1 + i // 8 % 8], left=8 + i % 8, top=8 + i // 8 % 8, delay=2)
            for i in range(65535)]
    square = gw.animation(24, 24, palette, [gw.Frame(8, 8, [1 + i // 8 for i in range(64)], left=8, top=8)])
    kept = gw.animation(1024, 768, palette, [gw.Frame(1024, 768, bands(1024, 768, 7)), corner])
    # As ffmpeg writes them: the first frame with a table of its own, the
    # later ones with the screen's, drawn through the nearest colours
    # loaded (the map lives on the heap beside the decoder's buffers).
    turned = [(b, g, r) for r, g, b in palette]
    mapped = gw.animation(64, 40, turned, [gw.Frame(64, 40, bands(64, 40, 0), delay=10, palette=palette)] +
                          [gw.Frame(16, 8, [(i + k) % 16 for k in range(128)], left=4 * i, top=8 + 4 * i,
                                    delay=10, transparent=(i + 3) % 16) for i in range(4)])
    # Five pictures, the most a program holds: the heap then has the least.
    gifs = [put_back(640, 480), put_back(1024, 768), gw.animation(24, 24, palette, many), mapped, mapped]
    files = {"P%d.GIF" % i: gif for i, gif in enumerate(gifs)}
    files["SLIDES"] = b"P0.GIF /mode=2\r\nP1.GIF /mode=4\r\nP2.GIF /mode=0\r\nP3.GIF /mode=0\r\nP4.GIF\r\n"
    program = ctx.build_program(files, "VUEPAK @slides show", "SHOW.EXE")
    expected = [(gifs[0], MODE_SIZES[2]), (kept, MODE_SIZES[4]), (square, MODE_SIZES[0]), (mapped, MODE_SIZES[0]),
                (mapped, MODE_SIZES[0])]
    return show_sequence(ctx, program, "svga_s3", expected)


def held_frames(ctx):
    # Each later frame is decoded while the one before shows: screen-wide
    # images, holes of their transparent index 0 showing the frame before,
    # the last one lower down (at 640x480 its rows cross the window's 64 KB
    # steps). The last frame stays.
    palette = [((i * 53) % 256, (i * 29) % 256, (200 - i * 11) % 256) for i in range(16)]

    def holed(w, h, seed, step):
        return [0 if (i % w * 7 + i // w * 3) % step == 0 else v for i, v in enumerate(bands(w, h, seed))]

    def frames(w, h, top):
        return gw.animation(w, h, palette, [
            gw.Frame(w, h, bands(w, h, 0), delay=2),
            gw.Frame(w, h, holed(w, h, 5, 11), delay=2, disposal=1, transparent=0),
            gw.Frame(w, h - 2 * top, holed(w, h - 2 * top, 9, 4), top=top, delay=2, transparent=0)])

    gifs = [frames(640, 480, 40), frames(320, 200, 20)]
    files = {"P0.GIF": gifs[0], "P1.GIF": gifs[1], "SLIDES": b"P0.GIF /mode=2\r\nP1.GIF /mode=0\r\n"}
    program = ctx.build_program(files, "VUEPAK @slides show", "SHOW.EXE")
    return show_sequence(ctx, program, "svga_s3", [(gifs[0], MODE_SIZES[2]), (gifs[1], MODE_SIZES[0])])


SUITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "gif-suite")
SUITE_ANIMATIONS = ["animation", "animation-speed", "animation-no-delays", "animation-zero-delays",
                    "animation-multi-image", "animation-multi-image-explicit-zero-delay",
                    "gif87a-animation", "dispose-none", "dispose-keep", "dispose-restore-background",
                    "dispose-restore-previous", "transparent", "loop-once"]


def suite_animations(ctx):
    if not os.path.isdir(SUITE):
        print("the GIF suite is not at %s: nothing to test" % os.path.normpath(SUITE))
        return []
    problems = []
    # A program holds five pictures at most.
    for first in range(0, len(SUITE_ANIMATIONS), 5):
        names = SUITE_ANIMATIONS[first:first + 5]
        gifs = [without_loop(runner.read_file(os.path.join(SUITE, name + ".gif"))) for name in names]
        program = list_program(ctx, gifs, 0, autoscale=True)
        expected = [(gif, MODE_SIZES[0]) for gif in gifs]
        found = show_sequence(ctx, program, "svga_s3", expected, autoscale=True)
        if found:
            problems += found + ["the pictures in order: " + ", ".join(names)]
    return problems


TESTS = [("logo", logo), ("suite_animations", suite_animations), ("memory_edges", memory_edges), ("held_frames", held_frames), ("show_on_linux", show_on_linux), ("slide_show", slide_show), ("chipsets", chipsets),
         ("vgaonly_mode0", vgaonly_mode0)] + [("svga_s3_mode%d" % m, svga_s3_mode(m)) for m in range(6)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build")
    parser.add_argument("--source")
    parser.add_argument("--only", action="append")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    if args.list:
        print(";".join(name for name, _ in TESTS), end="")
        return 0
    if not args.build:
        parser.error("--build is required")
    ctx = Context(args.build)
    tests = dict(TESTS)
    names = [name for name, _ in TESTS if not args.only or name in args.only]
    return runner.run_tests(names, lambda name: tests[name](ctx), timed=True)


if __name__ == "__main__":
    sys.exit(main())
