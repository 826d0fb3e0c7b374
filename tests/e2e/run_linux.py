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

from e2e import cases
from pysupport import runner
from pysupport.runner import folder_files

TIME_LIMIT = 20


def find_program(folder, name):
    wanted = name.upper()
    if "." not in wanted:
        wanted += ".EXE"
    for entry in os.listdir(folder):
        if entry.upper() == wanted:
            return os.path.join(folder, entry)
    raise FileNotFoundError(name)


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


def run_step(folder, program, args, keys=(), file_limit=None, silent_keyboard=False):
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

    # A silent keyboard: a pipe nobody writes to, open until the step ends.
    silent, keep_open = os.pipe() if silent_keyboard else (subprocess.DEVNULL, None)
    try:
        proc = subprocess.run(command(folder, program, args), cwd=folder,
                              env=env, stdin=silent, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=TIME_LIMIT, preexec_fn=limit)
    except subprocess.TimeoutExpired:
        return cases.Run("<no end within %d s>" % TIME_LIMIT, -1, folder_files(folder))
    finally:
        if keep_open is not None:
            os.close(silent)
            os.close(keep_open)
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
        return [run_step(folder, program, args, case.keys, silent_keyboard=case.silent_keyboard)
                for program, args in case.steps]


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


# Every signal that ends a program by default and can be caught.
NO_TMPFILE = None
ENDING_SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGUSR1,
                  signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU,
                  signal.SIGPIPE)


