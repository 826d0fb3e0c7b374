#!/usr/bin/env python3
"""Photo-like GIF pictures for the benchmarks, made with ImageMagick.

Two kinds, each reduced to 256 colours dithered or not, interlaced or not:
- "photo": ImageMagick's built-in photograph (rose:) enlarged, with a little
  film grain so that enlarging does not leave it smoother than a photograph
  (about 6 bits a pixel, as photographs reduced to 256 colours come out);
- "plasma": a seeded plasma fractal, softened.
Beside them the other kinds slide shows are made of:
- "flat": sky, sand, two shapes and a line of text in 16 colours, as a
  cartoon, a screenshot or a text slide is (strings of hundreds of bytes);
- "frame": the first frame of a mostly flat animation (a shaded scene whose
  later frames move a ball);
- "noclear": a photo's very pixels coded again by an encoder that fills the
  table and never clears it (12-bit codes to the end, as some encoders
  write).

  PYTHONPATH=tests bench/pictures.py FOLDER [--quick]           makes the benchmark set in FOLDER
  PYTHONPATH=tests bench/pictures.py FOLDER --kinds [--quick]   makes the other kinds, beside photos
  PYTHONPATH=tests bench/pictures.py FOLDER --animations [--quick]   makes the animations

The animations, as GIFs are made today:
- "im-optimize": a ball and a counter moving over a photo, 472x298, 380
  frames, written by ImageMagick's -layers Optimize (later frames are the
  changed rectangles, their unchanged pixels transparent);
- "gifsicle-O3": the same frames optimised again by gifsicle -O3;
- "terminal": a terminal session of 640x421 and 783 frames as a recorder
  writes it: the first with its own colour table, every later one a small
  rectangle (a typed character, a line of output, a scroll) whose
  unchanged pixels are transparent;
- "pan": a photo panned under a full screen of 320x200 and of 640x480,
  one table for all frames, the unchanged pixels transparent.
"""

import os
import shutil
import struct
import subprocess
import sys

from pysupport import gif
from pysupport.photos import have_imagemagick, make_photo

SIZES = [(160, 120), (320, 200), (640, 480), (1024, 768), (1600, 1200)]
QUICK_SIZES = [(160, 120), (640, 480)]


