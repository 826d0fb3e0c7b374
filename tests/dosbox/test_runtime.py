#!/usr/bin/env python3
"""The DOS runtime in DOSBox: command-line splitting and argv[0], exit
codes, streams, text mode, formatted output with CR LF line ends, the heap
and the string functions (RTTEST.EXE and ECHOARGS.EXE, tests/dos)."""

import os
import struct
import sys

from pysupport import container, runner
from pysupport import dosbox as dh


def pattern(i):
    return (i * 7 + (i >> 8)) & 0xFF


def expected_rttest():
    n = 8253
    fmt = "[%d|%5d|%-5d|%05d|%ld|%u|%lu|%x|%08lx|%X|%c|%s|%-6s|%6s|%%|%d|%-4c|%3s]" % (
        42, -42, 7, -42, -2147483648, 4294967295, 123456789, 0xbeef, 0xabc, 0xC0DE, "q", "str", "ab", "cd", 0,
        "z", "long text")
    lines = [
        "statics: 0",
        "written: %d tell %d close 0" % (n, n),
        "read: %d first bad -1 tell %d" % (n, n),
        "at end: fgetc -1 fread 0",
        "seek: 1 1 991 1 %d 1 0" % (n - 3),
        "update: 1 [ooHELLO%s] 18" % "".join(chr(pattern(i)) for i in range(15, 18)),
        "setvbuf: 0 0",
        "unbuffered: %d" % n,
        # one\r\n | two\rthr (7 of 8) | ee\n | \r\n | ^Z end \r at the end
        "line: 111 110 101 10",
        "line: 116 119 111 13 116 104 114",
        "line: 101 101 10",
        "line: 10",
        "line: 26 101 110 100 13",
        "missing: 1",
        "bad mode: 1",
        "open at once: 8",
        "remove: 0 -1 1",
        "fmt: " + fmt,
        "sprintf: 7 [x-005-!]",
        "lines",
        "end",
        "heap: 1 1 1 1",
        "heap again: 1 1",
        "str: abcdef 1 6 1 1 0 def .c 1 1 1",
        "memchr: 1 3 1 1",
        "memory: 0",
    ]
    data = bytearray(pattern(i) for i in range(n))
    data[10:15] = b"HELLO"
    data[600:602] = b"XY"
    return "".join(line + "\r\n" for line in lines).encode("latin-1"), bytes(data)


