#!/usr/bin/env python3
"""A produced program gives the processor up while a picture waits for a
key: DOSBox's own CPU time (from /proc) while the picture sits, at
cycles=fixed 10000 on headless DOSBox, against that of BUSYWAIT.EXE
(tests/dos), which waits for a key by polling alone. Each is measured
three times, by turns, over 5 s after 2 s to start; the show's median must
be at most half the reference's.

  test_idle.py --build BUILD [--source SOURCE]
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

from pysupport import dosbox as dh
from pysupport import runner
from pysupport.gif import test_picture

SETTLE_S = 2.0
MEASURE_S = 5.0
ROUNDS = 3


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def sitting_cpu(root, program):
    """DOSBox's CPU seconds per second while `program` waits for a key."""
    conf = os.path.join(root, "dosbox.conf")
    dh.write_conf(conf, "svga_s3", cycles="fixed 10000", core="normal")
    with open(os.path.join(root, "RUN.BAT"), "wb") as f:
        f.write(dh.dos_lines(["@echo off", program]))
    proc = dh.start_dosbox(conf, root, "RUN.BAT", dh.headless_environment())
    try:
        time.sleep(SETTLE_S)
        if proc.poll() is not None:
            raise runner.HarnessError("DOSBox ended before the measurement: %s" % dh.log_tail(conf))
        before, t0 = cpu_seconds(proc.pid), time.monotonic()
        time.sleep(MEASURE_S)
        return (cpu_seconds(proc.pid) - before) / (time.monotonic() - t0)
    finally:
        dh.kill_group(proc)


def main():
    args = dh.build_arguments()
    tools = dh.tools_of(args.build)
    vuepak = os.path.join(args.build, "vuepak")
    with tempfile.TemporaryDirectory(prefix="vuepak-idle-") as root:
        with open(os.path.join(root, "PIC.GIF"), "wb") as f:
            f.write(test_picture(640, 480, 5))
        subprocess.run([vuepak, "PIC.GIF", "SHOW.EXE"], cwd=root, check=True,
                       stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=60)
        with open(os.path.join(tools, "BUSYWAIT.EXE"), "rb") as f, \
                open(os.path.join(root, "BUSYWAIT.EXE"), "wb") as g:
            g.write(f.read())
        show, busy = [], []
        for _ in range(ROUNDS):
            show.append(sitting_cpu(root, "SHOW.EXE"))
            busy.append(sitting_cpu(root, "BUSYWAIT.EXE"))
    s, b = statistics.median(show), statistics.median(busy)
    print("DOSBox CPU while a picture sits: %.1f%% of a core (runs %s); polling alone: %.1f%% (%s)"
          % (100 * s, " ".join("%.1f" % (100 * x) for x in show),
             100 * b, " ".join("%.1f" % (100 * x) for x in busy)))
    if s > b / 2:
        print("PROBLEM: the show does not idle: %.1f%% against %.1f%%" % (100 * s, 100 * b))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
