#!/usr/bin/env python3
"""A show's web page (vuepak --html) in headless Chromium, without a network.

Cases:
  show  three pictures (320x200, 640x480, 800x600) bound with /cycle=1
        /stopkey=113 and written as a page by --show SHOW.EXE --html: the
        pictures in order, stepped with Space, Enter and Space, the first
        one again, then 'q' (the stop key) ends the show.
  one   a build of one picture given --html: the picture, then an arrow key
        ends the show.
  fails a program that ends at once with a message (an invalid cycle set in
        its tail): the page's end line gives the message.
  kiosk two pictures with /delay=1, /cycle=1 /stopkey=113: the page steps
        through them by itself, round to the first again, about a second
        apart, then 'q' ends the show.
Each picture must be on the canvas pixel for pixel as the oracle draws the
screen, at the whole-number scale the page chose (at least 2 for
320x200). The page is opened from file:// or from a python3 -m http.server on
loopback (--serve); it must ask for nothing but itself (the server's log
must hold the page's request, once for each time it was loaded), carry a title naming the program, the
licence line and comment, say at the end that the show has ended and how to
watch it again, and play it again from the start on Enter then.

  test_webpage.py --build BUILD --case show|one [--serve]
"""

import argparse
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

from pysupport import container, gif, png

HERE = os.path.dirname(os.path.abspath(__file__))

VIEWPORT = (1300, 1100)   # 320x200 fits x4, 640x480 x2, 800x600 x1


