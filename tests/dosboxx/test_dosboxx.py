#!/usr/bin/env python3
"""The DOS program in DOSBox-X, on every machine type it emulates that the
program can draw on, compared with the oracle pixel for pixel.

DOSBox-X is the build in the npm package emulators (8.4.2), run headless
under node by run_session.js; tools/deps.sh installs it into
third_party/emulators/node_modules. One session a machine type: the converter,
VUEPAK.EXE, builds two programs inside the emulator, then

  - SHOW4 steps through pictures of 320x200, 640x480, 800x600 and
    1024x768 (each shown in the mode its height asks for, or in the lower
    one the adapter really sets), space between them, Esc after the last;
  - SLIDES, three pictures cycling backwards (/cycle=2), stepped with space
    and ended by its stop key 'q'.

Each screen must equal the oracle's for the mode the adapter really sets
(EXPECTED below), and each program must end with exit code 0. A session
that hits the emulator's known crash ("null function or function signature
mismatch") is run once more.

  test_dosboxx.py --build BUILD [--machine M ...] [--jobs N]
"""

import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from pysupport import gif as gifs
from pysupport import png, runner
from pysupport.runner import HarnessError

HERE = os.path.dirname(os.path.abspath(__file__))
EMULATORS = os.path.join(HERE, "..", "..", "third_party", "emulators", "node_modules", "emulators")

SCREENS = {0: (320, 200), 1: (640, 400), 2: (640, 480), 3: (800, 600), 4: (1024, 768)}
PICTURES = [((320, 200), 0), ((640, 480), 2), ((800, 600), 3), ((1024, 768), 4)]  # size, index asked

# The screen (a key of SCREENS) each machine type really shows for the index
# asked (0, 2, 3, 4).
# This DOSBox-X holds back every mode larger than 800x600 (VESA 105h, Tseng
# 38h: "Trying to set illegal mode"), and its ATI VGA Wonder XL has none of
# ATI's BIOS modes 61h-64h, so the program falls back to mode 13h there.
# Paradise's 800x600 and 1024x768 indexes are its 640x480 mode (512 KB).
VESA_TYPES = ("svga_s3", "svga_s3trio64", "svga_s3virge", "svga_s386c928", "vesa_nolfb",
              "vesa_oldvbe", "vesa_oldvbe10")
EXPECTED = dict(
    {m: {0: 0, 2: 2, 3: 3, 4: 3} for m in VESA_TYPES},
    svga_et4000={0: 0, 2: 2, 3: 3, 4: 3},
    svga_et3000={0: 0, 2: 2, 3: 3, 4: 3},
    svga_paradise={0: 0, 2: 2, 3: 2, 4: 2},
    svga_ati_vgawonderxl={0: 0, 2: 0, 3: 0, 4: 0},
    vgaonly={0: 0, 2: 0, 3: 0, 4: 0},
    mcga={0: 0, 2: 0, 3: 0, 4: 0},
)

KEY_SPACE, KEY_ESC, KEY_Q = 32, 256, 81      # js-dos key codes
END_MARKER = "VUEPAK-SESSION-END"
KNOWN_CRASH = "null function or function signature mismatch"


_pictures = {}


def test_picture(width, height, seed):
    """The test suite's picture of diagonal bands, with its data compressed
    by gifsicle: the emulator then spends its time on the screen, not on a
    code for every pixel."""
    key = (width, height, seed)
    if key not in _pictures:
        gifsicle = shutil.which("gifsicle")
        if not gifsicle:
            raise HarnessError("gifsicle is not installed (tools/deps.sh installs it)")
        proc = subprocess.run([gifsicle], input=gifs.test_picture(width, height, seed),
                              stdout=subprocess.PIPE, timeout=60, check=True)
        _pictures[key] = proc.stdout
    return _pictures[key]


def node_path():
    node = shutil.which("node") or shutil.which("nodejs")
    if not node:
        raise HarnessError("node is not installed (tools/deps.sh installs it)")
    if not os.path.exists(os.path.join(EMULATORS, "dist", "wdosbox-x.wasm")):
        raise HarnessError("the npm package emulators is missing from %s (run tools/deps.sh)"
                           % EMULATORS)
    return node


