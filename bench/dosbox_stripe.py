#!/usr/bin/env python3
"""Back-to-back shows in DOSBox: how many starts show a scan line wrong.

A graphics mode set soon after a return to text mode (the next show of a
batch file) is shown by DOSBox 0.74 with one scan line replaced in some
starts; the program waits a few frames after its return to text mode
(src/svga/textmode.cpp, SETTLE_FRAMES) so that the next one never comes
that soon. This counts the starts that show the line wrong: two programs
with different 640x480 pictures run one after the other from a batch
file, STARTS times, each screen captured and compared with the oracle's.
To find the smallest wait, build with each SETTLE_FRAMES and run this.

  PYTHONPATH=tests bench/dosbox_stripe.py --build BUILD [--starts 300] [--cycles max]
"""
import argparse
import os
import sys
import time

from e2e import cases
from pysupport import dosbox as dh
from pysupport import png
from pysupport.gif import test_picture

SCREEN = (640, 480)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--starts", type=int, default=300)
    parser.add_argument("--cycles", default="max")
    parser.add_argument("--machine", default="svga_s3")
    args = parser.parse_args()
    with open(os.path.join(args.build, "VUEPAK.EXE"), "rb") as f:
        ctx = cases.Ctx(f.read())
    oracle = os.path.join(args.build, "tests", "oracle_tool")
    files, wants = {}, []
    for k in range(2):
        gif = test_picture(SCREEN[0], SCREEN[1], 7 + k)
        files["SHOW%d.EXE" % k] = cases.single_output(ctx, "PIC.GIF", gif)
        wants.append(png.Oracle(oracle).screen(gif, SCREEN))
    runs = args.starts + 1   # the first start follows no show
    files["LOOP.BAT"] = ("@echo off\r\n" + "".join("SHOW%d\r\n" % (i % 2) for i in range(runs))).encode()
    wrong = []
    t0 = time.monotonic()
    with dh.GraphicsSession(files, "CALL LOOP", machine=args.machine, cycles=args.cycles,
                            timeout=60 + 10 * runs) as g:
        for i in range(runs):
            want, before = wants[i % 2], wants[1 - i % 2]
            last = None
            while True:
                image = png.read_png(g.capture())
                if (image.width, image.height) == SCREEN and not image.same_pixels(before):
                    # The picture, or a screen that no longer changes.
                    if image.same_pixels(want) or (last is not None and image.same_pixels(last)):
                        break
                    last = image
                else:
                    last = None
                time.sleep(0.1)
            if i > 0 and not image.same_pixels(want):
                rows = [y for y in range(SCREEN[1])
                        if any(image.pixel(x, y) != want.pixel(x, y) for x in range(0, SCREEN[0], 5))]
                wrong.append((i, rows[:4]))
            g.key("space")
    print("%d of %d back-to-back starts with rows wrong (%.0f s)%s"
          % (len(wrong), args.starts, time.monotonic() - t0,
             "".join("\n  start %d: rows %s" % w for w in wrong[:10])))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
