#!/usr/bin/env python3
"""Runs the command-line cases of tests/e2e/cases.py against VUEPAK.EXE in
DOSBox, all in one DOSBox start, and compares the files that the DOS
converter writes with those that the Linux converter writes.

  run_dos_cases.py --converter BUILD/VUEPAK.EXE --tools BUILD/dostools
                   [--linux BUILD/vuepak] [--case NAME ...]

Standard output must use CR LF throughout; it is turned into LF before the
cases' checks see it. With --linux, each case also runs against the Linux
converter, which writes MS-DOS programs too, and every file both leave
behind must be the same byte for byte.
"""

import argparse
import sys
import time

from e2e import cases
from pysupport import dosbox as dh
from pysupport import runner


def dos_key_args(keys):
    """The key script of a case (what key_read returns, a 0 and a scan code
    for an extended key) as KEYS.EXE arguments."""
    out = []
    i = 0
    while i < len(keys):
        if keys[i] == 0 and i + 1 < len(keys):
            out.append("0:%d" % keys[i + 1])
            i += 2
        else:
            out.append(str(keys[i]))
            i += 1
    return out


def crlf_problems(raw, step):
    text = raw.decode("latin-1")
    for i, ch in enumerate(text):
        if ch == "\n" and (i == 0 or text[i - 1] != "\r"):
            return ["step %d: a line end without CR at %d: %r" % (step, i, text[max(0, i - 30):i + 1])]
        if ch == "\r" and (i + 1 >= len(text) or text[i + 1] != "\n"):
            return ["step %d: a CR without LF at %d" % (step, i)]
    return []


def compare_with_linux(dos_runs, linux_runs):
    problems = []
    for s, (d, l) in enumerate(zip(dos_runs, linux_runs)):
        for name in sorted(set(d.files) | set(l.files)):
            if name == "VUEPAK.EXE":
                continue
            if name not in d.files or name not in l.files:
                problems.append("step %d: %s exists only on %s" % (s, name, "DOS" if name in d.files else "Linux"))
            elif d.files[name] != l.files[name]:
                a, b = d.files[name], l.files[name]
                at = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
                problems.append("step %d: %s differs between DOS and Linux (%d and %d bytes, "
                                "first at byte %d)" % (s, name, len(a), len(b), at))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--converter", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--linux")
    parser.add_argument("--case", action="append")
    parser.add_argument("--machine", default="svga_s3")
    args = parser.parse_args()
    with open(args.converter, "rb") as f:
        converter = f.read()
    ctx = cases.Ctx(converter)
    table = cases.CASES
    if args.case:
        table = [c for c in table if c.name in args.case]
        missing = set(args.case) - {c.name for c in table}
        if missing:
            print("unknown cases: %s" % ", ".join(sorted(missing)))
            return 1

    jobs = []
    for case in table:
        files = dict(cases.files_for(case, ctx))
        files["VUEPAK.EXE"] = converter
        keys = dos_key_args(case.keys)
        steps = [dh.Step(("%s %s" % (program, a)).rstrip(), keys) for program, a in case.steps]
        jobs.append(dh.Job(case.name, files, steps, case.folders))
    t0 = time.monotonic()
    results = dh.run_jobs(jobs, args.tools, machine=args.machine)
    print("DOSBox ran %d cases in %.1f s" % (len(jobs), time.monotonic() - t0))

    linux_ctx = None
    if args.linux:
        from e2e import run_linux
        with open(args.linux, "rb") as f:
            linux_converter = f.read()
        linux_ctx = cases.Ctx(linux_converter, converter)

    def run(name):
        case = cases.by_name(name)
        result = results[case.name]
        if result.error:
            return [result.error]
        problems = []
        runs = []
        for s, r in enumerate(result.results):
            problems += crlf_problems(r.stdout, s)
            text = r.stdout.decode("latin-1").replace("\r\n", "\n")
            files = {n: v for n, v in r.files.items()}
            runs.append(cases.Run(text, r.rc, files))
        problems += case.check(runs, ctx)
        if linux_ctx is not None:
            linux_runs = run_linux.case_runs(case, args.linux, linux_ctx)
            problems += compare_with_linux(runs, linux_runs)
        return problems

    return runner.run_tests([c.name for c in table], run)


if __name__ == "__main__":
    sys.exit(main())
