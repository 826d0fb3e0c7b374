#!/usr/bin/env python3
"""Animations on the DOS program in emulated time: how long each frame
takes to decode, how late each is shown, the frames a second reached and
how long one play lasts beside the sum of its delays.

Each animation is bound by VUEPAK.EXE in DOSBox, then shown by ANIMTIME.EXE
(tests/dos/viewer: the viewer's own code, timed by the emulated clock from
inside DOS) at `cycles=fixed N` on the normal core, until the first frame of
its second play. A frame's lateness is its time after the frame before it
less that frame's delay (delays of 0 and 1 show as 10); its decode time is
the time its images' data took to decode, which a frame after the first
spends while the frame before it shows.

Made with ImageMagick (without GIF arguments):
  - a photograph panned over a 320x200 and a 640x480 screen, every frame
    whole and opaque, delays of 2 (as fast as they come), and the same
    optimised by -layers Optimize (later frames transparent where they do
    not change);
  - a 640x421 terminal recording at 0.1 s a frame: typed lines, each later
    frame a small rectangle, unchanged pixels transparent.

  PYTHONPATH=tests bench/dos_anim_bench.py --build BUILD_DIR [--cycles N] [--quick]
               [--keep DIR] [GIF ...]

A benchmark, not a test: it prints figures and fails only when it cannot
run.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from pysupport import dosbox
from pysupport.photos import have_imagemagick, make_photo


def pan(work, name, width, height, frames, optimise):
    """A photograph twice the screen's size, panned diagonally."""
    base = os.path.join(work, name + "-base.gif")
    make_photo(base, width * 3 // 2, height * 3 // 2)
    steps = []
    for i in range(frames):
        steps += ["(", base, "-crop", "%dx%d+%d+%d" % (width, height, i * width // (2 * frames),
                                                      i * height // (2 * frames)), "+repage", ")"]
    out = os.path.join(work, name + ".gif")
    tail = ["-layers", "Optimize"] if optimise else ["+map"]
    subprocess.run(["convert", "-delay", "2"] + steps + ["-loop", "0"] + tail + [out], check=True)
    return out


def terminal(work, lines=16, width=640, height=421):
    """Shell lines typed four characters a frame, with a block cursor."""
    text = ["$ ls -la /usr/share/doc | head"] + [
        "drwxr-xr-x 2 root root 4096 Jan 4 09:%02d package-%03d" % (i, i * 37 % 1000)
        for i in range(lines - 2)] + ["$ "]
    folder = os.path.join(work, "term")
    os.makedirs(folder, exist_ok=True)
    shown, paths = [], []
    for line in text:
        ends = list(range(4, len(line), 4)) + [len(line)]
        for k in ends:
            rows = shown + [line[:k]]
            command = ["convert", "-size", "%dx%d" % (width, height), "xc:#1e1e1e", "-pointsize", "13"]
            for i, row in enumerate(rows):
                command += ["-fill", "#30d030" if row.startswith("$") else "#d0d0d0",
                            "-annotate", "+6+%d" % (16 + 18 * i), row.replace("%", "%%")]
            y = 5 + 18 * (len(rows) - 1)
            command += ["-fill", "#d0d0d0", "-draw", "rectangle %d,%d %d,%d" % (6 + 8 * k, y, 13 + 8 * k, y + 14)]
            path = os.path.join(folder, "f%04d.png" % len(paths))
            subprocess.run(command + [path], check=True, stderr=subprocess.DEVNULL)
            paths.append(path)
        shown.append(line)
    out = os.path.join(work, "term.gif")
    subprocess.run(["convert", "-delay", "10"] + paths + ["-loop", "0", "-layers", "Optimize", out],
                   check=True)
    return out


def image_count(gif):
    data = open(gif, "rb").read()
    return max(1, data.count(b"\x21\xf9\x04"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", required=True, help="build folder with VUEPAK.EXE and dostools/")
    ap.add_argument("--cycles", type=int, default=10000)
    ap.add_argument("--machine", default="svga_s3")
    ap.add_argument("--quick", action="store_true", help="the 320x200 animations and the recording only")
    ap.add_argument("--keep", help="leave the made animations here")
    ap.add_argument("gifs", nargs="*", help="animated GIF files to time instead")
    args = ap.parse_args()

    tools = dosbox.tools_of(args.build)
    converter = os.path.join(args.build, "VUEPAK.EXE")
    animtime = os.path.join(tools, "ANIMTIME.EXE")
    for path in (converter, animtime):
        if not os.path.exists(path):
            print("dos_anim_bench: %s is missing (build the DOS program first)" % path)
            return 2
    if not shutil.which("dosbox"):
        print("dos_anim_bench: dosbox is not installed (Debian package dosbox)")
        return 2
    work = args.keep or tempfile.mkdtemp(prefix="vuepak-animbench-")
    os.makedirs(work, exist_ok=True)
    try:
        entries = []
        if args.gifs:
            entries = [(os.path.basename(g), g) for g in args.gifs]
        elif not have_imagemagick():
            print("dos_anim_bench: ImageMagick's convert is missing: no animations to make")
            return 2
        else:
            sizes = [(320, 200)] + ([] if args.quick else [(640, 480)])
            for w, h in sizes:
                for optimise in (False, True):
                    label = "photo pan %dx%d, %s" % (w, h, "-layers Optimize" if optimise else "whole frames")
                    entries.append((label, pan(work, "pan%d%s" % (w, "o" if optimise else ""), w, h, 12,
                                               optimise)))
            entries.append(("terminal recording 640x421", terminal(work)))
        with open(converter, "rb") as f:
            vuepak = f.read()
        with open(animtime, "rb") as f:
            timer = f.read()
        jobs = []
        for i, (label, path) in enumerate(entries):
            with open(path, "rb") as f:
                gif = f.read()
            jobs.append(dosbox.Job("a%d" % i, {"A.GIF": gif, "VUEPAK.EXE": vuepak, "ANIMTIME.EXE": timer},
                                   [dosbox.Step("VUEPAK A.GIF SHOW"),
                                    dosbox.Step("ANIMTIME SHOW.EXE %d" % (image_count(path) + 1))]))
        results = dosbox.run_jobs(jobs, tools, machine=args.machine, cycles="fixed %d" % args.cycles,
                                  core="normal", timeout_per_step=600)
        print("DOS program, %s, core=normal, cycles=fixed %d" % (args.machine, args.cycles))
        for i, (label, path) in enumerate(entries):
            r = results["a%d" % i]
            if r.error:
                print("%s: %s" % (label, r.error))
                continue
            frames = []
            for line in r.results[1].stdout.decode("latin-1").splitlines():
                words = line.split()
                if words and words[0] == "frame":
                    frames.append(tuple(int(w) for w in words[1:5]))
            if len(frames) < 3:
                print("%s: %d frames shown" % (label, len(frames)))
                continue
            shown = lambda delay: 10 * (10 if delay < 2 else delay)
            play = frames[:-1]  # the last is the second play's first
            late = [frames[k][0] - frames[k - 1][0] - shown(frames[k - 1][1]) for k in range(1, len(frames))]
            decode = [f[2] for f in frames]
            span = frames[-1][0] - frames[0][0]
            delays = sum(shown(f[1]) for f in play)
            print("%s: %d frames, %d bytes" % (label, len(play), os.path.getsize(path)))
            print("  decode ms: first %d, later min %d median %d max %d" % (
                decode[0], min(decode[1:]), statistics.median(decode[1:]), max(decode[1:])))
            print("  lateness ms: min %d median %d max %d" % (min(late), statistics.median(late), max(late)))
            print("  one play %d ms, its delays %d ms (%+.1f%%), %.1f frames a second" % (
                span, delays, 100.0 * (span - delays) / delays, len(play) * 1000.0 / span))
            print("  each frame (decode/late ms): " + " ".join(
                "%d/%s" % (d, "-" if k == 0 else late[k - 1]) for k, d in enumerate(decode)))
        return 0
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
