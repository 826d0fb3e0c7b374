#!/usr/bin/env python3
"""Runs the command-line cases against the Linux converter.

  run_linux.py --converter BUILD/vuepak --dos BUILD/VUEPAK.EXE [--native]
               [--case NAME ...] [--list]

Each case runs in a fresh folder holding the converter as VUEPAK.EXE; a
step's program is found there case-blind, as MS-DOS would find PROG.EXE.

By default the converter writes MS-DOS programs: every file it writes must
be what VUEPAK.EXE (--dos) writes, its program image included, and a step
that runs a produced program runs it with "vuepak --show PROGRAM". With
--native the converter writes Linux programs, which run themselves.
"""

import argparse
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases  # noqa: E402
import runner  # noqa: E402

TIME_LIMIT = 20


def find_program(folder, name):
    wanted = name.upper()
    if "." not in wanted:
        wanted += ".EXE"
    for entry in os.listdir(folder):
        if entry.upper() == wanted:
            return os.path.join(folder, entry)
    raise FileNotFoundError(name)


def folder_files(folder):
    files = {}
    for entry in os.listdir(folder):
        path = os.path.join(folder, entry)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                files[entry.upper()] = f.read()
    return files


NATIVE = False


def command(folder, program, args):
    """The command line of a step: the converter itself, or a program it
    made (shown through the converter when that is an MS-DOS program)."""
    converter = os.path.join(folder, "VUEPAK.EXE")
    path = find_program(folder, program)
    if path == converter:
        return [converter] + (["--native"] if NATIVE else []) + args.split()
    if NATIVE:
        return [path] + args.split()
    return [converter, "--show", path] + args.split()


def run_step(folder, program, args, keys=(), file_limit=None):
    # No display: a produced program draws on the model, never in a window.
    env = runner.without_display(os.environ)
    if keys:
        env["VUEPAK_KEYS"] = ",".join(str(k) for k in keys)
    else:
        env.pop("VUEPAK_KEYS", None)

    def limit():
        if file_limit is not None:
            # The converter must not die of the limit: it ignores SIGXFSZ
            # itself while it writes.
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit))

    try:
        proc = subprocess.run(command(folder, program, args), cwd=folder,
                              env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=TIME_LIMIT, preexec_fn=limit)
    except subprocess.TimeoutExpired:
        return cases.Run("<no end within %d s>" % TIME_LIMIT, -1, folder_files(folder))
    return cases.Run(proc.stdout.decode("latin-1"), proc.returncode, folder_files(folder))


def case_runs(case, converter, ctx):
    """Runs the case's steps in a fresh folder; gives their Run records."""
    with tempfile.TemporaryDirectory(prefix="vuepak-e2e-") as folder:
        shutil.copy2(converter, os.path.join(folder, "VUEPAK.EXE"))
        for name in case.folders:
            os.mkdir(os.path.join(folder, name))
        for name, data in cases.files_for(case, ctx).items():
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(data)
            if name.endswith(".EXE"):
                os.chmod(path, 0o755)
        return [run_step(folder, program, args, case.keys) for program, args in case.steps]


def run_case(case, converter, ctx):
    return case.check(case_runs(case, converter, ctx), ctx)


def write_failure_cases(converter, ctx):
    """Linux only: the output's folder fills up while the build writes."""
    problems = []
    pic = cases.BIG
    for limit in (1000, ctx.image_len + len(pic) + 100):
        with tempfile.TemporaryDirectory(prefix="vuepak-e2e-") as folder:
            shutil.copy2(converter, os.path.join(folder, "VUEPAK.EXE"))
            with open(os.path.join(folder, "BIG.GIF"), "wb") as f:
                f.write(pic)
            with open(os.path.join(folder, "SHOW.EXE"), "wb") as f:
                f.write(cases.OLD)
            run = run_step(folder, "VUEPAK", "big show", file_limit=limit)
            want = cases.BANNER + " Input: BIG.GIF, length %d\n" % len(pic) \
                + "Error writing to file SHOW.EXE\n"
            if limit < ctx.image_len:
                want = cases.BANNER + "Error writing to file SHOW.EXE\n"
            if run.rc != 1 or run.stdout != want:
                problems.append("limit %d: rc %d stdout %r, wanted %r" % (limit, run.rc, run.stdout, want))
            if run.files.get("SHOW.EXE") != cases.OLD:
                problems.append("limit %d: the old SHOW.EXE was not kept" % limit)
            if set(run.files) != {"VUEPAK.EXE", "BIG.GIF", "SHOW.EXE"}:
                problems.append("limit %d: files left: %s" % (limit, sorted(run.files)))
    return problems


