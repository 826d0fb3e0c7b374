#!/usr/bin/env python3
"""A show's web page (vuepak --html) in headless Chromium, without a network.

Cases:
  show  three pictures (320x200, 640x480, 800x600) bound with /cycle=1
        /stopkey=113 and written as a page by --show SHOW.EXE --html with
        --title: the pictures in order, stepped with Space, Enter and Space,
        the first one again, then 'q' (the stop key) ends the show.
  one   a build of one picture given --html: the picture, then a key ends
        the show; the bar's download gives the program's bytes under its
        name, its fullscreen control asks for fullscreen, F5, F11, Ctrl+R,
        Ctrl+L and Ctrl+W are left to the browser; with JavaScript off the
        page says what it needs.
  fails a program that ends at once with a message (an invalid cycle set in
        its tail): the page's end line gives the message.
  big, huge  a 1024x768 and a 1280x1024 picture alone: shown in 800x600,
        the largest screen the page's emulator draws.
  large a list of 800x600, 1024x768, 1280x1024 and 640x480 pictures: each
        shown whole in turn (the three large ones in 800x600).
  steps three pictures with /cycle=1 /stopkey=27: ArrowRight and F1 each
        step one picture, and the emulated PC answers each within 0.1 s;
        while the first one sits (from 2 s after it was shown), the
        browser's processes use at most 15% of a core over 5 s, and the
        page's own process at most 5% while another tab hides it (its
        emulator paused; the keys after work as before).
  phone a 390x844 phone, 3 device pixels to a CSS pixel, touch: two 640x480
        pictures stepped by taps, each exact in the screenshot's device
        pixels.
  small a 320x200 picture in a 600x400 window: drawn at scale 1, whole,
        exact in the screenshot.
  animation
        an animation of three frames 0.5 s apart, played once: each frame
        in turn, each at its delay after the one before (never early, at
        most 0.25 s late), then Space ends the show.
  kiosk two pictures with /delay=1, /cycle=1 /stopkey=113: the page steps
        through them by itself, round to the first again, about a second
        apart, then 'q' ends the show.
Each picture must be on the canvas pixel for pixel as the oracle draws the
screen, at the whole-number scale the page chose (the largest that fits,
at least 1), and after the end the canvas must still hold the last
picture (no frame drawn as the program leaves graphics). The page is opened
from file:// or from a python3 -m http.server on loopback (--serve); it
must ask for nothing but itself (the server's log must hold the page's
request, once for each time it was loaded), carry its title, the licence
line and comment, say at the end that the show has ended and how to watch
it again, and play it again from the start on Enter then.

  test_webpage.py --build BUILD --case CASE [--serve]
"""

import argparse
import base64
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


NEXT = "Press any key, or tap the picture, for the next picture"
ONE = "Press any key, or tap the picture, to end the show."
TIMED = "The pictures move on by themselves, or at a key or a tap on the picture"

# case: (pictures [(width, height)], the screen each is shown in, build
# options, the keys in order [(picture, key)], the line under the screen,
# what the page is opened with)
CASES = {
    "show": ([(320, 200), (640, 480), (800, 600)], None, ["/cycle=1", "/stopkey=113"],
             [(0, "Space"), (1, "Enter"), (2, "Space"), (0, "KeyQ")],
             NEXT + "; the key q ends the show.", {}),
    "one": ([(640, 480)], None, [], [(0, "KeyA")], ONE, {"bar": True, "noscript": True}),
    "big": ([(1024, 768)], [(800, 600)], [], [(0, "Space")], ONE, {}),
    "huge": ([(1280, 1024)], [(800, 600)], [], [(0, "Space")], ONE, {}),
    "large": ([(800, 600), (1024, 768), (1280, 1024), (640, 480)],
              [(800, 600), (800, 600), (800, 600), (640, 480)], [],
              [(0, "Space"), (1, "Space"), (2, "Space"), (3, "Space")],
              NEXT + "; Esc ends the show.", {}),
    "steps": ([(320, 200), (640, 480), (800, 600)], None, ["/cycle=1", "/stopkey=27"],
              [(0, "ArrowRight"), (1, "F1"), (2, "Escape")], NEXT + "; Esc ends the show.",
              {"cpu_s": 5, "hidden_s": 3}),
    "phone": ([(640, 480), (640, 480)], None, [], [(0, "tap"), (1, "tap")],
              NEXT + "; Esc ends the show.",
              {"viewport": (390, 844), "dpr": 3, "touch": True, "shots": True}),
    "small": ([(320, 200)], None, [], [(0, "click")], ONE,
              {"viewport": (600, 400), "shots": True}),
    # Each list line with /delay=1: no key until the stop key.
    "kiosk": ([(320, 200), (640, 480)], None, ["/cycle=1", "/stopkey=113"],
              [(0, None), (1, None), (0, "KeyQ")], TIMED + "; the key q ends the show.",
              {"line": " /delay=1"}),
}
TITLE = "Three pictures & more"


