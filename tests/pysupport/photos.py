"""Photo-like GIF pictures, made with ImageMagick. Two kinds, each reduced
to 256 colours dithered or not, interlaced or not:
- "photo": ImageMagick's built-in photograph (rose:) enlarged, with a little
  film grain so that enlarging does not leave it smoother than a photograph
  (about 6 bits a pixel, as photographs reduced to 256 colours come out);
- "plasma": a seeded plasma fractal, softened.
"""

import shutil
import subprocess


def have_imagemagick():
    return shutil.which("convert") is not None


def make_photo(path, width, height, dither=True, interlace=False, kind="photo"):
    if kind == "photo":
        source = ["rose:", "-resize", "%dx%d!" % (width, height), "-seed", "1",
                  "-attenuate", "0.4", "+noise", "Gaussian"]
    else:
        source = ["-seed", "7", "-size", "%dx%d" % (width, height), "plasma:fractal",
                  "-blur", "0x1"]
    command = ["convert"] + source + [
        "-dither", "FloydSteinberg" if dither else "None", "-colors", "256",
        "-interlace", "GIF" if interlace else "None", path]
    subprocess.run(command, check=True)
