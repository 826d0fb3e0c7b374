#!/usr/bin/env python3
"""Animated photos (animated WebP, APNG) bound by the Linux converter, as a
table of cases.

  run_animation.py --converter BUILD/vuepak --fixtures BUILD/.../photo_fixtures
                   [--test NAME ...] [--list]

Each case makes an animation whose frames are known (photo_fixtures writes
an animated WebP and its frames; an APNG is made here, with sub-frames,
blending over, and disposal to the background and to the previous frame),
binds it and reads the GIF bound back:
  - the report line and the GIF89a's images: how many, their delays, that
    every image after the first has a transparent index, and the loop count
    (none for a single play, n for n + 1 plays, 0 for ever);
  - every frame as a GIF89a compositor shows it (ImageMagick's -coalesce)
    against the frame as it is to be shown, resized to the GIF's size by
    ImageMagick: PSNR at least 26 dB. (The frames are drawn with hard edges,
    which resample a little differently: a still photo of one of them gets
    some 30 dB. A frame composed wrongly, a disc left or a region not put
    back, costs far more: 20 dB or less.)
"""

import os
import struct
import subprocess
import sys
import zlib
from dataclasses import dataclass
from typing import List, Optional

from pysupport import container, runner

PSNR_FLOOR = 26.0


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def rgba_rows(w, h, pixel):
    return b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))


def ppm(path, w, h, rgb):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + bytes(rgb))


W, H = 200, 150


def background(x, y):
    return (x * 255 // (W - 1), y * 255 // (H - 1), 200 if (x // 10 + y // 10) % 2 else 50, 255)


def disc(x, y):
    inside = (x - 25) ** 2 + (y - 25) ** 2 < 400
    return (40, 220, 90, 255) if inside else (255, 255, 255, 0)


# The frames: (x, y, w, h, pixel, delay num, delay den, dispose, blend).
# Disposal 0 none, 1 background, 2 previous; blend 0 source, 1 over.
APNG_FRAMES = [
    (0, 0, W, H, background, 1, 10, 0, 0),
    (20, 20, 40, 30, lambda x, y: (250, 20, 20, 255), 20, 100, 0, 0),
    (100, 50, 50, 50, disc, 3, 0, 1, 1),
    (0, 0, 10, 10, lambda x, y: (255, 255, 0, 255), 0, 100, 2, 0),
    (150, 0, 50, 20, lambda x, y: (0, 0, 255, 255), 30, 100, 0, 0),
]

# A wide canvas, shrunk to a quarter and less (averaged over boxes before
# it is filtered), where a square moves: each frame's change is made again
# alone, and what it uncovers must come back.
WIDE = (2700, 60)


def wide_background(x, y):
    return (x * 255 // 2699, 128 + (y * 2 if (x // 40) % 2 else -y * 2), 255 - x * 255 // 2699, 255)


def square(x, y):
    return (255, 255, 255, 255)


WIDE_FRAMES = [(0, 0, 2700, 60, wide_background, 1, 10, 0, 0)] + [
    (x, 10, 40, 40, square, 1, 10, 2, 0) for x in (100, 900, 1700, 2500)] + [
    (1200, 0, 100, 60, lambda x, y: wide_background(1200 + x, y), 1, 10, 0, 0),
    (1800, 0, 100, 60, lambda x, y: wide_background(1800 + x, y), 1, 10, 0, 0)]


def apng(frames, plays, declared=None, damage=None, size=(W, H)):
    """An APNG of the frames, the first as the default image."""
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size[0], size[1], 8, 6, 0, 0, 0))
    out += chunk(b"acTL", struct.pack(">II", len(frames) if declared is None else declared, plays))
    seq = 0
    for k, (x, y, w, h, pixel, num, den, dispose, blend) in enumerate(frames):
        out += chunk(b"fcTL", struct.pack(">IIIIIHHBB", seq, w, h, x, y, num, den, dispose, blend))
        seq += 1
        data = zlib.compress(rgba_rows(w, h, pixel))
        if k == 0:
            out += chunk(b"IDAT", data)
        else:
            fdat = chunk(b"fdAT", struct.pack(">I", seq) + data)
            if damage == "crc" and k == 2:
                fdat = fdat[:-1] + bytes([fdat[-1] ^ 1])
            out += fdat
            seq += 1
    return out + chunk(b"IEND", b"")


