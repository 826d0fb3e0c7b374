"""The converter's and produced programs' command-line behaviour, as a table.

The same cases run against the Linux converter (run_linux.py) and against
VUEPAK.EXE in DOSBox (tests/dosbox/run_dos_cases.py). Each case puts files
into an empty folder beside the converter (always present as VUEPAK.EXE),
runs its steps there in order, and checks what each step printed, its exit
code and the files left behind.
"""

from dataclasses import dataclass, field
from typing import Callable, Dict, List, Tuple

from pysupport import container
from pysupport.container import LOGO_LENGTH, PAYLOAD, RECORD, TAIL, record, tail  # noqa: F401
from pysupport.gif import test_picture

BANNER = "\nVUEPAK 3.0  self-displaying GIF pictures for VGA and SVGA\n\n"
USAGE = ("Usage:  VUEPAK [?] infilename[.GIF] [outfilename[.EXE]]\n"
         "        /mode=0,1,2,.. /autoscale /delay=s /fadein /fadeout\n"
         "  or:   VUEPAK @listfile [outfilename[.EXE]] /cycle=n /stopkey=k\n")
OPTIONS_ONE = "Options:  [?] /mode=m /autoscale\n"
OPTIONS_MANY = "Options:  /cycle=n /stopkey=k\n"
DELAY_REFUSED = "Invalid delay value!  Seconds from 0 to 86400, two decimals at most."
PRODUCED_BY = "\nProduced by:\n"

RULE = "   " + "-" * 74 + "\n"
INFORMATION = (
    BANNER
    + "   VUEPAK binds GIF pictures into programs that show themselves. Give it one\n"
    "   picture, or a list file naming up to five, and it writes a new program: a\n"
    "   copy of itself that carries the pictures inside its own file. Run it, and it\n"
    "   picks a 256-colour VGA or SVGA mode for each picture and shows it.\n"
    "     /mode=m      0 = 320x200, 1 = 640x400, 2 = 640x480, 3 = 800x600,\n"
    "                  4 = 1024x768, 5 = 1280x1024; without it the height decides\n"
    "     /autoscale   enlarge the picture by the largest whole factor that fits\n"
    "     /delay=s     move on by itself after s seconds (up to 86400, two decimals)\n"
    "     /fadein      the colours rise from black; /fadeout: they fall to black\n"
    "     /cycle=n     slide show: 0 once, 1 repeating, 2 backwards repeating,\n"
    "                  3 backwards once\n"
    "     /stopkey=k   the key code that ends the show (a list build takes Esc, 27)\n"
    "   A list file names one picture per line, with its own /mode= to /fadeout.\n"
    + RULE + USAGE + RULE
    + "   A produced program takes /cycle=n /stopkey=k /delay=s, /mode=m /autoscale.\n")


@dataclass
class Run:
    stdout: str
    rc: int
    files: Dict[str, bytes]


@dataclass
class Ctx:
    converter: bytes      # the converter the cases run, as VUEPAK.EXE
    written: bytes = b""  # the converter whose program image the outputs
                          # carry, when that is another one

    @property
    def source(self):
        return self.written or self.converter

    @property
    def image_len(self):
        return len(self.source) - PAYLOAD

    @property
    def image(self):
        return self.source[:self.image_len]

    @property
    def logo_record(self):
        at = container.last_record_at(self.source)
        return self.source[at:at + RECORD]


@dataclass
class Case:
    name: str
    steps: List[Tuple[str, str]]
    check: Callable[[List[Run], Ctx], List[str]]
    files: Dict[str, bytes] = field(default_factory=dict)
    keys: List[int] = field(default_factory=list)
    folders: List[str] = field(default_factory=list)   # made before the files
    # Programs that move on by themselves: on Linux the keyboard stays
    # silent (never at its end) instead of having no keys at all.
    silent_keyboard: bool = False


# Building expected files -------------------------------------------------

