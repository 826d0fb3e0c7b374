"""Runs DOS command lines in DOSBox 0.74-3 and collects what they did.

Text runs are headless (SDL_VIDEODRIVER=dummy). Several jobs share one
DOSBox start: each job gets a folder of its own on the mounted C: drive, and
a batch file runs the job's steps there, sending each step's standard output
to a file and recording its exit code with a chain of IF ERRORLEVEL lines
(DOSBox does not pass exit codes on). After each step the job's folder is
copied aside, so the files after every step can be read afterwards.

Keys for a step are put into the BIOS keyboard buffer by KEYS.EXE, one of
the project's DOS test tools, just before the step runs.

Graphics runs (GraphicsSession) run DOSBox on a private X server (xvfb),
type keys with xdotool and take screenshots with DOSBox's capture key.

DOSBox's own output goes to a file beside its configuration (dosbox.log),
never to a pipe: a pipe that nobody reads fills up in a long session and
DOSBox stops. Every run has a time limit; nothing here waits for ever.
"""

import argparse
import ctypes
import os
import shutil
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass, field

from pysupport import png
from pysupport.runner import HarnessError, folder_files
from pysupport.xvfb import Display, kill_group

# prctl: a signal for the calling process when its parent ends.
PR_SET_PDEATHSIG = 1

MACHINES = ("vgaonly", "svga_s3", "svga_et3000", "svga_et4000", "svga_paradise")


@dataclass
class Step:
    command: str                  # as typed at the DOS prompt
    keys: list = field(default_factory=list)   # KEYS.EXE arguments


@dataclass
class Job:
    name: str
    files: dict                   # 8.3 name -> bytes ("DIR/NAME" in a folder)
    steps: list                   # of Step
    folders: list = field(default_factory=list)   # made before the files


@dataclass
class StepResult:
    stdout: bytes
    rc: int
    files: dict


@dataclass
class JobResult:
    results: list                 # StepResult for each step that finished
    error: str = ""               # why the job did not finish, or ""


def build_arguments():
    """The command line of a DOSBox test script: --build BUILD, the build
    folder with VUEPAK.EXE and the DOS test tools (and --source, unused)."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source")
    return parser.parse_args()


def tools_of(build):
    """The folder of the DOS test tools in a build folder."""
    return os.path.join(build, "dostools")


def dosbox_path():
    path = shutil.which("dosbox")
    if not path:
        raise HarnessError("dosbox is not installed (Debian package dosbox)")
    return path


def write_conf(path, machine, captures=None, memsize=16, cycles="max", core="dynamic"):
    if machine not in MACHINES:
        raise HarnessError("unknown machine type %r" % machine)
    lines = [
        "[sdl]", "fullscreen=false", "output=surface", "usescancodes=false",
        "autolock=false", "waitonerror=false",
        "[dosbox]", "machine=%s" % machine, "memsize=%d" % memsize,
    ]
    if captures:
        lines.append("captures=%s" % captures)
    lines += [
        "[render]", "frameskip=0", "aspect=false", "scaler=none",
        "[cpu]", "core=%s" % core, "cputype=auto", "cycles=%s" % cycles,
        "[mixer]", "nosound=true",
        "[speaker]", "pcspeaker=false", "tandy=off", "disney=false",
        "[sblaster]", "sbtype=none",
        "[gus]", "gus=false",
        "[midi]", "mpu401=none",
        "[joystick]", "joysticktype=none",
        "[serial]", "serial1=disabled", "serial2=disabled",
        "[dos]", "xms=true", "ems=false", "umb=true",
        "[ipx]", "ipx=false",
    ]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def dos_lines(lines):
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def recorded_run(command, out, tag):
    """Batch lines that run command with its output in out and leave its
    exit code in tag.RC and an end mark in tag.END."""
    return (["%s > %s" % (command, out)]
            + ["IF ERRORLEVEL %d ECHO %d>> %s.RC" % (n, n, tag) for n in range(1, 256)]
            + ["ECHO ok> %s.END" % tag])


def recorded_exit_code(tag_path):
    """The exit code that recorded_run left in tag_path.RC."""
    try:
        with open(tag_path + ".RC", "rb") as f:
            codes = [int(x) for x in f.read().split()]
    except FileNotFoundError:
        return 0
    return max(codes) if codes else 0


def log_tail(conf, size=400):
    """The end of what DOSBox printed in the run of the configuration conf."""
    try:
        with open(conf + ".log", "rb") as f:
            return f.read()[-size:].decode("latin-1")
    except FileNotFoundError:
        return ""


def _die_with_parent():
    """In the child before DOSBox starts: the kernel kills it when the test
    that started it ends, however that ends (a test killed by hand or by a
    time limit would otherwise leave DOSBox running, a core busy)."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
    except (OSError, AttributeError):
        pass