def picture(width, height, seed):
    """The suite's picture of diagonal bands, its data compressed by gifsicle."""
    proc = subprocess.run(["gifsicle"], input=gif.test_picture(width, height, seed),
                          stdout=subprocess.PIPE, timeout=60, check=True)
    return proc.stdout


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """python3 -m http.server on loopback, serving one folder; its log is
    every request it was sent."""

    def __init__(self, folder):
        self.port = free_port()
        self.log_path = os.path.join(folder, "..", "server.log")
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1",
                                      str(self.port)], cwd=folder, stdout=self.log,
                                     stderr=subprocess.STDOUT)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.1)
        raise RuntimeError("the http server did not start")

    def requests(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.log.close()
        with open(self.log_path) as f:
            return [line.split('"')[1] for line in f if line.count('"') >= 2]


def make_case(case, tmp, vuepak, oracle_tool):
    """Builds the program and its page; returns (the page's folder, page
    name, program name, screens, the line that says what the keys do)."""
    site = os.path.join(tmp, "site")
    os.mkdir(site)
    run = lambda *args: subprocess.run([vuepak, *args], cwd=site, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       timeout=120)
    if case in ("show", "kiosk"):
        sizes = [(320, 200), (640, 480), (800, 600)][:3 if case == "show" else 2]
        names = []
        for i, size in enumerate(sizes):
            names.append("P%d.GIF" % i)
            with open(os.path.join(site, names[-1]), "wb") as f:
                f.write(picture(size[0], size[1], 3 + i))
        with open(os.path.join(site, "LIST"), "w") as f:
            f.write("".join(name + (" /delay=1" if case == "kiosk" else "") + "\r\n" for name in names))
        proc = run("@LIST", "SHOW.EXE", "/cycle=1", "/stopkey=113")
        if proc.returncode != 0:
            raise RuntimeError("the build failed: " + proc.stdout.decode())
        proc = run("--show", "SHOW.EXE", "--html", "show.html")
        if proc.returncode != 0 or not os.path.exists(os.path.join(site, "show.html")):
            raise RuntimeError("--html failed: " + proc.stdout.decode())
        order = [(0, "Space"), (1, "Enter"), (2, "Space"), (0, "KeyQ")]
        if case == "kiosk":
            order = [(0, None), (1, None), (0, "KeyQ")]
        page, program = "show.html", "SHOW.EXE"
        hint = "Press any key for the next picture; the key q ends the show."
    elif case == "fails":
        with open(os.path.join(site, "A.GIF"), "wb") as f:
            f.write(picture(64, 40, 1))
        with open(os.path.join(site, "LIST"), "w") as f:
            f.write("A.GIF\r\nA.GIF\r\n")
        proc = run("@LIST", "BAD.EXE")
        if proc.returncode != 0:
            raise RuntimeError("the build failed: " + proc.stdout.decode())
        # The converter refuses the cycle the viewer refuses: it is set
        # in the program's tail afterwards.
        path = os.path.join(site, "BAD.EXE")
        with open(path, "rb") as f:
            program = bytearray(f.read())
        container.set_tail(program, cycle=7)
        with open(path, "wb") as f:
            f.write(program)
        proc = run("--show", "BAD.EXE", "--html", "bad.html")
        if proc.returncode != 0:
            raise RuntimeError("--html failed: " + proc.stdout.decode())
        return site, "bad.html", "BAD.EXE", [], None
    else:
        sizes = [(640, 480)]
        names = ["ONE.GIF"]
        with open(os.path.join(site, "ONE.GIF"), "wb") as f:
            f.write(picture(640, 480, 9))
        proc = run("ONE.GIF", "ONE.EXE", "--html", "one.html")
        if proc.returncode != 0 or b"Output: ONE.EXE" not in proc.stdout:
            raise RuntimeError("the build with --html failed: " + proc.stdout.decode())
        order = [(0, "ArrowRight")]
        page, program = "one.html", "ONE.EXE"
        hint = "Press any key to end the show."
    oracle = png.Oracle(oracle_tool)
    screens = []
    for n, (i, key) in enumerate(order):
        with open(os.path.join(site, names[i]), "rb") as f:
            screen = oracle.screen(f.read(), sizes[i])
        want = os.path.join(tmp, "want%d.rgb" % n)
        with open(want, "wb") as f:
            f.write(screen.rgb)
        screens.append({"label": "%s %dx%d" % (names[i], sizes[i][0], sizes[i][1]),
                        "width": screen.width, "height": screen.height, "expect": want,
                        "key": key})
    return site, page, program, screens, hint


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--case", choices=("show", "one", "fails", "kiosk"), required=True)
    parser.add_argument("--serve", action="store_true")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    vuepak = os.path.join(args.build, "vuepak")
    oracle = os.path.join(args.build, "tests", "oracle_tool")
    problems = []
    with tempfile.TemporaryDirectory(prefix="vuepak-webpage-") as tmp:
        site, page, program, screens, hint = make_case(args.case, tmp, vuepak, oracle)
        program_size = os.path.getsize(os.path.join(site, program))
        page_size = os.path.getsize(os.path.join(site, page))
        server = Server(site) if args.serve else None
        url = ("http://127.0.0.1:%d/%s" % (server.port, page) if server
               else "file://" + os.path.join(site, page))
        job = {"url": url, "viewport": VIEWPORT, "screens": screens, "ended": True, "again": True,
               "timeout_s": 90, "settle_s": 10, "profile": os.path.join(tmp, "profile")}
        job_path, result_path = os.path.join(tmp, "job.json"), os.path.join(tmp, "result.json")
        with open(job_path, "w") as f:
            json.dump(job, f)
        proc = subprocess.run(["node", os.path.join(HERE, "run_page.js"), job_path, result_path],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=200)
        served = server.requests() if server else None
        result = {}
        if os.path.exists(result_path):
            with open(result_path) as f:
                result = json.load(f)
    if proc.returncode != 0 or result.get("error"):
        problems.append("the browser session failed (exit %d): %s %s" % (
            proc.returncode, result.get("error", "")[:800], proc.stdout.decode("utf-8", "replace")[-800:]))
    got = result.get("screens", [])
    for n, want in enumerate(screens):
        entry = got[n] if n < len(got) else {"result": "missing"}
        print("%-24s %-8s frame %sx%s scale %s canvas %s at %s ms" % (
            want["label"], entry["result"], entry.get("width"), entry.get("height"),
            entry.get("scale"), entry.get("canvas"), round(entry.get("at_ms") or 0)))
        if entry["result"] != "exact":
            problems.append("%s: %s (%s pixels differ, the first at %s) %s" % (
                want["label"], entry["result"], entry.get("differing"), entry.get("first_difference"),
                entry.get("why", "")))
        elif (want["width"], want["height"]) == (320, 200) and entry["scale"] < 2:
            problems.append("%s: drawn at scale %d, below 2" % (want["label"], entry["scale"]))
    if args.case == "kiosk":
        # Each picture moved on by itself, after its second (the emulator
        # may run slower than the clock on the wall, never faster).
        times = [entry.get("at_ms") or 0 for entry in got]
        for n in range(1, min(len(times), len(screens))):
            gap = times[n] - times[n - 1]
            print("picture %d came %.0f ms after picture %d" % (n + 1, gap, n))
            if not 900 <= gap <= 15000:
                problems.append("picture %d came %.0f ms after the one before, for a delay of 1 s"
                                % (n + 1, gap))
    if hint is not None and result.get("hint") != hint:
        problems.append("the line under the first picture is %r, not %r" % (result.get("hint"), hint))
    if not result.get("ended"):
        problems.append("the page did not say that the show had ended")
    status = result.get("status", "")
    if result.get("ended") and not ("ended" in status and "again" in status):
        problems.append("the end line does not say how to watch again: %r" % status)
    if args.case == "fails" and ("(the program said: " not in status or
                                 "Invalid cycle value!" not in status):
        problems.append("the end line does not give the program's message: %r" % status)
    again = result.get("again") or {}
    if screens and result.get("ended") and again.get("result") != "exact":
        problems.append("after Enter at the end, the first picture again: %s" % again)
    if program not in result.get("title", "") or program not in result.get("heading", ""):
        problems.append("the title does not name %s: %r / %r" % (program, result.get("title"),
                                                                 result.get("heading")))
    for text, where in ((result.get("licence", ""), "visible line"), (result.get("comment", ""), "comment")):
        for word in ("GPL-2.0", "emulators", "8.4.2", "https://github.com/js-dos/emulators"):
            if word not in text:
                problems.append("the licence %s does not name %r" % (where, word))
    if not result.get("licence_visible"):
        problems.append("the licence line is not visible")
    if result.get("outside"):
        problems.append("the page asked for more than itself: %s" % result["outside"])
    if served is not None and served != ["GET /%s HTTP/1.1" % page] * (2 if screens else 1):
        problems.append("the server was asked for %s, not just the page (twice)" % served)
    if result.get("errors"):
        problems.append("the page reported errors: %s" % result["errors"][:5])
    print("end line: %r" % status)
    print("page %d bytes for a program of %d bytes; requests seen: %s%s" % (
        page_size, program_size, result.get("requests"), "; served: %s" % served if server else ""))
    for p in problems:
        print("PROBLEM: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
