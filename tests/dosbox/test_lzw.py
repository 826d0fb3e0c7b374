#!/usr/bin/env python3
"""The DOS program's own LZW routine against the host's C++ loop.

Pictures that take every path of the LZW loop (roots, short and long
strings, the code defined by its own step, widening codes, a full table
with and without clear codes, the smallest code sizes, sub-blocks of one
to a few bytes, interlacing, data past the last pixel, data that end early
or hold an undefined code) and, when ImageMagick is installed, photo-like
pictures, are bound into produced programs twice: by the Linux converter (--native)
and by VUEPAK.EXE in DOSBox. The Linux program's screens (the host video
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

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import dosbox_harness as dh  # noqa: E402
import png_reader  # noqa: E402
from gifs import lzw_encode, pack_codes as pack, sub_blocks  # noqa: E402

ESC = 27


def gif(width, height, pixels, m=8, interlaced=False, block=255, codes=None,
        clear_when_full=True, terminator=True):
    colours = 1 << max(m, 1)
    bits = max(m, 1) - 1
    table = bytearray()
    for i in range(colours):
        table += bytes(((i * 37) & 0xFF, (i * 91 + 40) & 0xFF, (255 - i * 53) & 0xFF))
    out = bytearray(b"GIF89a")
    out += width.to_bytes(2, "little") + height.to_bytes(2, "little")
    out += bytes((0xF0 | bits, 0, 0)) + table
    out += b"," + bytes(4) + width.to_bytes(2, "little") + height.to_bytes(2, "little")
    out += bytes((0x40 if interlaced else 0,))
    if interlaced:
        rows = [pixels[y * width:(y + 1) * width] for y in range(height)]
        order = list(range(0, height, 8)) + list(range(4, height, 8)) + \
            list(range(2, height, 4)) + list(range(1, height, 2))
        pixels = [p for y in order for p in rows[y]]
    data = pack(codes if codes is not None else lzw_encode(pixels, m, clear_when_full), m)
    out.append(m)
    out += sub_blocks(data, block, terminator)
    out += b";"
    return bytes(out)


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
        ("long runs, code size 2", gif(200, 100, [(y // 9) % 4 for y in range(100) for x in range(200)], m=2),
         False),
    ]
    return cases


def photos(tmp):
    if not shutil.which("convert"):
        print("(ImageMagick's convert is missing: photo-like pictures left out)")
        return []
    import pictures
    out = []
    for w, h, dither, interlace, kind in [(320, 200, True, False, "photo"),
                                          (320, 200, False, True, "photo"),
                                          (320, 200, True, False, "plasma"),
                                          (640, 480, True, True, "photo")]:
        path = os.path.join(tmp, "p.gif")
        pictures.make_photo(path, w, h, dither, interlace, kind)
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
                result.append(png_reader.read_png(f.read()))
        return result


def compare(got, want):
    if (got.width, got.height) != (want.width, want.height):
        return "screen %dx%d, wanted %dx%d" % (got.width, got.height, want.width, want.height)
    if got.rgb == want.rgb:
        return None
    bad = sum(1 for j in range(0, len(got.rgb), 3) if got.rgb[j:j + 3] != want.rgb[j:j + 3])
    return "%d pixels differ" % bad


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
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        cases = fixtures()
        groups = [(cases[i:i + 5], 0) for i in range(0, len(cases), 5)]
        shots = photos(tmp)
        if shots:
            groups.append((shots, None))
    for group, mode in groups:
        try:
            found = check_group(args.build, group, mode)
        except dh.HarnessError as e:
            found = ["harness: %s" % e]
        print("%s %s" % ("PASS" if not found else "FAIL", ", ".join(n for n, _, _ in group)))
        for p in found:
            print("    " + p)
        problems += found
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
