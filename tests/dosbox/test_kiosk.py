#!/usr/bin/env python3
"""Shows that move on by themselves, timed in DOSBox from inside DOS
(normal core, cycles=fixed 10000).

The programs are produced programs whose program image is TIMED.EXE
(tests/dos/timed_viewer.cpp): the viewer itself, writing down with the
timer's count when each picture's decoding starts and ends, each mode set,
each DAC block load (with the sum of its first 16 colours) and when the
show leaves each picture. From that log:

- a picture with a delay is left that long after it is complete (its
  decoding done, or its fade in done), within 20 ms;
- a fade in starts in the dark (no load before it shows the picture's
  colours), rises monotonically to full in 0.5 s within one frame; a fade
  out falls monotonically to black in 0.5 s within one frame, once the
  delay is over.

Animations (each frame complete noted too, as the viewer tells the
platform): one that plays a given number of times is left its delay after
its last play; one that plays forever, its delay after its first play
(its last frame shown for that frame's delay), having played on meanwhile.
With a fade in, its first frame is drawn in the dark and the colours rise
before that frame's delay begins; a fade out follows the delay.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

from pysupport import container, dosbox, runner
from pysupport import gif as gifs
from pysupport.gif import test_picture as picture

COUNTS_PER_SECOND = 1193182.0
DECODE_START, DECODE_END, PICTURE_END, FRAME_SHOWN = 0xD000, 0xD001, 0xD002, 0xD003
KEY_READ, CLOCK_BACK = 0xD004, 0xD005
DELAY_SLACK = 0.020
FRAME = 1 / 60.0          # the slowest refresh of the modes used
READ_SLACK = 0.002        # the log's own reading

SMALL = picture(64, 40, 31)       # mode 0
MIDDLE = picture(300, 300, 32)    # mode 1
LARGE = picture(640, 480, 33)     # mode 2: a decode of some time
TINY = picture(20, 12, 34)        # mode 0

# (list line, GIF, delay in seconds, fade in, fade out) per picture.
DELAYS = [("a /delay=1", SMALL, 1.0, False, False),
          ("b /delay=0.5", MIDDLE, 0.5, False, False),
          ("c /delay=2", LARGE, 2.0, False, False),
          ("d /delay=0.05", TINY, 0.05, False, False)]
FADES = [("a /fadein /delay=1", SMALL, 1.0, True, False),
         ("b /fadeout /delay=0.5", MIDDLE, 0.5, False, True),
         ("c /fadein /fadeout /delay=1", LARGE, 1.0, True, True),
         ("d /delay=0.2 /fadein /fadeout", TINY, 0.2, True, True)]


def animation(loop, seed):
    """Three frames of 0.2 s, small squares on a 64 x 40 screen (so that
    the first frame is complete a moment after its colours are loaded);
    loop 0 plays forever, n plays n + 1 times."""
    palette = [((i * 53 + seed) % 256, (i * 29) % 256, (200 - i * 11) % 256) for i in range(16)]
    frames = [gifs.Frame(8, 8, [(seed + k + i) % 15 + 1 for i in range(64)], left=12 * k, top=8 * k,
                         delay=20) for k in range(3)]
    return gifs.animation(64, 40, palette, frames, loop=loop)


# (list line, GIF, delay, fade in, fade out, (frames a play, a frame's
# delay, plays or 0 for forever)).
ANIMS = [("a /delay=1", animation(0, 35), 1.0, False, False, (3, 0.2, 0)),
         ("b /delay=0.5", animation(1, 36), 0.5, False, False, (3, 0.2, 2)),
         ("c /fadein /fadeout /delay=0.5", animation(0, 37), 0.5, True, True, (3, 0.2, 0))]
SHOWS = {"DELAYS": DELAYS, "FADES": FADES, "ANIMS": ANIMS}


def full_colours(gif):
    """The first 16 colours of the global table as the DAC takes them."""
    return [v >> 2 for v in gif[13:13 + 48]]


def sum_at(colours, level):
    return sum(c * level // 64 for c in colours)


def read_log(data):
    """(seconds, kind, value) of each entry."""
    entries = []
    for at in range(0, len(data) - len(data) % 12, 12):
        ticks, counts, kind, value = struct.unpack_from("<IHHI", data, at)
        entries.append(((ticks * 65536 + counts) / COUNTS_PER_SECOND, kind, value))
    return entries


def pictures_of(entries):
    """The entries of each picture shown: from its decode's start (and the
    mode set before it) to the show leaving it."""
    shown, current = [], []
    for entry in entries:
        current.append(entry)
        if entry[1] == PICTURE_END:
            shown.append(current)
            current = []
    return shown


def check_picture(entries, gif, delay, fade_in, fade_out, label, figures):
    problems = []
    colours = full_colours(gif)
    full = sum_at(colours, 64)
    times = {kind: t for t, kind, _ in entries if kind in (DECODE_START, DECODE_END, PICTURE_END)}
    if DECODE_END not in times:
        return ["%s: no decode in the log" % label]
    complete = times[DECODE_END]
    loads = [(t, value) for t, kind, value in entries if kind == 0x1012]
    before = [value for t, value in loads if t <= complete]
    after = [(t, value) for t, value in loads if t > complete]
    if fade_in:
        if any(value != 0 for value in before):
            problems.append("%s: a load before the fade in shows colours: %r" % (label, before))
        rise = []
        for t, value in after:
            rise.append((t, value))
            if value == full:
                break
        sums = [value for _, value in rise]
        if not rise or sums[-1] != full:
            return problems + ["%s: the fade in never reaches the full colours: %r" % (label, sums)]
        if any(b < a for a, b in zip(sums, sums[1:])):
            problems.append("%s: the fade in does not rise monotonically: %r" % (label, sums))
        took = rise[-1][0] - complete
        figures.append("%s: fade in %.1f ms in %d steps" % (label, took * 1000, len(rise)))
        if not 0.5 - READ_SLACK <= took <= 0.5 + FRAME + READ_SLACK:
            problems.append("%s: the fade in took %.1f ms" % (label, took * 1000))
        complete = rise[-1][0]
        after = after[len(rise):]
    elif any(value != full for value in before):
        problems.append("%s: without a fade in the colours are not full at once" % label)
    if fade_out:
        sums = [value for _, value in after]
        if not sums or sums[-1] != 0:
            return problems + ["%s: the fade out does not end in black: %r" % (label, sums)]
        if any(b > a for a, b in zip(sums, sums[1:])):
            problems.append("%s: the fade out does not fall monotonically: %r" % (label, sums))
        black = after[-1][0]
        took = black - complete - delay
        figures.append("%s: delay and fade out %.1f ms, the fade out %.1f ms of it in %d steps"
                       % (label, (black - complete) * 1000, took * 1000, len(after)))
        if not 0.5 - READ_SLACK <= took <= 0.5 + FRAME + DELAY_SLACK:
            problems.append("%s: the fade out ended %.1f ms after the delay" % (label, took * 1000))
    else:
        if after:
            problems.append("%s: DAC loads after the picture was complete: %r" % (label, after))
        shown = times[PICTURE_END] - complete
        figures.append("%s: shown %.1f ms for a delay of %.0f ms" % (label, shown * 1000, delay * 1000))
        if not delay - READ_SLACK <= shown <= delay + DELAY_SLACK:
            problems.append("%s: shown %.1f ms after it was complete, for a delay of %.0f ms"
                            % (label, shown * 1000, delay * 1000))
    return problems


def check_animation(entries, gif, delay, fade_in, fade_out, play, label, figures):
    per_play, frame_delay, plays = play
    problems = []
    times = {kind: t for t, kind, _ in entries if kind in (DECODE_END, PICTURE_END)}
    frames = [t for t, kind, _ in entries if kind == FRAME_SHOWN]
    loads = [(t, value) for t, kind, value in entries if kind == 0x1012]
    if DECODE_END not in times or PICTURE_END not in times:
        return ["%s: no decode in the log" % label]
    full = sum_at(full_colours(gif), 64)
    if plays and len(frames) != per_play * plays:
        problems.append("%s: %d frames shown, wanted %d plays of %d"
                        % (label, len(frames), plays, per_play))
    if not plays and len(frames) <= per_play:
        return problems + ["%s: %d frames shown: it did not play on" % (label, len(frames))]
    complete = times[DECODE_END]
    if fade_in:
        lit = next((i for i, (_, value) in enumerate(loads) if value != 0), None)
        if not lit:
            return problems + ["%s: no dark load before the fade in: %r" % (label, loads)]
        rise = [value for _, value in loads[lit:]]
        if full not in rise:
            return problems + ["%s: the fade in never reaches full: %r" % (label, rise)]
        top = rise.index(full)
        if any(b < a for a, b in zip(rise[:top], rise[1:top + 1])):
            problems.append("%s: the fade in does not rise monotonically: %r" % (label, rise))
        # The first frame is small: complete a moment after the last dark
        # load, its colours'. That load may be the fade's own first step,
        # taken at the first retrace (up to a frame after the start) while
        # the level is still 0: the fade is measured to within a frame.
        start, end = loads[lit - 1][0], loads[lit + top][0]
        figures.append("%s: fade in %.1f ms" % (label, (end - start) * 1000))
        if not 0.5 - FRAME - READ_SLACK <= end - start <= 0.5 + FRAME + READ_SLACK:
            problems.append("%s: the fade in took %.1f ms" % (label, (end - start) * 1000))
        if frames[0] < end or frames[1] - end < frame_delay - READ_SLACK:
            problems.append("%s: the first frame's delay did not follow its fade in" % label)
    elif any(value != full for t, value in loads if t <= complete):
        problems.append("%s: without a fade in the colours are not full at once" % label)
    if not plays:
        # Its first play is complete once its last frame has had its delay.
        waited = complete - (frames[per_play - 1] + frame_delay)
        figures.append("%s: played on %.1f ms after its first play, for a delay of %.0f ms"
                       % (label, waited * 1000, delay * 1000))
        if not delay - READ_SLACK <= waited <= delay + DELAY_SLACK:
            problems.append("%s: ended %.1f ms after its first play, for a delay of %.0f ms"
                            % (label, waited * 1000, delay * 1000))
        delay = 0
    after = [(t, value) for t, value in loads if t > complete]
    if fade_out:
        sums = [value for _, value in after]
        if not sums or sums[-1] != 0 or any(b > a for a, b in zip(sums, sums[1:])):
            return problems + ["%s: the fade out does not fall to black: %r" % (label, sums)]
        took = after[-1][0] - complete - delay
        figures.append("%s: fade out %.1f ms" % (label, took * 1000))
        if not 0.5 - READ_SLACK <= took <= 0.5 + FRAME + DELAY_SLACK:
            problems.append("%s: the fade out ended %.1f ms after the delay" % (label, took * 1000))
        return problems
    if after:
        problems.append("%s: DAC loads after its plays: %r" % (label, after))
    shown = times[PICTURE_END] - complete
    figures.append("%s: left %.1f ms after its plays, for a delay of %.0f ms"
                   % (label, shown * 1000, delay * 1000))
    if not delay - READ_SLACK <= shown <= delay + DELAY_SLACK:
        problems.append("%s: left %.1f ms after its plays, for a delay of %.0f ms"
                        % (label, shown * 1000, delay * 1000))
    return problems


def build(folder, converter, name, lines):
    """The produced program of the list lines, with TIMED.EXE's image."""
    with open(os.path.join(folder, name), "w") as f:
        f.write("\n".join(line for line, *_ in lines) + "\n")
    for line, gif, *_ in lines:
        with open(os.path.join(folder, line.split()[0].upper() + ".GIF"), "wb") as f:
            f.write(gif)
    proc = subprocess.run([converter, "@" + name], cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60,
                          env=runner.without_display(os.environ))
    if proc.returncode != 0:
        raise runner.HarnessError("building %s failed: %r" % (name, proc.stdout))
    return runner.read_file(os.path.join(folder, name + ".EXE"))


