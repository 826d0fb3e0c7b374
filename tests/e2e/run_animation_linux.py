#!/usr/bin/env python3
"""Animations on Linux, frame by frame, through --png.

  run_animation_linux.py --converter BUILD/vuepak [--test NAME ...] [--list]

suite: every test of the conformance suite (../shared/gif-suite beside the
checkout) that lists its frames is made into a program and shown with
--png; the screens saved must be exactly its frames, in order, each pixel
as the DAC shows it: the frame's colour taken to the DAC's 6 bits, and the
background colour where the frame is transparent.

fixture: animations made here for what the suite leaves out, each frame
composed here as a GIF89a viewer composes it (the canvas in the
background colour, transparent pixels left, disposal after each frame,
a later table's colours shown as the nearest loaded ones):
  - disposal 3 of a sprite moving over a photograph;
  - a local table on a later frame;
  - transparency in the first frame;
  - a loop count of 1: --png saves the first play alone;
  - an animation in a list between two still pictures, shown with
    /cycle=2: the stills' screens and the animation's frames, in the
    order the cycle shows them.
"""

import os
import subprocess
import sys

from pysupport import gif as g
from pysupport import png, runner

TIME_LIMIT = 60
ARGS = None
SUITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared",
                     "gif-suite")


# Still, opaque pictures keep the screen they have always had, and so
# differ from the suite's frames on purpose.
DIFFERS = {
    "no-data": "no image: the logical screen keeps the mode's colour 0",
    "image-zero-width": "an empty image: the logical screen keeps the mode's colour 0",
    "image-zero-height": "an empty image: the logical screen keeps the mode's colour 0",
    "image-zero-size": "an empty image: the logical screen keeps the mode's colour 0",
    "image-inside-bg": "what no image covers keeps the mode's colour 0",
    "image-overlap-bg": "what no image covers keeps the mode's colour 0",
    "image-outside-bg": "what no image covers keeps the mode's colour 0",
    "high-color": "each local table reloads the DAC, recolouring the images before it",
}


def read_conf(path):
    out, section = {}, ""
    for line in open(path):
        line = line.rstrip("\r\n")
        if not line or line.startswith("#"):
            continue
        if line.startswith("["):
            section = line[1:line.index("]")]
        elif " = " in line:
            k, v = line.split(" = ", 1)
            out[section + "." + k] = v
    return out


