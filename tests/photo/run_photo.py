#!/usr/bin/env python3
"""Photos bound by the Linux converter, as a table of cases.

  run_photo.py --converter BUILD/vuepak [--test NAME ...] [--list]

Each case makes a picture with ImageMagick from a real photo of Debian's
mate-backgrounds (format, size, greyscale, alpha, orientation), binds it
in a fresh folder (on the command line or on a list line), and checks:
  - the report line: the kind read, the photo's size as shown, the fitted
    size and the mode, exactly as the case says;
  - the bound GIF: that size, a palette of DAC values only, and the mode in
    its record;
  - the VGA view: the screen that vuepak --show ... --png saves, which must
    have the mode's size, holds the picture centred in black margins;
    against the photo
    resized to the fitted size by ImageMagick (auto-oriented, alpha over
    black) its PSNR must reach the floor.
"""

import os
import re
import struct
import subprocess
import sys
import zlib
from dataclasses import dataclass
from typing import List, Optional, Tuple

from pysupport import container, runner

PHOTOS = "/usr/share/backgrounds/mate/nature"
SCREENS = {0: (320, 200), 1: (640, 400), 2: (640, 480), 3: (800, 600), 4: (1024, 768), 5: (1280, 1024)}
PSNR_FLOOR = 30.0
# The turn that each EXIF orientation asks for, as ImageMagick's options.
TURNS = {1: [], 2: ["-flop"], 3: ["-rotate", "180"], 4: ["-flip"], 5: ["-transpose"],
         6: ["-rotate", "90"], 7: ["-transverse"], 8: ["-rotate", "270"]}
ORIENT_NAMES = {2: "TopRight", 3: "BottomRight", 4: "BottomLeft", 5: "LeftTop",
                6: "RightTop", 7: "RightBottom", 8: "LeftBottom"}


@dataclass
class Case:
    photo: str                 # a photo of mate-backgrounds
    make: List[str]            # ImageMagick options between the photo and the output
    out: str                   # ImageMagick's output, FORMAT:NAME
    name: str                  # the file's name in the folder
    kind: str                  # the kind the report names
    shown: Tuple[int, int]     # the photo's size as shown
    fitted: Tuple[int, int]    # the GIF's size
    mode: Optional[int] = None  # /mode=, on the command line or the list line
    made_for: int = 2          # the mode chosen when none is given
    orientation: int = 1       # set in the file: JPEG by ImageMagick, PNG as an eXIf chunk
    alpha_gradient: bool = False
    list_line: bool = False    # bound from a list file, beside a GIF