def main():
    args = dosbox.build_arguments()
    tools = dosbox.tools_of(args.build)
    converter = os.path.join(args.build, "vuepak")
    timed = runner.read_file(os.path.join(tools, "TIMED.EXE"))
    image_length = len(runner.read_file(os.path.join(args.build, "VUEPAK.EXE"))) - container.PAYLOAD
    problems, figures = [], []
    with tempfile.TemporaryDirectory(prefix="vuepak-kiosk-") as root:
        work = os.path.join(root, "work")
        os.mkdir(work)
        lines = ["@echo off", "C:\\KEYS > NUL"]
        shutil.copy(os.path.join(tools, "KEYS.EXE"), os.path.join(root, "KEYS.EXE"))
        for name, pictures in SHOWS.items():
            program = build(work, converter, name, pictures)
            with open(os.path.join(root, name + ".EXE"), "wb") as f:
                f.write(timed + program[image_length:])
            lines += ["%s > NUL" % name, "COPY TIMES.LOG %s.LOG > NUL" % name, "DEL TIMES.LOG"]
        lines.append("exit")
        with open(os.path.join(root, "RUN.BAT"), "wb") as f:
            f.write(dosbox.dos_lines(lines))
        conf = os.path.join(root, "dosbox.conf")
        dosbox.write_conf(conf, "svga_s3", core="normal", cycles="fixed 10000")
        if not dosbox.run_headless(conf, root, "RUN", 240):
            return runner.report("kiosk", ["DOSBox did not finish within 240 s: %s"
                                           % dosbox.log_tail(conf)])
        for name, pictures in SHOWS.items():
            path = os.path.join(root, name + ".LOG")
            if not os.path.exists(path):
                problems.append("%s wrote no log" % name)
                continue
            shown = pictures_of(read_log(runner.read_file(path)))
            if len(shown) != len(pictures):
                problems.append("%s showed %d pictures, wanted %d" % (name, len(shown), len(pictures)))
                continue
            # Picture index 0 is the last line of the list; the show goes
            # from the first line on.
            for entries, (line, gif, delay, fade_in, fade_out, *play) in zip(shown, pictures):
                label = "%s %s" % (name, line)
                if play:
                    problems += check_animation(entries, gif, delay, fade_in, fade_out, play[0],
                                                label, figures)
                else:
                    problems += check_picture(entries, gif, delay, fade_in, fade_out, label,
                                              figures)
    for line in figures:
        print(line)
    return runner.report("kiosk", problems)


if __name__ == "__main__":
    sys.exit(main())