def single_output(ctx, name, gif, mode=-1, autoscale=0, cycle=0, stop_key=0, **extra):
    """extra: the record's delay (hundredths), fade_in, fade_out."""
    rec = record(name, len(gif), mode, autoscale, stored_offset=ctx.image_len,
                 base=ctx.logo_record, **extra)
    return ctx.image + gif + rec + tail(1, cycle, stop_key)


def list_output(ctx, pictures, cycle=0, stop_key=27):
    """pictures: (name, gif, mode, autoscale), or with a fifth item, a dict
    of the record's delay, fade_in and fade_out, in list order."""
    out = ctx.image
    for name, gif, mode, autoscale, *extra in pictures:
        out += gif + record(name, len(gif), mode, autoscale, **(extra[0] if extra else {}))
    return out + tail(len(pictures), cycle, stop_key)


def seconds(hundredths):
    """A delay as the report writes it: 250 is 2.5, 300 is 3."""
    return ("%d.%02d" % divmod(hundredths, 100)).rstrip("0").rstrip(".")


def report(ctx, output, pictures):
    """The build report; pictures: (name, length, mode, autoscale), or with
    a fifth item as list_output has it."""
    text = BANNER
    total = ctx.image_len + TAIL
    for i, (name, length, mode, autoscale, *extra) in enumerate(pictures):
        extra = extra[0] if extra else {}
        if i:
            text += "\n"
        text += " Input: %s, length %d\n" % (name, length)
        if mode != -1:
            text += "  Mode: %d\n" % mode
        if autoscale:
            text += "Option: autoscale\n"
        if extra.get("delay"):
            text += "Option: delay %s s\n" % seconds(extra["delay"])
        if extra.get("fade_in"):
            text += "Option: fade in\n"
        if extra.get("fade_out"):
            text += "Option: fade out\n"
        total += length + RECORD
    return text + "\nOutput: %s, length %d\n" % (output, total)


# Checks ------------------------------------------------------------------

def expect(step=0, stdout=None, rc=None, files=None, absent=(), stdout_fn=None):
    """A check of one step. files: name -> the bytes it must hold, or a
    function of ctx giving them; absent: names that must not exist."""
    def check(runs, ctx):
        problems = []
        run = runs[step]
        want = stdout_fn(ctx) if stdout_fn else stdout
        if want is not None and run.stdout != want:
            problems.append("step %d stdout:\n%r\nwanted:\n%r" % (step, run.stdout, want))
        if rc is not None and run.rc != rc:
            problems.append("step %d exit code %d, wanted %d" % (step, run.rc, rc))
        for name, content in (files or {}).items():
            data = content(ctx) if callable(content) else content
            got = run.files.get(name)
            if got is None:
                problems.append("step %d: %s missing" % (step, name))
            elif got != data:
                problems.append("step %d: %s differs (%d bytes, wanted %d)"
                                % (step, name, len(got), len(data)))
        for name in absent:
            if name in run.files:
                problems.append("step %d: %s should not exist" % (step, name))
        return problems
    return check


def all_of(*checks):
    def check(runs, ctx):
        problems = []
        for c in checks:
            problems += c(runs, ctx)
        return problems
    return check


def fatal(message, step=0, plain_after=None, **kw):
    """A fatal exit: the banner (or the report so far) and the message."""
    if plain_after is not None:
        return expect(step, stdout_fn=lambda ctx: plain_after(ctx) + message + "\n", rc=1, **kw)
    return expect(step, stdout=BANNER + message + "\n", rc=1, **kw)


# Pictures ----------------------------------------------------------------

PIC = test_picture(32, 20, 1)
B = test_picture(40, 30, 2)
C = test_picture(16, 16, 3)
BIG = test_picture(200, 60, 4)        # several copy blocks
EXACT = (test_picture(8, 8, 5) + bytes(2048))[:2048]   # a multiple of 1024
NINE = PIC[:9]
TEN = PIC[:10]
OLD = b"an old program that must survive"
WORK_FILES = tuple("VUEPAK$%s.TMP" % c for c in "0123")
NOT_A_GIF = "Not a GIF type file!  Corrupted program."
LOGO_SIZED = (test_picture(64, 64, 6) + bytes(LOGO_LENGTH))[:LOGO_LENGTH]


