#!/usr/bin/env python3
"""Shows that run by themselves, on Linux: delays and fades on the host's
video model.

  run_kiosk_linux.py --converter BUILD/vuepak --oracle BUILD/tests/oracle_tool
                     [--test NAME ...]

The programs run with a keyboard that stays silent (standard input a pipe
that is never written to and stays open), so only their delays move them
on. The model writes down the DAC after every block load
(VUEPAK_DAC_LOG): each line the milliseconds since the first load, the mode
sets so far and the 768 DAC bytes, from which a fade is followed step by
step.
"""

import os
import subprocess
import time

from pysupport import gif as gifs
from pysupport import png, runner
from pysupport.gif import test_picture as picture
from pysupport.png import read_png_file

TIME_LIMIT = 30
ARGS = None
ORACLE = None

FIRST = picture(64, 40, 21)      # mode 0, 320 x 200
SECOND = picture(300, 300, 22)   # mode 1, 640 x 400
THIRD = picture(90, 60, 23)      # mode 0
FADE_MS = 500


def animation(loop, seed):
    """Three frames of 0.2 s on a 64 x 40 screen; loop 0 plays forever, n
    plays n + 1 times."""
    palette = [((i * 53 + seed) % 256, (i * 29) % 256, (200 - i * 11) % 256) for i in range(16)]
    frames = [gifs.Frame(8, 8, [(seed + k + i) % 15 + 1 for i in range(64)], left=12 * k, top=8 * k,
                         delay=20) for k in range(3)]
    return gifs.animation(64, 40, palette, frames, loop=loop)


FOREVER = animation(0, 24)
TWICE = animation(1, 25)
# The times here are the host's: on a busy machine a step may come late
# (the DOSBox test holds the fades to their frame). Never early: a fade
# that has shown level a and then level b has taken at least the time
# between them.
FADE_SLACK_MS = 1000
STEP_MS = FADE_MS / 64


def paced(first, last, took):
    """Problems unless going from level first to level last took at least
    the time those levels stand for, and not far more than a fade."""
    least = abs(last - first) * STEP_MS - 2 * STEP_MS
    if took < least:
        return ["went from level %d to %d in %d ms, under the %d ms of a fade" % (first, last, took, least)]
    if took > FADE_MS + FADE_SLACK_MS:
        return ["took %d ms" % took]
    return []


