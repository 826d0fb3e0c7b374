"""Reads the PNG files of the screenshots and of the oracle tool, and
runs the oracle tool.

8-bit palette, grey, RGB and RGBA pictures without interlacing, which is
what both write. Pixels come out as one bytes object of RGB triples.
"""

import os
import struct
import subprocess
import tempfile
import zlib


class Image:
    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb            # bytes, 3 per pixel, rows top to bottom

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def same_pixels(self, other):
        return (self.width, self.height) == (other.width, other.height) and self.rgb == other.rgb


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos = 8
    idat = bytearray()
    palette = None
    header = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or interlace != 0:
        raise ValueError("unsupported PNG: depth %d interlace %d" % (depth, interlace))
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    stride = width * channels
    raw = zlib.decompress(bytes(idat))
    rows = []
    prev = bytearray(stride)
    p = 0
    for _ in range(height):
        kind = raw[p]
        line = bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        bpp = channels
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                upleft = prev[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + _paeth(left, prev[i], upleft)) & 0xFF
        rows.append(bytes(line))
        prev = line
    out = bytearray()
    if colour == 3:
        table = [palette[i * 3:i * 3 + 3] for i in range(len(palette) // 3)]
        table += [b"\0\0\0"] * (256 - len(table))
        for line in rows:
            out += b"".join(table[v] for v in line)
    elif colour == 2:
        for line in rows:
            out += line
    elif colour == 6:
        for line in rows:
            for i in range(0, stride, 4):
                out += line[i:i + 3]
    elif colour == 0:
        for line in rows:
            out += bytes(v for v in line for _ in range(3))
    else:
        for line in rows:
            out += bytes(line[i] for i in range(0, stride, 2) for _ in range(3))
    return Image(width, height, bytes(out))


def read_png_file(path):
    with open(path, "rb") as f:
        return read_png(f.read())


def differences(got, want):
    """None if got shows want, or what differs: the sizes, or how many
    pixels and the first of them."""
    if (got.width, got.height) != (want.width, want.height):
        return "screen %dx%d, wanted %dx%d" % (got.width, got.height, want.width, want.height)
    if got.rgb == want.rgb:
        return None
    bad = [i for i in range(0, len(got.rgb), 3) if got.rgb[i:i + 3] != want.rgb[i:i + 3]]
    i = bad[0]
    return "%d pixels differ, the first at (%d, %d): %s, wanted %s" % (
        len(bad), (i // 3) % got.width, (i // 3) // got.width, tuple(got.rgb[i:i + 3]),
        tuple(want.rgb[i:i + 3]))


class Oracle:
    """The screens the oracle tool (tests/support) draws, each made once."""

    def __init__(self, tool, timeout=120):
        self.tool = tool
        self.timeout = timeout
        self.cache = {}

    def screen(self, gif, size, autoscale=False):
        """The screen of size (width, height) that the oracle tool draws
        for the GIF picture gif (bytes)."""
        key = (gif, tuple(size), autoscale)
        if key not in self.cache:
            with tempfile.TemporaryDirectory(prefix="vuepak-oracle-") as tmp:
                src, out = os.path.join(tmp, "in.gif"), os.path.join(tmp, "out.png")
                with open(src, "wb") as f:
                    f.write(gif)
                command = [self.tool] + (["--autoscale"] if autoscale else []) + [
                    "%dx%d" % tuple(size), src, out]
                subprocess.run(command, check=True, timeout=self.timeout,
                               stdout=subprocess.DEVNULL)
                self.cache[key] = read_png_file(out)
        return self.cache[key]