FADES = {"delay": 250, "fade_in": 1, "fade_out": 1}
# /DELAY= values and the hundredths they give.
DELAYS = [("0", 0), ("0.05", 5), ("2.50", 250), (".5", 50), ("7.", 700), ("86400", 8640000),
          ("000012.3", 1230), ("86400.00", 8640000)]
REFUSED_DELAYS = ["", "x", "-1", "+1", ".", "86400.01", "86401", "99999999999", "2.555", "1,5",
                  "5s", "0x10"]


def produced(ctx, gif=PIC, name="PIC.GIF", **kw):
    return single_output(ctx, name, gif, **kw)


# Damaged copies of the converter whose programs the cases make.
def corrupt_magic(ctx):
    data = bytearray(ctx.source)
    container.set_tail(data, magic=b"VUEPAK2\0")
    return bytes(data)


def with_record(ctx, mode=-1, name="PIC.GIF", count=1, before=b""):
    """A one-picture program whose record says what no converter writes;
    `before` goes between the program image and the picture."""
    r = bytearray(record("PIC.GIF", len(PIC), mode, base=ctx.logo_record))
    r[0:len(name)] = name.encode("ascii")
    return ctx.image + before + PIC + bytes(r) + tail(count)


def count_zero(ctx):
    data = bytearray(ctx.source)
    container.set_tail(data, count=0)
    return bytes(data)


