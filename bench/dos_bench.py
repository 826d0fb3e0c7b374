#!/usr/bin/env python3
"""Speed of the DOS program in emulated time: produced programs run in
headless DOSBox at fixed cycles, timed from inside DOS.

DOSBox's normal core at `cycles=fixed N` carries out N emulated
instructions per emulated millisecond, whatever the host's load, so an
emulated time is an instruction count and the same from run to run.

Each picture is bound by VUEPAK.EXE itself (in the same DOSBox start, not
timed). Then KEYS.EXE puts a space into the keyboard buffer, CLOCK.EXE reads
the timer, the produced program runs (it draws, finds the key and ends) and
CLOCK.EXE reads the timer again. The time of a CLOCK call alone is measured
the same way and taken off. Printed: emulated seconds from the program's
start to its end and emulated instructions per picture pixel.

What a figure holds besides the decoding (on svga_s3 a 1x1 picture on the
1024x768 screen takes 0.108 s): the clear of all 2 MB of video memory
(53 ms, a four-byte store each cycle); the palette's wait for a retrace,
which ends 64 ms after the mode set as long as the clear and the decoder's
set-up take less (DOSBox restarts the display's timing 50 ms after a mode
change); and, after the return to text mode, three frames (29 to 43 ms):
the program ends at a retrace, so a figure moves in steps of a frame
(14.3 ms) as the decoding gets faster or slower. A DOS read costs 4
instructions a byte, or the rest of DOSBox's time slice when that is less:
reading the 1024x768 photo in blocks of 10,240 bytes costs 25 to 30 ms,
changing by some milliseconds with where the reads fall.

  PYTHONPATH=tests bench/dos_bench.py --build BUILD_DIR [--cycles N] [--machine M] [--quick]
               [--keep DIR] [GIF or folder ...]

Without GIF arguments the pictures are made with ImageMagick (a photograph
enlarged and reduced to 256 colours, dithered): 36x28, 320x200, 640x480,
1024x768 and 1280x1024; beside the 1024x768 photo the same interlaced and
never cleared, a flat picture and an animation's first frame (pictures.py);
and a 1x1 picture whose data hold thousands of
pixels more, shown with /AUTOSCALE in modes 0 and 5 (--quick: 36x28,
320x200 and the 1x1 picture in mode 0). A benchmark, not a test: it prints
figures and fails only when it cannot run.
"""

import argparse
import os
import shutil
import sys
import tempfile

import pictures
from pysupport import dosbox

TICK_COUNTS = 65536
COUNTS_PER_SECOND = 1193182.0