def main():
    args = dh.build_arguments()
    tools = dh.tools_of(args.build)

    def tool(name):
        return runner.read_file(os.path.join(tools, name))

    jobs = [
        # Twice: the second run is loaded where the first left its bytes.
        dh.Job("rttest", {"RTTEST.EXE": tool("RTTEST.EXE")}, [dh.Step("RTTEST"), dh.Step("RTTEST")]),
        dh.Job("args", {"ECHOARGS.EXE": tool("ECHOARGS.EXE")},
               [dh.Step("ECHOARGS 7  a\tb   /x=1 @LIST"), dh.Step("ECHOARGS"), dh.Step("ECHOARGS 255"),
                dh.Step("ECHOARGS 1 ?")]),
    ]
    results = dh.run_jobs(jobs, tools)
    # The clock at fixed cycles: at cycles=max on a busy host DOSBox's count
    # and its ticks part by up to 10 ms in 5 s (seen: 4988 and 5012).
    results.update(dh.run_jobs([dh.Job("clock", {"CLOCKMS.EXE": tool("CLOCKMS.EXE")}, [dh.Step("CLOCKMS")])],
                               tools, cycles="fixed 10000", core="normal"))
    problems = []
    for name, r in results.items():
        if r.error:
            problems.append("%s: %s" % (name, r.error))
    if not problems:
        # 91 ticks are 4998.2 ms. The first reading comes up to a step
        # after the first tick, the last up to a step before the end of the
        # last one, each floored to its millisecond.
        words = results["clock"].results[0].stdout.decode("latin-1").split()
        if len(words) != 6 or words[0] != "elapsed":
            problems.append("clock: printed %r" % words)
        else:
            elapsed, back, step = int(words[1]), int(words[3]), int(words[5])
            if not 4997 - 2 * step <= elapsed <= 4999 + step or back != 0 or step > 5:
                problems.append("clock: %d ms in 91 ticks, %d readings back, steps up to %d ms"
                                % (elapsed, back, step))
        out, data = expected_rttest()
        for n, run in enumerate(results["rttest"].results):
            label = "rttest run %d" % (n + 1)
            if run.stdout != out:
                got = run.stdout.decode("latin-1").split("\r\n")
                want = out.decode("latin-1").split("\r\n")
                before = len(problems)
                for g, w in zip(got, want):
                    if g != w:
                        problems.append("%s: %r, wanted %r" % (label, g, w))
                if len(got) != len(want):
                    problems.append("%s: %d lines, wanted %d" % (label, len(got), len(want)))
                if len(problems) == before:
                    problems.append("%s: output differs: %r" % (label, run.stdout))
            if run.rc != 9:
                problems.append("%s: exit code %d, wanted 9" % (label, run.rc))
        if run.files.get("DATA.BIN") != data:
            problems.append("rttest: DATA.BIN holds the wrong bytes")
        if run.files.get("OPEN.BIN") != b"not closed by the program":
            problems.append("rttest: the file left open was not written out at exit: %r"
                            % run.files.get("OPEN.BIN"))
        if "GONE.BIN" in run.files:
            problems.append("rttest: GONE.BIN was not removed")

        a = results["args"].results
        exe = "[C:\\J01\\ECHOARGS.EXE]\r\n"
        want = [
            (exe + "[7]\r\n[a]\r\n[b]\r\n[/x=1]\r\n[@LIST]\r\n", 7),
            (exe, 0),
            (exe + "[255]\r\n", 255),
            (exe + "[1]\r\n[?]\r\n", 1),
        ]
        for i, ((stdout, rc), run) in enumerate(zip(want, a)):
            if run.stdout.decode("latin-1") != stdout or run.rc != rc:
                problems.append("echoargs step %d: %r rc %d, wanted %r rc %d"
                                % (i, run.stdout, run.rc, stdout, rc))

    # The MZ header of the converter declares the program image alone, so
    # the logo (and any picture appended later) is never loaded; no
    # relocations; the data segment (SS) follows the code.
    if os.path.exists(converter := os.path.join(args.build, "VUEPAK.EXE")):
        with open(converter, "rb") as f:
            exe = f.read()
        magic, last, pages, relocs, header, minalloc, maxalloc, ss, sp, _, ip, cs = \
            struct.unpack_from("<2sHHHHHHHHHHH", exe)
        declared = pages * 512 - ((512 - last) % 512)
        image_len = len(exe) - container.PAYLOAD
        if magic != b"MZ" or declared != image_len or relocs != 0 or (ip, cs) != (0, 0):
            problems.append("MZ header: magic %r, declares %d bytes (image %d), %d relocations, entry %x:%x"
                            % (magic, declared, image_len, relocs, cs, ip))
        load_paras = (image_len - header * 16 + 15) // 16
        if (load_paras + minalloc - ss) * 16 != 0x10000 or sp != 0xFFF0:
            problems.append("MZ header: data segment of %d bytes, SP %x"
                            % ((load_paras + minalloc - ss) * 16, sp))

    # A step that never ends is cut off with a message naming it, and the
    # jobs after it still run (the converter without arguments waits for a
    # key on its logo).
    converter = os.path.join(args.build, "VUEPAK.EXE")
    if os.path.exists(converter):
        with open(converter, "rb") as f:
            conv = f.read()
        hang = dh.run_jobs([dh.Job("hang", {"VUEPAK.EXE": conv}, [dh.Step("VUEPAK")]),
                            dh.Job("after", {"ECHOARGS.EXE": tool("ECHOARGS.EXE")}, [dh.Step("ECHOARGS 4")])],
                           tools, timeout_per_step=3, base_timeout=5)
        if not hang["hang"].error.startswith("step 1 (VUEPAK) did not finish within"):
            problems.append("a hanging step was reported as %r" % hang["hang"].error)
        after = hang["after"]
        if after.error or after.results[0].rc != 4:
            problems.append("the job after a hanging one: %r" % after)
    else:
        problems.append("VUEPAK.EXE is not built")

    return runner.report("runtime", problems)


if __name__ == "__main__":
    sys.exit(main())
