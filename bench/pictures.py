#!/usr/bin/env python3
"""Photo-like GIF pictures for the benchmarks, made with ImageMagick.

Two kinds, each reduced to 256 colours dithered or not, interlaced or not:
- "photo": ImageMagick's built-in photograph (rose:) enlarged, with a little
  film grain so that enlarging does not leave it smoother than a photograph
  (about 6 bits a pixel, as photographs reduced to 256 colours come out);
- "plasma": a seeded plasma fractal, softened.

  PYTHONPATH=tests bench/pictures.py FOLDER [--quick]   makes the benchmark set in FOLDER
"""

import os
import sys

from pysupport import gif
from pysupport.photos import have_imagemagick, make_photo

SIZES = [(160, 120), (320, 200), (640, 480), (1024, 768), (1600, 1200)]
QUICK_SIZES = [(160, 120), (640, 480)]


def make_set(folder, quick=False):
    """Makes the benchmark pictures in folder; returns their paths."""
    os.makedirs(folder, exist_ok=True)
    paths = []
    for w, h in (QUICK_SIZES if quick else SIZES):
        for kind in ("photo", "plasma"):
            for dither in (True, False):
                for interlace in (False, True):
                    if quick and (interlace and not dither):
                        continue
                    name = "%s-%dx%d-%s-%s.gif" % (kind, w, h, "dither" if dither else "plain",
                                                   "interlaced" if interlace else "rows")
                    path = os.path.join(folder, name)
                    make_photo(path, w, h, dither, interlace, kind)
                    paths.append(path)
    return paths


def extra_pixels_gif(path, data_bytes):
    """A 1x1 picture whose image data, about data_bytes long, hold
    thousands of pixels more than the image has: roots only, 9-bit codes,
    a clear code before the table would widen them."""
    palette = [(i, 255 - i, (i * 7) & 0xFF) for i in range(256)]
    pixels = []
    codes = 0
    while codes * 9 // 8 < data_bytes - 8:
        if len(pixels) % 254 == 0:
            codes += 1    # the clear code in front of every 254 pixels
        pixels.append((len(pixels) * 7) % 251)
        codes += 1
    with open(path, "wb") as f:
        f.write(gif.make_gif(1, 1, pixels, palette))
    return len(pixels)


def gif_size(path):
    with open(path, "rb") as f:
        return gif.gif_size(f.read(10))


def gifs_in(items):
    """(path, width, height) of every GIF file named or inside a named folder."""
    found = []
    for item in items:
        names = [item]
        if os.path.isdir(item):
            names = sorted(os.path.join(item, n) for n in os.listdir(item)
                           if n.lower().endswith(".gif"))
        for path in names:
            size = gif_size(path)
            if size:
                found.append((path, size[0], size[1]))
    return found


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    if not have_imagemagick():
        print("pictures.py: ImageMagick's convert is missing")
        sys.exit(2)
    for p in make_set(sys.argv[1], "--quick" in sys.argv[2:]):
        print(p)