def start_dosbox(conf, drive, batch, env):
    """Starts DOSBox on the configuration conf with drive as C: running
    the batch file; its output goes to conf + ".log"."""
    with open(conf + ".log", "wb") as log:
        return subprocess.Popen(
            [dosbox_path(), "-conf", conf, "-c", "mount c \"%s\"" % drive, "-c", "c:", "-c", batch],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env,
            start_new_session=True, preexec_fn=_die_with_parent)


def headless_environment():
    return dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")


def run_headless(conf, root, batch, timeout):
    """Runs C:\\<batch> in headless DOSBox; returns False when the time ran out."""
    proc = start_dosbox(conf, root, batch, headless_environment())
    try:
        proc.wait(timeout=timeout)
        return True
    except subprocess.TimeoutExpired:
        kill_group(proc)
        return False


def run_jobs(jobs, tools_dir, machine="svga_s3", timeout_per_step=20.0, base_timeout=15.0,
             cycles="max", core="dynamic"):
    """Runs the jobs, several to a DOSBox start; returns {name: JobResult}.

    A job that does not finish in time is reported as such; the jobs after
    it are run again in a fresh DOSBox."""
    results = {}
    pending = list(jobs)
    while pending:
        done = _run_batch(pending, tools_dir, machine, timeout_per_step, base_timeout, cycles, core)
        for job in pending[:len(done)]:
            results[job.name] = done[job.name]
        pending = pending[len(done):]
    return results


def _run_batch(jobs, tools_dir, machine, timeout_per_step, base_timeout, cycles, core):
    keys_tool = os.path.join(tools_dir, "KEYS.EXE")
    with tempfile.TemporaryDirectory(prefix="vuepak-dosbox-") as root:
        os.mkdir(os.path.join(root, "R"))
        os.mkdir(os.path.join(root, "T"))
        if os.path.exists(keys_tool):
            shutil.copy(keys_tool, os.path.join(root, "T", "KEYS.EXE"))
        lines = ["@echo off"]
        steps = 0
        for j, job in enumerate(jobs):
            folder = "J%02d" % j
            os.mkdir(os.path.join(root, folder))
            for name in job.folders:
                os.mkdir(os.path.join(root, folder, name.upper()))
            for name, data in job.files.items():
                with open(os.path.join(root, folder, name.upper()), "wb") as f:
                    f.write(data)
            lines.append("CD \\%s" % folder)
            for s, step in enumerate(job.steps):
                tag = "%s_%d" % (folder, s)
                # Every step starts with an empty keyboard buffer, or the keys given.
                if not os.path.exists(keys_tool):
                    raise HarnessError("KEYS.EXE is missing from %s" % tools_dir)
                lines.append(("C:\\T\\KEYS %s" % " ".join(str(k) for k in step.keys)).rstrip() + " > NUL")
                lines += recorded_run(step.command, "C:\\R\\%s.OUT" % tag, "C:\\R\\" + tag)
                lines.append("MD C:\\R\\%s" % tag)
                lines.append("COPY *.* C:\\R\\%s > NUL" % tag)
                steps += 1
            lines.append("CD \\")
        lines.append("exit")
        with open(os.path.join(root, "RUN.BAT"), "wb") as f:
            f.write(dos_lines(lines))
        conf = os.path.join(root, "dosbox.conf")
        write_conf(conf, machine, cycles=cycles, core=core)
        timeout = base_timeout + timeout_per_step * steps
        t0 = time.monotonic()
        finished = run_headless(conf, root, "RUN", timeout)
        elapsed = time.monotonic() - t0

        done = {}
        rdir = os.path.join(root, "R")
        for j, job in enumerate(jobs):
            folder = "J%02d" % j
            step_results = []
            for s, step in enumerate(job.steps):
                tag = os.path.join(rdir, "%s_%d" % (folder, s))
                if not os.path.exists(tag + ".END"):
                    break
                with open(tag + ".OUT", "rb") as f:
                    out = f.read()
                step_results.append(StepResult(out, recorded_exit_code(tag), folder_files(tag)))
            if len(step_results) == len(job.steps):
                done[job.name] = JobResult(step_results)
                continue
            # The first unfinished job: it hung or DOSBox stopped in it.
            s = len(step_results)
            partial = b""
            out_file = os.path.join(rdir, "%s_%d.OUT" % (folder, s))
            if os.path.exists(out_file):
                with open(out_file, "rb") as f:
                    partial = f.read()
            why = ("did not finish within %.0f s" % timeout) if not finished else \
                "DOSBox ended in the middle of it (after %.1f s; it printed %r)" % (
                    elapsed, log_tail(conf))
            done[job.name] = JobResult(step_results, "step %d (%s) %s; its output so far: %r" % (
                s + 1, job.steps[s].command, why, partial[:300]))
            break
        return done