def read_times(path):
    """The two timer readings of a CLOCK pair, in seconds."""
    with open(path) as f:
        values = [line.split() for line in f if line.strip()]
    if len(values) != 2:
        return None
    t = [(int(a) * TICK_COUNTS + int(b)) / COUNTS_PER_SECOND for a, b in values]
    return t[1] - t[0]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", required=True, help="build folder with VUEPAK.EXE and dostools/")
    ap.add_argument("--cycles", type=int, default=10000)
    ap.add_argument("--machine", default="svga_s3")
    ap.add_argument("--quick", action="store_true", help="the two small pictures only")
    ap.add_argument("--keep", help="leave the DOS folder here")
    ap.add_argument("gifs", nargs="*", help="GIF files or folders of GIF files to time as well")
    args = ap.parse_args()

    converter = os.path.join(args.build, "VUEPAK.EXE")
    tools = os.path.join(args.build, "dostools")
    needed = [converter, os.path.join(tools, "KEYS.EXE"), os.path.join(tools, "CLOCK.EXE")]
    for path in needed:
        if not os.path.exists(path):
            print("dos_bench: %s is missing (build the DOS program first)" % path)
            return 2
    if not shutil.which("dosbox"):
        print("dos_bench: dosbox is not installed (Debian package dosbox)")
        return 2

    root = args.keep or tempfile.mkdtemp(prefix="vuepak-dosbench-")
    os.makedirs(root, exist_ok=True)
    try:
        work = os.path.join(root, "work")
        os.makedirs(work, exist_ok=True)
        # (label, GIF path, width, height, converter options, screen pixels)
        entries = []
        if args.gifs:
            for path, w, h in pictures.gifs_in(args.gifs):
                entries.append((os.path.basename(path), path, w, h, "", w * h))
        else:
            sizes = [(36, 28), (320, 200)] if args.quick else \
                [(36, 28), (320, 200), (640, 480), (1280, 1024)]
            if not pictures.have_imagemagick():
                print("dos_bench: ImageMagick's convert is missing: no pictures to make")
                return 2
            for w, h in sizes:
                path = os.path.join(work, "P%dX%d.GIF" % (w, h))
                pictures.make_photo(path, w, h, dither=True, interlace=False)
                entries.append(("photo %dx%d" % (w, h), path, w, h, "", w * h))
            # The other kinds, each beside the photo it comes from.
            if not args.quick:
                for i, (label, path) in enumerate(pictures.make_kinds(work, 1024, 768)):
                    entries.append((label, path, 1024, 768, "", 1024 * 768))
            # A 1x1 picture whose data hold thousands of pixels more,
            # enlarged to fill the screen.
            path = os.path.join(work, "EXTRA.GIF")
            extra = pictures.extra_pixels_gif(path, 5630)
            for mode, screen in [(0, 320 * 200)] + ([] if args.quick else [(5, 1280 * 1024)]):
                entries.append(("1x1 + %d pixels, mode %d" % (extra - 1, mode), path, 1, 1,
                                " /AUTOSCALE /MODE=%d" % mode, screen))

        for name in ("KEYS.EXE", "CLOCK.EXE"):
            shutil.copy(os.path.join(tools, name), os.path.join(root, name))
        shutil.copy(converter, os.path.join(root, "VUEPAK.EXE"))
        lines = ["@echo off"]
        # The cost of one CLOCK reading, taken off every figure.
        lines += ["CLOCK START > Z0.TXT", "CLOCK >> Z0.TXT"]
        for i, (label, path, w, h, options, screen) in enumerate(entries):
            shutil.copy(path, os.path.join(root, "P%d.GIF" % i))
            lines += [
                "VUEPAK P%d.GIF P%d.EXE%s > B%d.TXT" % (i, i, options, i),
                "KEYS 32 > NUL",
                "CLOCK START > T%d.TXT" % i,
                "P%d" % i,
                "CLOCK >> T%d.TXT" % i,
                "DEL P%d.EXE" % i,
            ]
        lines.append("exit")
        with open(os.path.join(root, "RUN.BAT"), "wb") as f:
            f.write(dosbox.dos_lines(lines))
        conf = os.path.join(root, "dosbox.conf")
        dosbox.write_conf(conf, args.machine, core="normal", cycles="fixed %d" % args.cycles)
        # Emulated time runs at most as fast as real time at fixed cycles.
        limit = 120 + 40 * len(entries)
        if not dosbox.run_headless(conf, root, "RUN", limit):
            print("dos_bench: DOSBox did not finish within %d s" % limit)
            return 1

        base = read_times(os.path.join(root, "Z0.TXT"))
        if base is None:
            print("dos_bench: the timer readings are missing")
            return 1
        print("DOS program, %s, core=normal, cycles=fixed %d (%d emulated instructions a ms)"
              % (args.machine, args.cycles, args.cycles))
        print("%-32s %10s %12s %10s" % ("picture", "GIF bytes", "emulated s", "instr/px"))
        status = 0
        for i, (label, path, w, h, options, screen) in enumerate(entries):
            t = read_times(os.path.join(root, "T%d.TXT" % i))
            if t is None:
                print("%-32s %10d   (no timing: the build or the run failed)"
                      % (label, os.path.getsize(path)))
                status = 1
                continue
            t -= base
            per_pixel = t * args.cycles * 1000.0 / screen if screen else 0.0
            print("%-32s %10d %12.3f %10.1f" % (label, os.path.getsize(path), t, per_pixel))
        print("(start to end of the produced program, less %.4f s for one timer reading;"
              " instructions per pixel of the picture, or of the screen it fills)" % base)
        return status
    finally:
        if not args.keep:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
