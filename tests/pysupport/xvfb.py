"""A private X server (Xvfb, no window manager) for tests that show
windows: DOSBox's graphics sessions and the Linux program's window.

Each server takes a display number picked at random, so tests starting
servers at the same time do not queue for the same low numbers, and it
says when it is ready (-displayfd); the display is used once xdotool can
talk to it.
"""

import os
import random
import select
import signal
import subprocess
import time

from pysupport.runner import HarnessError

DESKTOP = (1600, 1200)


def unused_display_number():
    """A display number no server holds."""
    while True:
        number = random.randrange(1000, 60000)
        if not os.path.exists("/tmp/.X%d-lock" % number) and \
                not os.path.exists("/tmp/.X11-unix/X%d" % number):
            return number


def kill_group(proc, sig=signal.SIGKILL):
    """Sends sig to the process group proc leads (started with
    start_new_session) and waits for proc."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
    proc.wait()


class Display:
    """with Display((800, 600)) as display: ... display.name, display.tool(...)"""

    def __init__(self, size=DESKTOP, attempts=5):
        self.proc = None
        for _ in range(attempts):
            # -noreset: by default the server starts afresh whenever its last
            # client leaves (the readiness check below, each program run) and
            # refuses connections meanwhile.
            number = unused_display_number()
            read_end, write_end = os.pipe()
            self.proc = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-screen", "0",
                 "%dx%dx24" % tuple(size), "-nolisten", "tcp", "-noreset"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
                pass_fds=(write_end,))
            os.close(write_end)
            reported = b""
            end = time.monotonic() + 10
            while time.monotonic() < end and not reported.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], 0.2)
                if ready:
                    chunk = os.read(read_end, 16)
                    if not chunk:
                        break
                    reported += chunk
            os.close(read_end)
            if reported.strip() == str(number).encode():
                self.name = ":%d" % number
                while time.monotonic() < end and self.proc.poll() is None:
                    if self.tool("xdotool", "getmouselocation").returncode == 0:
                        return
                    time.sleep(0.1)
            self.stop()
        raise HarnessError("Xvfb did not start")

    def environment(self, base=None):
        """base (the process's environment by default) with DISPLAY set."""
        return dict(os.environ if base is None else base, DISPLAY=self.name)

    def tool(self, *args, timeout=30):
        """Runs a program on the display; its output comes back in stdout."""
        return subprocess.run(list(args), env=self.environment(), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=timeout)

    def stop(self):
        # SIGTERM lets Xvfb remove its lock file; SIGKILL only if it hangs.
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                kill_group(self.proc)
        self.proc = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