def frame_of(image, index):
    """The emulator's frame for a screen: mode 13h comes back as 640x400
    (2x2 blocks)."""
    if index != 0:
        return image.width, image.height, image.rgb
    rows = []
    for y in range(image.height):
        row = bytearray()
        line = image.rgb[y * image.width * 3:(y + 1) * image.width * 3]
        for x in range(image.width):
            row += line[x * 3:x * 3 + 3] * 2
        rows.append(bytes(row) * 2)
    return 2 * image.width, 2 * image.height, b"".join(rows)


def plan(machine, oracle):
    """Files, the batch file and the screens of one session."""
    expected = EXPECTED[machine]
    files = {}
    screens = []     # (label, asked, set, gif, key)
    show4 = []
    for i, (size, asked) in enumerate(PICTURES):
        name = "P%d.GIF" % i
        files[name] = test_picture(size[0], size[1], 1 + i)
        show4.append(name)
        key = KEY_ESC if i == len(PICTURES) - 1 else KEY_SPACE
        screens.append(("SHOW4 %dx%d" % size, asked, expected[asked], files[name], key))
    files["LIST4"] = ("\r\n".join(show4) + "\r\n").encode("ascii")
    slides = [((320, 200), 11), ((640, 480), 12), ((320, 200), 13)]
    for i, (size, seed) in enumerate(slides):
        files["S%d.GIF" % i] = test_picture(size[0], size[1], seed)
    files["LIST3"] = b"S0.GIF\r\nS1.GIF\r\nS2.GIF\r\n"
    # Cycle 2 runs backwards: third, second, first, third, ... until 'q'.
    order = [2, 1, 0, 2]
    for n, i in enumerate(order):
        size = slides[i][0]
        asked = 0 if size == (320, 200) else 2
        key = KEY_Q if n == len(order) - 1 else KEY_SPACE
        screens.append(("SLIDES %d (S%d %dx%d)" % (n + 1, i, size[0], size[1]), asked,
                        expected[asked], files["S%d.GIF" % i], key))
    batch = [
        "@echo off",
        "VUEPAK @LIST4 SHOW4",
        "IF ERRORLEVEL 1 ECHO VUEPAK-FAILED build SHOW4",
        "VUEPAK @LIST3 SLIDES /cycle=2 /stopkey=113",
        "IF ERRORLEVEL 1 ECHO VUEPAK-FAILED build SLIDES",
        "SHOW4",
        "IF ERRORLEVEL 1 ECHO VUEPAK-FAILED run SHOW4",
        "SLIDES",
        "IF ERRORLEVEL 1 ECHO VUEPAK-FAILED run SLIDES",
        "ECHO " + END_MARKER,
    ]
    files["RUN.BAT"] = ("\r\n".join(batch) + "\r\n").encode("ascii")
    return files, screens


