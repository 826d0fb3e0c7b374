"""The GIF writer of the tests, written without any library.

The image data are either plain, a clear code sent before the code table
would grow so that every code is min_code_size + 1 bits wide, or compressed
by a plain LZW encoder. Either way the codes are packed at the width a
decoder reads each one at, or given as they are (codes=) to make data no
encoder writes.
"""

import struct

MAX_CODE = 4096


def pack_bits(codes):
    """Packs (code, width) pairs, least significant bit first."""
    out = bytearray()
    bits = 0
    count = 0
    for code, width in codes:
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    return bytes(out)


def sub_blocks(data, block=255, terminator=True):
    """data cut into sub-blocks of at most block bytes, each after its
    length, and the empty sub-block that ends them unless terminator is off."""
    out = bytearray()
    for i in range(0, len(data), block):
        chunk = data[i:i + block]
        out.append(len(chunk))
        out += chunk
    if terminator:
        out.append(0)
    return bytes(out)


def with_widths(codes, m):
    """(code, width) for each code, at the width a decoder reads it."""
    clear = 1 << m
    width, next_code, first = m + 1, clear + 2, True
    for code in codes:
        yield code, width
        if code == clear:
            width, next_code, first = m + 1, clear + 2, True
            continue
        if first:
            first = False
            continue
        if next_code < MAX_CODE:
            next_code += 1
        if next_code == 1 << width and width < 12:
            width += 1


def pack(codes, m):
    """Packs codes at the width a decoder has for each."""
    return pack_bits(with_widths(codes, m))


def plain_codes(pixels, m):
    """One code a pixel, clear code first, end code last, and a clear code
    again before the table would make the codes wider."""
    clear = 1 << m
    room = (1 << (m + 1)) - clear - 2  # entries added before the width would grow
    codes = [clear]
    since_clear = 0
    for p in pixels:
        if since_clear == room:
            codes.append(clear)
            since_clear = 0
        codes.append(p)
        since_clear += 1
    codes.append(clear + 1)
    return codes


def lzw_encode(pixels, m, clear_when_full=True):
    """Codes of a plain LZW encoder, clear code first, end code last."""
    clear = 1 << m
    codes = [clear]
    table = {}
    next_code = clear + 2
    cur = None
    for c in pixels:
        if cur is None:
            cur = c
            continue
        if (cur, c) in table:
            cur = table[(cur, c)]
            continue
        codes.append(cur)
        if next_code < MAX_CODE:
            table[(cur, c)] = next_code
            next_code += 1
        elif clear_when_full:
            codes.append(clear)
            table = {}
            next_code = clear + 2
        cur = c
    if cur is not None:
        codes.append(cur)
    codes.append(clear + 1)
    return codes


def interlaced_order(height):
    """The rows of an interlaced image in the order they are stored."""
    order = []
    for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)):
        order += list(range(start, height, step))
    return order


def screen(width, height, palette, background=0, resolution=7):
    """The signature, the logical screen and the global colour table.
    palette: (r, g, b) of 8 bits, padded with black to a power of two."""
    bits = 1
    while (1 << bits) < len(palette):
        bits += 1
    table = list(palette) + [(0, 0, 0)] * ((1 << bits) - len(palette))
    packed = 0x80 | (resolution << 4) | (bits - 1)
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, packed, background, 0)
    for r, g, b in table:
        out += bytes([r, g, b])
    return bytes(out), bits


def image(width, height, pixels, m, left=0, top=0, interlaced=False, codes=None,
          compress=False, clear_when_full=True, block=255, terminator=True):
    """An image descriptor and its data, of code size m. The pixels go in
    plain (one code each) unless compress, or the codes are given."""
    out = bytearray(b",")
    out += struct.pack("<HHHHB", left, top, width, height, 0x40 if interlaced else 0)
    if interlaced:
        rows = [pixels[y * width:(y + 1) * width] for y in range(height)]
        pixels = [p for y in interlaced_order(height) for p in rows[y]]
    if codes is None:
        codes = lzw_encode(pixels, m, clear_when_full) if compress else plain_codes(pixels, m)
    out.append(m)
    out += sub_blocks(pack(codes, m), block, terminator)
    return bytes(out)


