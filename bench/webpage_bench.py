#!/usr/bin/env python3
"""A show's web page: its size, and the time from the start of loading it to
its first picture complete on the canvas, in headless Chromium (the web
page tests' driver, tests/webpage/run_page.js) without a network.

Pages: the web page tests' three-picture show (first picture 320x200) and
their one-picture build (640x480), each opened --runs times from file://
in a fresh browser profile. Printed: the page's size beside its goal (1.2 MB
plus 1.34 times the program; 1 MB = 1,000,000 bytes) and the time to the
first picture (the drawing that completed it on the canvas, counted from
the start of the navigation): median, fastest and slowest, beside the goal
of 1 s. A benchmark, not a test: it prints figures and fails only when it
cannot run.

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


def first_picture_ms(tmp, url, screen, run):
    job = {"url": url, "viewport": test_webpage.VIEWPORT, "screens": [screen], "ended": False,
           "timeout_s": 60, "settle_s": 10, "profile": os.path.join(tmp, "profile%d" % run)}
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
    return entry["at_ms"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    vuepak = os.path.join(build, "vuepak")
    oracle = os.path.join(build, "tests", "oracle_tool")
    print("%-34s %9s %9s %9s %6s  %s" % ("page", "program", "page", "goal", "ratio",
                                         "first picture ms: median (fastest-slowest)"))
    for case in ("show", "one"):
        with tempfile.TemporaryDirectory(prefix="vuepak-webbench-") as tmp:
            site, page, program, screens, _ = test_webpage.make_case(case, tmp, vuepak, oracle)
            program_size = os.path.getsize(os.path.join(site, program))
            page_size = os.path.getsize(os.path.join(site, page))
            goal = 1200000 + 1.34 * program_size
            url = "file://" + os.path.join(site, page)
            times = [first_picture_ms(tmp, url, screens[0], run) for run in range(args.runs)]
            label = "%s (%s, first %dx%d)" % (page, program, screens[0]["width"], screens[0]["height"])
            print("%-34s %9d %9d %9d %6.3f  %.0f (%.0f-%.0f) of 1000, %d runs" % (
                label, program_size, page_size, goal, page_size / goal, statistics.median(times),
                min(times), max(times), len(times)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