CASES = [
    Case("single_picture", [("VUEPAK", "pic")],
         expect(rc=0, stdout_fn=lambda ctx: report(ctx, "PIC.EXE", [("PIC.GIF", len(PIC), -1, 0)]),
                files={"PIC.EXE": produced}),
         files={"PIC.GIF": PIC}),
    Case("single_with_options", [("VUEPAK", "pic.gif show /mode=2 /AutoScale /cycle=1 /stopkey=32")],
         expect(rc=0, stdout_fn=lambda ctx: report(ctx, "SHOW.EXE", [("PIC.GIF", len(PIC), 2, 1)]),
                files={"SHOW.EXE": lambda ctx: produced(ctx, mode=2, autoscale=1, cycle=1, stop_key=32)},
                absent=("PIC.EXE",)),
         files={"PIC.GIF": PIC}),
    Case("mode_zero_is_reported", [("VUEPAK", "/mode=-3 pic out")],
         expect(rc=0, stdout_fn=lambda ctx: report(ctx, "OUT.EXE", [("PIC.GIF", len(PIC), 0, 0)]),
                files={"OUT.EXE": lambda ctx: produced(ctx, mode=0)}),
         files={"PIC.GIF": PIC}),
    Case("copies_in_blocks", [("VUEPAK", "big"), ("VUEPAK", "exact")],
         all_of(expect(0, rc=0, files={"BIG.EXE": lambda ctx: produced(ctx, BIG, "BIG.GIF")}),
                expect(1, rc=0, files={"EXACT.EXE": lambda ctx: produced(ctx, EXACT, "EXACT.GIF")})),
         files={"BIG.GIF": BIG, "EXACT.GIF": EXACT}),
    Case("ten_bytes_are_bound", [("VUEPAK", "ten")],
         expect(rc=0, files={"TEN.EXE": lambda ctx: produced(ctx, TEN, "TEN.GIF")}),
         files={"TEN.GIF": TEN}),
    Case("existing_output_is_replaced", [("VUEPAK", "pic show")],
         expect(rc=0, files={"SHOW.EXE": produced}, absent=WORK_FILES),
         files={"PIC.GIF": PIC, "SHOW.EXE": OLD}),
    # The build's work file takes a name no file has yet, and is never read.
    Case("work_file_leaves_other_files_alone", [("VUEPAK", "pic show"), ("VUEPAK", "nosuch show")],
         all_of(expect(0, rc=0, files={"VUEPAK$0.TMP": OLD, "SHOW.EXE": produced},
                       absent=WORK_FILES[1:]),
                expect(1, rc=1, files={"VUEPAK$0.TMP": OLD, "SHOW.EXE": produced},
                       absent=WORK_FILES[1:])),
         files={"PIC.GIF": PIC, "VUEPAK$0.TMP": OLD}),
    Case("picture_named_like_the_work_file", [("VUEPAK", "vuepak$1.tmp out")],
         fatal("Can't open input file VUEPAK$1.TMP", plain_after=lambda ctx: BANNER,
               files={"VUEPAK$0.TMP": OLD}, absent=WORK_FILES[1:] + ("OUT.EXE",)),
         files={"VUEPAK$0.TMP": OLD}),
    Case("list_named_like_a_work_file", [("VUEPAK", "@vuepak$0.tmp")],
         expect(rc=0, files={"VUEPAK$0.TMP": b"a\n",
                             "VUEPAK$0.EXE": lambda ctx: list_output(ctx, [("A.GIF", PIC, -1, 0)])},
                absent=WORK_FILES[1:]),
         files={"VUEPAK$0.TMP": b"a\n", "A.GIF": PIC}),
    # The dot rule and the default extension look at a path's last part.
    Case("dot_rule_on_the_last_part", [("VUEPAK", ".\\pic out"), ("VUEPAK", "v1.0\\pic.dat two")],
         all_of(expect(0, rc=0, files={"OUT.EXE": lambda ctx: produced(ctx, name=".\\PIC.GIF")}),
                expect(1, rc=0, files={"TWO.EXE": lambda ctx: produced(ctx, B, name="V1.0\\PIC.DAT")})),
         files={"PIC.GIF": PIC, "V1.0/PIC.DAT": B}, folders=["V1.0"]),
    # An output naming only a folder gets the default name in that folder.
    Case("output_names_a_folder", [("VUEPAK", "pic .\\"), ("VUEPAK", "@slides.lst .")],
         all_of(expect(0, rc=0, stdout_fn=lambda ctx: report(ctx, ".\\PIC.EXE", [("PIC.GIF", len(PIC), -1, 0)]),
                       files={"PIC.EXE": produced}),
                expect(1, rc=0, files={"SLIDES.EXE": lambda ctx: list_output(ctx, [("PIC.GIF", PIC, -1, 0)])})),
         files={"PIC.GIF": PIC, "SLIDES.LST": b"pic\n"}),
    # A work file name held by a folder is passed over like one held by a
    # file.
    Case("work_file_name_held_by_a_folder", [("VUEPAK", "pic show")],
         expect(rc=0, files={"SHOW.EXE": produced}, absent=WORK_FILES),
         files={"PIC.GIF": PIC}, folders=["VUEPAK$0.TMP"]),
    Case("list_of_three", [("VUEPAK", "@slides show")],
         expect(rc=0,
                stdout_fn=lambda ctx: report(ctx, "SHOW.EXE", [("A.GIF", len(PIC), -1, 0),
                                                               ("B.GIF", len(B), 3, 0),
                                                               ("C.GIF", len(C), -1, 1)]),
                files={"SHOW.EXE": lambda ctx: list_output(ctx, [("A.GIF", PIC, -1, 0),
                                                                ("B.GIF", B, 3, 0),
                                                                ("C.GIF", C, -1, 1)])}),
         files={"SLIDES": b"a\r\nb.gif /mode=3\r\n  /autoscale c\r\n", "A.GIF": PIC, "B.GIF": B,
                "C.GIF": C}),
    Case("list_options_on_command_line", [("VUEPAK", "@slides /cycle=2 /stopkey=13")],
         expect(rc=0, files={"SLIDES.EXE": lambda ctx: list_output(ctx, [("A.GIF", PIC, -1, 0)],
                                                                  cycle=2, stop_key=13)}),
         files={"SLIDES": b"a\n", "A.GIF": PIC}),
    Case("list_name_with_extension_is_kept", [("VUEPAK", "@slides.lst")],
         expect(rc=0, files={"SLIDES.LST": b"a\n",
                             "SLIDES.EXE": lambda ctx: list_output(ctx, [("A.GIF", PIC, -1, 0)])}),
         files={"SLIDES.LST": b"a\n", "A.GIF": PIC}),
    Case("information_screen", [("VUEPAK", "?"), ("VUEPAK", "pic ?")],
         all_of(expect(0, stdout=INFORMATION, rc=0), expect(1, stdout=INFORMATION, rc=0)),
         files={}),

    # Errors of the command line and list files.
    Case("seven_arguments", [("VUEPAK", "a b /mode=1 /mode=2 /mode=3 /mode=4 /mode=5")],
         fatal(USAGE.rstrip("\n"))),
    Case("unknown_option", [("VUEPAK", "pic /mode")], fatal(USAGE.rstrip("\n"))),
    Case("third_name", [("VUEPAK", "a b c")], fatal(USAGE.rstrip("\n"))),
    Case("option_before_error_then_question", [("VUEPAK", "/bad ?")], fatal(USAGE.rstrip("\n"))),
    Case("list_with_mode_on_command_line", [("VUEPAK", "@slides /mode=2")],
         fatal(USAGE.rstrip("\n"), absent=("SLIDES.EXE",)), files={"SLIDES": b"a\n", "A.GIF": PIC}),
    Case("list_file_missing", [("VUEPAK", "@nothing"), ("VUEPAK", "@")],
         all_of(fatal(USAGE.rstrip("\n")), fatal(USAGE.rstrip("\n"), step=1))),
    Case("list_with_stopkey_line", [("VUEPAK", "@slides")],
         fatal(USAGE.rstrip("\n")), files={"SLIDES": b"a\n/STOPKEY=13 b\n", "A.GIF": PIC}),
    Case("list_bad_option_on_seventh_line", [("VUEPAK", "@slides")],
         fatal(USAGE.rstrip("\n")), files={"SLIDES": b"a\nb\nc\nd\ne\nf\ng /fade\n"}),
    Case("empty_list", [("VUEPAK", "@slides")], fatal("Out of memory!"), files={"SLIDES": b""}),
    Case("output_cannot_be_created", [("VUEPAK", "pic nosuch\\out")],
         fatal("Unable to open output file NOSUCH\\OUT.EXE"), files={"PIC.GIF": PIC}),

    # Errors of the build.
    Case("picture_missing", [("VUEPAK", "missing show")],
         fatal("Can't open input file MISSING.GIF", plain_after=lambda ctx: BANNER,
               files={"SHOW.EXE": OLD}, absent=WORK_FILES),
         files={"SHOW.EXE": OLD}),
    Case("picture_too_short", [("VUEPAK", "nine")],
         fatal("Damaged input file NINE.GIF?", plain_after=lambda ctx: BANNER, absent=("NINE.EXE",)),
         files={"NINE.GIF": NINE}),
    Case("later_picture_missing", [("VUEPAK", "@slides")],
         fatal("Can't open input file B.GIF",
               plain_after=lambda ctx: BANNER + " Input: A.GIF, length %d\n" % len(PIC),
               absent=("SLIDES.EXE",)),
         files={"SLIDES": b"a\nb\n", "A.GIF": PIC}),
    # A picture that is no GIF would make a program that can only fail.
    Case("picture_not_a_gif", [("VUEPAK", "elf.dat show"), ("VUEPAK", "@self.gif"),
                               ("VUEPAK", "@slides show")],
         all_of(fatal(NOT_A_GIF, plain_after=lambda ctx: BANNER + " Input: ELF.DAT, length 16\n",
                      files={"SHOW.EXE": OLD}, absent=WORK_FILES),
                fatal(NOT_A_GIF, step=1, plain_after=lambda ctx: BANNER + " Input: SELF.GIF, length 11\n",
                      absent=WORK_FILES + ("SELF.EXE",)),
                fatal(NOT_A_GIF, step=2,
                      plain_after=lambda ctx: BANNER + " Input: A.GIF, length %d\n\n" % len(PIC)
                      + " Input: GI.GIF, length 12\n",
                      files={"SHOW.EXE": OLD}, absent=WORK_FILES)),
         files={"ELF.DAT": b"\x7fELF\x02\x01\x01" + bytes(9), "SELF.GIF": b"self.gif  \n",
                "A.GIF": PIC, "GI.GIF": b"GIX" + PIC[3:12], "SLIDES": b"a\ngi\n", "SHOW.EXE": OLD}),
    # A name's control bytes are shown escaped, never sent to the screen.
    Case("control_bytes_shown_escaped", [("VUEPAK", "@slides")],
         fatal("Can't open input file \\x1B[2JGONE.GIF", plain_after=lambda ctx: BANNER,
               absent=WORK_FILES + ("SLIDES.EXE",)),
         files={"SLIDES": b"\x1b[2Jgone\n"}),

    Case("output_would_replace_converter", [("VUEPAK", "pic.exe")],
         fatal("Output file VUEPAK.EXE is an input file!",
               files={"VUEPAK.EXE": lambda ctx: ctx.converter}),
         files={"PIC.EXE": PIC}),
    Case("output_would_replace_picture", [("VUEPAK", "@slides b.gif")],
         fatal("Output file B.GIF is an input file!", files={"B.GIF": B}),
         files={"SLIDES": b"a\nb\n", "A.GIF": PIC, "B.GIF": B}),
    Case("output_would_replace_list", [("VUEPAK", "@slides.lst slides.lst")],
         fatal("Output file SLIDES.LST is an input file!", files={"SLIDES.LST": b"a\n"}),
         files={"SLIDES.LST": b"a\n", "A.GIF": PIC}),

    # Produced programs: their options, and damaged containers.
    Case("viewer_question", [("VUEPAK", "pic show"), ("SHOW", "?")],
         expect(1, stdout=PRODUCED_BY + BANNER + OPTIONS_ONE, rc=1), files={"PIC.GIF": PIC}),
    Case("viewer_lone_name", [("VUEPAK", "pic show"), ("SHOW", "anything")],
         expect(1, stdout=PRODUCED_BY + BANNER + OPTIONS_ONE, rc=1), files={"PIC.GIF": PIC}),
    Case("viewer_option_then_name", [("VUEPAK", "pic show"), ("SHOW", "/mode=1 name")],
         expect(1, stdout=BANNER + OPTIONS_ONE, rc=1), files={"PIC.GIF": PIC}),
    Case("viewer_unknown_option", [("VUEPAK", "pic show"), ("SHOW", "/fast")],
         expect(1, stdout=BANNER + OPTIONS_ONE, rc=1), files={"PIC.GIF": PIC}),
    Case("viewer_of_several_pictures", [("VUEPAK", "@slides show"), ("SHOW", "?"), ("SHOW", "/x")],
         all_of(expect(1, stdout=PRODUCED_BY + BANNER + OPTIONS_MANY, rc=1),
                expect(2, stdout=BANNER + OPTIONS_MANY, rc=1)),
         files={"SLIDES": b"a\nb\n", "A.GIF": PIC, "B.GIF": B}),
    # A cycle the viewer refuses is refused for one run of a program; a
    # build with it, which could only make a program that fails, is
    # refused at once.
    Case("viewer_invalid_cycle", [("VUEPAK", "pic show"), ("SHOW", "/cycle=4"), ("SHOW", "/cycle=-1")],
         all_of(expect(1, stdout=BANNER + "Invalid cycle value!\n", rc=1),
                expect(2, stdout=BANNER + "Invalid cycle value!\n", rc=1)),
         files={"PIC.GIF": PIC}),
    Case("build_with_invalid_cycle",
         [("VUEPAK", "pic show /cycle=7"), ("VUEPAK", "pic show /cycle=-1"), ("VUEPAK", "@slides /cycle=4")],
         all_of(*[fatal("Invalid cycle value!", step=s, files={"SHOW.EXE": OLD},
                        absent=WORK_FILES + ("SLIDES.EXE",)) for s in range(3)]),
         files={"PIC.GIF": PIC, "SHOW.EXE": OLD, "SLIDES": b"pic\n"}),
    # Delays and fades: the options, their report lines and their fields.
    Case("delay_and_fades", [("VUEPAK", "pic show /delay=2.5 /FadeIn /fadeout")],
         expect(rc=0, stdout_fn=lambda ctx: report(ctx, "SHOW.EXE", [("PIC.GIF", len(PIC), -1, 0, FADES)]),
                files={"SHOW.EXE": lambda ctx: produced(ctx, **FADES)}),
         files={"PIC.GIF": PIC}),
    Case("delay_values",
         [("VUEPAK", "pic o%d /delay=%s" % (i, text)) for i, (text, _) in enumerate(DELAYS)],
         all_of(*[expect(i, rc=0, files={"O%d.EXE" % i: (lambda h: lambda ctx: produced(ctx, delay=h))(h)},
                         stdout_fn=(lambda i, h: lambda ctx: report(
                             ctx, "O%d.EXE" % i, [("PIC.GIF", len(PIC), -1, 0, {"delay": h})]))(i, h))
                  for i, (_, h) in enumerate(DELAYS)]),
         files={"PIC.GIF": PIC}),
    Case("delay_refused",
         [("VUEPAK", "pic show /delay=%s" % v) for v in REFUSED_DELAYS]
         + [("VUEPAK", "@slides"), ("VUEPAK", "@late")],
         all_of(*[fatal(DELAY_REFUSED, step=s, files={"SHOW.EXE": OLD},
                        absent=WORK_FILES + ("SLIDES.EXE", "LATE.EXE"))
                  for s in range(len(REFUSED_DELAYS) + 2)]),
         files={"PIC.GIF": PIC, "SHOW.EXE": OLD, "SLIDES": b"pic /delay=1\npic /delay=1.5s\n",
                "LATE": b"pic\npic\npic\npic\npic\npic\npic /delay=-2\n"}),
    Case("list_mixing_options", [("VUEPAK", "@slides show /cycle=1")],
         expect(rc=0,
                stdout_fn=lambda ctx: report(ctx, "SHOW.EXE", [
                    ("A.GIF", len(PIC), -1, 0, {"delay": 125, "fade_in": 1}),
                    ("B.GIF", len(B), 3, 0, {"fade_out": 1}),
                    ("C.GIF", len(C), -1, 1, {"delay": 8640000, "fade_in": 1, "fade_out": 1})]),
                files={"SHOW.EXE": lambda ctx: list_output(ctx, [
                    ("A.GIF", PIC, -1, 0, {"delay": 125, "fade_in": 1}),
                    ("B.GIF", B, 3, 0, {"fade_out": 1}),
                    ("C.GIF", C, -1, 1, {"delay": 8640000, "fade_in": 1, "fade_out": 1})], cycle=1)}),
         files={"SLIDES": b"a /delay=1.25 /fadein\r\nB.GIF /mode=3 /FADEOUT /DELAY=0\r\n"
                          b"/delay=86400 c /autoscale /fadeoutx /fadein\n",
                "A.GIF": PIC, "B.GIF": B, "C.GIF": C}),
    # Fades are options of the build; a produced program takes /DELAY=
    # alone of these, for every picture of the run: a show of two pictures
    # that waits for keys runs by itself and ends, and its file stays as
    # it was.
    Case("viewer_delay_for_one_run",
         [("VUEPAK", "@slides show"), ("SHOW", "/delay=0.2"), ("SHOW", "/fadein"),
          ("SHOW", "/delay=1.234")],
         all_of(expect(1, stdout="", rc=0,
                       files={"SHOW.EXE": lambda ctx: list_output(ctx, [("A.GIF", PIC, -1, 0),
                                                                        ("B.GIF", B, -1, 0)])}),
                expect(2, stdout=BANNER + OPTIONS_MANY, rc=1),
                expect(3, stdout=BANNER + DELAY_REFUSED + "\n", rc=1)),
         files={"SLIDES": b"a\nb\n", "A.GIF": PIC, "B.GIF": B}, silent_keyboard=True),

    # Cases that read keys.
    # The plain converter without arguments shows its logo, takes any key,
    # then prints the usage text in text mode.
    Case("no_arguments_shows_logo_then_usage", [("VUEPAK", "")],
         fatal(USAGE.rstrip("\n")), keys=[32]),
    # A produced program shows its picture and ends on a key; the options
    # of one run change nothing in the file.
    Case("viewer_shows_and_ends_on_key",
         [("VUEPAK", "pic show"), ("SHOW", ""), ("SHOW", "/mode=1 /autoscale")],
         all_of(expect(1, stdout="", rc=0), expect(2, stdout="", rc=0),
                expect(2, files={"SHOW.EXE": produced})),
         files={"PIC.GIF": PIC}, keys=[13]),
    # A slide show of two pictures, stepped with keys until its stop key.
    Case("slide_show_ends_on_stop_key",
         [("VUEPAK", "@slides show /cycle=1 /stopkey=113"), ("SHOW", "")],
         expect(1, stdout="", rc=0),
         files={"SLIDES": b"a\nb\n", "A.GIF": PIC, "B.GIF": B},
         keys=[32, 0, 59, 32, 113]),

    # The role: a record 0 of 4710 bytes named MARVOLTI.QEX makes a converter.
    Case("role_logo_record_makes_a_converter", [("VUEPAK", "marvolti.qex conv"), ("CONV", "?")],
         expect(1, stdout=INFORMATION, rc=0), files={"MARVOLTI.QEX": LOGO_SIZED}),
    Case("role_other_length_makes_a_viewer", [("VUEPAK", "marvolti.qex view"), ("VIEW", "?")],
         expect(1, stdout=PRODUCED_BY + BANNER + OPTIONS_ONE, rc=1),
         files={"MARVOLTI.QEX": LOGO_SIZED + b"x"}),
    Case("role_other_name_makes_a_viewer", [("VUEPAK", "other.gif view"), ("VIEW", "?")],
         expect(1, stdout=PRODUCED_BY + BANNER + OPTIONS_ONE, rc=1),
         files={"OTHER.GIF": LOGO_SIZED}),
    Case("corrupt_container", [("BAD", "")],
         fatal("Corrupt EXE file!"), files={}),
    Case("container_without_pictures", [("NONE", "")],
         fatal("Out of memory!"), files={}),
    # Records no converter writes make the file corrupt before anything is
    # shown; mode 6 is a mode a record may hold.
    Case("records_no_converter_writes",
         [("MODE7", ""), ("MODEM2", ""), ("NONAME", ""), ("FIVE", ""), ("MODE6", "?")],
         all_of(fatal("Corrupt EXE file!", step=0), fatal("Corrupt EXE file!", step=1),
                fatal("Corrupt EXE file!", step=2), fatal("Corrupt EXE file!", step=3),
                expect(4, stdout=PRODUCED_BY + BANNER + OPTIONS_ONE, rc=1)),
         files={}),
]

# Cases whose files depend on the converter itself.
DERIVED_FILES = {
    "corrupt_container": {"BAD.EXE": corrupt_magic},
    "container_without_pictures": {"NONE.EXE": count_zero},
    "records_no_converter_writes": {
        "MODE7.EXE": lambda ctx: with_record(ctx, mode=7),
        "MODEM2.EXE": lambda ctx: with_record(ctx, mode=-2),
        "NONAME.EXE": lambda ctx: with_record(ctx, name="N" * 70),
        # The tail says five pictures: the next record is read from the
        # bytes in front of the picture.
        "FIVE.EXE": lambda ctx: with_record(ctx, count=5, before=b"\xa7" * 250),
        "MODE6.EXE": lambda ctx: with_record(ctx, mode=6),
    },
}


def files_for(case, ctx):
    files = dict(case.files)
    for name, make in DERIVED_FILES.get(case.name, {}).items():
        files[name] = make(ctx)
    return files


def by_name(name):
    for case in CASES:
        if case.name == name:
            return case
    raise KeyError(name)


if __name__ == "__main__":
    import sys
    if sys.argv[1:] == ["--list"]:
        print(";".join(c.name for c in CASES), end="")
