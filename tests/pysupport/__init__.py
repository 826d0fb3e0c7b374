"""What the Python test scripts share, as one package.

The scripts find it through PYTHONPATH, which holds the tests folder: the
CTest tests get it from tests/CMakeLists.txt (VUEPAK_PYTHON), tools/bench.sh
and the decoder benchmark set it themselves. By hand:

    PYTHONPATH=tests python3 tests/e2e/run_linux.py --help

Every import is absolute from the tests folder: `from pysupport import gif`
for this package, `from e2e import cases` for the command-line case table.

  gif        the GIF writer (plain and LZW-compressed data, the test picture)
  png        PNG reading, screen comparison and the oracle tool
  container  the layout of a produced program: records, tail, named fields
  xvfb       a private X server
  dosbox     DOS command lines and graphics sessions in DOSBox
  photos     photo-like pictures made with ImageMagick
  runner     the options of a script of named tests and its pass/fail loop
"""
