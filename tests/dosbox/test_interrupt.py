#!/usr/bin/env python3
"""Builds interrupted by Ctrl+C and Ctrl+Break in DOSBox: the work file is
deleted, the old output stays as it was, and the program ends as DOS ends
a program on Ctrl+C ("^C", exit code 0).

The keys go into the BIOS keyboard buffer before the build starts (KEYS.EXE:
character 3 is Ctrl+C; an empty key, 0:0, is what the BIOS leaves there for
Ctrl+Break), and, once, Ctrl+C is typed on the emulated keyboard while a
large build runs at a low fixed speed. DOSBox itself never calls INT 23h:
BRKTEST.EXE (tests/dos) calls the build's INT 23h handler as DOS would."""

import os
import sys
import time

from e2e import cases
from pysupport import container, runner
from pysupport import dosbox as dh


def interrupted_problems(name, stdout, rc, files, before):
    problems = []
    if not stdout.endswith(b"^C\r\n") or b"Output:" in stdout:
        problems.append("%s: output %r, wanted the build cut off by ^C" % (name, stdout[-200:]))
    if rc != 0:
        problems.append("%s: exit code %d, wanted 0 as after Ctrl+C" % (name, rc))
    if set(files) != set(before):
        problems.append("%s: files %s, wanted %s" % (name, sorted(files), sorted(before)))
    if files.get("SHOW.EXE") != cases.OLD:
        problems.append("%s: the old SHOW.EXE was not kept" % name)
    return problems


def buffered_keys(converter, tools):
    """Ctrl+C and Ctrl+Break waiting in the keyboard buffer; any other key
    leaves the build alone."""
    files = {"VUEPAK.EXE": converter, "BIG.GIF": cases.BIG, "SHOW.EXE": cases.OLD}
    keys = {"ctrl_c": ["3:46"], "ctrl_break": ["0:0"], "space": ["32"]}
    jobs = [dh.Job(name, dict(files), [dh.Step("VUEPAK big show", k)]) for name, k in keys.items()]
    results = dh.run_jobs(jobs, tools)
    problems = []
    for name in ("ctrl_c", "ctrl_break"):
        r = results[name]
        if r.error:
            problems.append("%s: %s" % (name, r.error))
            continue
        step = r.results[0]
        problems += interrupted_problems(name, step.stdout, step.rc, step.files, files)
    r = results["space"]
    if r.error:
        problems.append("space: %s" % r.error)
    else:
        step = r.results[0]
        if step.rc != 0 or not step.stdout.endswith(b"\r\nOutput: SHOW.EXE, length %d\r\n"
                                                   % (len(converter) - container.PAYLOAD + len(cases.BIG)
                                                      + container.RECORD + container.TAIL)):
            problems.append("space: the build did not complete: rc %d %r" % (step.rc, step.stdout))
    return problems


def int23_handler(tools):
    with open(os.path.join(tools, "BRKTEST.EXE"), "rb") as f:
        tool = f.read()
    r = dh.run_jobs([dh.Job("brktest", {"BRKTEST.EXE": tool}, [dh.Step("BRKTEST")])], tools)["brktest"]
    if r.error:
        return ["INT 23h: %s" % r.error]
    want = (b"hooked: 1\r\nheld: carry 0 far 0 file 1\r\nbreak: carry 1 far 1 file 0\r\n"
            b"other: 10\r\nrestored: 1\r\nend\r\n")
    step = r.results[0]
    problems = []
    if step.stdout != want:
        problems.append("INT 23h: %r, wanted %r" % (step.stdout, want))
    if sorted(step.files) != ["BRKTEST.EXE", "OTHER.TMP"]:
        problems.append("INT 23h: files left %s" % sorted(step.files))
    return problems


def typed_ctrl_c(converter):
    """Ctrl+C typed while a 12 MB picture is being copied."""
    big = cases.BIG * 1500
    files = {"VUEPAK.EXE": converter, "BIG.GIF": big, "SHOW.EXE": cases.OLD}
    with dh.GraphicsSession(files, "VUEPAK big show", cycles="fixed 3000") as g:
        drive = g.drive
        end = time.monotonic() + 60
        while time.monotonic() < end and not os.path.exists(os.path.join(drive, "VUEPAK$0.TMP")):
            time.sleep(0.02)
        if not os.path.exists(os.path.join(drive, "VUEPAK$0.TMP")):
            return ["typed: the build's work file never appeared"]
        g.key("ctrl+c")
        stdout, rc = g.wait_end(60)
        left = {}
        for name in os.listdir(drive):
            if name.upper() in ("RUN.BAT", "RUN.OUT", "RUN.RC", "RUN.END"):
                continue
            with open(os.path.join(drive, name), "rb") as f:
                left[name.upper()] = f.read()
    return interrupted_problems("typed", stdout, rc, left, files)


def main():
    args = dh.build_arguments()
    converter = runner.read_file(os.path.join(args.build, "VUEPAK.EXE"))
    tools = dh.tools_of(args.build)
    problems = buffered_keys(converter, tools)
    problems += int23_handler(tools)
    problems += typed_ctrl_c(converter)
    return runner.report("interrupt", problems)


if __name__ == "__main__":
    sys.exit(main())