def run_session(machine, converter, oracle, settle_s=15.0, timeout_s=240.0):
    """Runs one machine type's session; returns (rows, problems)."""
    node = node_path()
    files, screens = plan(machine, oracle)
    with tempfile.TemporaryDirectory(prefix="vuepak-dosboxx-") as tmp:
        job_files = [{"name": "VUEPAK.EXE", "path": converter}]
        for name, data in files.items():
            path = os.path.join(tmp, name)
            with open(path, "wb") as f:
                f.write(data)
            job_files.append({"name": name, "path": path})
        job_screens = []
        for n, (label, asked, really, gif, key) in enumerate(screens):
            width, height, rgb = frame_of(oracle.screen(gif, SCREENS[really]), really)
            path = os.path.join(tmp, "want%d.rgb" % n)
            with open(path, "wb") as f:
                f.write(rgb)
            job_screens.append({"label": label, "width": width, "height": height,
                                "expect": path, "key": key})
        frames = os.path.join(tmp, "frames")
        os.mkdir(frames)
        job = {"machine": machine, "files": job_files, "autoexec": ["RUN"],
               "screens": job_screens, "end_marker": END_MARKER, "timeout_s": timeout_s,
               "settle_s": settle_s, "frames_dir": frames}
        job_path, result_path = os.path.join(tmp, "job.json"), os.path.join(tmp, "result.json")
        with open(job_path, "w") as f:
            json.dump(job, f)
        for attempt in (1, 2):
            if os.path.exists(result_path):
                os.remove(result_path)
            proc = subprocess.run([node, os.path.join(HERE, "run_session.js"), job_path, result_path],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=timeout_s + 60)
            result = {}
            if os.path.exists(result_path):
                with open(result_path) as f:
                    result = json.load(f)
            crash = result.get("error", "") + proc.stdout.decode("utf-8", "replace")
            if KNOWN_CRASH in crash and attempt == 1:
                print("%s: the emulator's known crash; running the session again" % machine)
                continue
            break
    rows, problems = [], []
    if result.get("error") or proc.returncode != 0:
        problems.append("the session failed (exit %d): %s %s" % (
            proc.returncode, result.get("error", "")[:600], proc.stdout.decode("utf-8", "replace")[-600:]))
    got = result.get("screens", [])
    for n, (label, asked, really, gif, key) in enumerate(screens):
        entry = got[n] if n < len(got) else {"result": "missing", "width": 0, "height": 0}
        rows.append((machine, label, asked, really, entry["result"], entry["width"], entry["height"]))
        if entry["result"] != "exact":
            want = job_screens[n]
            detail = "%s: wanted the oracle's %dx%d screen (a %dx%d frame), got %s at %dx%d" % (
                label, SCREENS[really][0], SCREENS[really][1], want["width"], want["height"],
                entry["result"], entry["width"], entry["height"])
            if (entry["width"], entry["height"]) == (720, 400):
                detail += " (the text mode)"
            if entry.get("differing"):
                detail += ", %d pixels differ, the first at %r" % (entry["differing"],
                                                                  entry["first_difference"])
            problems.append(detail)
    console = result.get("console", "")
    if "VUEPAK-FAILED" in console:
        problems += [line.strip() for line in console.splitlines() if "VUEPAK-FAILED" in line]
    if not result.get("ended"):
        problems.append("the batch file did not reach its end")
    if problems:
        log = [line for line in result.get("log", []) if "illegal mode" in line or "INT10" in line]
        if log:
            problems.append("emulator log: " + "; ".join(sorted(set(log))[:8]))
    return rows, problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--machine", action="append", help="machine types (default: all)")
    parser.add_argument("--jobs", type=int, default=1, help="sessions side by side")
    args = parser.parse_args()
    converter = os.path.join(args.build, "VUEPAK.EXE")
    oracle = png.Oracle(os.path.join(args.build, "tests", "oracle_tool"))
    machines = args.machine or list(EXPECTED)
    unknown = [m for m in machines if m not in EXPECTED]
    if unknown:
        print("unknown machine types: %s" % ", ".join(unknown))
        return 2
    try:
        node_path()
        if not os.path.exists(converter) or not os.path.exists(oracle.tool):
            raise HarnessError("VUEPAK.EXE or oracle_tool is not built in %s" % args.build)
    except HarnessError as e:
        print("FAIL harness: %s" % e)
        return 1
    # The oracle's screens are made first, so the sessions only compare.
    for machine in machines:
        for label, asked, really, gif, key in plan(machine, oracle)[1]:
            oracle.screen(gif, SCREENS[really])

    def one(machine):
        t0 = time.monotonic()
        try:
            rows, problems = run_session(machine, converter, oracle)
        except (HarnessError, subprocess.TimeoutExpired) as e:
            rows, problems = [], ["harness: %s" % e]
        return machine, rows, problems, time.monotonic() - t0

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        outcomes = list(pool.map(one, machines))
    print("%-22s %-24s %-6s %-9s %s" % ("machine", "picture", "index", "screen", "result (frame)"))
    for machine, rows, problems, seconds in outcomes:
        for m, label, asked, really, outcome, width, height in rows:
            print("%-22s %-24s %-6d %-9s %s (%dx%d)" % (m, label, asked, "%dx%d" % SCREENS[really],
                                                       outcome, width, height))
        print("%-22s (a session of %.1f s)" % (machine, seconds))
    found = {machine: problems for machine, rows, problems, seconds in outcomes}
    return runner.run_tests(machines, lambda machine: found[machine])


if __name__ == "__main__":
    sys.exit(main())
