#!/usr/bin/env python3
"""Damaged, huge, hostile and odd photos given to the Linux converter, as a
table of cases.

  run_hostile.py --converter BUILD/vuepak --fixtures BUILD/.../photo_fixtures
                 [--sanitized] [--test NAME ...] [--list]

Each case makes its file in a fresh folder (cut files, headers declaring
huge sizes, top-down and run-length BMPs, repeated scans, files of other
kinds), binds it and checks:
  - the exit status;
  - that nothing is left behind: the folder holds what it held before, and
    the program only when the build succeeded;
  - the messages: the build's line on standard output and the reason on
    standard error;
  - the time the build took and its peak memory (getrusage of the child),
    against limits set with room; a sanitizer build (--sanitized) is timed
    against ten times the limit and its memory is not measured;
  - for some, that the GIF bound is the one that an ordinary file of the
    same pixels gives.
"""

import os
import re
import resource
import struct
import subprocess
import sys
import time
import zlib
from dataclasses import dataclass
from typing import Callable, Optional

from pysupport import container, runner
from run_animation import APNG_FRAMES, apng

PHOTOS = "/usr/share/backgrounds/mate/nature"
KINDS = "(GIF, PNG, JPEG, BMP, WebP)"


# ---- the fixtures

def magick(folder, *args):
    subprocess.run(["convert"] + list(args), cwd=folder.path, check=True,
                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def photo(folder, name, size="640x480", out="JPEG", more=()):
    magick(folder, os.path.join(PHOTOS, "Wood.jpg"), "-resize", size + "!", *more, "%s:%s" % (out, name))
    return folder.read(name)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(width, height, rows, bits=1, colour=0, interlaced=False):
    """A PNG of the raw (filtered) rows given, compressed as they come."""
    z = zlib.compressobj(9)
    data = b"".join(z.compress(r) for r in rows) + z.flush()
    ihdr = struct.pack(">IIBBBBB", width, height, bits, colour, 0, 0, 1 if interlaced else 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def black_png(width, height):
    """A valid greyscale PNG of one bit a pixel, all black: a few hundred
    bytes a megapixel."""
    row = b"\0" * (1 + (width + 7) // 8)
    return png(width, height, (row for _ in range(height)))


ADAM7 = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2))


def black_interlaced_png(width, height):
    def rows():
        for x0, y0, dx, dy in ADAM7:
            w = (width - x0 + dx - 1) // dx
            h = (height - y0 + dy - 1) // dy
            if w > 0:
                row = b"\0" * (1 + (w + 7) // 8)
                for _ in range(h):
                    yield row
    return png(width, height, rows(), interlaced=True)


def bits_writer():
    """VP8L's bit order: the first bit lowest."""
    state = {"value": 0, "count": 0}

    def put(value, count):
        state["value"] |= value << state["count"]
        state["count"] += count

    def done():
        n = (state["count"] + 7) // 8
        return state["value"].to_bytes(n, "little")
    return put, done


def lossless_webp(width, height):
    """A valid lossless WebP of one colour, opaque black: every prefix code
    has a single symbol, so that the pixels take no bits at all."""
    put, done = bits_writer()
    put(0x2F, 8)
    put(width - 1, 14)
    put(height - 1, 14)
    put(0, 1)  # no alpha
    put(0, 3)  # version
    put(0, 1)  # no transform
    put(0, 1)  # no colour cache
    put(0, 1)  # one group of prefix codes
    for symbol in (0, 0, 0, 255, 0):  # green, red, blue, alpha, distance
        put(1, 1)  # a simple code
        put(0, 1)  # of one symbol
        if symbol < 2:
            put(0, 1)
            put(symbol, 1)
        else:
            put(1, 1)
            put(symbol, 8)
    body = done()
    if len(body) % 2:
        body += b"\0"
    vp8l = b"VP8L" + struct.pack("<I", len(done())) + body
    return b"RIFF" + struct.pack("<I", 4 + len(vp8l)) + b"WEBP" + vp8l


def bmp_file(width, height, bits, pixels, palette=b"", compression=0):
    """A BMP with a 40-byte header; a negative height is stored downwards."""
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       len(palette) // 4, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def bmp_rows(data):
    """(width, height, bits, stride, rows bottom first, palette) of an
    uncompressed BMP of a 40-byte header."""
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    stride = (width * bits + 31) // 32 * 4
    rows = [data[offset + i * stride:offset + (i + 1) * stride] for i in range(height)]
    return width, height, bits, stride, rows, data[54:offset]


def top_down(data):
    width, height, bits, _, rows, palette = bmp_rows(data)
    return bmp_file(width, -height, bits, b"".join(reversed(rows)), palette)


def rle4(data):
    """The 8-bit BMP of at most 16 colours run-length coded in 4 bits: runs
    where a pixel repeats, pixels as they are elsewhere."""
    width, height, bits, _, rows, palette = bmp_rows(data)
    out = bytearray()
    for row in rows:
        if bits == 4:
            pixels = bytes(row[i // 2] >> (4 * (1 - i % 2)) & 15 for i in range(width))
        else:
            pixels = row[:width]
        assert max(pixels) < 16
        x = 0
        while x < width:
            n = 1
            while x + n < width and n < 255 and pixels[x + n] == pixels[x]:
                n += 1
            if n >= 4 or width - x < 3:
                out += bytes((n, pixels[x] << 4 | pixels[x]))
                x += n
            else:
                # As they are: up to 32, while no run of 4 starts.
                n = min(32, width - x)
                body = pixels[x:x + n] + b"\0"
                packed = bytes(body[i] << 4 | body[i + 1] for i in range(0, n, 2))
                out += bytes((0, n)) + packed + (b"\0" if len(packed) % 2 else b"")
                x += n
        out += b"\0\0"
    out += b"\0\1"
    return bmp_file(width, height, 4, bytes(out), palette[:64], compression=2)


def progressive_header(folder, width, height):
    """A progressive JPEG's markers up to its first scan's header, its frame
    saying width x height: no image data at all."""
    data = bytearray(photo(folder, "p.jpg", "64x48", "JPEG", ("-strip", "-interlace", "JPEG")))
    at = 2
    while data[at + 1] != 0xDA:
        length = struct.unpack_from(">H", data, at + 2)[0]
        if data[at + 1] == 0xC2:
            struct.pack_into(">HH", data, at + 5, height, width)
        at += 2 + length
    return bytes(data[:at + 2 + struct.unpack_from(">H", data, at + 2)[0]])


def repeated_scans(folder, count):
    """A progressive JPEG whose last scan comes count times."""
    data = photo(folder, "p.jpg", "640x480", "JPEG", ("-interlace", "JPEG"))
    last = data.rindex(b"\xFF\xDA")
    scan = data[last:-2]
    return data[:last] + scan * count + b"\xFF\xD9"


def crc_damaged(data):
    """A PNG whose image data's CRC is wrong by a bit."""
    at = data.index(b"IDAT")
    at += 4 + struct.unpack_from(">I", data, at - 4)[0]
    return data[:at] + bytes([data[at] ^ 1]) + data[at + 1:]


def many_frames_apng(count):
    """An APNG of count frames of one pixel each."""
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 0, 0, 0, 0))
    out += chunk(b"acTL", struct.pack(">II", count, 0))
    data = zlib.compress(b"\0\x80")
    seq = 0
    for k in range(count):
        out += chunk(b"fcTL", struct.pack(">IIIIIHHBB", seq, 1, 1, k % 4, 0, 1, 100, 0, 0))
        out += chunk(b"IDAT", zlib.compress(b"\0" * 20)) if k == 0 else \
            chunk(b"fdAT", struct.pack(">I", seq + 1) + data)
        seq += 2
    return out.replace(chunk(b"IDAT", zlib.compress(b"\0" * 20)), chunk(b"IDAT", zlib.compress(b"\0\x80")), 1) \
        + chunk(b"IEND", b"")


def huge_canvas_apng(width, height):
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
    out += chunk(b"acTL", struct.pack(">II", 1, 0))
    out += chunk(b"fcTL", struct.pack(">IIIIIHHBB", 0, 1, 1, 0, 0, 1, 100, 0, 0))
    return out + chunk(b"IDAT", zlib.compress(b"\0\x80")) + chunk(b"IEND", b"")


def full_frames_apng(side):
    """An APNG of side x side and three frames over all of it, each
    disposed to the previous (so that what it covers is kept), the second
    blended over the first: the most the APNG reader holds."""
    def data(colour):
        z = zlib.compressobj(1)
        row = b"\0" + bytes(colour) * side
        return b"".join(z.compress(row) for _ in range(side)) + z.flush()
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
    out += chunk(b"acTL", struct.pack(">II", 3, 0))
    for k, (colour, blend) in enumerate((((10, 20, 30, 255), 0), ((200, 20, 30, 128), 1), ((0, 200, 30, 255), 0))):
        out += chunk(b"fcTL", struct.pack(">IIIIIHHBB", 2 * k, side, side, 0, 0, 1, 10, 2, blend))
        out += chunk(b"IDAT", data(colour)) if k == 0 else chunk(b"fdAT", struct.pack(">I", 2 * k + 1) + data(colour))
    return out + chunk(b"IEND", b"")


def past_canvas_apng():
    data = apng(APNG_FRAMES[:2], 0)
    # The second frame's x moved past the canvas' right edge.
    at = data.index(b"fcTL", data.index(b"fcTL") + 4)
    body = bytearray(data[at + 4:at + 30])
    struct.pack_into(">I", body, 12, 190)
    return data[:at - 4] + chunk(b"fcTL", bytes(body)) + data[at + 34:]


def riff_chunk(kind, body):
    return kind + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def tiny_frames_webp(width, height, count):
    """An animated WebP of count frames, each one opaque black pixel at a
    place of its own on a canvas of width x height: a few dozen bytes a
    frame, a pass over the whole canvas each."""
    u24 = lambda v: struct.pack("<I", v)[:3]
    pixel = lossless_webp(1, 1)[12:]
    frames = b"".join(riff_chunk(b"ANMF", u24(k * 7 % (width // 2)) + u24(k * 13 % (height // 2)) + u24(0) + u24(0)
                                 + u24(20) + b"\0" + pixel) for k in range(count))
    body = (b"WEBP" + riff_chunk(b"VP8X", b"\x02\0\0\0" + u24(width - 1) + u24(height - 1))
            + riff_chunk(b"ANIM", struct.pack("<IH", 0xFF000000, 0)) + frames)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def sparse_file(folder, name, head, size):
    with open(folder.file(name), "wb") as f:
        f.write(head)
        f.truncate(size)


# ---- the cases

@dataclass
class Case:
    name: str                       # the file's name in the folder
    make: Callable                  # make(folder, fixtures) writes it
    rc: int = 1
    out: Optional[str] = None       # a line of standard output
    err: Optional[str] = None       # a pattern of standard error
    seconds: float = 3.0
    megabytes: int = 512
    same_as: Optional[Callable] = None  # make(folder): a file that must give the same GIF
    vm_kb: Optional[int] = None     # ulimit -v


def damaged(name, reason):
    return dict(out="Damaged input file %s?" % name.upper(), err=r"^vuepak: %s: \w+: %s$" % (re.escape(name), reason))


def write(name, data_of):
    def make(folder, fixtures):
        folder.write(name, data_of(folder))
    return make


CASES = {
    "bmp_top_down_upright": Case(
        "down.bmp", write("down.bmp", lambda f: top_down(photo(f, "up.bmp", "400x300", "BMP3"))),
        rc=0, same_as=lambda f: photo(f, "up.bmp", "400x300", "BMP3")),
    "bmp_rle8": Case(
        "rle.bmp", write("rle.bmp", lambda f: photo(f, "rle.bmp", "400x300", "BMP3", ("-colors", "200", "-compress", "RLE"))),
        rc=0, same_as=lambda f: photo(f, "plain.bmp", "400x300", "BMP3", ("-colors", "200", "-compress", "None"))),
    "bmp_rle4": Case(
        "rle4.bmp", write("rle4.bmp", lambda f: rle4(photo(f, "p.bmp", "400x300", "BMP3", ("-colors", "16", "-compress", "None")))),
        rc=0, same_as=lambda f: photo(f, "p.bmp", "400x300", "BMP3", ("-colors", "16", "-compress", "None"))),
    "jpeg_cut_in_half": Case(
        "cut.jpg", write("cut.jpg", lambda f: (lambda d: d[:len(d) // 2])(photo(f, "p.jpg", "1280x960"))),
        **damaged("cut.jpg", "the file ends too soon")),
    "jpeg_progressive_cut_in_half": Case(
        "cut.jpg", write("cut.jpg", lambda f: (lambda d: d[:len(d) // 2])(
            photo(f, "p.jpg", "1280x960", "JPEG", ("-interlace", "JPEG")))),
        **damaged("cut.jpg", "the file ends too soon")),
    "bmp_cut_in_half": Case(
        "cut.bmp", write("cut.bmp", lambda f: (lambda d: d[:len(d) // 2])(photo(f, "p.bmp", "640x480", "BMP3"))),
        **damaged("cut.bmp", "the file ends too soon")),
    "png_cut_after_its_pixels": Case(
        "cut.png", write("cut.png", lambda f: photo(f, "p.png", "320x240", "PNG24")[:-12]),
        **damaged("cut.png", "the file ends too soon")),
    "png_crc_error": Case(
        "crc.png", write("crc.png", lambda f: crc_damaged(photo(f, "p.png", "640x480", "PNG24"))),
        **damaged("crc.png", "IDAT: CRC error")),
    "jpeg_progressive_header_14142x14142": Case(
        "big.jpg", write("big.jpg", lambda f: progressive_header(f, 14142, 14142)),
        megabytes=64, seconds=1.0,
        **damaged("big.jpg", "the file ends too soon for the picture it declares")),
    "bmp_header_14142x14142": Case(
        "big.bmp", write("big.bmp", lambda f: bmp_file(14142, 14142, 24, b"\0" * 64)),
        megabytes=64, seconds=1.0, **damaged("big.bmp", "the file ends too soon")),
    "jpeg_694_valid_scans": Case(
        "scans.jpg", lambda f, fixtures: subprocess.run(
            [fixtures, "scans", "2048", "2048", f.file("scans.jpg")], check=True),
        **damaged("scans.jpg", "more than 100 scans")),
    "jpeg_1000_repeated_scans": Case(
        "scans.jpg", write("scans.jpg", lambda f: repeated_scans(f, 1000)),
        **damaged("scans.jpg", "Corrupt JPEG data: .*|Inconsistent progression sequence .*|more than 100 scans")),
    # libwebp holds a lossless picture whole, 4 bytes a pixel.
    "webp_lossless_16383x12207": Case(
        "big.webp", write("big.webp", lambda f: lossless_webp(16383, 12207)), megabytes=64, seconds=1.0,
        **damaged("big.webp", r"a lossless picture or alpha plane this large is not read \(it must be held whole\)")),
    "webp_lossless_10000x10000": Case(
        "big.webp", write("big.webp", lambda f: lossless_webp(10000, 10000)), rc=0, seconds=4.0),
    "png_14142x14142_streamed": Case(
        "big.png", write("big.png", lambda f: black_png(14142, 14142)), rc=0, seconds=4.0, megabytes=128),
    "png_14142x14142_under_ulimit_v": Case(
        "big.png", write("big.png", lambda f: black_png(14142, 14142)), rc=0, seconds=4.0, megabytes=128,
        vm_kb=1000000),
    "png_interlaced_out_of_memory": Case(
        "lace.png", write("lace.png", lambda f: black_interlaced_png(9000, 9000)), vm_kb=250000,
        **damaged("lace.png", "out of memory")),
    "png_interlaced_too_large_to_hold": Case(
        "lace.png", write("lace.png", lambda f: black_interlaced_png(14142, 14142)), megabytes=64,
        **damaged("lace.png", r"an interlaced picture this large is not read \(it must be held whole\)")),
    "png_interlaced_declares_more_than_it_holds": Case(
        "lace.png", write("lace.png", lambda f: (lambda d: d[:33] + chunk(b"IDAT", zlib.compress(b"\0" * 1000)) + chunk(b"IEND", b""))(
            black_interlaced_png(9000, 9000))), megabytes=64, seconds=1.0,
        **damaged("lace.png", "the file ends too soon for the picture it declares")),
    "png_signature_then_3_gb": Case(
        "huge.png", lambda f, fixtures: sparse_file(f, "huge.png", b"\x89PNG\r\n\x1a\n", 3 << 30),
        megabytes=64, seconds=1.0, **damaged("huge.png", ".+")),
    # Animations.
    "apng_crc_error": Case(
        "anim.png", write("anim.png", lambda f: apng(APNG_FRAMES, 0, damage="crc")),
        **damaged("anim.png", "fdAT: CRC error")),
    "apng_cut": Case(
        "anim.png", write("anim.png", lambda f: (lambda d: d[:len(d) * 2 // 3])(apng(APNG_FRAMES, 0))),
        **damaged("anim.png", "the file ends too soon")),
    "apng_fewer_frames_than_declared": Case(
        "anim.png", write("anim.png", lambda f: apng(APNG_FRAMES, 0, declared=9)),
        **damaged("anim.png", "the frames are fewer or more than declared")),
    "apng_frame_past_the_canvas": Case(
        "anim.png", write("anim.png", lambda f: past_canvas_apng()),
        **damaged("anim.png", "damaged frame control chunk")),
    "apng_10001_frames": Case(
        "anim.png", write("anim.png", lambda f: many_frames_apng(10001)), seconds=2.0,
        **damaged("anim.png", "more than 10000 frames")),
    "apng_10000_frames_of_a_pixel": Case(
        "anim.png", write("anim.png", lambda f: many_frames_apng(10000)), rc=0),
    "webp_10000_frames_on_320x200": Case(
        "anim.webp", write("anim.webp", lambda f: tiny_frames_webp(320, 200, 10000)), rc=0),
    "webp_10000_frames_on_1000x1000": Case(
        "anim.webp", write("anim.webp", lambda f: tiny_frames_webp(1000, 1000, 10000)), megabytes=64, seconds=1.0,
        **damaged("anim.webp", r"an animation this long is not read \(more than 1073741824 pixels in all its frames\)")),
    "apng_canvas_10000x10000": Case(
        "anim.png", write("anim.png", lambda f: huge_canvas_apng(10000, 10000)), megabytes=64, seconds=1.0,
        **damaged("anim.png", r"an animation this large is not read \(its canvas is held whole\)")),
    # The largest canvas read, 4 bytes a pixel held four times; three
    # frames of 26 million pixels decoded and fitted.
    "apng_canvas_5120x5120_full_frames": Case(
        "anim.png", write("anim.png", lambda f: full_frames_apng(5120)), rc=0, seconds=10.0),
    "apng_canvas_5121x5121": Case(
        "anim.png", write("anim.png", lambda f: huge_canvas_apng(5121, 5121)), megabytes=64, seconds=1.0,
        **damaged("anim.png", r"an animation this large is not read \(its canvas is held whole\)")),
    "webp_animation_cut": Case(
        "anim.webp", lambda f, fixtures: (
            subprocess.run([fixtures, "anim-webp", "0", f.file("whole.webp")], check=True),
            f.write("anim.webp", f.read("whole.webp")[:len(f.read("whole.webp")) * 2 // 3])),
        **damaged("anim.webp", "damaged WebP animation")),
    "tiff": Case(
        "photo.tif", write("photo.tif", lambda f: photo(f, "photo.tif", "64x48", "TIFF")),
        out="Not a GIF type file!  Corrupted program.", err=r"^vuepak: photo\.tif: .*" + re.escape(KINDS)),
    "heic": Case(
        "photo.heic", write("photo.heic", lambda f: b"\0\0\0\x18ftypheic\0\0\0\0mif1heic" + b"\0" * 200),
        out="Not a GIF type file!  Corrupted program.", err=r"^vuepak: photo\.heic: .*" + re.escape(KINDS)),
    "png_signature_byte_wrong": Case(
        "photo.png", write("photo.png", lambda f: b"\x89PNG\r\n\x1a\x0a"[:7] + b"\x0b" + photo(f, "p.png", "64x48", "PNG24")[8:]),
        out="Not a GIF type file!  Corrupted program.", err=r"^vuepak: photo\.png: .*" + re.escape(KINDS)),
}


def bound_gif(program):
    at = container.records_at(program)[0]
    return program[container.picture_at(program, at):at]


def limited(kb):
    def set_limit():
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        if kb is not None:
            resource.setrlimit(resource.RLIMIT_AS, (kb * 1024, kb * 1024))
    return set_limit


def run_build(folder, args, vm_kb=None, timeout=60):
    """As build(), but reaping the child ourselves so that its own peak
    memory (ru_maxrss) is known."""
    out_path, err_path = folder.file(".stdout"), folder.file(".stderr")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        start = time.monotonic()
        proc = subprocess.Popen([folder.file("VUEPAK")] + args, cwd=folder.path,
                                env=runner.without_display(os.environ), stdin=subprocess.DEVNULL,
                                stdout=out, stderr=err, preexec_fn=limited(vm_kb))
        deadline = start + timeout
        while True:
            pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid != 0:
                break
            if time.monotonic() > deadline:
                proc.kill()
            time.sleep(0.005)
        seconds = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    text = [runner.read_file(p).decode(errors="replace") for p in (out_path, err_path)]
    os.remove(out_path)
    os.remove(err_path)
    return proc.returncode, text[0], text[1], seconds, usage.ru_maxrss


def run(name, converter, fixtures, sanitized):
    case = CASES[name]
    folder = runner.Folder(converter, "vuepak-hostile-")
    case.make(folder, fixtures)
    before = set(os.listdir(folder.path))
    rc, out, err, seconds, kb = run_build(folder, [case.name, "OUT.EXE"], None if sanitized else case.vm_kb)
    print("  %s: exit %d, %.2f s, %.0f MB" % (name, rc, seconds, kb / 1024))
    problems = []
    if rc != case.rc:
        problems.append("exit status %d, not %d:\n%s%s" % (rc, case.rc, out, err))
    left = set(os.listdir(folder.path)) - before
    if left != ({"OUT.EXE"} if case.rc == 0 else set()):
        problems.append("files left: %s" % sorted(left))
    if case.out is not None and case.out not in out.splitlines():
        problems.append("no line %r on standard output:\n%s" % (case.out, out))
    if case.err is not None and not re.search(case.err, err, re.M):
        problems.append("standard error does not match %r:\n%s" % (case.err, err))
    if case.rc == 0 and err.strip() and "display" not in err:
        problems.append("standard error: %s" % err)
    limit = case.seconds * (10 if sanitized else 1)
    if seconds > limit:
        problems.append("took %.2f s, more than %.1f s" % (seconds, limit))
    if not sanitized and kb > case.megabytes * 1024:
        problems.append("peak memory %.0f MB, more than %d MB" % (kb / 1024, case.megabytes))
    if case.same_as is not None and rc == 0:
        folder.write("same.bmp", case.same_as(folder))
        rc2, out2, err2, _, _ = run_build(folder, ["same.bmp", "SAME.EXE"])
        if rc2 != 0:
            problems.append("the ordinary file was not made: %s%s" % (out2, err2))
        elif bound_gif(folder.read("OUT.EXE")) != bound_gif(folder.read("SAME.EXE")):
            problems.append("the GIF differs from the one the ordinary file gives")
    return problems


def run_killed(converter, sanitized):
    """SIGKILL during a conversion leaves nothing behind."""
    folder = runner.Folder(converter, "vuepak-hostile-")
    folder.write("big.png", black_png(14142, 14142))
    before = set(os.listdir(folder.path))
    proc = subprocess.Popen([folder.file("VUEPAK"), "big.png", "OUT.EXE"], cwd=folder.path,
                            env=runner.without_display(os.environ), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    time.sleep(0.3)
    problems = []
    if proc.poll() is not None:
        problems.append("the build ended before the kill (exit %d): the photo is too small to test" % proc.poll())
    proc.kill()
    proc.wait()
    left = set(os.listdir(folder.path)) - before
    if left:
        problems.append("files left: %s" % sorted(left))
    return problems


def main():
    names = sorted(CASES) + ["killed_during_conversion"]
    p = runner.parser()
    p.add_argument("--fixtures")
    p.add_argument("--sanitized", action="store_true")
    args = runner.parse(p, names, required=("converter", "fixtures"))
    converter = os.path.abspath(args.converter)

    def one(name):
        if name == "killed_during_conversion":
            return run_killed(converter, args.sanitized)
        return run(name, converter, os.path.abspath(args.fixtures), args.sanitized)
    return runner.run_tests(args.test or names, one)


if __name__ == "__main__":
    sys.exit(main())
