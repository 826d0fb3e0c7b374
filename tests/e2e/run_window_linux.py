#!/usr/bin/env python3
"""Produced programs on Linux showing their pictures in a window.

  run_window_linux.py --converter BUILD/vuepak --oracle BUILD/tests/oracle_tool
                      [--test NAME ...] [--list]

Each test starts its own X server (Xvfb, no window manager), so neither the
display of the test runner nor other tests running at the same time matter.
The window is read back from the server (ImageMagick's import) and compared
with the oracle's screen enlarged by the factor the window should have;
keys are typed with xdotool; the window is closed as a window manager
closes it, with a WM_DELETE_WINDOW message.
"""

import ctypes
import ctypes.util
import os
import re
import shutil
import subprocess
import sys
import time

from e2e import cases
from pysupport import container, png, runner
from pysupport.gif import make_gif, test_picture as picture
from pysupport.xvfb import DESKTOP, Display, unused_display_number

HERE = os.path.dirname(os.path.abspath(__file__))
ARGS = None
ORACLE = None
WAIT = 20          # seconds for a window, a picture or an exit to come


def interlaced_picture(width, height, seed):
    palette = [((i * 53 + seed) % 256, (i * 29) % 256, (i * 71) % 256) for i in range(16)]
    pixels = [((3 * x + y + seed) // 5) % 16 for y in range(height) for x in range(width)]
    return make_gif(width, height, pixels, palette, interlaced=True)


# Pictures whose heights choose modes 0, 2 and 4.
FIRST = picture(64, 40, 11)                  # 320 x 200
SECOND = picture(300, 450, 12)               # 640 x 480
THIRD = interlaced_picture(400, 700, 13)     # 1024 x 768, interlaced
SCREENS = {0: (320, 200), 2: (640, 480), 4: (1024, 768)}


def factor(screen, desktop=DESKTOP):
    """The window's scale: the largest whole factor that fits the desktop,
    at least 1, and at least 2 for the 320 x 200 screen."""
    f = max(1, min(desktop[0] // screen[0], desktop[1] // screen[1]))
    return max(f, 2) if screen == (320, 200) else f


class Folder(runner.Folder):
    def __init__(self):
        super().__init__(ARGS.converter, "vuepak-window-")

    def environment(self, display, extra=None):
        env = runner.without_display(os.environ, ("VUEPAK_KEYS", "SDL_VIDEODRIVER"))
        if display:
            env["DISPLAY"] = display
        shutil.rmtree(self.file("screens"), ignore_errors=True)
        os.mkdir(self.file("screens"))
        env.update({"VUEPAK_CAPTURE_DIR": self.file("screens"),
                    "VUEPAK_VIDEO_LOG": self.file("video.log")})
        # In the sanitizer build: no leak reports about system libraries.
        suppressions = ("suppressions=" + os.path.join(HERE, "lsan_system_libraries.supp")
                        + ":print_suppressions=0")
        env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), suppressions]))
        env.update(extra or {})
        return env

    def start(self, program, args="", display=None, env=None):
        return subprocess.Popen([self.file(program)] + args.split(), cwd=self.path,
                                env=self.environment(display, env), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def shots(self):
        folder = self.file("screens")
        return [os.path.join(folder, n) for n in sorted(os.listdir(folder))]

    def last_mode_set(self):
        modes = self.mode_sets()
        return modes[-1] if modes else None


def convert(folder, args):
    """The converter, making a program that shows its pictures on Linux."""
    proc = subprocess.run([folder.file("VUEPAK"), "--native"] + args.split(), cwd=folder.path,
                          env=folder.environment(None), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=WAIT)
    assert proc.returncode == 0, proc.stdout


def build(folder, pictures, name="SHOW", options=""):
    """A program of these (file name, gif) pictures, in this order."""
    for file_name, gif in pictures:
        folder.write(file_name, gif)
    if len(pictures) == 1:
        convert(folder, "%s %s %s" % (pictures[0][0], name, options))
    else:
        folder.write("LIST", "".join(n + "\n" for n, _ in pictures).encode())
        convert(folder, "@list %s %s" % (name, options))
    return name + ".EXE"


def finish(proc, limit=WAIT):
    """Exit code, stdout, stderr; -1 when the program had to be killed."""
    try:
        out, err = proc.communicate(timeout=limit)
        return proc.returncode, out.decode("latin-1"), err.decode("latin-1")
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        return -1, out.decode("latin-1"), err.decode("latin-1")


def find_window(display, proc):
    end = time.monotonic() + WAIT
    while time.monotonic() < end and proc.poll() is None:
        r = display.tool("xdotool", "search", "--onlyvisible", "--pid", str(proc.pid))
        ids = r.stdout.split()
        if ids:
            return ids[0].decode()
        time.sleep(0.05)
    return None


def oracle_screen(folder, gif, screen):
    return ORACLE.screen(gif, screen)


def enlarged(image, f):
    """RGB bytes of an image scaled by f, nearest neighbour."""
    rows = []
    for y in range(image.height):
        row = image.rgb[y * image.width * 3:(y + 1) * image.width * 3]
        wide = b"".join(row[x * 3:x * 3 + 3] * f for x in range(image.width))
        rows.append(wide * f)
    return b"".join(rows)


def window_geometry(display, window):
    out = display.tool("xdotool", "getwindowgeometry", window).stdout.decode()
    m = re.search(r"Geometry: (\d+)x(\d+)", out)
    return (int(m.group(1)), int(m.group(2))) if m else None


def window_title(display, window):
    return display.tool("xdotool", "getwindowname", window).stdout.decode().strip()


def wait_for_screen(display, window, want_size, want_rgb, limit=WAIT):
    """Problems unless the window comes to show want_rgb at want_size."""
    end = time.monotonic() + limit
    last = "nothing read"
    while time.monotonic() < end:
        size = window_geometry(display, window)
        if size == want_size:
            got = display.tool("import", "-window", window, "-depth", "8", "rgb:-").stdout
            if got == want_rgb:
                return []
            if len(got) == len(want_rgb):
                differ = sum(1 for i in range(0, len(got), 3) if got[i:i + 3] != want_rgb[i:i + 3])
                last = "%d pixels differ" % differ
            else:
                last = "%d bytes read" % len(got)
        else:
            last = "window is %r" % (size,)
        time.sleep(0.1)
    return ["the window never showed the %dx%d screen wanted (%s)" % (*want_size, last)]


def type_keys(display, window, *keys):
    # Keys go through XTEST to the focused window; with no window manager
    # the test gives it the focus.
    display.tool("xdotool", "windowfocus", "--sync", window)
    display.tool("xdotool", "key", "--delay", "30", *keys)


def close_window(display, window):
    """Asks the window to close as a window manager does: a WM_PROTOCOLS
    client message carrying WM_DELETE_WINDOW."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x.XOpenDisplay(display.name.encode())
    if not dpy:
        raise RuntimeError("cannot open display %s" % display.name)
    event = Event()
    event.xclient.type = 33   # ClientMessage
    event.xclient.window = int(window)
    event.xclient.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0   # CurrentTime
    x.XSendEvent(dpy, int(window), 0, 0, ctypes.byref(event))
    x.XFlush(dpy)
    x.XCloseDisplay(dpy)


def same_shots(folder, shots, pictures):
    """Problems unless the screens saved at the key reads show these
    (gif, screen) pictures."""
    if len(shots) != len(pictures):
        return ["%d screens saved at key reads, wanted %d" % (len(shots), len(pictures))]
    problems = []
    for i, (shot, (gif, screen)) in enumerate(zip(shots, pictures)):
        if not png.read_png_file(shot).same_pixels(oracle_screen(folder, gif, screen)):
            problems.append("saved screen %d differs from the oracle's" % i)
    return problems


# ---- tests -------------------------------------------------------------------

def test_slide_show():
    """Three pictures in modes 0, 2 and 4 stepped with the space bar in a
    repeating show that ends on its stop key, Enter: at every step the window
    shows the oracle's screen at its factor and names the picture."""
    folder = Folder()
    program = build(folder, [("FIRST.GIF", FIRST), ("SECOND.GIF", SECOND),
                             ("THIRD.GIF", THIRD)])
    steps = [("FIRST.GIF", FIRST, 0, 64, 40), ("SECOND.GIF", SECOND, 2, 300, 450),
             ("THIRD.GIF", THIRD, 4, 400, 700), ("FIRST.GIF", FIRST, 0, 64, 40)]
    problems = []
    with Display() as display:
        proc = folder.start(program, "/cycle=1 /stopkey=13", display.name)
        window = find_window(display, proc)
        if not window:
            finish(proc, 1)
            return ["no window appeared"]
        for i, (name, gif, mode, w, h) in enumerate(steps):
            screen = SCREENS[mode]
            f = factor(screen)
            want = enlarged(oracle_screen(folder, gif, screen), f)
            found = wait_for_screen(display, window, (screen[0] * f, screen[1] * f), want)
            title = window_title(display, window)
            if title != "%s - %s (%d x %d)" % (program, name, w, h):
                found.append("title %r" % title)
            problems += ["step %d (mode %d, x%d): %s" % (i, mode, f, p) for p in found]
            if found:
                break
            type_keys(display, window, "Return" if i == len(steps) - 1 else "space")
        rc, out, err = finish(proc)
    if rc != 0:
        problems.append("exit code %d, stderr %r" % (rc, err))
    problems += same_shots(folder, folder.shots(),
                           [(gif, SCREENS[mode]) for _, gif, mode, _, _ in steps])
    if folder.last_mode_set() != 3:
        problems.append("the last mode set is %r, not text mode 3" % folder.last_mode_set())
    return problems


# Keys typed into the window and the codes the viewer reads for them.
KEY_CODES = [
    ("Escape", [27]), ("Return", [13]), ("BackSpace", [8]), ("Tab", [9]), ("space", [32]),
    ("a", [97]), ("shift+a", [65]), ("7", [55]), ("ctrl+c", [3]),
    ("F1", [0, 59]), ("F5", [0, 63]), ("F10", [0, 68]),
    ("Up", [0, 72]), ("Down", [0, 80]), ("Left", [0, 75]), ("Right", [0, 77]),
    ("Home", [0, 71]), ("End", [0, 79]), ("Prior", [0, 73]), ("Next", [0, 81]),
    ("Insert", [0, 82]), ("Delete", [0, 83]),
]


def test_key_codes():
    """Each picture waits for its own stop key only, the key's last code;
    each key typed ends one picture. Every code read saves a screen, so a
    key that should come as 0 then its scan code makes two reads."""
    problems = []
    tiny = picture(32, 20, 3)
    with Display() as display:
        for start in range(0, len(KEY_CODES), 5):
            group = KEY_CODES[start:start + 5]
            folder = Folder()
            program = build(folder, [("P%d.GIF" % i, tiny) for i in range(len(group))])
            data = bytearray(folder.read(program))
            for record, (_, codes) in zip(container.records_at(data), group):
                container.set_record(data, record, stop_key=codes[-1])
            container.set_tail(data, stop_key=255)   # the show's stop key: none typed
            folder.write(program, bytes(data))
            proc = folder.start(program, "", display.name)
            window = find_window(display, proc)
            if not window:
                problems.append("keys %s: no window appeared (exit %d, stderr %r)"
                                % ([k for k, _ in group], *finish(proc, 1)[::2]))
                continue
            type_keys(display, window, *[k for k, _ in group])
            rc, out, err = finish(proc, 10)
            reads = len(folder.shots())
            want = sum(len(c) for _, c in group)
            if rc != 0 or reads != want:
                problems.append("keys %s: exit %d after %d key reads, wanted exit 0 after %d"
                                % ([k for k, _ in group], rc, reads, want))
    return problems


def test_close():
    """Closing the window ends the show at once, in text mode, exit 0: while
    a picture waits for its key, while the show is busy drawing picture
    after picture, and at the converter's logo."""
    problems = []
    with Display() as display:
        folder = Folder()
        program = build(folder, [("FIRST.GIF", FIRST), ("SECOND.GIF", SECOND)])
        busy = build(folder, [("THIRD.GIF", THIRD)], "BUSY")
        # Keys enough for minutes of drawing; no screens saved on the way.
        endless = {"VUEPAK_KEYS": ",".join(["32"] * 30000), "VUEPAK_CAPTURE_DIR": ""}
        for what, name, args, env in (("a repeating show", program, "/cycle=1", {}),
                                      ("a show busy drawing", busy, "/cycle=1", endless),
                                      ("the converter's logo", "VUEPAK", "", {})):
            proc = folder.start(name, args, display.name, env)
            window = find_window(display, proc)
            if not window:
                finish(proc, 1)
                problems.append("%s: no window appeared" % what)
                continue
            time.sleep(0.3)
            close_window(display, window)
            started = time.monotonic()
            rc, out, err = finish(proc, 10)
            took = time.monotonic() - started
            if rc != 0 or out:
                problems.append("%s: exit %d, stdout %r, stderr %r" % (what, rc, out, err))
            if took > 2:
                problems.append("%s: ended %.1f s after the close" % (what, took))
            if folder.shots():
                problems.append("%s: %d keys were read" % (what, len(folder.shots())))
            if folder.last_mode_set() != 3:
                problems.append("%s: the last mode set is %r, not text mode 3"
                                % (what, folder.last_mode_set()))
    return problems


def test_logo():
    """The plain converter shows its logo in the window; a key typed there
    ends it with the usage text."""
    folder = Folder()
    with open(ARGS.logo, "rb") as f:
        logo = f.read()
    problems = []
    with Display() as display:
        proc = folder.start("VUEPAK", "", display.name)
        window = find_window(display, proc)
        if not window:
            finish(proc, 1)
            return ["no window appeared"]
        f = factor((320, 200))
        problems += wait_for_screen(display, window, (320 * f, 200 * f),
                                    enlarged(oracle_screen(folder, logo, (320, 200)), f))
        if window_title(display, window) != "VUEPAK - 320 x 200":
            problems.append("title %r" % window_title(display, window))
        type_keys(display, window, "x")
        rc, out, err = finish(proc)
    if rc != 1 or out != cases.BANNER + cases.USAGE:
        problems.append("exit %d, stdout %r" % (rc, out))
    return problems


def test_show():
    """vuepak --show of an MS-DOS program: its pictures in the window, the
    title naming the program shown, keys typed there stepping the show to
    its stop key (Esc, a list build's). With --png as well nothing waits for
    a key: the screens are saved and the run ends by itself."""
    folder = Folder()
    for name, gif in (("FIRST.GIF", FIRST), ("SECOND.GIF", SECOND)):
        folder.write(name, gif)
    folder.write("LIST", b"first.gif\nsecond.gif\n")
    made = subprocess.run([folder.file("VUEPAK"), "@list", "dosshow"], cwd=folder.path,
                          env=folder.environment(None), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=WAIT)
    if made.returncode != 0 or not folder.read("DOSSHOW.EXE").startswith(b"MZ"):
        return ["building the MS-DOS program: exit %d, stdout %r" % (made.returncode, made.stdout)]
    steps = [("FIRST.GIF", FIRST, 0, 64, 40, "space"), ("SECOND.GIF", SECOND, 2, 300, 450, "Escape")]
    problems = []
    with Display() as display:
        proc = folder.start("VUEPAK", "--show DOSSHOW.EXE", display.name)
        window = find_window(display, proc)
        if not window:
            finish(proc, 1)
            return ["no window appeared"]
        for i, (name, gif, mode, w, h, key) in enumerate(steps):
            screen = SCREENS[mode]
            f = factor(screen)
            found = wait_for_screen(display, window, (screen[0] * f, screen[1] * f),
                                    enlarged(oracle_screen(folder, gif, screen), f))
            title = window_title(display, window)
            if title != "DOSSHOW.EXE - %s (%d x %d)" % (name, w, h):
                found.append("title %r" % title)
            problems += ["step %d (mode %d): %s" % (i, mode, p) for p in found]
            if found:
                break
            type_keys(display, window, key)
        rc, out, err = finish(proc)
        if rc != 0 or out:
            problems.append("--show: exit %d, stdout %r, stderr %r" % (rc, out, err))
        shown = [(gif, SCREENS[mode]) for _, gif, mode, _, _, _ in steps]
        problems += ["--show: %s" % p for p in same_shots(folder, folder.shots(), shown)]

        proc = folder.start("VUEPAK", "--show DOSSHOW.EXE --png png", display.name,
                            {"VUEPAK_CAPTURE_DIR": ""})
        rc, out, err = finish(proc)
        if rc != 0 or out != "png/000.png\npng/001.png\n":
            problems.append("--show --png: exit %d, stdout %r, stderr %r" % (rc, out, err))
        else:
            saved = [folder.file("png/%03d.png" % i) for i in range(len(shown))]
            problems += ["--show --png: %s" % p for p in same_shots(folder, saved, shown)]
    return problems


def test_small_desktop():
    """A desktop too small for twice 320 x 200 still gets mode 0 at x2; a
    larger screen gets the factor it fits, at least 1."""
    problems = []
    for desktop, gif, screen in (((480, 360), FIRST, (320, 200)),
                                 ((800, 600), SECOND, (640, 480)),
                                 ((800, 600), THIRD, (1024, 768))):
        folder = Folder()
        program = build(folder, [("P.GIF", gif)])
        with Display(desktop) as display:
            proc = folder.start(program, "", display.name)
            window = find_window(display, proc)
            f = factor(screen, desktop)
            want = (screen[0] * f, screen[1] * f)
            end = time.monotonic() + WAIT
            size = None
            while window and time.monotonic() < end and size != want:
                size = window_geometry(display, window)
                time.sleep(0.05)
            if size != want:
                problems.append("desktop %dx%d, screen %dx%d: window %r, wanted %r"
                                % (*desktop, *screen, size, want))
            if window:
                type_keys(display, window, "space")
            rc, _, err = finish(proc, 10)
            if rc != 0:
                problems.append("desktop %dx%d: exit %d %r" % (*desktop, rc, err))
    return problems


def test_no_display():
    """Without a display that answers the program says so once on stderr
    and shows its pictures on the model, with scripted keys; with a display,
    scripted keys work as well and nothing is said."""
    folder = Folder()
    program = build(folder, [("FIRST.GIF", FIRST), ("SECOND.GIF", SECOND)])
    problems = []
    with Display() as display:
        free = ":%d" % unused_display_number()
        for what, shown_on, extra, said in (
                ("no DISPLAY", None, {}, True),
                ("a display that does not answer", free, {}, True),
                ("the dummy video driver", display.name, {"SDL_VIDEODRIVER": "dummy"}, True),
                ("the offscreen video driver", display.name,
                 {"SDL_VIDEODRIVER": "offscreen"}, True),
                ("a display and scripted keys", display.name, {}, False)):
            env = dict(extra, VUEPAK_KEYS="32,32")
            proc = folder.start(program, "", shown_on, env)
            rc, out, err = finish(proc)
            notes = [l for l in err.splitlines() if "no display" in l]
            if rc != 0 or out:
                problems.append("%s: exit %d, stdout %r" % (what, rc, out))
            if said and (len(notes) != 1 or len(err.splitlines()) != 1):
                problems.append("%s: stderr %r, wanted one line that there is no display"
                                % (what, err))
            if not said and err:
                problems.append("%s: stderr %r" % (what, err))
            problems += ["%s: %s" % (what, p) for p in
                         same_shots(folder, folder.shots(), [(FIRST, (320, 200)),
                                                             (SECOND, (640, 480))])]
    return problems


TESTS = runner.tests_of(globals())


def main():
    global ARGS, ORACLE
    ARGS = runner.parse(runner.parser(logo=True), TESTS)
    ORACLE = png.Oracle(ARGS.oracle, WAIT)
    return runner.run_tests(ARGS.test or list(TESTS), lambda name: TESTS[name]())


if __name__ == "__main__":
    sys.exit(main())
