#!/usr/bin/env python3
"""A kiosk left alone in DOSBox: a show of five pictures (three of them
with fades) that was built to wait for keys, run as SHOW /cycle=1 /delay=1,
no key for the given time.

  PYTHONPATH=tests tests/dosbox/soak_kiosk.py --build BUILD [--minutes 30]

Then every picture must still come round and be exact (pixel for pixel the
oracle's screen), Esc, the stop key, must end the show in the text mode
with exit code 0, and SHOW.EXE must be as it was: the options were for
that run alone. The program's image is TIMED.EXE (the viewer with
its timing log, tests/dos/timed_viewer.cpp): its last entries hold the last
minute or so of the show, and there every picture must still have been
shown for its second within 20 ms (its fades within a frame), no key but
the Esc have been read, the viewer's clock never have gone back, and the
last entry be the return to the text mode. DOSBox runs at cycles=fixed 10000 on
an X server of its own (xvfb). The tests run it for a minute; 30 minutes
is the full soak.
"""

import argparse
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import test_kiosk  # noqa: E402
from pysupport import container, png, runner  # noqa: E402
from pysupport import dosbox as dh  # noqa: E402
from pysupport.gif import test_picture as picture  # noqa: E402

# (list line, GIF, screen, delay, fade in, fade out), in list order; the
# delay is the run's.
PICTURES = [("a", picture(64, 40, 41), (320, 200), 1.0, False, False),
            ("b /fadein /fadeout", picture(300, 300, 42), (640, 400), 1.0, True, True),
            ("c", picture(640, 480, 43), (640, 480), 1.0, False, False),
            ("d /fadein", picture(20, 12, 44), (320, 200), 1.0, True, False),
            ("e /fadeout", picture(500, 450, 45), (640, 480), 1.0, False, True)]
RUN = "SHOW /cycle=1 /delay=1"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", required=True)
    ap.add_argument("--minutes", type=float, default=30.0)
    args = ap.parse_args()
    tools = dh.tools_of(args.build)
    timed = runner.read_file(os.path.join(tools, "TIMED.EXE"))
    converter = os.path.join(args.build, "vuepak")
    image_length = len(runner.read_file(os.path.join(args.build, "VUEPAK.EXE"))) - container.PAYLOAD
    oracle = png.Oracle(os.path.join(args.build, "tests", "oracle_tool"))
    problems = []
    with tempfile.TemporaryDirectory(prefix="vuepak-soak-") as work:
        program = test_kiosk.build(work, converter, "SHOW",
                                   [(line, gif) for line, gif, *_ in PICTURES])
    # The show as it runs: TIMED.EXE's image with the pictures and records.
    show = timed + program[image_length:]
    timeout = args.minutes * 60 + 300
    t0 = time.monotonic()
    with dh.GraphicsSession({"SHOW.EXE": show}, RUN,
                            timeout=timeout, cycles="fixed 10000") as g:
        end = t0 + args.minutes * 60
        while time.monotonic() < end:
            time.sleep(min(10.0, max(0.0, end - time.monotonic())))
            if g.proc.poll() is not None or os.path.exists(os.path.join(g.drive, "RUN.END")):
                return runner.report("soak", ["the show ended by itself after %.0f s: %s"
                                              % (time.monotonic() - t0, dh.log_tail(g.conf))])
        print("no key for %.1f minutes" % ((time.monotonic() - t0) / 60))
        # Every picture comes round again, exact.
        waiting = {i: oracle.screen(gif, screen) for i, (_, gif, screen, *_) in enumerate(PICTURES)}
        seen_until = time.monotonic() + 120
        while waiting and time.monotonic() < seen_until:
            image = png.read_png(g.capture())
            for i in list(waiting):
                want = waiting[i]
                if (image.width, image.height) == (want.width, want.height) and image.same_pixels(want):
                    del waiting[i]
                    print("picture %d exact" % (i + 1))
            time.sleep(0.2)
        for i in sorted(waiting):
            problems.append("picture %d (%s) was not seen exact within 120 s"
                            % (i + 1, PICTURES[i][0]))
        g.key("Escape")
        out, rc = g.wait_end(60)
        if rc != 0 or out != b"":
            problems.append("the show ended with rc %d and output %r" % (rc, out))
        if runner.read_file(os.path.join(g.drive, "SHOW.EXE")) != show:
            problems.append("%s changed SHOW.EXE" % RUN)
        log_path = os.path.join(g.drive, "TIMES.LOG")
        if not os.path.exists(log_path):
            return runner.report("soak", problems + ["no TIMES.LOG: the text mode was never set"])
        entries = test_kiosk.read_log(runner.read_file(log_path))
    # Nothing but the show's own clock moved it on: no key came before Esc,
    # and the clock never went back.
    keys = [value for _, kind, value in entries if kind == test_kiosk.KEY_READ]
    if keys != [27]:
        problems.append("keys read in the log's stretch: %r, wanted Esc alone" % keys)
    back = [value for _, kind, value in entries if kind == test_kiosk.CLOCK_BACK]
    if back:
        problems.append("the viewer's clock went back (ms): %r" % back)
    last = entries[-1] if entries else None
    if not last or last[1] >> 8 != 0 or last[1] & 0x7F not in (3, 7):
        problems.append("the log does not end with the return to the text mode: %r" % (last,))
    # The pictures in the log's last stretch, each whole (the first may be
    # cut by the log's start, the last was ended by Esc); picture index 0
    # is the list's last line.
    shown = test_kiosk.pictures_of(entries)[1:-1]
    figures = []
    checked = 0
    for entries_of in shown:
        index = next((v for _, kind, v in entries_of if kind == test_kiosk.PICTURE_END), None)
        line, gif, screen, delay, fade_in, fade_out = PICTURES[len(PICTURES) - 1 - index]
        problems += test_kiosk.check_picture(entries_of, gif, delay, fade_in, fade_out, line, figures)
        checked += 1
    times = [f for f in figures if "shown" in f]
    print("the last %d pictures of the show, from its log:" % checked)
    for f in figures[-10:]:
        print("  " + f)
    print("%d of them without a fade out: %s" % (len(times), ", ".join(sorted(set(
        f.split("shown ")[1].split(" ms")[0] for f in times)))))
    return runner.report("soak", problems)


if __name__ == "__main__":
    sys.exit(main())