def make_case(case, tmp, vuepak, oracle_tool):
    """Builds the program and its page; returns (the page's folder, page
    name, program name, screens, the line that says what the keys do, the
    job's settings)."""
    site = os.path.join(tmp, "site")
    os.mkdir(site)
    run = lambda *args: subprocess.run([vuepak, *args], cwd=site, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       timeout=120)
    if case == "animation":
        # Three frames half a second apart, played once: the last stays.
        palette = [(i * 60 % 256, 255 - i * 40 % 256, i * 90 % 256) for i in range(4)]
        frames = [gif.Frame(64, 40, [(x // 8 + y // 8) % 4 for y in range(40) for x in range(64)],
                            delay=50),
                  gif.Frame(24, 16, [1] * 384, left=8, top=8, delay=50, disposal=2),
                  gif.Frame(24, 16, [2] * 384, left=32, top=16, delay=50, transparent=0)]
        with open(os.path.join(site, "ANIM.GIF"), "wb") as f:
            f.write(gif.animation(64, 40, palette, frames))
        proc = run("ANIM.GIF", "ANIM.EXE", "--html", "anim.html")
        if proc.returncode != 0:
            raise RuntimeError("the build with --html failed: " + proc.stdout.decode())
        oracle = png.Oracle(oracle_tool)
        screens = []
        for n in range(len(frames)):
            # Frame n is what the first n + 1 frames leave.
            screen = oracle.screen(gif.animation(64, 40, palette, frames[:n + 1]), (320, 200))
            want = os.path.join(tmp, "want%d.rgb" % n)
            with open(want, "wb") as f:
                f.write(screen.rgb)
            screens.append({"label": "frame %d" % n, "width": 320, "height": 200, "expect": want,
                            "key": "Space" if n == len(frames) - 1 else "", "delay_ms": 500})
        return site, "anim.html", "ANIM.EXE", screens, "Press any key, or tap the picture, to end the show.", {}
    if case == "fails":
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
        return site, "bad.html", "BAD.EXE", [], None, {}
    sizes, shown_in, options, order, hint, settings = CASES[case]
    names = []
    for i, size in enumerate(sizes):
        names.append("P%d.GIF" % i)
        with open(os.path.join(site, names[-1]), "wb") as f:
            f.write(picture(size[0], size[1], 3 + i))
    program, page = case.upper() + ".EXE", case + ".html"
    if case == "show":
        # A list build, its page written afterwards with a title of its own.
        with open(os.path.join(site, "LIST"), "w") as f:
            f.write("\r\n".join(names) + "\r\n")
        proc = run("@LIST", program, *options)
        if proc.returncode != 0:
            raise RuntimeError("the build failed: " + proc.stdout.decode())
        proc = run("--show", program, "--html", page, "--title", TITLE)
        if proc.returncode != 0 or not os.path.exists(os.path.join(site, page)):
            raise RuntimeError("--html failed: " + proc.stdout.decode())
    else:
        # Built with --html: a single picture, or a list.
        if len(names) == 1:
            source = names[0]
        else:
            with open(os.path.join(site, "LIST"), "w") as f:
                f.write("".join(name + settings.get("line", "") + "\r\n" for name in names))
            source = "@LIST"
        proc = run(source, program, *options, "--html", page)
        if proc.returncode != 0 or ("Output: " + program).encode() not in proc.stdout:
            raise RuntimeError("the build with --html failed: " + proc.stdout.decode())
    oracle = png.Oracle(oracle_tool)
    screens = []
    for n, (i, key) in enumerate(order):
        screen_size = (shown_in or sizes)[i]
        with open(os.path.join(site, names[i]), "rb") as f:
            screen = oracle.screen(f.read(), screen_size)
        want = os.path.join(tmp, "want%d.rgb" % n)
        with open(want, "wb") as f:
            f.write(screen.rgb)
        screens.append({"label": "%s %dx%d in %dx%d" % (names[i], sizes[i][0], sizes[i][1],
                                                          *screen_size),
                        "width": screen.width, "height": screen.height, "expect": want,
                        "key": key})
    return site, page, program, screens, hint, settings


def shot_problems(entry, want, scale):
    """Problems unless the screenshot shows the picture exactly, each pixel
    a scale x scale block of device pixels, where the canvas is."""
    shot = png.read_png_file(entry["shot"])
    left, top, width, height = entry["shot_rect"]
    x0, y0 = round(left), round(top)
    if abs(left - x0) > 0.05 or abs(top - y0) > 0.05:
        return ["the canvas is not on whole device pixels: %s" % entry["shot_rect"]]
    if (round(width), round(height)) != (want["width"] * scale, want["height"] * scale):
        return ["the canvas covers %sx%s device pixels, not %dx%d" % (
            width, height, want["width"] * scale, want["height"] * scale)]
    if x0 < 0 or y0 < 0 or x0 + round(width) > shot.width or y0 + round(height) > shot.height:
        return ["the picture is cut: the canvas at %s in a %dx%d screen" % (
            entry["shot_rect"], shot.width, shot.height)]
    with open(want["expect"], "rb") as f:
        rgb = f.read()
    w = want["width"]
    differing = 0
    for y in range(want["height"]):
        row = rgb[y * w * 3:(y + 1) * w * 3]
        if scale > 1:
            row = b"".join(row[i:i + 3] * scale for i in range(0, len(row), 3))
        for k in range(scale):
            at = ((y0 + y * scale + k) * shot.width + x0) * 3
            if shot.rgb[at:at + len(row)] != row:
                differing += 1
    return ["%d device pixel rows of the screenshot differ" % differing] if differing else []


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--case", choices=tuple(CASES) + ("fails", "animation"), required=True)
    parser.add_argument("--serve", action="store_true")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    vuepak = os.path.join(args.build, "vuepak")
    oracle = os.path.join(args.build, "tests", "oracle_tool")
    problems = []
    with tempfile.TemporaryDirectory(prefix="vuepak-webpage-") as tmp:
        site, page, program, screens, hint, settings = make_case(args.case, tmp, vuepak, oracle)
        program_size = os.path.getsize(os.path.join(site, program))
        page_size = os.path.getsize(os.path.join(site, page))
        server = Server(site) if args.serve else None
        url = ("http://127.0.0.1:%d/%s" % (server.port, page) if server
               else "file://" + os.path.join(site, page))
        job = {"url": url, "viewport": settings.get("viewport", VIEWPORT), "screens": screens,
               "ended": True, "again": True, "timeout_s": 90, "settle_s": 10,
               "profile": os.path.join(tmp, "profile")}
        for name in ("dpr", "touch", "cpu_s", "hidden_s", "bar", "noscript"):
            if name in settings:
                job[name] = settings[name]
        if settings.get("shots"):
            job["shots"] = os.path.join(tmp, "shots")
            os.mkdir(job["shots"])
        with open(os.path.join(site, program), "rb") as f:
            program_bytes = f.read()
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
        for n, entry in enumerate(result.get("screens", [])):
            if entry.get("shot"):
                problems += ["%s, the screenshot: %s" % (screens[n]["label"], p)
                             for p in shot_problems(entry, screens[n], entry["scale"])]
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
        else:
            # The largest whole scale that fits the room the page gives it.
            room = settings.get("viewport", VIEWPORT)
            dpr = settings.get("dpr", 1)
            fits = min(room[0] * dpr // want["width"], (room[1] - 92) * dpr // want["height"])
            if entry["scale"] != max(1, fits):
                problems.append("%s: drawn at scale %d, not %d" % (want["label"], entry["scale"],
                                                                    max(1, fits)))
    # An animation's frames follow each other at their delays, as the
    # emulated PC keeps its time: never early, and late by no more than
    # the page's showing of the emulator's screen adds (up to 160 ms seen).
    for n in range(1, len(screens)):
        delay = screens[n - 1].get("delay_ms")
        times = [got[k].get("at_ms") if k < len(got) else None for k in (n - 1, n)]
        if delay and None not in times:
            gap = times[1] - times[0]
            print("%s after %s: %d ms (delay %d ms)" % (screens[n]["label"], screens[n - 1]["label"],
                                                       gap, delay))
            if not delay - 20 <= gap <= delay + 250:
                problems.append("%s came %d ms after %s, its delay is %d ms" % (
                    screens[n]["label"], gap, screens[n - 1]["label"], delay))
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
    title = TITLE if args.case == "show" else program
    if result.get("title") != title or result.get("heading") != title:
        problems.append("the title is not %r: %r / %r" % (title, result.get("title"),
                                                         result.get("heading")))
    if screens and not result.get("last_kept"):
        problems.append("after the end the canvas no longer holds the last picture")
    if "cpu_s" in settings:
        print("CPU while the first picture sits: %.1f%% of a core (%.1f%% in the 2 s before)" % (
            100 * result.get("cpu", 1), 100 * result.get("cpu_settling", 1)))
        if result.get("cpu", 1) > 0.15:
            problems.append("the browser used %.1f%% of a core while a picture sat" % (
                100 * result.get("cpu", 1)))
        # The emulated PC answers a key within 0.1 s, however long it sat
        # idle (the page draws that answer as it comes: printed, not
        # checked, for it waits on the browser's own load as well).
        hidden = result.get("hidden") or {}
        print("the page's process while another tab hides it: %.1f%% of a core (%s)" % (
            100 * hidden.get("cpu", 1), hidden.get("state")))
        if hidden.get("state") != "hidden" or hidden.get("cpu", 1) > 0.05:
            problems.append("while hidden, the page was %s and its process used %.1f%% of a core" % (
                hidden.get("state"), 100 * hidden.get("cpu", 1)))
        answers, drawn = result.get("came_ms") or [], result.get("answer_ms") or []
        print("key to the emulated PC's first frame after it: %s ms; to its drawing: %s ms" % (
            [round(t) for t in answers], [round(t) for t in drawn]))
        if len(answers) != len(screens) - 1 or max(answers, default=0) > 100:
            problems.append("the keys were answered after %s ms, not within 100 ms" % answers)
    if settings.get("bar"):
        bar = result.get("bar") or {}
        if bar.get("download_name") != program:
            problems.append("the download is named %r, not %r" % (bar.get("download_name"), program))
        if base64.b64decode(bar.get("download", "")) != program_bytes:
            problems.append("the download's bytes are not the program's")
        if not bar.get("fullscreen_called"):
            problems.append("the fullscreen control did not ask for fullscreen")
        keys = bar.get("keys", {})
        kept = [k for k in ("F5", "F11", "Ctrl+R", "Ctrl+L", "Ctrl+W") if keys.get(k) is not False]
        if kept or keys.get("KeyA") is not True:
            problems.append("keys the page keeps from the browser: %s" % keys)
    if settings.get("noscript"):
        text = result.get("noscript_text", "")
        if "needs JavaScript" not in text or "Starting" in text:
            problems.append("with JavaScript off the page says %r" % text[:300])
    for text, where in ((result.get("licence", ""), "visible line"), (result.get("comment", ""), "comment")):
        for word in ("GPL-2.0", "emulators", "8.4.2", "https://github.com/js-dos/emulators"):
            if word not in text:
                problems.append("the licence %s does not name %r" % (where, word))
    if not result.get("licence_visible"):
        problems.append("the licence line is not visible")
    if result.get("outside"):
        problems.append("the page asked for more than itself: %s" % result["outside"])
    loads = (2 if screens else 1) + (1 if settings.get("noscript") else 0)
    if served is not None and served != ["GET /%s HTTP/1.1" % page] * loads:
        problems.append("the server was asked for %s, not just the page (%d times)" % (served, loads))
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
