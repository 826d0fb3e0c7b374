#!/usr/bin/env python3
"""vuepak --html from the command line: where the page can be written and
where it cannot, without a browser.

  test_html_option.py --build BUILD
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from pysupport import gif


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    vuepak = os.path.join(build, "vuepak")
    problems = []
    with tempfile.TemporaryDirectory(prefix="vuepak-html-") as tmp:
        def run(*argv, program=vuepak):
            return subprocess.run([program, *argv], cwd=tmp, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)

        with open(os.path.join(tmp, "A.GIF"), "wb") as f:
            f.write(gif.test_picture(64, 40, 5))
        for argv in (["A.GIF", "SHOW.EXE"], ["--native", "A.GIF", "LINUX.EXE"]):
            if run(*argv).returncode != 0:
                raise RuntimeError("cannot build %s" % argv)
        lonely = os.path.join(tmp, "alone", "vuepak")
        os.mkdir(os.path.dirname(lonely))
        shutil.copy(vuepak, lonely)
        prefix = os.path.join(tmp, "prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        installed = os.path.join(prefix, "bin", "vuepak")

        # (what, arguments, program, the one line it must say, the page)
        failing = [
            ("without the emulator's files", ["--show", "SHOW.EXE", "--html", "p.html"], lonely,
             "the emulator for web pages is not installed", "p.html"),
            ("a Linux program", ["--show", "LINUX.EXE", "--html", "p.html"], vuepak,
             "LINUX.EXE is not an MS-DOS program", "p.html"),
            ("a GIF", ["--show", "A.GIF", "--html", "p.html"], vuepak,
             "A.GIF is not an MS-DOS program", "p.html"),
            ("the converter itself", ["--show", os.path.join(build, "VUEPAK.EXE"), "--html", "p.html"],
             vuepak, "is VUEPAK itself, not a show it made", "p.html"),
            ("a build with --native", ["--native", "A.GIF", "n2", "--html", "p.html"], vuepak,
             "cannot go with --native", "p.html"),
            ("the program itself", ["--show", "SHOW.EXE", "--html", "SHOW.EXE"], vuepak,
             "SHOW.EXE is the program itself", "SHOW.EXE.part"),
            ("a folder that is not there", ["--show", "SHOW.EXE", "--html", "no/p.html"], vuepak,
             "cannot write no/p.html", "no/p.html"),
            ("a control byte in the name", ["--show", "SHOW.EXE", "--html", "no/p\x1b.html"], vuepak,
             "cannot write no/p\\x1B.html", "no/p\x1b.html"),
        ]
        for what, argv, program, line, page in failing:
            proc = run(*argv, program=program)
            err = proc.stderr.decode()
            if proc.returncode != 1 or err.count("\n") != 1 or line not in err or \
                    not err.startswith("vuepak: --html: "):
                problems.append("%s: exit %d, said %r" % (what, proc.returncode, err))
            if os.path.exists(os.path.join(tmp, page)) or os.path.exists(os.path.join(tmp, page + ".part")):
                problems.append("%s: a page was left behind" % what)
        if os.path.exists(os.path.join(tmp, "N2.EXE")):
            problems.append("a build with --native and --html wrote a program")

        # A build that fails writes no page and says nothing of one.
        proc = run("MISSING.GIF", "M.EXE", "--html", "m.html")
        if proc.returncode == 0 or os.path.exists(os.path.join(tmp, "m.html")) or b"--html" in proc.stderr:
            problems.append("a failed build with --html: exit %d, %r" % (proc.returncode, proc.stderr))

        # The same page from the build folder, from an installed program,
        # for the program named in another case, and from a build given
        # --html; the program itself is unchanged.
        pages = {}
        for what, argv, program in (
                ("build folder", ["--show", "SHOW.EXE", "--html", "b.html"], vuepak),
                ("installed", ["--show", "SHOW.EXE", "--html", "i.html"], installed),
                ("another case", ["--show", "show.exe", "--html", "c.html"], vuepak)):
            proc = run(*argv, program=program)
            if proc.returncode != 0 or proc.stderr:
                problems.append("%s: exit %d, %r" % (what, proc.returncode, proc.stderr))
        proc = run("A.GIF", "SHOW2.EXE", "--html", "SHOW.html")
        if proc.returncode != 0 or not proc.stdout.decode().rstrip().endswith("vuepak: wrote the page SHOW.html"):
            problems.append("a build with --html: exit %d, %r" % (proc.returncode, proc.stdout[-200:]))
        for name in ("b.html", "i.html", "c.html", "SHOW.html"):
            path = os.path.join(tmp, name)
            pages[name] = open(path, "rb").read() if os.path.exists(path) else b""
        if not pages["b.html"] or pages["b.html"] != pages["i.html"]:
            problems.append("the installed program wrote another page than the build folder's")
        if pages["c.html"] != pages["b.html"]:
            problems.append("--show show.exe wrote another page than --show SHOW.EXE")
        same = open(os.path.join(tmp, "SHOW.EXE"), "rb").read() == open(os.path.join(tmp, "SHOW2.EXE"), "rb").read()
        if not same:
            problems.append("a build given --html wrote another program than one without")
        if pages["SHOW.html"].replace(b"SHOW2.EXE", b"SHOW.EXE") != pages["b.html"]:
            problems.append("a build's page differs from --show's page for the same program")
    for p in problems:
        print("PROBLEM: " + p)
    print("%d problems" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