# ---- graphics -------------------------------------------------------------

class GraphicsSession:
    """DOSBox on a private X server: start a batch, type keys, capture.

    with GraphicsSession(folder_files, "SHOW", machine="svga_s3") as g:
        png, ok = g.capture_until(lambda image: ..., (640, 480))
        g.key("space")
    """

    def __init__(self, files, command, machine="svga_s3", timeout=120.0, memsize=16, cycles="max"):
        for tool in ("Xvfb", "xdotool"):
            if not shutil.which(tool):
                raise HarnessError("%s is not installed" % tool)
        self.files = files
        self.command = command
        self.machine = machine
        self.timeout = timeout
        self.memsize = memsize
        self.cycles = cycles
        self.root = None
        self.display = None
        self.proc = None
        self.window = None
        self.deadline = None

    # -- set-up --
    def __enter__(self):
        self.deadline = time.monotonic() + self.timeout
        self.root = tempfile.mkdtemp(prefix="vuepak-dosgfx-")
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    @property
    def drive(self):
        """The folder mounted as C:."""
        return os.path.join(self.root, "c")

    def _start(self):
        self.capdir = os.path.join(self.root, "cap")
        os.mkdir(self.capdir)
        os.mkdir(self.drive)
        for name, data in self.files.items():
            with open(os.path.join(self.drive, name.upper()), "wb") as f:
                f.write(data)
        with open(os.path.join(self.drive, "RUN.BAT"), "wb") as f:
            f.write(dos_lines(["@echo off"] + recorded_run(self.command, "C:\\RUN.OUT", "C:\\RUN")
                              + ["exit"]))
        self.conf = os.path.join(self.root, "dosbox.conf")
        write_conf(self.conf, self.machine, captures=self.capdir, memsize=self.memsize,
                   cycles=self.cycles)
        self.display = Display()
        for attempt in range(3):
            env = self.display.environment()
            env["SDL_AUDIODRIVER"] = "dummy"
            env.pop("SDL_VIDEODRIVER", None)
            self.proc = start_dosbox(self.conf, self.drive, "RUN", env)
            self.window = self._find_window(15.0)
            if self.window:
                return
            kill_group(self.proc)
            self.proc = None
        raise HarnessError("DOSBox did not open a window on %s: %s"
                           % (self.display.name, log_tail(self.conf)))

    def _press(self, name):
        # Keys go through XTEST to the focused window (SDL ignores events
        # sent to a window directly); there is no window manager, so the
        # focus is set each time.
        self.display.tool("xdotool", "windowfocus", self.window, timeout=10)
        self.display.tool("xdotool", "key", name, timeout=10)

    def _find_window(self, limit):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            if self.proc.poll() is not None:
                return None
            r = self.display.tool("xdotool", "search", "--class", "dosbox", timeout=10)
            ids = r.stdout.split()
            if r.returncode == 0 and ids:
                return ids[-1].decode()
            time.sleep(0.2)
        return None

    def __exit__(self, *exc):
        if self.proc:
            kill_group(self.proc)
        if self.display:
            self.display.stop()
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)
        return False

    # -- use --
    def _check_time(self, what):
        if time.monotonic() > self.deadline:
            raise HarnessError("time limit of %.0f s passed while %s" % (self.timeout, what))

    def key(self, *names):
        """Types keys (xdotool names: space, Return, Escape, F1, a, ...)."""
        for name in names:
            self._check_time("typing keys")
            self._press(name)
            time.sleep(0.15)

    def capture(self, tries=5):
        """Takes one screenshot with ctrl+F5; returns the PNG's bytes. The
        key is pressed again when no file appears within a second (the
        window may not have taken the focus yet)."""
        for attempt in range(tries):
            self._check_time("taking a screenshot")
            before = set(os.listdir(self.capdir))
            self._press("ctrl+F5")
            end = time.monotonic() + 1.0
            while time.monotonic() < end:
                new = [n for n in set(os.listdir(self.capdir)) - before if n.endswith(".png")]
                if new:
                    path = os.path.join(self.capdir, sorted(new)[-1])
                    # Wait until the file's size settles.
                    size = -1
                    while True:
                        time.sleep(0.05)
                        now = os.path.getsize(path)
                        if now == size and now > 0:
                            break
                        size = now
                    with open(path, "rb") as f:
                        return f.read()
                if self.proc.poll() is not None:
                    raise HarnessError("DOSBox ended before the screenshot: %s" % log_tail(self.conf))
                time.sleep(0.05)
        raise HarnessError("the capture key wrote no screenshot in %d tries" % tries)

    def type_code(self, code):
        """Types the key whose character code is given (13 Enter, 27 Esc,
        32 space, printable ASCII)."""
        names = {13: "Return", 27: "Escape", 32: "space", 8: "BackSpace", 9: "Tab"}
        if code in names:
            self.key(names[code])
        elif 33 <= code < 127 and (chr(code).isalnum()):
            self.key(chr(code))
        else:
            raise HarnessError("no key name for code %d" % code)

    def capture_until(self, accept, size, stable_for=15.0, interval=0.25, differs_from=None):
        """Screenshots until accept(image) holds (returns (image, True)), or
        until the screen has had the given (width, height) and not changed
        for stable_for seconds (returns (image, False)): a picture that is
        complete but wrong. With differs_from, a screen equal to that one
        (the picture before a key press) does not count as settled."""
        last = None
        since = None
        while True:
            self._check_time("waiting for a %dx%d screen" % tuple(size))
            image = png.read_png(self.capture())
            if (image.width, image.height) == tuple(size) and accept(image):
                return image, True
            fresh = differs_from is None or not image.same_pixels(differs_from)
            if (image.width, image.height) == tuple(size) and fresh:
                if last is not None and image.same_pixels(last):
                    if time.monotonic() - since >= stable_for:
                        return image, False
                else:
                    since = time.monotonic()
                last = image
            else:
                last = None
            time.sleep(interval)

    def wait_end(self, limit=30.0):
        """Waits for the program and DOSBox to end; returns (stdout, rc)."""
        end = min(time.monotonic() + limit, self.deadline)
        tag = os.path.join(self.drive, "RUN")
        while time.monotonic() < end:
            if os.path.exists(tag + ".END"):
                break
            time.sleep(0.1)
        else:
            raise HarnessError("the program did not end within %.0f s" % limit)
        with open(tag + ".OUT", "rb") as f:
            out = f.read()
        return out, recorded_exit_code(tag)