def dac(v, r, bits):
    """The DAC value of an 8-bit component at colour resolution r."""
    if 3 * (r + 1) < bits or r >= 5:
        return v >> 2
    t = v >> (7 - r)
    return [t * 63, t * 21, t * 9, 17 * t // 4, 33 * t // 16][r]


def frame_pixels(conf, frame):
    """The frame's RGBA bytes, from its .rgba or .png file."""
    name = conf.get(frame + ".pixels")
    if name:
        return runner.read_file(os.path.join(SUITE, name))
    image = png.read_png_file(os.path.join(SUITE, conf[frame + ".image"]))
    return bytes(b for i in range(0, len(image.rgb), 3) for b in image.rgb[i:i + 3] + b"\xff")


def suite_tests():
    if not os.path.isdir(SUITE):
        return []
    names = []
    for line in open(os.path.join(SUITE, "TESTS")):
        name = line.strip()
        conf_path = os.path.join(SUITE, name + ".conf")
        if not name or not os.path.exists(conf_path):
            continue
        conf = read_conf(conf_path)
        frames = [f for f in conf.get("config.frames", "").split(",") if f]
        w, h = int(conf["config.width"]), int(conf["config.height"])
        # Pictures larger than any screen, and frames not given as pixels
        # of the picture's size, say nothing frame by frame.
        if name not in DIFFERS and frames and w < 320 and h < 200 and all(
                conf.get(f + ".pixels") or conf.get(f + ".image") for f in frames):
            names.append(name)
    return names


def check_suite(name):
    conf = read_conf(os.path.join(SUITE, name + ".conf"))
    frames = [f for f in conf["config.frames"].split(",") if f]
    gif = runner.read_file(os.path.join(SUITE, conf["config.input"]))
    width, height = int(conf["config.width"]), int(conf["config.height"])
    resolution, bits = (gif[10] >> 4) & 7, (gif[10] & 7) + 1
    folder = runner.Folder(ARGS.converter, "vuepak-anim-")
    try:
        folder.write("PICTURE.GIF", gif)
        made = subprocess.run([folder.file("VUEPAK"), "--native", "PICTURE.GIF", "SHOW"],
                              cwd=folder.path, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=TIME_LIMIT, env=runner.without_display(os.environ))
        if made.returncode != 0:
            return ["build: exit %d, %r" % (made.returncode, made.stderr)]
        shown = subprocess.run([folder.file("SHOW.EXE"), "--png", "shots"], cwd=folder.path,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=TIME_LIMIT,
                               env=runner.without_display(os.environ, ("VUEPAK_KEYS",)))
        if shown.returncode != 0:
            return ["show: exit %d, %r" % (shown.returncode, shown.stderr)]
        shots = sorted(os.listdir(folder.file("shots")))
        if len(shots) != len(frames):
            return ["%d screens saved, the suite lists %d frames" % (len(shots), len(frames))]
        problems = []
        for n, (frame, shot) in enumerate(zip(frames, shots)):
            image = png.read_png_file(folder.file(os.path.join("shots", shot)))
            ox, oy = (image.width - width) // 2, (image.height - height) // 2
            want = frame_pixels(conf, frame)
            bad = []
            for y in range(height):
                for x in range(width):
                    r, g, b, a = want[(y * width + x) * 4:(y * width + x) * 4 + 4]
                    got = tuple(v >> 2 for v in image.pixel(ox + x, oy + y))
                    if a == 0:
                        # The background colour: the margins' colour.
                        expect = tuple(v >> 2 for v in image.pixel(0, 0))
                    else:
                        expect = tuple(dac(v, resolution, bits) for v in (r, g, b))
                    if got != expect:
                        bad.append((x, y, got, expect))
            if bad:
                problems.append("frame %d (%s): %d pixels differ, first %r" % (n, shot, len(bad),
                                                                              bad[0]))
        return problems
    finally:
        folder.tmp.cleanup()


def photo(width, height, seed):
    """A photograph-like picture: 256 colours in smooth ramps, each pixel
    a little off its neighbours."""
    palette = [(i, (i * 3 + 40) % 256, 255 - i) for i in range(256)]
    pixels, x = [], seed
    for y in range(height):
        for col in range(width):
            x = (x * 1103515245 + 12345) & 0x7FFFFFFF
            pixels.append((col * 3 + y * 2 + (x >> 16) % 9) % 256)
    return palette, pixels


def nearest(colour, table):
    """The index of the table's nearest colour as the DAC shows them (6
    bits a component; the least sum of squares, the lowest of equals)."""
    return min(range(len(table)),
               key=lambda i: (sum(((a >> 2) - (b >> 2)) ** 2 for a, b in zip(colour, table[i])), i))


def compose(width, height, palette, frames, background):
    """Each frame's colours (width x height RGB triples) as a viewer shows
    them on the screen's table."""
    canvas = [background] * (width * height)
    shown = []
    for n, f in enumerate(frames):
        kept = list(canvas)
        table = f.palette or palette
        for j in range(f.height):
            for i in range(f.width):
                x, y, v = f.left + i, f.top + j, f.pixels[j * f.width + i]
                if x >= width or y >= height or v == f.transparent:
                    continue
                canvas[y * width + x] = v if table is palette else nearest(table[v], palette)
        shown.append([palette[v] for v in canvas])
        if f.disposal == 2:
            for j in range(f.top, min(height, f.top + f.height)):
                for i in range(f.left, min(width, f.left + f.width)):
                    canvas[j * width + i] = background
        elif f.disposal == 3:
            canvas = kept
    return shown


def fixture_animations():
    """name: (width, height, palette, frames, background, loop)."""
    out = {}
    palette, pixels = photo(96, 64, 5)
    sprite = [255 if (i % 12 - 6) ** 2 + (i // 12 - 6) ** 2 > 30 else 7 + i % 5 for i in range(144)]
    out["disposal 3 over a photo"] = (96, 64, palette, [g.Frame(96, 64, pixels, delay=5)] + [
        g.Frame(12, 12, sprite, left=10 + 17 * k, top=8 + 9 * k, delay=5, disposal=3, transparent=255)
        for k in range(4)] + [g.Frame(4, 4, [0] * 16, left=90, top=58, delay=5)], 3, None)
    small = [(i * 16, 255 - i * 16, (i * 97) % 256) for i in range(16)]
    local = [(255 - i * 15, i * 9, 128) for i in range(16)]
    out["a local table on a later frame"] = (32, 24, small, [
        g.Frame(32, 24, [(i // 3) % 16 for i in range(768)], delay=5),
        g.Frame(16, 12, [i % 16 for i in range(192)], left=8, top=6, delay=5, palette=local),
        g.Frame(8, 8, [(i * 5) % 16 for i in range(64)], left=2, top=2, delay=5, transparent=3)], 9, None)
    out["transparency in the first frame"] = (32, 24, small, [
        g.Frame(32, 24, [i % 7 for i in range(768)], delay=5, transparent=2),
        g.Frame(10, 10, [5] * 100, left=20, top=10, delay=5, disposal=2)], 11, None)
    out["a loop count of 1"] = (32, 24, small, [
        g.Frame(32, 24, [1] * 768, delay=5), g.Frame(8, 8, [2] * 64, left=4, top=4, delay=5, disposal=2),
        g.Frame(8, 8, [3] * 64, left=14, top=8, delay=5)], 0, 1)
    return out


def show_png(folder, command):
    """Builds a program by the command's arguments, shows it with --png;
    gives (problems, screens saved in order)."""
    made = subprocess.run([folder.file("VUEPAK"), "--native"] + command, cwd=folder.path,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=TIME_LIMIT,
                          env=runner.without_display(os.environ))
    if made.returncode != 0:
        return ["build: exit %d, %r" % (made.returncode, made.stderr)], []
    shown = subprocess.run([folder.file("SHOW.EXE"), "--png", "shots"], cwd=folder.path,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=TIME_LIMIT,
                           env=runner.without_display(os.environ, ("VUEPAK_KEYS",)))
    if shown.returncode != 0:
        return ["show: exit %d, %r" % (shown.returncode, shown.stderr)], []
    names = sorted(os.listdir(folder.file("shots")))
    return [], [png.read_png_file(folder.file(os.path.join("shots", n))) for n in names]


def differences(image, width, height, colours, what):
    """Problems where the centred width x height area of the screen is not
    the colours, each taken to the DAC's 6 bits."""
    ox, oy = (image.width - width) // 2, (image.height - height) // 2
    bad = [(x, y) for y in range(height) for x in range(width)
           if tuple(v >> 2 for v in image.pixel(ox + x, oy + y)) != tuple(v >> 2 for v in colours[y * width + x])]
    if not bad:
        return []
    x, y = bad[0]
    return ["%s: %d pixels differ, first (%d, %d): %r, wanted %r" % (
        what, len(bad), x, y, image.pixel(ox + x, oy + y), colours[y * width + x])]


def check_fixture(name):
    width, height, palette, frames, background, loop = fixture_animations()[name]
    gif = g.animation(width, height, palette, frames, background=background, loop=loop)
    want = compose(width, height, palette, frames, background)
    folder = runner.Folder(ARGS.converter, "vuepak-anim-")
    try:
        folder.write("A.GIF", gif)
        problems, screens = show_png(folder, ["A.GIF", "SHOW"])
        if problems:
            return problems
        if len(screens) != len(want):
            return ["%d screens saved, %d frames wanted" % (len(screens), len(want))]
        for n, (image, colours) in enumerate(zip(screens, want)):
            problems += differences(image, width, height, colours, "frame %d" % n)
        return problems
    finally:
        folder.tmp.cleanup()


def check_list_with_stills():
    """Still, animation, still with /cycle=2: the third, the animation's
    frames, then the first."""
    width, height, palette, frames, background, _ = fixture_animations()["disposal 3 over a photo"]
    anim = g.animation(width, height, palette, frames, background=background, loop=0)
    stills = [g.make_gif(40, 30, [(i * k) % 16 for i in range(1200)], palette[:16]) for k in (3, 5)]
    folder = runner.Folder(ARGS.converter, "vuepak-anim-")
    try:
        folder.write("FIRST.GIF", stills[0])
        folder.write("ANIM.GIF", anim)
        folder.write("THIRD.GIF", stills[1])
        folder.write("SLIDES", b"FIRST.GIF\r\nANIM.GIF\r\nTHIRD.GIF\r\n")
        problems, screens = show_png(folder, ["@SLIDES", "SHOW", "/cycle=2"])
        if problems:
            return problems
        want = [(40, 30, [palette[(i * 5) % 16] for i in range(1200)], "the third picture")]
        want += [(width, height, c, "animation frame %d" % n)
                 for n, c in enumerate(compose(width, height, palette, frames, background))]
        want.append((40, 30, [palette[(i * 3) % 16] for i in range(1200)], "the first picture"))
        if len(screens) != len(want):
            return ["%d screens saved, %d wanted" % (len(screens), len(want))]
        for image, (w, h, colours, what) in zip(screens, want):
            problems += differences(image, w, h, colours, what)
        return problems
    finally:
        folder.tmp.cleanup()


def check(name):
    kind, rest = name.split(".", 1)
    if kind == "suite":
        return check_suite(rest)
    if rest == "an animation among stills with cycle 2":
        return check_list_with_stills()
    return check_fixture(rest)


def main():
    global ARGS
    fixtures = ["fixture." + n for n in fixture_animations()] + ["fixture.an animation among stills with cycle 2"]
    names = ["suite." + n for n in suite_tests()]
    ARGS = runner.parse(runner.parser(), fixtures + names, required=("converter",))
    if not os.path.isdir(SUITE):
        print("the GIF suite is not at %s: its tests are left out" % os.path.normpath(SUITE))
    chosen = ARGS.test or fixtures + names
    return runner.run_tests(chosen, check)


if __name__ == "__main__":
    sys.exit(main())