CASES = {
    # Formats and modes, large photos.
    "jpeg_default_mode": Case("Wood.jpg", [], "JPEG", "wood.jpg", "JPEG", (2560, 1920), (640, 480)),
    "jpeg_mode0": Case("Wood.jpg", [], "JPEG", "wood.jpg", "JPEG", (2560, 1920), (320, 200), mode=0),
    "jpeg_mode1": Case("LadyBird.jpg", [], "JPEG", "bird.jpg", "JPEG", (2560, 1600), (640, 333), mode=1),
    "jpeg_mode3": Case("LadyBird.jpg", [], "JPEG", "bird.jpg", "JPEG", (2560, 1600), (800, 500), mode=3),
    "jpeg_mode4": Case("Wood.jpg", [], "JPEG", "wood.jpg", "JPEG", (2560, 1920), (1024, 768), mode=4),
    "jpeg_mode5": Case("Wood.jpg", [], "JPEG", "wood.jpg", "JPEG", (2560, 1920), (1280, 960), mode=5),
    "jpeg_progressive_mode1": Case("FreshFlower.jpg", ["-interlace", "JPEG"], "JPEG", "flower.jpg", "JPEG",
                                   (1600, 1203), (638, 400), mode=1),
    "jpeg_cmyk": Case("LadyBird.jpg", ["-colorspace", "CMYK"], "JPEG", "cmyk.jpg", "JPEG",
                      (2560, 1600), (640, 400)),
    "jpeg_grey_mode0": Case("Wood.jpg", ["-colorspace", "Gray"], "JPEG", "grey.jpg", "JPEG",
                            (2560, 1920), (320, 200), mode=0),
    "png": Case("LadyBird.jpg", [], "PNG24", "bird.png", "PNG", (2560, 1600), (640, 400)),
    "png_16bit_interlaced": Case("FreshFlower.jpg", ["-interlace", "PNG"], "PNG48", "deep.png", "PNG",
                                 (1600, 1203), (638, 480)),
    "png_palette_mode0": Case("Wood.jpg", ["-resize", "1024x768"], "PNG8", "pal.png", "PNG",
                              (1024, 768), (320, 200), mode=0),
    "png_grey": Case("LadyBird.jpg", ["-colorspace", "Gray"], "PNG", "grey.png", "PNG",
                     (2560, 1600), (640, 400)),
    "png_alpha": Case("LadyBird.jpg", ["-resize", "1280x800"], "PNG32", "alpha.png", "PNG",
                      (1280, 800), (640, 400), alpha_gradient=True),
    "bmp_24bit_mode3": Case("LadyBird.jpg", ["-resize", "1000x625"], "BMP3", "bird.bmp", "BMP",
                            (1000, 625), (800, 500), mode=3),
    "bmp_alpha": Case("Wood.jpg", ["-resize", "800x600"], "BMP", "alpha.bmp", "BMP",
                      (800, 600), (640, 480), alpha_gradient=True),
    "webp_lossy": Case("LadyBird.jpg", [], "WEBP", "bird.webp", "WebP", (2560, 1600), (640, 400)),
    "webp_lossless_alpha_small_mode0": Case(
        "Wood.jpg", ["-resize", "300x225", "-define", "webp:lossless=true"], "WEBP", "small.webp", "WebP",
        (300, 225), (300, 188), mode=0, alpha_gradient=True),
    # Small photos are never enlarged; in modes 0 and 1 the rows shrink to
    # keep the shape. Without /mode, a photo that fits mode 0's screen
    # unshrunk is made for mode 0: up to 320x240, the rows shrinking.
    "small_png_mode2": Case("Wood.jpg", ["-resize", "200x150"], "PNG24", "small.png", "PNG",
                            (200, 150), (200, 150), mode=2),
    "small_png_chooses_mode0": Case("Wood.jpg", ["-resize", "200x150"], "PNG24", "small.png", "PNG",
                                    (200, 150), (200, 125), made_for=0),
    "png_320x240_fills_mode0": Case("Wood.jpg", ["-resize", "320x240!"], "PNG24", "fits.png", "PNG",
                                    (320, 240), (320, 200), made_for=0),
    "png_321x240_keeps_mode2": Case("Wood.jpg", ["-resize", "321x240!"], "PNG24", "wide.png", "PNG",
                                    (321, 240), (321, 240)),
    "small_jpeg_mode1": Case("Wood.jpg", ["-resize", "200x150"], "JPEG", "small.jpg", "JPEG",
                             (200, 150), (200, 125), mode=1),
    # The signature decides, whatever the name.
    "jpeg_named_gif": Case("Wood.jpg", ["-resize", "640x480"], "JPEG", "shot.gif", "JPEG",
                           (640, 480), (640, 480)),
    "png_named_txt_mode0": Case("LadyBird.jpg", ["-resize", "640x400"], "PNG24", "notes.txt", "PNG",
                                (640, 400), (320, 167), mode=0),
    # A list line beside a GIF.
    "list_line_webp_mode0": Case("FreshFlower.jpg", [], "WEBP", "flower.webp", "WebP",
                                 (1600, 1203), (319, 200), mode=0, list_line=True),
    "list_line_jpeg_orientation6": Case("Wood.jpg", ["-resize", "1200x900"], "JPEG", "turned.jpg", "JPEG",
                                        (900, 1200), (360, 480), orientation=6, list_line=True),
    # A PNG's orientation comes from its eXIf chunk.
    "png_exif_orientation6": Case("Wood.jpg", ["-resize", "1200x900"], "PNG24", "turned.png", "PNG",
                                  (900, 1200), (360, 480), orientation=6),
    "png_exif_orientation8_mode0": Case("Wood.jpg", ["-resize", "1200x900"], "PNG24", "turned.png", "PNG",
                                        (900, 1200), (180, 200), mode=0, orientation=8),
}
# Every EXIF orientation of a JPEG.
for _o in range(2, 9):
    _quarter = _o >= 5
    CASES["jpeg_orientation%d" % _o] = Case(
        "Wood.jpg", ["-resize", "1200x900"], "JPEG", "turned.jpg", "JPEG",
        (900, 1200) if _quarter else (1200, 900), (360, 480) if _quarter else (640, 480), orientation=_o)


