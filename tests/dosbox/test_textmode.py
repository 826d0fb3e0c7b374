#!/usr/bin/env python3
"""The text mode found at start comes back after a viewing, on the real
BIOS in DOSBox: a 25-row screen, a 50-row screen (8 x 8 font in mode 3,
loaded by FONT8.EXE), also after a fatal error in graphics, and not at all
when the container asks to keep the screen. ROWS.EXE prints the rows from
0040:0084, the mode from INT 10h AH=0Fh and the video control byte."""

import os
import sys

from e2e import cases
from pysupport import container, runner
from pysupport import dosbox as dh
from pysupport.gif import test_picture


def parse_rows(stdout):
    # "rows 50 mode 3 control 61"
    words = stdout.decode("latin-1").split()
    return int(words[1]), int(words[3], 16), int(words[5], 16)


def main():
    args = dh.build_arguments()
    tools = dh.tools_of(args.build)
    read = runner.read_file

    converter = read(os.path.join(args.build, "VUEPAK.EXE"))
    pic = test_picture(32, 20, 1)
    base = {"VUEPAK.EXE": converter, "PIC.GIF": pic, "ROWS.EXE": read(os.path.join(tools, "ROWS.EXE")),
            "FONT8.EXE": read(os.path.join(tools, "FONT8.EXE"))}
    enter = [13]
    # A damaged program: its second picture is no GIF (the converter
    # refuses to bind one, so the program is put together here).
    bad = cases.list_output(cases.Ctx(converter), [("PIC.GIF", pic, -1, 0),
                                                   ("JUNK.GIF", b"this is not a picture", -1, 0)])
    rows50 = dh.Job("rows50", dict(base, **{"BAD.EXE": bad}), [
        dh.Step("VUEPAK pic show"),
        dh.Step("FONT8"),
        dh.Step("ROWS"),
        dh.Step("SHOW", enter),
        dh.Step("ROWS"),
        dh.Step("BAD", enter),
        dh.Step("ROWS"),
    ])
    rows25 = dh.Job("rows25", base, [
        dh.Step("VUEPAK pic show"),
        dh.Step("ROWS"),
        dh.Step("SHOW", enter),
        dh.Step("ROWS"),
    ])
    # One DOSBox start: the 25-row job runs before the 50-row screen is set up.
    results = dh.run_jobs([rows25, rows50], tools)
    problems = [("%s: %s" % (n, r.error)) for n, r in results.items() if r.error]

    if not problems:
        show = results["rows25"].results[0].files["SHOW.EXE"]
        # The same program with keep_screen set in its tail.
        kept = bytearray(show)
        container.set_tail(kept, keep_screen=1)
        kept = bytes(kept)
        keep = dh.Job("keep", dict(base, **{"KEEP.EXE": kept}), [dh.Step("KEEP", enter), dh.Step("ROWS")])
        results.update(dh.run_jobs([keep], tools))
        if results["keep"].error:
            problems.append("keep: " + results["keep"].error)

    if not problems:
        r = results["rows50"].results
        rows, mode, control = parse_rows(r[2].stdout)
        if (rows, mode) != (50, 3):
            problems.append("FONT8 gave %d rows in mode %x, not 50 in mode 3" % (rows, mode))
        if r[3].rc != 0 or r[3].stdout != b"":
            problems.append("viewer from 50 rows: rc %d stdout %r" % (r[3].rc, r[3].stdout))
        rows, mode, control = parse_rows(r[4].stdout)
        if (rows, mode) != (50, 3) or not control & 1:
            problems.append("after the viewer: %d rows, mode %x, control %02x; wanted 50 rows, mode 3, bit 0"
                            % (rows, mode, control))
        want = b"\r\nVUEPAK 3.0  self-displaying GIF pictures for VGA and SVGA\r\n\r\n" \
               b"Not a GIF type file!  Corrupted program.\r\n"
        if r[5].rc != 1 or r[5].stdout != want:
            problems.append("damaged second picture: rc %d stdout %r" % (r[5].rc, r[5].stdout))
        rows, mode, control = parse_rows(r[6].stdout)
        if (rows, mode) != (50, 3):
            problems.append("after the fatal exit: %d rows, mode %x; wanted 50 rows, mode 3" % (rows, mode))

        r = results["rows25"].results
        before = parse_rows(r[1].stdout)
        after = parse_rows(r[3].stdout)
        if before[:2] != (25, 3) or after != before:
            problems.append("25 rows: before %s, after %s" % (before, after))

        r = results["keep"].results
        rows, mode, control = parse_rows(r[1].stdout)
        if r[0].rc != 0 or mode != 0x13:
            problems.append("keep_screen: rc %d, mode %x after the viewer; wanted mode 13" % (r[0].rc, mode))
    return runner.report("text mode", problems)


if __name__ == "__main__":
    sys.exit(main())