def folder_cases(converter, ctx):
    """Linux only (a DOS folder cannot be made by the case table): a folder
    is never opened as a picture or a list file."""
    problems = []
    for args, want in (("d.gif out", cases.BANNER + "Can't open input file D.GIF\n"),
                       ("@d.gif", cases.BANNER + cases.USAGE)):
        with tempfile.TemporaryDirectory(prefix="vuepak-e2e-") as folder:
            shutil.copy2(converter, os.path.join(folder, "VUEPAK.EXE"))
            os.mkdir(os.path.join(folder, "d.gif"))
            run = run_step(folder, "VUEPAK", args)
            if run.rc != 1 or run.stdout != want:
                problems.append("%s: rc %d stdout %r, wanted %r" % (args, run.rc, run.stdout, want))
            if set(run.files) != {"VUEPAK.EXE"}:
                problems.append("%s: files left: %s" % (args, sorted(run.files)))
    return problems


def run_bits_cases(converter, ctx):
    """An MS-DOS program written on Linux has no run bits; a Linux one has
    the converter's."""
    with tempfile.TemporaryDirectory(prefix="vuepak-e2e-") as folder:
        shutil.copy2(converter, os.path.join(folder, "VUEPAK.EXE"))
        with open(os.path.join(folder, "PIC.GIF"), "wb") as f:
            f.write(cases.PIC)
        run = run_step(folder, "VUEPAK", "pic")
        if run.rc != 0:
            return ["rc %d stdout %r" % (run.rc, run.stdout)]
        bits = os.stat(os.path.join(folder, "PIC.EXE")).st_mode & 0o111
        want = os.stat(converter).st_mode & 0o111 if NATIVE else 0
        if bits != want:
            return ["PIC.EXE has run bits %03o, wanted %03o" % (bits, want)]
    return []


def interrupted_build_cases(converter, ctx):
    """Linux only: a build ended by SIGINT, SIGTERM or SIGHUP leaves no work
    file and the old output as it was, and the program ends by the signal.
    The list's second picture is a FIFO: opening it blocks the build at a
    known point, after the first picture has gone into the work file."""
    problems = []
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        with tempfile.TemporaryDirectory(prefix="vuepak-e2e-") as folder:
            shutil.copy2(converter, os.path.join(folder, "VUEPAK.EXE"))
            for name, data in (("A.GIF", cases.BIG), ("SHOW.EXE", cases.OLD), ("LIST", b"a\nfifo\n")):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
            os.mkfifo(os.path.join(folder, "FIFO.GIF"))
            before = set(os.listdir(folder))
            proc = subprocess.Popen(
                command(folder, "VUEPAK", "@list show"), cwd=folder,
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
            work = os.path.join(folder, "VUEPAK$0.TMP")
            end = time.monotonic() + TIME_LIMIT
            # Blocked: the work file holds the image and the first picture.
            while time.monotonic() < end and proc.poll() is None and \
                    (not os.path.exists(work) or os.path.getsize(work) < len(cases.BIG)):
                time.sleep(0.01)
            if proc.poll() is not None or not os.path.exists(work):
                problems.append("%s: the build did not block at the FIFO (rc %s)" % (sig.name, proc.poll()))
                proc.kill()
                proc.wait()
                continue
            proc.send_signal(sig)
            try:
                rc = proc.wait(timeout=TIME_LIMIT)
            except subprocess.TimeoutExpired:
                proc.kill()
                rc = proc.wait()
                problems.append("%s: the program did not end" % sig.name)
            if rc != -sig:
                problems.append("%s: exit status %d, wanted death by the signal (%d)" % (sig.name, rc, -sig))
            left = set(os.listdir(folder))
            if left != before:
                problems.append("%s: files after the signal: %s, before it: %s"
                                % (sig.name, sorted(left), sorted(before)))
            with open(os.path.join(folder, "SHOW.EXE"), "rb") as f:
                if f.read() != cases.OLD:
                    problems.append("%s: the old SHOW.EXE was changed" % sig.name)
    return problems


LINUX_ONLY = {"write_failure": write_failure_cases, "folders": folder_cases,
              "run_bits": run_bits_cases, "interrupted_build": interrupted_build_cases}


def main():
    global NATIVE
    parser = argparse.ArgumentParser()
    parser.add_argument("--converter")
    parser.add_argument("--dos")
    parser.add_argument("--native", action="store_true")
    parser.add_argument("--case", action="append")
    parser.add_argument("--list", action="store_true")
    every = [c.name for c in cases.CASES] + list(LINUX_ONLY)
    args = runner.parse(parser, every)
    if not args.converter or not (args.native or args.dos):
        parser.error("--converter and --dos (or --native) are required")
    NATIVE = args.native
    with open(args.converter, "rb") as f:
        converter = f.read()
    written = b""
    if not NATIVE:
        with open(args.dos, "rb") as f:
            written = f.read()
    ctx = cases.Ctx(converter, written)

    def run(name):
        if name in LINUX_ONLY:
            return LINUX_ONLY[name](args.converter, ctx)
        return run_case(cases.by_name(name), args.converter, ctx)

    return runner.run_tests(args.case or every, run)


if __name__ == "__main__":
    sys.exit(main())
