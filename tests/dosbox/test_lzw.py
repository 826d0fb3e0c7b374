#!/usr/bin/env python3
"""The DOS program's own LZW routine against the host's C++ loop.

Pictures that take every path of the LZW loop (roots, short and long
strings, the code defined by its own step, widening codes, a full table
with and without clear codes, the smallest code sizes, sub-blocks of one
to a few bytes, interlacing, data past the last pixel, data that end early
or hold an undefined code) and, when ImageMagick is installed, photo-like
pictures, are bound into produced programs twice: by the Linux converter (--native)
and by VUEPAK.EXE in DOSBox. The Linux program's screens (the PC video
model saves one each time a key is read) must equal DOSBox's screenshots
pixel for pixel.

  test_lzw.py --build BUILD [--source SRC]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from pysupport import dosbox as dh
from pysupport import gif as gifs
from pysupport import png, runner
from pysupport.gif import lzw_encode, pack
from pysupport.photos import make_photo

ESC = 27


def gif(width, height, pixels, m=8, interlaced=False, block=255, codes=None,
        clear_when_full=True, terminator=True):
    """A picture of code size m, its data LZW-compressed (or the codes
    given), in colours of every table index."""
    palette = [((i * 37) & 0xFF, (i * 91 + 40) & 0xFF, (255 - i * 53) & 0xFF)
               for i in range(1 << max(m, 1))]
    return gifs.make_gif(width, height, pixels, palette, interlaced=interlaced, min_code_size=m,
                         codes=codes, compress=True, clear_when_full=clear_when_full, block=block,
                         terminator=terminator)


def two_images(first, second_codes, m):
    """`first` (a whole GIF) with a second 4x2 image after its first, of
    code size m, whose data are the codes given."""
    head = first[:-1]  # without the trailer
    out = bytearray(head)
    out += b"," + (8).to_bytes(2, "little") + bytes(2) + (4).to_bytes(2, "little") + \
        (2).to_bytes(2, "little") + b"\x00"
    data = pack(second_codes, m)
    out.append(m)
    out.append(len(data))
    out += data
    out += b"\x00;"
    return bytes(out)


def noise(n, colours, seed):
    out = []
    x = seed
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((x >> 16) % colours)
    return out


def after_full(n):
    """Pixels whose codes, once the table is full, are mostly of one to
    three bytes, with strings of 4 to 14 bytes and of 15 or more among them
    at no fixed place: noise of 256 colours, noise of four colours (its
    entries are longer) and runs of one colour (made long before the table
    fills)."""
    out = [7] * 150 + noise(3000, 4, 29) + noise(12000, 256, 31)
    lengths = noise(3 * n // 20, 31, 37)
    i = 0
    while len(out) < n:
        out += noise(10 + lengths[i], 256, i)
        out += noise(8 + lengths[i + 1] // 2, 4, i + 1)
        if i % 15 == 0:
            out += [7] * (20 + lengths[i + 2])
        i += 3
    return out[:n]


def fixtures():
    """(name, gif, autoscale) of the LZW cases, each shown in mode 0."""
    n64 = noise(64 * 40, 256, 1)
    smooth = [((x // 9) + (y // 7)) % 256 for y in range(100) for x in range(200)]
    bands = [(y // 25) * 40 for y in range(100) for x in range(200)]
    full = noise(300 * 150, 256, 3)
    cases = [
        ("noise", gif(64, 40, n64), False),
        ("one-byte sub-blocks", gif(64, 40, n64, block=1), False),
        ("three-byte sub-blocks", gif(64, 40, n64, block=3), False),
        ("gradients", gif(200, 100, smooth), False),
        ("long runs", gif(200, 100, bands), False),
        ("full table, no clear", gif(300, 150, full, clear_when_full=False), False),
        ("full table, clears", gif(300, 150, full), False),
        ("code size 2", gif(90, 60, noise(90 * 60, 4, 5), m=2), False),
        ("code size 3", gif(90, 60, [(x // 3 + y) % 8 for y in range(60) for x in range(90)], m=3), False),
        ("interlaced", gif(64, 40, n64, interlaced=True), False),
        ("past the last pixel", gif(3, 2, noise(3 * 2 + 5000, 256, 7)), True),
        ("no end code", gif(64, 40, n64, codes=lzw_encode(n64, 8)[:-200]), False),
        ("undefined code", gif(64, 40, n64, codes=lzw_encode(n64, 8)[:900] + [4000, 1, 2, 257]), False),
        # Codes 8 to 255 were roots of the first image; in the second, of
        # code size 3, code 14 is undefined: its row stays undrawn.
        ("an earlier image's roots", two_images(gif(64, 40, n64), [8, 1, 2, 14, 3, 1, 1, 1, 1, 9], 3),
         False),
    ]
    # Long strings: one colour over and over, and runs that end in other
    # colours (long strings that are not one colour), across rows, across
    # sub-blocks of one and seven bytes, across the stream buffer's refill
    # (bands between rows of noise, over 10,240 bytes), enlarged, and after
    # a table that fills, with and without a clear code after it.
    runs = [(y // 9) * 17 % 256 for y in range(100) for x in range(200)]
    tails = [(x // 45) * 40 + (5 if x % 45 > 41 else 0) + y // 50 for y in range(100) for x in range(200)]
    mixed = [((x // 3) % 7) * 30 if y % 20 < 10 else 200 for y in range(150) for x in range(320)]
    banded = [noise(1, 256, x * 7 + y)[0] if (y // 10) % 2 else (y // 20) * 30 for y in range(200)
              for x in range(320)]
    # Runs of 16 colours make long entries, noise fills the table, and the
    # same runs follow with 12-bit codes.
    band = [(y % 16) * 16 for y in range(40) for x in range(320)]
    filled = band + noise(320 * 14, 256, 11) + band * 3 + band[:320 * 26]
    cases += [
        ("long runs across rows", gif(200, 100, runs), False),
        ("long runs ending in other colours", gif(200, 100, tails), False),
        ("long strings, one-byte sub-blocks", gif(200, 100, tails, block=1), False),
        ("long strings, seven-byte sub-blocks", gif(320, 150, mixed, block=7), False),
        ("long runs between rows of noise", gif(320, 200, banded), False),
        ("long runs enlarged", gif(40, 25, runs[:1000]), True),
        ("long runs after a full table, no clear", gif(320, 200, filled, clear_when_full=False), False),
        ("long runs after a full table, clears", gif(320, 200, filled), False),
        ("short and long codes after a full table, no clear",
         gif(320, 200, after_full(320 * 200), clear_when_full=False), False),
        ("long runs, code size 2", gif(200, 100, [(y // 9) % 4 for y in range(100) for x in range(200)], m=2),
         False),
    ]
    # The DOS routine runs on across the sub-blocks the stream buffer holds:
    # sub-blocks shorter than a code, runs across many joins and across the
    # buffer's refills, and data cut inside a sub-block (the record after
    # them read as data).
    cases += [
        ("noise, one-byte sub-blocks across refills", gif(160, 100, noise(160 * 100, 256, 17), block=1),
         False),
        ("noise, seven-byte sub-blocks across refills", gif(320, 200, noise(320 * 200, 256, 13), block=7),
         False),
        ("data cut inside a sub-block", gif(200, 100, noise(200 * 100, 256, 19))[:-2000], False),
    ]
    return cases


def photos(tmp):
    if not shutil.which("convert"):
        print("(ImageMagick's convert is missing: photo-like pictures left out)")
        return []
    out = []
    for w, h, dither, interlace, kind in [(320, 200, True, False, "photo"),
                                          (320, 200, False, True, "photo"),
                                          (320, 200, True, False, "plasma"),
                                          (640, 480, True, True, "photo")]:
        path = os.path.join(tmp, "p.gif")
        make_photo(path, w, h, dither, interlace, kind)
        with open(path, "rb") as f:
            out.append(("%s %dx%d" % (kind, w, h), f.read(), False))
    return out


def list_file(group, mode):
    files = {}
    lines = []
    for i, (_, data, autoscale) in enumerate(group):
        name = "P%d.GIF" % i
        files[name] = data
        line = name + (" /mode=%d" % mode if mode is not None else "")
        lines.append(line + (" /autoscale" if autoscale else ""))
    files["SLIDES"] = ("\r\n".join(lines) + "\r\n").encode("ascii")
    return files


def linux_screens(build, files, count):
    with tempfile.TemporaryDirectory(prefix="vuepak-lzw-") as tmp:
        for name, data in files.items():
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(data)
        shutil.copy2(os.path.join(build, "vuepak"), os.path.join(tmp, "vuepak"))
        subprocess.run(["./vuepak", "--native", "@SLIDES", "show"], cwd=tmp, check=True, timeout=60,
                       stdout=subprocess.DEVNULL)
        screens = os.path.join(tmp, "screens")
        os.mkdir(screens)
        keys = ",".join(["32"] * (count - 1) + [str(ESC)])
        env = dict(os.environ, VUEPAK_KEYS=keys, VUEPAK_CAPTURE_DIR=screens)
        subprocess.run(["./SHOW.EXE"], cwd=tmp, env=env, timeout=120, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shots = sorted(os.listdir(screens))
        result = []
        for name in shots:
            with open(os.path.join(screens, name), "rb") as f:
                result.append(png.read_png(f.read()))
        return result


compare = png.differences


def dos_program(build, files):
    with open(os.path.join(build, "VUEPAK.EXE"), "rb") as f:
        converter = f.read()
    job = dh.Job("build", dict(files, **{"VUEPAK.EXE": converter}), [dh.Step("VUEPAK @slides show")])
    r = dh.run_jobs([job], os.path.join(build, "dostools"))["build"]
    if r.error:
        raise dh.HarnessError("building: %s" % r.error)
    return r.results[-1].files["SHOW.EXE"]


def check_group(build, group, mode):
    files = list_file(group, mode)
    want = linux_screens(build, files, len(group))
    if len(want) != len(group):
        return ["the Linux program showed %d screens, wanted %d" % (len(want), len(group))]
    program = dos_program(build, files)
    problems = []
    with dh.GraphicsSession({"SHOW.EXE": program}, "SHOW", machine="svga_s3", timeout=300) as g:
        previous = None
        for i, (name, _, _) in enumerate(group):
            size = (want[i].width, want[i].height)
            got, _ = g.capture_until(lambda image: compare(image, want[i]) is None, size,
                                     differs_from=previous)
            error = compare(got, want[i])
            if error:
                problems.append("%s: %s" % (name, error))
            previous = got
            if i + 1 < len(group):
                g.key("space")
            else:
                g.type_code(ESC)
        g.wait_end()
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--source")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        cases = fixtures()
        groups = [(cases[i:i + 5], 0) for i in range(0, len(cases), 5)]
        shots = photos(tmp)
        if shots:
            groups.append((shots, None))
    named = {", ".join(n for n, _, _ in group): (group, mode) for group, mode in groups}
    return runner.run_tests(list(named), lambda name: check_group(args.build, *named[name]))


if __name__ == "__main__":
    sys.exit(main())
