#!/usr/bin/env python3
"""The photo import beside ImageMagick, figures only (no pass or fail).

  photo_bench.py --converter BUILD/vuepak --metrics BUILD/bench/photo_metrics
                 [--mode M] [--rounds N] [PHOTO ...]

Without photos it takes the real ones of Debian's mate-backgrounds
(/usr/share/backgrounds/mate/nature). For each photo, in the same run:
  - vuepak PHOTO /mode=M: the whole build, timed (the best of N runs), its
    peak memory, and the GIF it bound, read back from the program it wrote;
  - ImageMagick's `convert PHOTO -auto-orient -resize WxH! -colors 256` at
    the size vuepak fitted (any alpha over black first), timed the same way;
  - the VGA view of both GIFs (the palette through the 6-bit DAC) against
    `convert PHOTO -auto-orient -resize WxH!` (any alpha over black first):
    PSNR and SSIM (photo_metrics).
The goal printed at the end: a mean PSNR at least 3.0 dB above
ImageMagick's, none less than 1.5 dB above, SSIM not lower, and no photo
taking more than 1.5 times ImageMagick's time.
"""

import argparse
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

PHOTOS = "/usr/share/backgrounds/mate/nature"
REPORT = re.compile(r": (\w+) (\d+)x(\d+) made into a (\d+)x(\d+) GIF of (\d+) colours for mode (\d)$")


def best_time(command, rounds, cwd):
    """The best time of the rounds, the standard output and the peak memory
    (MB, the child's own ru_maxrss)."""
    best = None
    peak = 0
    for _ in range(rounds):
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            start = time.perf_counter()
            proc = subprocess.Popen(command, cwd=cwd, stdout=out, stderr=err)
            _, status, usage = os.wait4(proc.pid, 0)
            elapsed = time.perf_counter() - start
            out.seek(0)
            err.seek(0)
            text, errors = out.read().decode(), err.read().decode()
        if os.waitstatus_to_exitcode(status) != 0:
            raise RuntimeError("%s failed: %s%s" % (command[0], text, errors))
        best = elapsed if best is None else min(best, elapsed)
        peak = max(peak, usage.ru_maxrss / 1024)
    return best, text, peak


def bound_gif(program):
    """The GIF of the single picture in a program vuepak wrote."""
    with open(program, "rb") as f:
        data = f.read()
    record = len(data) - 16 - 250
    length = struct.unpack_from("<i", data, record + 70)[0]
    return data[record - length:record]


def metrics(tool, reference, gifs):
    out = subprocess.run([tool, reference] + gifs, check=True, stdout=subprocess.PIPE).stdout.decode()
    return [tuple(float(v) for v in line.split()) for line in out.splitlines()]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--converter", required=True)
    p.add_argument("--metrics", required=True)
    p.add_argument("--mode", type=int, default=2)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("photos", nargs="*")
    args = p.parse_args()
    photos = args.photos or sorted(glob.glob(os.path.join(PHOTOS, "*.jpg")))
    if not photos:
        print("photo_bench: no photos (install mate-backgrounds: tools/deps.sh)")
        return 1
    if shutil.which("convert") is None:
        print("photo_bench: ImageMagick's convert is missing (tools/deps.sh)")
        return 1
    converter = os.path.abspath(args.converter)
    tool = os.path.abspath(args.metrics)
    rows = []
    with tempfile.TemporaryDirectory(prefix="photo-bench-") as work:
        for photo in photos:
            photo = os.path.abspath(photo)
            name = os.path.basename(photo)
            ours, report, ours_mb = best_time([converter, photo, "OUT.EXE", "/mode=%d" % args.mode],
                                     args.rounds, work)
            m = next(filter(None, (REPORT.search(line) for line in report.splitlines())), None)
            if m is None:
                raise RuntimeError("no report line for %s:\n%s" % (name, report))
            w, h = int(m.group(4)), int(m.group(5))
            with open(os.path.join(work, "ours.gif"), "wb") as f:
                f.write(bound_gif(os.path.join(work, "OUT.EXE")))
            # Flattened over black as vuepak does, or the GIF keeps alpha
            # as a transparent colour that the reference does not have.
            theirs, _, _ = best_time(["convert", photo, "-auto-orient", "-background", "black", "-alpha",
                                      "remove", "-alpha", "off", "-resize", "%dx%d!" % (w, h),
                                      "-colors", "256", "theirs.gif"], args.rounds, work)
            # The reference: the photo as shown, any alpha over black.
            subprocess.run(["convert", photo, "-auto-orient", "-background", "black", "-alpha", "remove",
                            "-alpha", "off", "-resize", "%dx%d!" % (w, h), "PNG24:reference.png"],
                           cwd=work, check=True)
            (p_ours, s_ours), (p_im, s_im) = metrics(
                tool, os.path.join(work, "reference.png"),
                [os.path.join(work, "ours.gif"), os.path.join(work, "theirs.gif")])
            rows.append((name, "%sx%s" % (m.group(2), m.group(3)), "%dx%d" % (w, h),
                         ours, theirs, p_ours, p_im, s_ours, s_im, ours_mb))

    print("Photo import beside ImageMagick (convert -auto-orient -resize WxH! -colors 256), mode %d,"
          " best of %d runs" % (args.mode, args.rounds))
    print("%-18s %-10s %-8s %8s %6s %8s %6s %8s %8s %6s %7s %7s" % (
        "photo", "size", "fitted", "vuepak s", "MB", "IM s", "ratio", "PSNR", "IM PSNR", "gain", "SSIM",
        "IM SSIM"))
    for name, size, fitted, t1, t2, p1, p2, s1, s2, mb in rows:
        print("%-18s %-10s %-8s %8.3f %6.0f %8.3f %6.2f %8.2f %8.2f %6.2f %7.4f %7.4f" % (
            name, size, fitted, t1, mb, t2, t1 / t2, p1, p2, p1 - p2, s1, s2))
    gains = [r[5] - r[6] for r in rows]
    ratios = [r[3] / r[4] for r in rows]
    ssim_lower = [r[0] for r in rows if r[7] < r[8]]
    mean = lambda v: sum(v) / len(v)
    print("mean PSNR %.2f dB, ImageMagick %.2f dB: %.2f dB higher (goal 3.0); least gain %.2f dB (goal 1.5)"
          % (mean([r[5] for r in rows]), mean([r[6] for r in rows]), mean(gains), min(gains)))
    print("mean SSIM %.4f, ImageMagick %.4f; photos with a lower SSIM: %s"
          % (mean([r[7] for r in rows]), mean([r[8] for r in rows]), ", ".join(ssim_lower) or "none"))
    print("time against ImageMagick's: %.2f at most, %.2f on average (goal 1.5 at most)"
          % (max(ratios), mean(ratios)))
    met = mean(gains) >= 3.0 and min(gains) >= 1.5 and not ssim_lower and max(ratios) <= 1.5
    print("goal %s" % ("met" if met else "NOT met"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