def make_flat(path, width, height):
    """Sky, sand, a sun, a pyramid and a line of text, 16 colours."""
    w, h = width, height
    command = [
        "convert", "-size", "%dx%d" % (w, h), "xc:#6fa8dc",
        "-fill", "#e0c890", "-draw", "rectangle 0,%d %d,%d" % (h * 2 // 3, w, h),
        "-fill", "#f0d020", "-draw", "circle %d,%d %d,%d" % (w * 3 // 4, h // 5, w * 3 // 4 + h // 10, h // 5),
        "-fill", "#a05030", "-draw", "polygon %d,%d %d,%d %d,%d" % (
            w // 6, h * 2 // 3, w // 3, h // 3, w // 2, h * 2 // 3),
        "-fill", "#202020", "-pointsize", str(max(8, h // 16)),
        "-draw", "text %d,%d 'Welcome to the summer show'" % (w // 10, h * 7 // 8),
        "+dither", "-colors", "16", path]
    subprocess.run(command, check=True)


def make_frame(path, width, height, folder):
    """The first frame of a three-frame animation: a sky shaded top to
    bottom, grass, a house and a ball that the later frames move."""
    w, h = width, height
    frames = []
    for i in range(3):
        frame = os.path.join(folder, "frame%d.png" % i)
        subprocess.run([
            "convert", "-size", "%dx%d" % (w, h * 2 // 3), "gradient:#3060c0-#c0e0ff",
            "-background", "#40a040", "-extent", "%dx%d" % (w, h),
            "-fill", "#c04040", "-draw", "rectangle %d,%d %d,%d" % (w // 8, h // 2, w // 3, h * 4 // 5),
            "-fill", "#603020", "-draw", "polygon %d,%d %d,%d %d,%d" % (
                w // 10, h // 2, w * 9 // 40, h // 3, w * 14 // 40, h // 2),
            "-fill", "#ffffff", "-draw", "circle %d,%d %d,%d" % (
                w // 2 + i * w // 10, h * 3 // 4, w // 2 + i * w // 10 + h // 20, h * 3 // 4),
            frame], check=True)
        frames.append(frame)
    anim = os.path.join(folder, "anim.gif")
    subprocess.run(["convert", "-delay", "10"] + frames +
                   ["+dither", "-colors", "64", "-layers", "Optimize", anim], check=True)
    subprocess.run(["convert", anim + "[0]", path], check=True)
    for f in frames + [anim]:
        os.remove(f)


def first_image(data):
    """(width, height, global colour table, colour indices) of a GIF's first
    image, rows in order; enough of a decoder for the pictures made here."""
    width, height, packed = struct.unpack("<HHB", data[6:11])
    pos = 13
    table = b""
    if packed & 0x80:
        table = data[pos:pos + 3 * (2 << (packed & 7))]
        pos += len(table)
    while data[pos] == 0x21:
        pos += 2
        while data[pos]:
            pos += data[pos] + 1
        pos += 1
    assert data[pos] == 0x2C
    iw, ih, flags = struct.unpack("<4xHHB", data[pos + 1:pos + 10])
    pos += 10
    if flags & 0x80:
        table = data[pos:pos + 3 * (2 << (flags & 7))]
        pos += len(table)
    m = data[pos]
    pos += 1
    stream = bytearray()
    while data[pos]:
        stream += data[pos + 1:pos + 1 + data[pos]]
        pos += data[pos] + 1
    clear = 1 << m
    bits, count, width_bits = 0, 0, m + 1
    strings = [bytes((i,)) for i in range(clear)] + [b"", b""]
    out = bytearray()
    prev = None
    i = 0
    while True:
        while count < width_bits:
            bits |= stream[i] << count
            i += 1
            count += 8
        code = bits & ((1 << width_bits) - 1)
        bits >>= width_bits
        count -= width_bits
        if code == clear:
            strings = strings[:clear + 2]
            width_bits, prev = m + 1, None
            continue
        if code == clear + 1:
            break
        if prev is None:
            s = strings[code]
        else:
            s = strings[code] if code < len(strings) else prev + prev[:1]
            if len(strings) < 4096:
                strings.append(prev + s[:1])
        out += s
        prev = s
        if len(strings) == 1 << width_bits and width_bits < 12:
            width_bits += 1
    assert (iw, ih) == (width, height) and not flags & 0x40
    return width, height, bytes(table), bytes(out[:width * height]), m


def make_never_cleared(path, source):
    """source's pixels coded again: the table fills and is never cleared."""
    with open(source, "rb") as f:
        width, height, table, pixels, m = first_image(f.read())
    bits = 1
    while (1 << bits) < len(table) // 3:
        bits += 1
    out = bytearray(b"GIF89a") + struct.pack("<HHBBB", width, height, 0xF0 | (bits - 1), 0, 0)
    out += table + b","
    out += struct.pack("<HHHHB", 0, 0, width, height, 0)
    out.append(m)
    out += gif.sub_blocks(gif.pack(gif.lzw_encode(pixels, m, clear_when_full=False), m))
    out += b";"
    with open(path, "wb") as f:
        f.write(out)


def make_kinds(folder, width, height, quick=False):
    """The photo of the size with, beside it, the same photo interlaced and
    never cleared, and a flat picture and an animation's first frame of the
    size; (label, path) of each."""
    made = []
    photo = os.path.join(folder, "photo-%dx%d.gif" % (width, height))
    make_photo(photo, width, height)
    made.append(("photo %dx%d" % (width, height), photo))
    path = os.path.join(folder, "photo-%dx%d-interlaced.gif" % (width, height))
    make_photo(path, width, height, interlace=True)
    made.append(("  the same, interlaced", path))
    path = os.path.join(folder, "photo-%dx%d-noclear.gif" % (width, height))
    make_never_cleared(path, photo)
    made.append(("  the same, never cleared", path))
    path = os.path.join(folder, "flat-%dx%d.gif" % (width, height))
    make_flat(path, width, height)
    made.append(("flat %dx%d" % (width, height), path))
    path = os.path.join(folder, "frame-%dx%d.gif" % (width, height))
    make_frame(path, width, height, folder)
    made.append(("animation frame %dx%d" % (width, height), path))
    return made


def make_set(folder, quick=False):
    """Makes the benchmark pictures in folder; returns their paths."""
    os.makedirs(folder, exist_ok=True)
    paths = []
    for w, h in ((30, 20), (36, 28)):
        path = os.path.join(folder, "tiny-%dx%d.gif" % (w, h))
        make_photo(path, w, h)
        paths.append(path)
    for size in ((640, 480),) if quick else ((640, 480), (1024, 768)):
        paths += [path for _, path in make_kinds(folder, *size) if "/photo-" not in path or
                  "-noclear" in path or "interlaced" in path]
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


def make_moving_ball(folder, frames):
    """im-optimize-472x298.gif and gifsicle-O3-472x298.gif: a ball and a
    growing bar moving over a photo."""
    w, h = 472, 298
    background = os.path.join(folder, "background.png")
    subprocess.run(["convert", "rose:", "-resize", "%dx%d!" % (w, h), "-seed", "1",
                    "-attenuate", "0.4", "+noise", "Gaussian", background], check=True)
    command = ["convert", background, "-write", "mpr:bg", "+delete"]
    for i in range(frames):
        x = 20 + (i * 7) % (w - 60)
        y = 40 + int(100 * abs(((i % 60) - 30) / 30.0))
        command += ["(", "mpr:bg", "-fill", "#f0e040", "-draw", "circle %d,%d %d,%d" % (x, y, x + 14, y),
                    "-fill", "#ffffff", "-draw",
                    "rectangle %d,%d %d,%d" % (w - 70, h - 30, w - 70 + i % 50, h - 20), ")"]
    optimized = os.path.join(folder, "im-optimize-%dx%d.gif" % (w, h))
    subprocess.run(command + ["-set", "delay", "4", "-loop", "0", "-layers", "Optimize", optimized],
                   check=True)
    # gifsicle's own choice of rectangles and transparency, from whole frames.
    whole = subprocess.run(["gifsicle", "--unoptimize", optimized], check=True,
                           capture_output=True).stdout
    subprocess.run(["gifsicle", "-O3", "-o", os.path.join(folder, "gifsicle-O3-%dx%d.gif" % (w, h))],
                   input=whole, check=True)
    os.remove(background)


def make_terminal(folder, frames):
    """terminal-640x421.gif: prompts, typed commands and their output in an
    80-column terminal, a frame per key press or line, as a recorder writes
    them."""
    import random
    cw, ch, cols, rows = 8, 16, 80, 26
    w, h = 640, 421
    chars = [chr(c) for c in range(32, 127)]
    # Each printable character in its cell, in 8 levels of grey.
    command = ["convert", "-size", "%dx%d" % (cw * len(chars), ch), "xc:black", "-font", "Courier",
               "-pointsize", "13", "-fill", "white"]
    for i, c in enumerate(chars):
        if c != " ":
            command += ["-annotate", "+%d+12" % (i * cw), c]
    raw = subprocess.run(command + ["-depth", "8", "gray:-"], check=True,
                         capture_output=True).stdout
    glyph = {c: [[raw[y * cw * len(chars) + i * cw + x] >> 5 for x in range(cw)] for y in range(ch)]
             for i, c in enumerate(chars)}
    # 0 the background, 1..7 text, 8 the cursor, 9..15 the prompt; 31 is
    # left free for transparency.
    back = (30, 30, 30)

    def ramp(c, k):
        return tuple(back[j] + (c[j] - back[j]) * k // 7 for j in range(3))
    palette = [back] + [ramp((220, 220, 220), k) for k in range(1, 8)] + [(200, 200, 200)] + \
              [ramp((80, 220, 80), k) for k in range(1, 8)]
    screen = [[0] * w for _ in range(h)]
    text = [[(" ", 0)] * cols for _ in range(rows)]
    cursor = [0, 0]

    def paint(r, c, block=False):
        g, green = glyph[text[r][c][0]], text[r][c][1]
        for y in range(ch):
            screen[2 + r * ch + y][c * cw:(c + 1) * cw] = \
                [8 if block else (0 if v == 0 else v + (8 if green else 0)) for v in g[y]]

    made = []
    shown = [row[:] for row in screen]

    def emit(delay):
        ys = [y for y in range(h) if screen[y] != shown[y]]
        if not made:
            made.append(gif.Frame(w, h, [p for row in screen for p in row], delay=delay,
                                  palette=palette))
        elif not ys:
            made[-1].delay += delay
            return
        else:
            xs = [x for y in ys for x in range(w) if screen[y][x] != shown[y][x]]
            x0, x1, y0, y1 = min(xs), max(xs) + 1, ys[0], ys[-1] + 1
            pixels = [screen[y][x] if screen[y][x] != shown[y][x] else 31
                      for y in range(y0, y1) for x in range(x0, x1)]
            made.append(gif.Frame(x1 - x0, y1 - y0, pixels, left=x0, top=y0, delay=delay,
                                  transparent=31))
        for y in ys:
            shown[y] = screen[y][:]

    def put(s, green=False):
        for c in s:
            text[cursor[0]][cursor[1]] = (c, 1 if green else 0)
            paint(*cursor)
            cursor[1] += 1

    def newline():
        cursor[1] = 0
        cursor[0] += 1
        if cursor[0] == rows:
            del text[0]
            text.append([(" ", 0)] * cols)
            cursor[0] = rows - 1
            for r in range(rows):
                for c in range(cols):
                    paint(r, c)

    rnd = random.Random(3)
    words = "make build test install clean grep sed awk status commit diff log branch merge".split()
    while len(made) < frames:
        put("user@host:~/src$ ", green=True)
        paint(*cursor, block=True)
        emit(10)
        for c in " ".join(rnd.choice(words) for _ in range(rnd.randint(2, 5))):
            put(c)
            paint(*cursor, block=True)
            emit(rnd.choice([8, 10, 12, 15]))
        paint(*cursor)
        newline()
        for _ in range(rnd.randint(1, 4)):
            put(" ".join(rnd.choice(words) + str(rnd.randint(0, 999))
                         for _ in range(rnd.randint(3, 9)))[:cols - 1])
            newline()
        emit(30)
    table = palette + [(0, 0, 0)] * (32 - len(palette))
    with open(os.path.join(folder, "terminal-%dx%d.gif" % (w, h)), "wb") as f:
        f.write(gif.animation(w, h, table, made[:frames], loop=0))


def make_pan(folder, w, h, frames):
    """pan-WxH.gif: a photo twice as wide as the screen moving under it."""
    wide = os.path.join(folder, "wide.png")
    subprocess.run(["convert", "rose:", "-resize", "%dx%d!" % (2 * w, h), "-seed", "1",
                    "-attenuate", "0.4", "+noise", "Gaussian", wide], check=True)
    command = ["convert", wide, "-write", "mpr:wide", "+delete"]
    command += ["mpr:wide[%dx%d+%d+0]" % (w, h, i * w // frames) for i in range(frames)]
    subprocess.run(command + ["+repage", "-set", "delay", "8", "-loop", "0", "-dither", "FloydSteinberg",
                              "+map", "-layers", "Optimize",
                              os.path.join(folder, "pan-%dx%d.gif" % (w, h))], check=True)
    os.remove(wide)


def make_animations(folder, quick=False):
    os.makedirs(folder, exist_ok=True)
    make_moving_ball(folder, 120 if quick else 380)
    make_terminal(folder, 250 if quick else 783)
    make_pan(folder, 320, 200, 30 if quick else 60)
    if not quick:
        make_pan(folder, 640, 480, 40)
    return sorted(os.path.join(folder, n) for n in os.listdir(folder))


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
    if "--animations" in sys.argv[2:]:
        if not shutil.which("gifsicle"):
            print("pictures.py: gifsicle is missing")
            sys.exit(2)
        for p in make_animations(sys.argv[1], "--quick" in sys.argv[2:]):
            print(p)
        sys.exit(0)
    if "--kinds" in sys.argv[2:]:
        for size in ((640, 480),) if "--quick" in sys.argv[2:] else ((640, 480), (1024, 768)):
            for _, p in make_kinds(sys.argv[1], *size):
                print(p)
        sys.exit(0)
    for p in make_set(sys.argv[1], "--quick" in sys.argv[2:]):
        print(p)
