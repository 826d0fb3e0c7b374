#!/usr/bin/env python3
"""Animations in DOSBox at cycles=fixed 10000, timed by the emulated clock
from inside DOS: ANIMTIME.EXE (tests/dos/viewer) shows a produced
program's picture as the viewer does and prints when each frame was
complete.

  - timing: frames in order and in time, none early; each frame's delay is
    kept within 5 ms of the time the frame after it needs to be drawn
    (measured here as that frame's lateness, drawing included); a loop
    count of 1 plays twice, and each play lasts its delays' sum;
  - a key during a 655 s delay ends the picture within 0.1 s;
  - a key during the decode of a large frame ends the picture when that
    decode is over, without drawing the frame or waiting for its delay.

  test_animation.py --build BUILD
"""

import os
import sys

from pysupport import dosbox as dh
from pysupport import gif as g
from pysupport import runner

PALETTE = [(i * 16 % 256, i * 40 % 256, 255 - i * 16 % 256) for i in range(16)]
# Delays of 0 and 1 show as 10.
SHOWN = lambda delay: 10 if delay < 2 else delay


def noise(n, seed):
    out, x = [], seed
    for _ in range(n):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((x >> 16) % 16)
    return out


def timed_animation():
    """64 x 40: a first frame, then small changes with varied delays (one
    of 1), loop count 1."""
    frames = [g.Frame(64, 40, noise(64 * 40, 1), delay=12)]
    for i, delay in enumerate([20, 5, 30, 1, 15]):
        frames.append(g.Frame(8, 8, [i + 1] * 64, left=4 + 8 * i, top=10, delay=delay,
                              disposal=(0, 1, 2, 3, 1)[i]))
    return g.animation(64, 40, PALETTE, frames, loop=1), [12, 20, 5, 30, 1, 15]


def long_delay():
    return g.animation(64, 40, PALETTE, [g.Frame(64, 40, noise(2560, 2), delay=65535),
                                         g.Frame(8, 8, [3] * 64, delay=10)], loop=0)


def long_decode():
    """A small frame, then a 320 x 200 frame of noise that takes about a
    second to draw at this speed, with a long delay after it."""
    return g.animation(320, 200, PALETTE, [g.Frame(8, 8, [1] * 64, delay=2),
                                           g.Frame(320, 200, noise(64000, 3), delay=3000),
                                           g.Frame(8, 8, [2] * 64, delay=10)], loop=0)


def parse(out):
    frames, marks = [], {}
    for line in out.decode("latin-1").splitlines():
        words = line.split()
        if words and words[0] == "frame":
            frames.append((int(words[1]), int(words[2])))  # time, delay
        elif len(words) == 2 and words[0] in ("wait", "key", "decoded", "end"):
            marks[words[0]] = int(words[1])
    return frames, marks


def main():
    args = dh.build_arguments()
    tools = dh.tools_of(args.build)
    converter = runner.read_file(os.path.join(args.build, "VUEPAK.EXE"))
    animtime = runner.read_file(os.path.join(tools, "ANIMTIME.EXE"))
    timed, delays = timed_animation()
    pictures = {"timed": timed, "delay": long_delay(), "decode": long_decode()}
    runs = {"timed": "", "delay": " 1", "decode": " 1 10"}
    jobs = [dh.Job(name, {"A.GIF": gif, "VUEPAK.EXE": converter, "ANIMTIME.EXE": animtime},
                   [dh.Step("VUEPAK A.GIF SHOW"), dh.Step("ANIMTIME SHOW.EXE" + runs[name])])
            for name, gif in pictures.items()]
    results = dh.run_jobs(jobs, tools, cycles="fixed 10000", core="normal", timeout_per_step=120)
    problems = []
    for name, r in results.items():
        if r.error:
            problems.append("%s: %s" % (name, r.error))
    if problems:
        return runner.report("animation", problems)

    frames, marks = parse(results["timed"].results[1].stdout)
    print("timing: frame times (ms) %s" % [t - frames[0][0] for t, _ in frames])
    if [d for _, d in frames] != delays * 2 or "wait" not in marks:
        problems.append("timing: frames and delays %r, %r; wanted two plays of %r, then the wait"
                        % (frames, marks, delays))
    else:
        late = [frames[i][0] - frames[i - 1][0] - 10 * SHOWN(frames[i - 1][1])
                for i in range(1, len(frames))]
        print("timing: lateness (ms) %s" % late)
        if min(late) < 0:
            problems.append("timing: a frame shown early: lateness %r" % late)
        if max(late) > 5:
            problems.append("timing: a frame more than 5 ms late: lateness %r" % late)
        play = frames[len(delays)][0] - frames[0][0]
        want = 10 * sum(SHOWN(d) for d in delays)
        print("timing: one play %d ms, its delays %d ms" % (play, want))
        if abs(play - want) > want * 0.02:
            problems.append("timing: one play took %d ms, its delays %d ms" % (play, want))

    frames, marks = parse(results["delay"].results[1].stdout)
    if len(frames) != 1 or "wait" in marks or marks["end"] - frames[0][0] > 100:
        problems.append("delay: a key during a long delay: %r %r" % (frames, marks))
    else:
        print("delay: the key was answered after %d ms" % (marks["end"] - frames[0][0]))

    # The large frame is decoded while the small one shows; the key that
    # came during its decode ends the picture once the decode is over,
    # without drawing it or waiting for anything more.
    frames, marks = parse(results["decode"].results[1].stdout)
    if len(frames) != 1 or "wait" in marks or "key" not in marks or \
            not frames[0][0] < marks["key"] < marks["decoded"] <= marks["end"] or \
            marks["end"] - marks["decoded"] > 100:
        problems.append("decode: a key during a long decode: %r %r" % (frames, marks))
    else:
        print("decode: the key came %d ms before the decode was over, answered %d ms after it"
              % (marks["decoded"] - marks["key"], marks["end"] - marks["decoded"]))
    return runner.report("animation", problems)


if __name__ == "__main__":
    sys.exit(main())
