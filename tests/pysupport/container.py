"""The layout of the files the converter writes, and of the converter
itself: the program image, then each picture's GIF data followed by its
250-byte record, then the 16-byte tail. Every number is little-endian.

Fields are named as in src/container/container.h and follow one another
as there; a field is (offset, struct format) within its record or the tail.
"""

import struct

RECORD = 250
TAIL = 16
LOGO_NAME = "MARVOLTI.QEX"
LOGO_LENGTH = 4710
PAYLOAD = LOGO_LENGTH + RECORD + TAIL   # what follows the converter's program image
MAGIC = b"VUEPAK3\0"
NAME_LENGTH = 70                        # a name of at most 69 characters and a NUL


def _layout(fields, size):
    """name -> (offset, struct format) of fields that follow one another."""
    table, at = {}, 0
    for name, form in fields:
        table[name] = (at, form)
        at += struct.calcsize(form)
    assert at == size, (at, size)
    return table


RECORD_FIELDS = _layout([
    ("file_name", "70s"), ("gif_length", "<i"), ("mode", "<h"), ("fade_in", "<h"),
    ("fade_out", "<h"), ("dissolve", "<h"), ("autoscale", "<h"), ("stop_key", "<h"),
    ("delay", "<i"), ("gif_offset", "<i"), ("password", "<h"), ("reserved_96", "40s"),
    ("bounce_in", "<h"), ("bounce_out", "<h"), ("reserved_140", "<h"), ("reserved_142", "<h"),
    ("reserved_144", "<h"), ("reserved_146", "4s"), ("reserved_150", "B"), ("reserved_151", "99s"),
], RECORD)

TAIL_FIELDS = _layout([
    ("cycle", "<h"), ("count", "<h"), ("stop_key", "<h"), ("keep_screen", "<h"), ("magic", "8s"),
], TAIL)


def _set(data, base, fields, values):
    for name, value in values.items():
        offset, form = fields[name]
        struct.pack_into(form, data, base + offset, value)


def _get(data, base, fields, name):
    offset, form = fields[name]
    return struct.unpack_from(form, data, base + offset)[0]


def tail_at(data):
    """Where the tail of a whole file's bytes begins."""
    return len(data) - TAIL


def tail_field(data, name):
    return _get(data, tail_at(data), TAIL_FIELDS, name)


def set_tail(data, **values):
    """Sets tail fields of a whole file's bytes (a bytearray) in place."""
    _set(data, tail_at(data), TAIL_FIELDS, values)


def record_field(data, at, name):
    return _get(data, at, RECORD_FIELDS, name)


def set_record(data, at, **values):
    """Sets fields of the record that begins at byte at, in place."""
    _set(data, at, RECORD_FIELDS, values)


def last_record_at(data):
    """Where the record nearest the tail begins: the last picture written's."""
    return tail_at(data) - RECORD


def records_at(data):
    """Where each record begins, in the order the pictures were written:
    from the tail back, each record's GIF length leads to the one before."""
    at = last_record_at(data)
    found = []
    for _ in range(tail_field(data, "count")):
        found.append(at)
        at = picture_at(data, at) - RECORD
    return found[::-1]


def picture_at(data, record):
    """Where the GIF data of the record at byte record begin."""
    return record - record_field(data, record, "gif_length")


def record(name, length, mode=-1, autoscale=0, stored_offset=0, base=None, delay=0,
           fade_in=0, fade_out=0):
    """A picture record as the converter writes it. base: the 250 bytes it
    starts from (the converter's own logo record for a single picture),
    whose reserved bytes 146 to 149 and 151 on are kept. delay: in
    hundredths of a second."""
    r = bytearray(base if base is not None else bytes(RECORD))
    _set(r, 0, RECORD_FIELDS, dict(
        file_name=name.encode("ascii"), gif_length=length, mode=mode, fade_in=fade_in,
        fade_out=fade_out, dissolve=0, autoscale=autoscale, stop_key=0, delay=delay,
        gif_offset=stored_offset,
        password=0, reserved_96=b"", bounce_in=0, bounce_out=0, reserved_140=0,
        reserved_142=0, reserved_144=0, reserved_150=0))
    return bytes(r)


def tail(count, cycle=0, stop_key=0, keep_screen=0):
    t = bytearray(TAIL)
    _set(t, 0, TAIL_FIELDS, dict(cycle=cycle, count=count, stop_key=stop_key,
                                  keep_screen=keep_screen, magic=MAGIC))
    return bytes(t)