def exif_orientation_chunk(orientation):
    """A PNG eXIf chunk holding one Orientation tag."""
    tiff = b"MM\x00\x2a" + struct.pack(">I", 8) + struct.pack(">H", 1)
    tiff += struct.pack(">HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack(">I", 0)
    body = b"eXIf" + tiff
    return struct.pack(">I", len(tiff)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def with_png_exif(data, orientation):
    """The PNG with an eXIf chunk right after its IHDR."""
    at = 8 + 8 + struct.unpack(">I", data[8:12])[0] + 4
    return data[:at] + exif_orientation_chunk(orientation) + data[at:]


def magick(args, cwd):
    result = subprocess.run(["convert"] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise RuntimeError("convert %s: %s" % (" ".join(args), result.stderr.decode()))


def make_picture(case, folder):
    """The case's picture, made from the photo, in the folder."""
    photo = os.path.join(PHOTOS, case.photo)
    target = "%s:%s" % (case.out, case.name)
    args = [photo] + case.make
    if case.alpha_gradient:
        # Opaque at the top, clear at the bottom.
        args += ["(", "+clone", "-sparse-color", "Barycentric", "0,0 white 0,%h black", ")",
                 "-alpha", "off", "-compose", "CopyOpacity", "-composite"]
    if case.orientation != 1 and case.out == "JPEG":
        args += ["-orient", ORIENT_NAMES[case.orientation]]
    magick(args + [target], folder.path)
    if case.orientation != 1 and case.out.startswith("PNG"):
        folder.write(case.name, with_png_exif(folder.read(case.name), case.orientation))


def reference(case, folder, fitted, out):
    """The photo as shown, resized to the fitted size: ImageMagick's own
    orientation for a JPEG, the turn the tag asks for on a PNG."""
    turn = ["-auto-orient"] if case.out == "JPEG" else TURNS[case.orientation]
    magick([case.out + ":" + case.name] + turn +
           ["-background", "black", "-alpha", "remove", "-alpha", "off",
            "-resize", "%dx%d!" % fitted, "PNG24:" + out], folder.path)


def psnr(a, b, folder):
    result = subprocess.run(["compare", "-metric", "PSNR", a, b, "null:"], cwd=folder.path,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    text = result.stderr.decode().strip()
    if result.returncode > 1:
        raise RuntimeError("compare: " + text)
    return float("inf") if text == "inf" else float(text.split()[0])


def bound_pictures(program):
    """(mode, GIF bytes) of each picture in the program, in the order
    written."""
    return [(container.record_field(program, at, "mode"),
             program[container.picture_at(program, at):at])
            for at in container.records_at(program)]


def gif_problems(gif, fitted):
    problems = []
    if gif[:6] not in (b"GIF87a", b"GIF89a"):
        return ["the bound picture is no GIF"]
    size = struct.unpack_from("<HH", gif, 6)
    if size != fitted:
        problems.append("the GIF is %dx%d, not %dx%d" % (size + fitted))
    packed = gif[10]
    if not packed & 0x80:
        return problems + ["the GIF has no global colour table"]
    table = gif[13:13 + 3 * (2 << (packed & 7))]
    bad = [b for b in table if ((b >> 2) << 2 | (b >> 6)) != b]
    if bad:
        problems.append("%d palette bytes are no DAC values, e.g. %d" % (len(bad), bad[0]))
    return problems


def run(name, converter):
    case = CASES[name]
    folder = runner.Folder(converter, "vuepak-photo-")
    env = runner.without_display(os.environ)
    problems = []
    make_picture(case, folder)
    mode = case.made_for if case.mode is None else case.mode
    option = [] if case.mode is None else ["/mode=%d" % case.mode]
    if case.list_line:
        magick([os.path.join(PHOTOS, "Dune.jpg"), "-resize", "320x200!", "-colors", "64", "GIF:beside.gif"],
               folder.path)
        folder.write("show.lst", ("%s %s\nbeside.gif\n" % (case.name, " ".join(option))).encode())
        args = ["@show.lst", "OUT.EXE"]
    else:
        args = [case.name, "OUT.EXE"] + option
    result = subprocess.run([folder.file("VUEPAK")] + args, cwd=folder.path, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    out = result.stdout.decode()
    if result.returncode != 0:
        return ["exit code %d: %s%s" % (result.returncode, out, result.stderr.decode())]

    # The report: the Input line, then the photo's line.
    lines = out.splitlines()
    want = "%s: %s %dx%d made into a %dx%d GIF of " % ((case.name, case.kind) + case.shown + case.fitted)
    at = [i for i, line in enumerate(lines) if line.startswith(want)]
    if len(at) != 1 or not re.fullmatch(r"\d+ colours for mode %d" % mode, lines[at[0]][len(want):]):
        return ["no report line %r...for mode %d in:\n%s" % (want, mode, out)]
    if not lines[at[0] - 1].startswith(" Input: %s, length " % case.name.upper()):
        problems.append("the photo's line does not follow its Input line:\n" + out)
    if case.list_line and len([line for line in lines if " GIF of " in line]) != 1:
        problems.append("the GIF beside the photo has a report line too:\n" + out)

    # A list file's first line is the picture written first.
    pictures = bound_pictures(folder.read("OUT.EXE"))
    record_mode, gif = pictures[0]
    if record_mode != mode:
        problems.append("the record's mode is %d, not %d" % (record_mode, mode))
    problems += gif_problems(gif, case.fitted)
    if case.list_line:
        beside_mode, beside_gif = pictures[1]
        if beside_gif != folder.read("beside.gif"):
            problems.append("the GIF beside the photo is not bound byte for byte")
        if beside_mode != -1:
            problems.append("the GIF beside the photo has a mode in its record")

    # The VGA view: the first screen shown is the photo's (a list's first
    # line is shown first).
    shown = subprocess.run([folder.file("VUEPAK"), "--show", "OUT.EXE", "--png", "shots"],
                           cwd=folder.path, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=60)
    if shown.returncode != 0:
        return problems + ["--show failed: %s" % shown.stderr.decode()]
    first = "shots/000.png"
    width, height = (int(v) for v in subprocess.run(
        ["identify", "-format", "%w %h", first], cwd=folder.path, check=True,
        stdout=subprocess.PIPE).stdout.split())
    if (width, height) != SCREENS[mode]:
        problems.append("shown on a %dx%d screen, not mode %d's %dx%d" % ((width, height, mode) + SCREENS[mode]))
    w, h = case.fitted
    x, y = (width - w) // 2, (height - h) // 2
    # The margins around the picture are black: with the picture painted
    # over in black, nothing is left that is not.
    brightest = subprocess.run(
        ["convert", first, "-fill", "black", "-draw", "rectangle %d,%d %d,%d" % (x, y, x + w - 1, y + h - 1),
         "-format", "%[max]", "info:"], cwd=folder.path, check=True, stdout=subprocess.PIPE).stdout.decode()
    if float(brightest) != 0:
        problems.append("the margins are not black (brightest value %s)" % brightest)
    magick([first, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "PNG24:view.png"], folder.path)
    reference(case, folder, case.fitted, "reference.png")
    value = psnr("view.png", "reference.png", folder)
    print("  %s: the VGA view is %.2f dB from the photo resized" % (name, value))
    if value < PSNR_FLOOR:
        problems.append("PSNR %.2f dB, below the floor of %.1f dB" % (value, PSNR_FLOOR))
    return problems


def run_damaged(converter):
    """A PNG cut short is refused: the build ends with the damaged-input
    message and leaves no program."""
    folder = runner.Folder(converter, "vuepak-photo-")
    magick([os.path.join(PHOTOS, "Wood.jpg"), "-resize", "400x300", "PNG24:whole.png"], folder.path)
    data = folder.read("whole.png")
    folder.write("cut.png", data[:len(data) // 2])
    result = subprocess.run([folder.file("VUEPAK"), "cut.png", "OUT.EXE"], cwd=folder.path,
                            env=runner.without_display(os.environ),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    problems = []
    if result.returncode != 1:
        problems.append("exit code %d" % result.returncode)
    if "Damaged input file CUT.PNG?" not in result.stdout.decode():
        problems.append("no damaged-input message: %r" % result.stdout.decode())
    if not re.search(r"^vuepak: cut\.png: PNG: ", result.stderr.decode(), re.M):
        problems.append("no reason on stderr: %r" % result.stderr.decode())
    if os.path.exists(folder.file("OUT.EXE")):
        problems.append("a program was left behind")
    return problems


def main():
    names = sorted(CASES) + ["damaged_png_refused"]
    args = runner.parse(runner.parser(), names, required=("converter",))
    if not os.path.isdir(PHOTOS):
        print("the photos of mate-backgrounds are missing (%s): run tools/deps.sh" % PHOTOS)
        return 1
    converter = os.path.abspath(args.converter)

    def one(name):
        if name == "damaged_png_refused":
            return run_damaged(converter)
        return run(name, converter)
    return runner.run_tests(args.test or names, one)


if __name__ == "__main__":
    sys.exit(main())