def apng_shown(frames, size=(W, H)):
    """Each frame's canvas as shown (alpha over black), composed as the
    APNG rules say."""
    canvas = [[(0, 0, 0, 0)] * size[0] for _ in range(size[1])]
    shown = []
    for x0, y0, w, h, pixel, _, _, dispose, blend in frames:
        saved = [row[x0:x0 + w] for row in canvas[y0:y0 + h]]
        for y in range(h):
            for x in range(w):
                s = pixel(x, y)
                if blend == 1:
                    d = canvas[y0 + y][x0 + x]
                    a = s[3] / 255
                    da = d[3] / 255
                    out = a + da * (1 - a)
                    s = (0, 0, 0, 0) if out == 0 else tuple(
                        round((s[c] * a + d[c] * da * (1 - a)) / out) for c in range(3)) + (round(out * 255),)
                canvas[y0 + y][x0 + x] = s
        shown.append([c for row in canvas for p in row for c in (round(p[0] * p[3] / 255),
                                                                    round(p[1] * p[3] / 255),
                                                                    round(p[2] * p[3] / 255))])
        for y in range(h):
            for x in range(w):
                canvas[y0 + y][x0 + x] = (0, 0, 0, 0) if dispose == 1 else saved[y][x] if dispose == 2 \
                    else canvas[y0 + y][x0 + x]
    return shown


def gif_images(gif):
    """(loop count or None, [(delay, transparent flag)]) of a GIF89a."""
    assert gif[:6] == b"GIF89a"
    packed = gif[10]
    at = 13 + (3 * (2 << (packed & 7)) if packed & 0x80 else 0)
    loop = None
    images = []
    control = None
    while gif[at] != 0x3B:
        if gif[at] == 0x21:
            label = gif[at + 1]
            at += 2
            blocks = []
            while gif[at] != 0:
                blocks.append(gif[at + 1:at + 1 + gif[at]])
                at += 1 + gif[at]
            at += 1
            if label == 0xF9:
                control = (struct.unpack_from("<H", blocks[0], 1)[0], blocks[0][0] & 1)
            elif label == 0xFF and blocks[0] == b"NETSCAPE2.0":
                loop = struct.unpack_from("<H", blocks[1], 1)[0]
        elif gif[at] == 0x2C:
            flags = gif[at + 9]
            at += 10 + (3 * (2 << (flags & 7)) if flags & 0x80 else 0) + 1
            while gif[at] != 0:
                at += 1 + gif[at]
            at += 1
            images.append(control)
            control = None
        else:
            raise ValueError("a block of 0x%02x" % gif[at])
    return loop, images


@dataclass
class Case:
    kind: str                 # "webp" or "apng"
    plays: int
    delays: List[int]         # of the GIF's images, 1/100 s
    loop: Optional[int]       # the NETSCAPE2.0 count, None for no extension
    fitted: tuple
    shown_of_image: List[int]  # which source frame each image shows
    frames: list = None       # of the APNG
    size: tuple = (W, H)      # of the APNG's canvas
    mode: int = 0             # chosen for it


CASES = {
    # Frames 2 and 3 of the WebP are the same: one image of both delays.
    "webp_three_plays": Case("webp", 3, [10, 50, 5], 2, (320, 200), [0, 1, 3]),
    "webp_for_ever": Case("webp", 0, [10, 50, 5], 0, (320, 200), [0, 1, 3]),
    "webp_once": Case("webp", 1, [10, 50, 5], None, (320, 200), [0, 1, 3]),
    "apng_sub_frames_blend_and_disposal": Case("apng", 2, [10, 20, 3, 0, 30], 1, (200, 125), [0, 1, 2, 3, 4],
                                               APNG_FRAMES),
    # The frame after the last square shows the background again (the
    # square is disposed of); the last one draws the background over
    # itself, changes nothing and adds its time to the one before.
    "apng_wide_canvas_shrunk": Case("apng", 0, [10, 10, 10, 10, 10, 20], 0, (640, 14), [0, 1, 2, 3, 4, 5],
                                    WIDE_FRAMES, WIDE, 2),
}


