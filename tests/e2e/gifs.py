"""Small GIF pictures for the end-to-end tests, written without any library.

The image data use a fixed code width: a clear code is sent before the table
would grow, so every code is min_code_size + 1 bits wide.
"""

import struct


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


def image_data(pixels, min_code_size=8):
    clear = 1 << min_code_size
    width = min_code_size + 1
    room = (1 << width) - clear - 2  # entries added before the width would grow
    codes = [clear]
    since_clear = 0
    for p in pixels:
        if since_clear == room:
            codes.append(clear)
            since_clear = 0
        codes.append(p)
        since_clear += 1
    codes.append(clear + 1)
    return bytes([min_code_size]) + sub_blocks(pack_bits((c, width) for c in codes))


def make_gif(width, height, pixels, palette, background=0, interlaced=False,
             resolution=7):
    """palette: list of (r, g, b) of 8 bits, padded to a power of two."""
    bits = 1
    while (1 << bits) < len(palette):
        bits += 1
    table = list(palette) + [(0, 0, 0)] * ((1 << bits) - len(palette))
    packed = 0x80 | (resolution << 4) | (bits - 1)
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, packed, background, 0)
    for r, g, b in table:
        out += bytes([r, g, b])
    out += b","
    out += struct.pack("<HHHHB", 0, 0, width, height, 0x40 if interlaced else 0)
    if interlaced:
        rows = [pixels[y * width:(y + 1) * width] for y in range(height)]
        order = []
        for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)):
            order += list(range(start, height, step))
        pixels = [p for y in order for p in rows[y]]
    out += image_data(pixels, max(2, bits))
    out += b";"
    return bytes(out)


def test_picture(width=32, height=20, seed=0):
    """A picture with some structure: diagonal colour bands."""
    palette = [((i * 37 + seed) % 256, (i * 91) % 256, (255 - i * 13) % 256)
               for i in range(16)]
    pixels = [((x + 2 * y + seed) // 3) % 16 for y in range(height)
              for x in range(width)]
    return make_gif(width, height, pixels, palette)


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
        if next_code < 4096:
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


def pack_codes(codes, m):
    """Packs codes at the width a decoder has for each."""
    return pack_bits(with_widths(codes, m))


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
        if next_code < 4096:
            next_code += 1
        if next_code == 1 << width and width < 12:
            width += 1
