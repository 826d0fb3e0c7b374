#!/usr/bin/env python3
"""A show's web page: its size, the time from the start of loading it to
its first picture complete on the canvas, and the CPU the browser uses
while that picture sits, in headless Chromium (the web page tests' driver,
tests/webpage/run_page.js) without a network.

Pages: the web page tests' three-picture show (first picture 320x200), their
one-picture build (640x480) and their 1024x768 picture (shown in 800x600),
each opened --runs times from file:// in a fresh browser profile. Printed:
the page's size beside its goal (1.4 MB plus 1.4 times the program; 1 MB =
1,000,000 bytes); the time to the first picture (the drawing that completed
it on the canvas, counted from the start of the navigation): median, fastest
and slowest, beside the goal of 1 s; and the CPU time of all the browser's
processes over 5 s while the first picture sits, from 2 s after it was shown
(per cent of one core: median, lowest and highest), beside the goal of 15%.
A benchmark, not a test: it prints figures and fails only when it cannot
run.

  PYTHONPATH=tests bench/webpage_bench.py --build BUILD_DIR [--runs N]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

from webpage import test_webpage


def first_picture(tmp, url, screen, run):
    """(ms to the first picture, CPU share of a core while it sits)."""
    job = {"url": url, "viewport": test_webpage.VIEWPORT, "screens": [screen], "ended": False,
           "timeout_s": 60, "settle_s": 10, "cpu_s": 5,
           "profile": os.path.join(tmp, "profile%d" % run)}
    job_path, result_path = os.path.join(tmp, "job.json"), os.path.join(tmp, "result.json")
    with open(job_path, "w") as f:
        json.dump(job, f)
    subprocess.run(["node", os.path.join(test_webpage.HERE, "run_page.js"), job_path, result_path],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=120)
    with open(result_path) as f:
        result = json.load(f)
    entry = (result.get("screens") or [{}])[0]
    if entry.get("result") != "exact":
        raise RuntimeError("the first picture was not shown exactly: %s %s" % (entry, result.get("error", "")))
    return entry["at_ms"], result["cpu"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    vuepak = os.path.join(build, "vuepak")
    oracle = os.path.join(build, "tests", "oracle_tool")
    print("%-34s %8s %8s %8s %6s  %-34s %s" % (
        "page", "program", "page", "goal", "ratio", "first picture ms: median (range)",
        "idle CPU %: median (range)"))
    for case in ("show", "one", "big"):
        with tempfile.TemporaryDirectory(prefix="vuepak-webbench-") as tmp:
            site, page, program, screens, _, _ = test_webpage.make_case(case, tmp, vuepak, oracle)
            program_size = os.path.getsize(os.path.join(site, program))
            page_size = os.path.getsize(os.path.join(site, page))
            goal = 1400000 + 1.4 * program_size
            url = "file://" + os.path.join(site, page)
            runs = [first_picture(tmp, url, screens[0], run) for run in range(args.runs)]
            times = [t for t, _ in runs]
            cpu = [100 * c for _, c in runs]
            label = "%s (%s, first %dx%d)" % (page, program, screens[0]["width"], screens[0]["height"])
            print("%-34s %8d %8d %8d %6.3f  %-34s %s" % (
                label, program_size, page_size, goal, page_size / goal,
                "%.0f (%.0f-%.0f) of 1000, %d runs" % (statistics.median(times), min(times),
                                                       max(times), len(times)),
                "%.1f (%.1f-%.1f) of 15" % (statistics.median(cpu), min(cpu), max(cpu))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