TRAILER = b";"


def make_gif(width, height, pixels, palette, background=0, interlaced=False, resolution=7,
             min_code_size=None, **data):
    """One image filling the screen; data: image()'s options for its data.
    The code size is the colour table's bits, at least 2, unless given."""
    head, bits = screen(width, height, palette, background, resolution)
    m = max(2, bits) if min_code_size is None else min_code_size
    return head + image(width, height, pixels, m, interlaced=interlaced, **data) + TRAILER


def test_picture(width=32, height=20, seed=0):
    """A picture with some structure: diagonal colour bands."""
    palette = [((i * 37 + seed) % 256, (i * 91) % 256, (255 - i * 13) % 256)
               for i in range(16)]
    pixels = [((x + 2 * y + seed) // 3) % 16 for y in range(height)
              for x in range(width)]
    return make_gif(width, height, pixels, palette)


def gif_size(gif):
    """(width, height) of a GIF's logical screen, or None if it is none."""
    if len(gif) < 10 or gif[:3] != b"GIF":
        return None
    return struct.unpack("<HH", gif[6:10])


def control(delay=0, disposal=0, transparent=None):
    """A graphic control extension for the image after it."""
    flags = (disposal & 7) << 2 | (1 if transparent is not None else 0)
    return b"\x21\xf9\x04" + struct.pack("<BHB", flags, delay, transparent or 0) + b"\x00"


def loop_extension(count, name=b"NETSCAPE2.0"):
    """The loop extension: count 0 plays forever, n plays n + 1 times."""
    return b"\x21\xff\x0b" + name + b"\x03\x01" + struct.pack("<H", count) + b"\x00"


class Frame:
    """One image of an animation: its pixels (width x height colour
    indices) at left, top, with its control block's fields and, when
    palette is given, a local colour table."""

    def __init__(self, width, height, pixels, left=0, top=0, delay=0, disposal=0,
                 transparent=None, palette=None, control=True, interlaced=False):
        self.width, self.height, self.pixels = width, height, list(pixels)
        self.left, self.top = left, top
        self.delay, self.disposal, self.transparent = delay, disposal, transparent
        self.palette, self.control, self.interlaced = palette, control, interlaced


def animation(width, height, palette, frames, background=0, loop=None, compress=True):
    """An animated GIF: the screen, a loop extension unless loop is None,
    and each frame's control block and image."""
    out, bits = screen(width, height, palette, background)
    out = bytearray(out)
    if loop is not None:
        out += loop_extension(loop)
    for f in frames:
        if f.control:
            out += control(f.delay, f.disposal, f.transparent)
        m = max(2, bits)
        data = image(f.width, f.height, f.pixels, m, f.left, f.top, f.interlaced, compress=compress)
        if f.palette is not None:
            local_bits = 1
            while (1 << local_bits) < len(f.palette):
                local_bits += 1
            table = list(f.palette) + [(0, 0, 0)] * ((1 << local_bits) - len(f.palette))
            m = max(2, local_bits)
            data = image(f.width, f.height, f.pixels, m, f.left, f.top, f.interlaced, compress=compress)
            data = bytearray(data)
            data[9] |= 0x80 | (local_bits - 1)
            data[10:10] = b"".join(bytes(c) for c in table)
            data = bytes(data)
        out += data
    out += TRAILER
    return bytes(out)


def without_loop(gif):
    """The GIF with its application extensions left out: it plays once."""
    head = 13 + ((3 << ((gif[10] & 7) + 1)) if gif[10] & 0x80 else 0)
    out, i = bytearray(gif[:head]), head
    while i < len(gif):
        c = gif[i]
        if c == 0x3B:
            out += gif[i:]
            break
        start = i
        if c == 0x21:
            i += 2
        elif c == 0x2C:
            packed = gif[i + 9]
            i += 10 + (3 << ((packed & 7) + 1) if packed & 0x80 else 0) + 1
        else:
            out += gif[i:]
            break
        while i < len(gif) and gif[i] != 0:
            i += 1 + gif[i]
        i += 1
        if not (c == 0x21 and gif[start + 1] == 0xFF):
            out += gif[start:i]
    return bytes(out)