def psnr(a, b, folder):
    result = subprocess.run(["compare", "-metric", "PSNR", a, b, "null:"], cwd=folder.path,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    text = result.stderr.decode().strip()
    return float("inf") if text == "inf" else float(text.split()[0])


def run(name, converter, fixtures):
    case = CASES[name]
    folder = runner.Folder(converter, "vuepak-anim-")
    if case.kind == "webp":
        subprocess.run([fixtures, "anim-webp", str(case.plays), folder.file("anim.webp")], check=True)
        source = "anim.webp"
        frames = ["anim.webp.%d.ppm" % k for k in range(4)]
        images_of = "WebP 320x240"
    else:
        source = "anim.png"
        folder.write(source, apng(case.frames, case.plays, size=case.size))
        frames = []
        for k, rgb in enumerate(apng_shown(case.frames, case.size)):
            ppm(folder.file("frame%d.ppm" % k), case.size[0], case.size[1], rgb)
            frames.append("frame%d.ppm" % k)
        images_of = "PNG %dx%d" % case.size
    result = subprocess.run([folder.file("VUEPAK"), source, "OUT.EXE"], cwd=folder.path,
                            env=runner.without_display(os.environ), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=60)
    out = result.stdout.decode()
    if result.returncode != 0:
        return ["exit status %d: %s%s" % (result.returncode, out, result.stderr.decode())]
    problems = []
    want = "%s: %s made into a %dx%d GIF of " % ((source, images_of) + case.fitted)
    line = [l for l in out.splitlines() if l.startswith(want)]
    tail = " for mode %d, %d images" % (case.mode, len(case.delays))
    if not line or not line[0].endswith(tail):
        problems.append("no report line %r...%s:\n%s" % (want, tail, out))
    program = folder.read("OUT.EXE")
    at = container.records_at(program)[0]
    gif = program[container.picture_at(program, at):at]
    folder.write("anim.gif", gif)
    loop, images = gif_images(gif)
    if loop != case.loop:
        problems.append("loop count %r, not %r" % (loop, case.loop))
    delays = [c[0] if c else None for c in images]
    if delays != case.delays:
        problems.append("delays %s, not %s" % (delays, case.delays))
    if any(c is None or not c[1] for c in images[1:]):
        problems.append("an image after the first has no transparent index: %s" % images)
    subprocess.run(["convert", "anim.gif", "-coalesce", "PNG24:shown-%d.png"], cwd=folder.path, check=True)
    for i, k in enumerate(case.shown_of_image[:len(images)]):
        subprocess.run(["convert", frames[k], "-resize", "%dx%d!" % case.fitted, "PNG24:want-%d.png" % i],
                       cwd=folder.path, check=True)
        value = psnr("shown-%d.png" % i, "want-%d.png" % i, folder)
        print("  %s: image %d (frame %d) is %.2f dB from the frame resized" % (name, i, k, value))
        if value < PSNR_FLOOR:
            problems.append("image %d: PSNR %.2f dB, below %.1f dB" % (i, value, PSNR_FLOOR))
    return problems


def main():
    p = runner.parser()
    p.add_argument("--fixtures")
    args = runner.parse(p, sorted(CASES), required=("converter", "fixtures"))
    converter = os.path.abspath(args.converter)
    return runner.run_tests(args.test or sorted(CASES),
                            lambda name: run(name, converter, os.path.abspath(args.fixtures)))


if __name__ == "__main__":
    sys.exit(main())