class Folder(runner.Folder):
    def __init__(self):
        super().__init__(ARGS.converter, "vuepak-kiosk-")

    def build(self, args, files):
        for name, data in files.items():
            self.write(name, data)
        proc = subprocess.run([self.file("VUEPAK")] + args.split(), cwd=self.path,
                              env=runner.without_display(os.environ),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=TIME_LIMIT)
        if proc.returncode != 0:
            raise runner.HarnessError("the build %r failed: %r" % (args, proc.stdout))

    def show(self, program, args="", env=None, key_after=None):
        """Shows an MS-DOS program with a keyboard that stays silent, or
        that types key_after = (seconds, bytes) once; gives the finished
        process and the seconds it took."""
        environment = runner.without_display(os.environ, also=("VUEPAK_KEYS",))
        environment.update({"VUEPAK_DAC_LOG": self.file("dac.log"),
                            "VUEPAK_VIDEO_LOG": self.file("video.log")})
        environment.update(env or {})
        keyboard, typing = os.pipe()
        t0 = time.monotonic()
        child = subprocess.Popen([self.file("VUEPAK"), "--show", program] + args.split(),
                                 cwd=self.path, env=environment, stdin=keyboard,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        os.close(keyboard)
        try:
            if key_after is not None:
                try:
                    child.wait(key_after[0])
                except subprocess.TimeoutExpired:
                    os.write(typing, key_after[1])
            out, err = child.communicate(timeout=TIME_LIMIT)
            proc = subprocess.CompletedProcess(program, child.returncode, out, err)
        except subprocess.TimeoutExpired:
            child.kill()
            child.communicate()
            proc = subprocess.CompletedProcess(program, -1, b"", b"no end within the time limit")
        finally:
            os.close(typing)
        return proc, time.monotonic() - t0

    def dac_loads(self):
        """(ms, mode sets, 768 DAC bytes) for every block load."""
        loads = []
        for line in self.read("dac.log").decode().splitlines():
            ms, sets, dac = line.split()
            loads.append((int(ms), int(sets), bytes.fromhex(dac)))
        return loads


def ended(proc):
    if proc.returncode == 0:
        return []
    return ["exit code %d, stderr %r" % (proc.returncode, proc.stderr[-300:])]


def gif_palette(gif):
    """The global colour table as the DAC holds it (8-bit components, all
    bits significant, shown as their top six)."""
    bits = (gif[10] & 7) + 1
    return bytes(v >> 2 for v in gif[13:13 + 3 * (1 << bits)])


def level_of(dac, full):
    """The level 0..64 at which dac shows full, or None when it is no
    uniform dimming of it."""
    for level in range(65):
        if all(d == f * level // 64 for d, f in zip(dac, full)):
            return level
    return None


def fade_problems(loads, full, fade_in, fade_out):
    """Problems of the DAC loads of one picture (those after its mode set)
    with the full colours full (the first len(full) bytes of the DAC)."""
    problems = []
    levels = [(ms, level_of(dac[:len(full)], full)) for ms, _, dac in loads]
    if any(level is None for _, level in levels):
        bad = next(i for i, (_, level) in enumerate(levels) if level is None)
        return ["DAC load %d is no dimming of the picture's colours" % bad]
    values = [level for _, level in levels]
    peak = values.index(64) if 64 in values else None
    if peak is None:
        return ["the colours never reach full: levels %r" % values]
    rise, fall = values[:peak + 1], values[peak:]
    if fade_in:
        if values[0] != 0:
            problems.append("the first load after the mode set is at level %d, not dark" % values[0])
        if any(b < a for a, b in zip(rise, rise[1:])):
            problems.append("the fade in does not rise monotonically: %r" % rise)
        first = next(i for i, (_, level) in enumerate(levels) if level > 0)
        problems += ["the fade in " + p for p in paced(levels[first][1], 64,
                                                       levels[peak][0] - levels[first][0])]
        if len(set(rise)) < 20:
            problems.append("the fade in has only %d levels" % len(set(rise)))
    elif any(level != 64 for level in rise):
        problems.append("without a fade in the colours are not full at once: %r" % rise)
    if fade_out:
        if values[-1] != 0:
            problems.append("the fade out ends at level %d, not black" % values[-1])
        if any(b > a for a, b in zip(fall, fall[1:])):
            problems.append("the fade out does not fall monotonically: %r" % fall)
        end = next(i for i in range(peak, len(levels)) if levels[i][1] == 0)
        first = next(i for i in range(peak, len(levels)) if levels[i][1] < 64)
        problems += ["the fade out " + p for p in paced(levels[first][1], 0,
                                                        levels[end][0] - levels[first][0])]
    elif any(level != 64 for level in fall):
        problems.append("without a fade out the colours fall: %r" % fall)
    return problems


def by_picture(loads):
    """The loads grouped by the mode set they follow, in order."""
    groups = {}
    for load in loads:
        groups.setdefault(load[1], []).append(load)
    return [groups[k] for k in sorted(groups)]


# A picture with a delay moves on by itself after it; each picture is
# shown for its own delay.
def test_delays_move_on():
    folder = Folder()
    folder.build("@slides show", {"SLIDES": b"a /delay=0.4\nb /delay=1.2\nc /delay=0.05\n",
                                  "A.GIF": FIRST, "B.GIF": SECOND, "C.GIF": THIRD})
    proc, took = folder.show("SHOW.EXE")
    problems = ended(proc)
    want = 0.4 + 1.2 + 0.05
    if not want <= took <= want + 3.0:
        problems.append("the show took %.2f s, wanted its delays' %.2f s and a little" % (took, want))
    # Each picture's colours came, and each was left at its own time.
    groups = by_picture(folder.dac_loads())
    if len(groups) != 3:
        problems.append("%d pictures drawn, wanted 3" % len(groups))
    modes = folder.mode_sets()
    if modes[-1:] != [3]:
        problems.append("the show did not end in text mode: %r" % modes)
    return problems


# /DELAY= of one run applies to every picture; the program is not changed.
def test_run_time_delay():
    folder = Folder()
    folder.build("@slides show /cycle=0", {"SLIDES": b"a\nb\n", "A.GIF": FIRST, "B.GIF": SECOND})
    before = folder.read("SHOW.EXE")
    proc, took = folder.show("SHOW.EXE", "/delay=0.5")
    problems = ended(proc)
    if not 1.0 <= took <= 4.0:
        problems.append("two pictures of 0.5 s took %.2f s" % took)
    if folder.read("SHOW.EXE") != before:
        problems.append("the run changed SHOW.EXE")
    return problems


# Animations with delays: one that plays forever moves on its delay after
# its first play (0.6 s), one that plays twice its delay after its plays
# (1 s: its last frame stays, as a still does, for the delay).
def test_animation_delays():
    folder = Folder()
    folder.build("@slides show", {"SLIDES": b"a /delay=0.5\nb /delay=0.3\n",
                                  "A.GIF": FOREVER, "B.GIF": TWICE})
    proc, took = folder.show("SHOW.EXE")
    problems = ended(proc)
    groups = by_picture(folder.dac_loads())
    if len(groups) != 2:
        return problems + ["%d pictures drawn, wanted 2" % len(groups)]
    # From the first picture's colours to the second's: its play, then its
    # delay; the second's two plays and delay follow before the end.
    first = (groups[1][0][0] - groups[0][0][0]) / 1000.0
    if not 0.6 + 0.5 - 0.02 <= first <= 0.6 + 0.5 + 2.0:
        problems.append("the animation that plays forever was left after %.2f s, wanted 1.1 s" % first)
    if took - first < 1.0 + 0.3 - 0.02:
        problems.append("the show ended %.2f s after the animation that plays twice began, "
                        "wanted at least 1.3 s" % (took - first))
    return problems


# Fades around an animation: its first frame drawn dark, the colours rising
# and, once its delay is over, falling; --png saves its frames in full
# colour, as without the fades.
def test_animation_fades():
    folder = Folder()
    folder.build("@slides show", {"SLIDES": b"a /fadein /fadeout /delay=0.3\n", "A.GIF": FOREVER})
    proc, took = folder.show("SHOW.EXE")
    problems = ended(proc)
    groups = by_picture(folder.dac_loads())
    if len(groups) != 1:
        return problems + ["%d pictures drawn, wanted 1" % len(groups)]
    problems += fade_problems(groups[0], gif_palette(FOREVER), True, True)
    folder.build("@plain plain", {"PLAIN": b"a /delay=0.3\n"})
    shots = {}
    for program in ("SHOW.EXE", "PLAIN.EXE"):
        proc, took = folder.show(program, "--png shots_" + program[:-4])
        problems += ended(proc)
        folder_of = folder.file("shots_" + program[:-4])
        names = sorted(os.listdir(folder_of)) if os.path.isdir(folder_of) else []
        shots[program] = [read_png_file(os.path.join(folder_of, n)) for n in names]
    faded, plain = shots["SHOW.EXE"], shots["PLAIN.EXE"]
    if len(faded) != 3 or len(plain) != 3:
        return problems + ["--png saved %d and %d screens, wanted the 3 frames" % (len(faded), len(plain))]
    for n, (a, b) in enumerate(zip(faded, plain)):
        if not a.same_pixels(b):
            problems.append("frame %d under --png differs with fades" % (n + 1))
    return problems


# /CYCLE=1 /DELAY= of one run make a kiosk of a show that waits for keys:
# it goes round by itself, each picture for the delay, until the stop key
# (Esc, a list build's), and its file stays as it was.
def test_run_time_kiosk():
    folder = Folder()
    folder.build("@slides show", {"SLIDES": b"a\nb\n", "A.GIF": FIRST, "B.GIF": SECOND})
    before = folder.read("SHOW.EXE")
    proc, took = folder.show("SHOW.EXE", "/cycle=1 /delay=0.3", key_after=(2.5, b"\x1b"))
    problems = ended(proc)
    if proc.stdout != b"":
        problems.append("the show printed %r" % proc.stdout)
    if folder.read("SHOW.EXE") != before:
        problems.append("the run changed SHOW.EXE")
    # Mode 0 for the first picture, mode 1 for the second, round and round;
    # the last mode set the return to the text mode.
    modes = folder.mode_sets()
    shown = modes[:-1]
    if modes[-1:] != [3] or len(shown) < 4:
        return problems + ["mode sets %r: wanted the pictures at least twice each, then text mode"
                           % modes]
    if any(mode != (0x13 if i % 2 == 0 else 0x100) for i, mode in enumerate(shown)):
        problems.append("the pictures did not come in turn: mode sets %r" % modes)
    # 2.5 s of pictures of 0.3 s: at most 9 of them, whatever the host.
    if len(shown) > 9:
        problems.append("%d pictures in 2.5 s, each meant for 0.3 s" % len(shown))
    return problems


# Fades: the picture is drawn dark, its colours rise to full in half a
# second and fall to black in half a second, a dimming of its own colours
# at every step.
def test_fades():
    folder = Folder()
    folder.build("@slides show", {"SLIDES": b"a /fadein /fadeout /delay=0.3\nb /fadein /delay=0.2\n"
                                            b"c /fadeout /delay=0.2\n",
                                  "A.GIF": FIRST, "B.GIF": SECOND, "C.GIF": THIRD})
    proc, took = folder.show("SHOW.EXE")
    problems = ended(proc)
    groups = by_picture(folder.dac_loads())
    if len(groups) != 3:
        return problems + ["%d pictures drawn, wanted 3" % len(groups)]
    for name, gif, loads, fade_in, fade_out in (("first", FIRST, groups[0], True, True),
                                                ("second", SECOND, groups[1], True, False),
                                                ("third", THIRD, groups[2], False, True)):
        problems += ["%s picture: %s" % (name, p)
                     for p in fade_problems(loads, gif_palette(gif), fade_in, fade_out)]
    return problems


# --png waits for nothing and saves every picture's complete screen in
# full colour, fades and delays or not.
def test_png_does_not_wait():
    folder = Folder()
    folder.build("@slides show /cycle=1",
                 {"SLIDES": b"a /fadein /fadeout /delay=5\nb /delay=5 /fadeout\nc /fadein /delay=5\n",
                  "A.GIF": FIRST, "B.GIF": SECOND, "C.GIF": THIRD})
    proc, took = folder.show("SHOW.EXE", "--png shots")
    problems = ended(proc)
    if took > 4.0:
        problems.append("--png took %.1f s: it waited" % took)
    shots = sorted(os.listdir(folder.file("shots"))) if os.path.isdir(folder.file("shots")) else []
    if shots != ["000.png", "001.png", "002.png"]:
        return problems + ["screens saved: %r" % shots]
    for shot, gif, size in zip(shots, (FIRST, SECOND, THIRD), ((320, 200), (640, 400), (320, 200))):
        got = read_png_file(os.path.join(folder.file("shots"), shot))
        if not got.same_pixels(ORACLE.screen(gif, size)):
            problems.append("%s differs from the oracle's screen" % shot)
    return problems


TESTS = runner.tests_of(globals())


def main():
    global ARGS, ORACLE
    ARGS = runner.parse(runner.parser(), TESTS, ("converter", "oracle"))
    ORACLE = png.Oracle(ARGS.oracle, TIME_LIMIT)
    return runner.run_tests(ARGS.test or list(TESTS), lambda name: TESTS[name]())


if __name__ == "__main__":
    raise SystemExit(main())
