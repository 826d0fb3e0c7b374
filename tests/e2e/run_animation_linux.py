#!/usr/bin/env python3
"""Animations on Linux, frame by frame, through --png.

  run_animation_linux.py --converter BUILD/vuepak [--test NAME ...] [--list]

suite: every test of the conformance suite (../shared/gif-suite beside the
checkout) that lists its frames is made into a program and shown with
--png; the screens saved must be exactly its frames, in order, each pixel
as the DAC shows it: the frame's colour taken to the DAC's 6 bits, and the
background colour where the frame is transparent.
"""

import os
import subprocess
import sys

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


def main():
    global ARGS
    names = ["suite." + n for n in suite_tests()]
    ARGS = runner.parse(runner.parser(), names, required=("converter",))
    if not os.path.isdir(SUITE):
        print("the GIF suite is not at %s: nothing to test" % os.path.normpath(SUITE))
        return 0
    chosen = ARGS.test or names
    return runner.run_tests(chosen, lambda n: check_suite(n.split(".", 1)[1]))


if __name__ == "__main__":
    sys.exit(main())