def default_signals():
    """In the child: SIGINT as a program started from a shell has it, and no
    core files from the signals that dump one."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def work_file_size(proc, folder):
    """The size of the build's work file: the named one, or the unnamed one
    (O_TMPFILE) that the program holds open; None while there is none."""
    named = os.path.join(folder, "VUEPAK$0.TMP")
    if os.path.exists(named):
        return os.path.getsize(named)
    fds = "/proc/%d/fd" % proc.pid
    try:
        for fd in os.listdir(fds):
            target = os.readlink(os.path.join(fds, fd))
            if target.startswith(folder + "/#") and target.endswith(" (deleted)"):
                return os.stat(os.path.join(fds, fd)).st_size
    except OSError:
        pass
    return None


def interrupted_build_cases(converter, ctx):
    """Linux only: a build ended by any signal of ENDING_SIGNALS, or by
    SIGKILL, leaves no work file and the old output as it was, and the
    program ends by the signal. The list's second picture is a FIFO:
    opening it blocks the build at a known point, after the first picture
    has gone into the work file. The work file has no name (O_TMPFILE);
    where the file system has none (no_tmpfile, which takes O_TMPFILE away)
    it is named, and every signal but SIGKILL deletes it."""
    problems = []
    runs = [(sig, False) for sig in ENDING_SIGNALS + (signal.SIGKILL,)]
    if NO_TMPFILE:
        runs += [(sig, True) for sig in ENDING_SIGNALS]
    for sig, named in runs:
        what = sig.name + (" (named work file)" if named else "")
        with tempfile.TemporaryDirectory(prefix="vuepak-e2e-") as folder:
            shutil.copy2(converter, os.path.join(folder, "VUEPAK.EXE"))
            for name, data in (("A.GIF", cases.BIG), ("SHOW.EXE", cases.OLD), ("LIST", b"a\nfifo\n")):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
            os.mkfifo(os.path.join(folder, "FIFO.GIF"))
            before = set(os.listdir(folder))
            env = dict(os.environ)
            if named:
                env["LD_PRELOAD"] = NO_TMPFILE
                env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0").lstrip(":")
            proc = subprocess.Popen(
                command(folder, "VUEPAK", "@list show"), cwd=folder, env=env,
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                preexec_fn=default_signals)
            end = time.monotonic() + TIME_LIMIT
            # Blocked: the work file holds the image and the first picture.
            size = None
            while time.monotonic() < end and proc.poll() is None and (size is None or size < len(cases.BIG)):
                time.sleep(0.01)
                size = work_file_size(proc, folder)
            is_named = os.path.exists(os.path.join(folder, "VUEPAK$0.TMP"))
            if proc.poll() is not None or size is None:
                problems.append("%s: the build did not block at the FIFO (rc %s)" % (what, proc.poll()))
                proc.kill()
                proc.wait()
                continue
            if is_named != named:
                problems.append("%s: the work file is %s" % (what, "named" if is_named else "unnamed"))
            proc.send_signal(sig)
            try:
                rc = proc.wait(timeout=TIME_LIMIT)
            except subprocess.TimeoutExpired:
                proc.kill()
                rc = proc.wait()
                problems.append("%s: the program did not end" % what)
            if rc != -sig:
                problems.append("%s: exit status %d, wanted death by the signal (%d)" % (what, rc, -sig))
            left = set(os.listdir(folder))
            if left != before:
                problems.append("%s: files after the signal: %s, before it: %s"
                                % (what, sorted(left), sorted(before)))
            with open(os.path.join(folder, "SHOW.EXE"), "rb") as f:
                if f.read() != cases.OLD:
                    problems.append("%s: the old SHOW.EXE was changed" % what)
    return problems


def new_folder(converter, files=()):
    """A fresh folder (a TemporaryDirectory) with the converter as
    VUEPAK.EXE and the files (name -> bytes)."""
    tmp = tempfile.TemporaryDirectory(prefix="vuepak-e2e-")
    shutil.copy2(converter, os.path.join(tmp.name, "VUEPAK.EXE"))
    for name, data in dict(files).items():
        with open(os.path.join(tmp.name, name), "wb") as f:
            f.write(data)
    return tmp


def delayed(folder, path, nth, seconds, args, calls="openat"):
    """The converter run with args under strace, which holds it for the
    given seconds at the end of its nth openat of path (its log says when
    the program is held: strace writes the call before the wait)."""
    log = os.path.join(folder, "strace-%s.log" % path)
    # The leak checker of a sanitizer build cannot run under ptrace.
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    proc = subprocess.Popen(
        ["strace", "-o", log, "-P", path, "-e", "trace=" + calls,
         "-e", "inject=%s:delay_exit=%d:when=%d" % (calls, seconds * 1000000, nth)]
        + command(folder, "VUEPAK", args),
        cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return proc, log


def held(proc, log):
    """Waits until the program under strace is held; false if it ended."""
    end = time.monotonic() + TIME_LIMIT
    while time.monotonic() < end and proc.poll() is None:
        if os.path.exists(log):
            with open(log, "rb") as f:
                if b"DELAYED" in f.read():
                    return True
        time.sleep(0.01)
    return False


def side_by_side_cases(converter, ctx):
    """Linux only: two builds in one folder at once each end with their own
    program. strace holds the first build for two seconds once its work
    file has taken the name VUEPAK$0.TMP (the link of the unnamed file);
    the second, started meanwhile, makes its work file and is held for four
    seconds once it has written part of it (in its second opening of its
    picture). A work file shared by both, or a name taken twice, would give
    one build's program the other's pictures."""
    problems = []
    with new_folder(converter, {"A.GIF": cases.BIG, "B.GIF": cases.B}) as folder:
        first, first_log = delayed(folder, "VUEPAK$0.TMP", 1, 2, "a one", calls="openat,linkat")
        if not held(first, first_log):
            return ["the first build was not held: %r" % (first.communicate()[1],)]
        second, _ = delayed(folder, "B.GIF", 2, 4, "b two")
        one_out, one_err = first.communicate(timeout=TIME_LIMIT)
        two_out, two_err = second.communicate(timeout=TIME_LIMIT)
        files = folder_files(folder)
        if first.returncode != 0 or b"Output: ONE.EXE" not in one_out:
            problems.append("first build: rc %d %r %r" % (first.returncode, one_out, one_err))
        if second.returncode != 0 or b"Output: TWO.EXE" not in two_out:
            problems.append("second build: rc %d %r %r" % (second.returncode, two_out, two_err))
        if files.get("ONE.EXE") != cases.single_output(ctx, "A.GIF", cases.BIG):
            problems.append("ONE.EXE is not the first build's program")
        if files.get("TWO.EXE") != cases.single_output(ctx, "B.GIF", cases.B):
            problems.append("TWO.EXE is not the second build's program")
        left = sorted(n for n in files if n.startswith("VUEPAK$"))
        if left:
            problems.append("work files left: %s" % left)
    return problems


def stale_work_files_cases(converter, ctx):
    """Linux only: work files left by other programs never block a build,
    however many there are (MS-DOS names end at VUEPAK$Z.TMP)."""
    stale = {"VUEPAK$%s.TMP" % c: cases.OLD for c in "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"}
    with new_folder(converter, dict(stale, **{"PIC.GIF": cases.PIC})) as folder:
        run = run_step(folder, "VUEPAK", "pic show")
        problems = []
        if run.rc != 0 or run.files.get("SHOW.EXE") != cases.single_output(ctx, "PIC.GIF", cases.PIC):
            problems.append("rc %d stdout %r" % (run.rc, run.stdout))
        want = set(stale) | {"VUEPAK.EXE", "PIC.GIF", "SHOW.EXE"}
        if set(run.files) != want or any(run.files[n] != cases.OLD for n in stale):
            problems.append("files after the build: %s" % sorted(set(run.files) ^ want))
        return problems


def ordinary_user():
    """The preexec function that runs a child as an ordinary user: as root,
    the user nobody; otherwise the user running the tests."""
    if os.geteuid() != 0:
        return None, os.geteuid()

    def drop():
        os.setgroups([])
        os.setgid(65534)
        os.setuid(65534)
    return drop, 65534


def protected_output_cases(converter, ctx):
    """Linux only, as an ordinary user: a build that fails leaves an output
    it could not read (mode 0222), and an output that is a link to no file,
    as they were, and makes no file."""
    problems = []
    drop, uid = ordinary_user()
    for kind in ("write-only", "dangling link"):
        with new_folder(converter, {"A.GIF": cases.PIC, "LIST": b"a\nmissing\n"}) as folder:
            out = os.path.join(folder, "OUT.EXE")
            if kind == "write-only":
                with open(out, "wb") as f:
                    f.write(cases.OLD)
                os.chmod(out, 0o222)
            else:
                os.symlink("target.exe", out)
            for name in os.listdir(folder):
                os.lchown(os.path.join(folder, name), uid, -1)
            os.chown(folder, uid, -1)
            proc = subprocess.run(command(folder, "VUEPAK", "@list out"), cwd=folder,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=TIME_LIMIT, preexec_fn=drop)
            want = cases.BANNER + " Input: A.GIF, length %d\n" % len(cases.PIC) \
                + "Can't open input file MISSING.GIF\n"
            if proc.returncode != 1 or proc.stdout.decode("latin-1") != want:
                problems.append("%s: rc %d stdout %r" % (kind, proc.returncode, proc.stdout))
            names = sorted(os.listdir(folder))
            if names != ["A.GIF", "LIST", "OUT.EXE", "VUEPAK.EXE"]:
                problems.append("%s: files after the build: %s" % (kind, names))
            if not os.path.lexists(out):
                problems.append("%s: OUT.EXE is gone" % kind)
            elif kind == "write-only":
                os.chmod(out, 0o644)
                with open(out, "rb") as f:
                    if f.read() != cases.OLD:
                        problems.append("write-only: OUT.EXE was changed")
            elif not os.path.islink(out) or os.readlink(out) != "target.exe":
                problems.append("dangling link: OUT.EXE is no longer the link")
    return problems


def too_large_cases(converter, ctx):
    """Linux only: a picture that would take the program's offsets past 32
    bits is refused, by name, before anything is copied (the pictures are
    sparse files)."""
    problems = []
    for size in (2 ** 31 - 1000, 2 ** 31, 5 * 2 ** 30):
        with new_folder(converter, {"SHOW.EXE": cases.OLD}) as folder:
            with open(os.path.join(folder, "H2.GIF"), "wb") as f:
                f.write(cases.PIC[:20])
                f.truncate(size)
            run = run_step(folder, "VUEPAK", "h2 show")
            want = cases.BANNER + "Input file H2.GIF makes the program too large!\n"
            if run.rc != 1 or run.stdout != want:
                problems.append("%d bytes: rc %d stdout %r" % (size, run.rc, run.stdout))
            if set(os.listdir(folder)) != {"VUEPAK.EXE", "H2.GIF", "SHOW.EXE"} or \
                    run.files.get("SHOW.EXE") != cases.OLD:
                problems.append("%d bytes: files after the build: %s" % (size, sorted(os.listdir(folder))))
    return problems


def exact_case_cases(converter, ctx):
    """Linux only: of two files whose names differ in case only, the one
    named exactly is bound; a name that matches neither exactly takes the
    upper-case one, as MS-DOS names it."""
    problems = []
    with new_folder(converter, {"a.gif": cases.PIC, "A.GIF": cases.B, "l.gif": cases.C,
                                "list": b"a.gif\n"}) as folder:
        for args, output, gif in (("a.gif one", "ONE.EXE", cases.PIC), ("A.GIF two", "TWO.EXE", cases.B),
                                  ("a three", "THREE.EXE", cases.B), ("l.GIF four", "FOUR.EXE", cases.C)):
            run = run_step(folder, "VUEPAK", args)
            name = args.split()[0].upper()
            if "." not in name:
                name += ".GIF"
            if run.rc != 0 or run.files.get(output) != cases.single_output(ctx, name, gif):
                problems.append("%s: rc %d stdout %r" % (args, run.rc, run.stdout))
        run = run_step(folder, "VUEPAK", "@list five")
        if run.rc != 0 or run.files.get("FIVE.EXE") != cases.list_output(ctx, [("A.GIF", cases.PIC, -1, 0)]):
            problems.append("@list: rc %d stdout %r" % (run.rc, run.stdout))
    return problems


LINUX_ONLY = {"write_failure": write_failure_cases, "folders": folder_cases,
              "run_bits": run_bits_cases, "interrupted_build": interrupted_build_cases,
              "side_by_side": side_by_side_cases, "stale_work_files": stale_work_files_cases,
              "protected_output": protected_output_cases, "too_large": too_large_cases,
              "exact_case": exact_case_cases}


def main():
    global NATIVE, NO_TMPFILE
    parser = argparse.ArgumentParser()
    parser.add_argument("--converter")
    parser.add_argument("--dos")
    parser.add_argument("--native", action="store_true")
    parser.add_argument("--case", action="append")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--no-tmpfile", help="no_tmpfile's library (interrupted_build)")
    every = [c.name for c in cases.CASES] + list(LINUX_ONLY)
    args = runner.parse(parser, every)
    if not args.converter or not (args.native or args.dos):
        parser.error("--converter and --dos (or --native) are required")
    NATIVE = args.native
    NO_TMPFILE = args.no_tmpfile and os.path.abspath(args.no_tmpfile)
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
