"""What the tests that listen share: the speech log that speech-log.py
writes, keys as from a keyboard, the board as it is on the screen, and the
program's window and its accessible application."""
import subprocess
import time

from Xlib import X, XK
from Xlib.ext import xtest

LIMIT = 1.5  # seconds: how long Speech.wait and Board.wait_new wait by default
QUIET = 0.25  # the silence that ends a moment


def wait_until(what, limit, probe):
    """The first true value of probe(), polled every 50 ms; the test fails
    with what it waited for after limit seconds."""
    start = time.monotonic()
    while time.monotonic() - start < limit:
        found = probe()
        if found:
            return found
        time.sleep(0.05)
    raise SystemExit(f"FAIL: {what} within {limit} s")


def call_of(n):
    """A number's call as the display shows it, without its dash: "B7"."""
    return "BINGO"[(n - 1) // 15] + str(n)


def program_window(pid):
    """The caller's window of the program with that process id, not the
    window manager's frame around it; None until it is shown."""
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                          "--name", "^Tamakoro$"], capture_output=True, text=True).stdout.split()
    return int(out[0]) if out else None


def accessible_app(pid):
    """The program's application in the accessibility tree; None until it
    is there."""
    import pyatspi  # only the screen-reader tests have the AT-SPI bus

    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


class Utterance:
    """One line of the speech log: when it began, how long the stand-in
    synthesizer takes to say it, the language asked for, the text, and when
    it was cut off, if it was."""

    def __init__(self, line):
        stamp, length, self.language, self.text = line.split("\t", 3)
        self.time, self.length = float(stamp), float(length)
        self.text = self.text.strip()
        self.cut = None

    def __repr__(self):
        return f'"{self.text}"' + (f" (cut off after {(self.cut - self.time) * 1000:.0f} ms)" if self.cut else "")


class Speech:
    """What has been said so far, from the speech log."""

    def __init__(self, path):
        self.path = path
        self.said = []
        self.offset = 0

    def read(self):
        with open(self.path, "rb") as log:
            log.seek(self.offset)
            data = log.read()
        end = data.rfind(b"\n") + 1
        self.offset += end
        for line in data[:end].decode("utf-8", "replace").splitlines():
            stamp, kind = line.split("\t")[:2]
            if kind == "cut":
                self.said[-1].cut = float(stamp)
            else:
                self.said.append(Utterance(line))
        return self.said

    def whole(self, u):
        """Whether u is said to its end: waits until it is, or is cut off."""
        while u.cut is None and time.monotonic() < u.time + u.length + 0.2:
            time.sleep(0.02)
            self.read()
        return u.cut is None

    def between(self, start, end=float("inf")):
        return [u for u in self.read() if start <= u.time < end]

    def wait(self, start, wanted, limit=LIMIT):
        """The first utterance from start on that wanted() accepts, said
        within limit seconds; None when there is none."""
        while True:
            for u in self.between(start):
                if u.time - start > limit:
                    return None
                if wanted(u.text):
                    return u
            if time.monotonic() - start > limit + 0.3:
                return None
            time.sleep(0.01)

    def quiet(self, start, longest=2.0):
        """Waits until nothing new has begun for QUIET seconds, up to longest."""
        while time.monotonic() - start < longest:
            said = self.between(start)
            if time.monotonic() - (said[-1].time if said else start) >= QUIET:
                return
            time.sleep(0.02)


class Keyboard:
    """Keys as from a keyboard, through XTEST."""

    def __init__(self, d):
        self.d = d

    def code(self, name):
        return self.d.keysym_to_keycode(XK.string_to_keysym(name))

    def press(self, name, shift=False):
        """Presses and releases a key; returns the time, on CLOCK_MONOTONIC,
        right before it went down, so that nothing it causes comes earlier."""
        if shift:
            xtest.fake_input(self.d, X.KeyPress, self.code("Shift_L"))
            self.d.sync()
        down = time.monotonic()
        xtest.fake_input(self.d, X.KeyPress, self.code(name))
        self.d.sync()
        xtest.fake_input(self.d, X.KeyRelease, self.code(name))
        if shift:
            xtest.fake_input(self.d, X.KeyRelease, self.code("Shift_L"))
        self.d.sync()
        return down


class Board:
    """The board as it is on the screen: which cells are marked (red or
    yellow) at their top left, where the digits never are."""

    def __init__(self, d, x, y):
        self.root = d.screen().root
        self.x, self.y = x + 16, y + 80  # the board's top left on the screen
        self.points = {n: ((240 + 600 * ((n - 1) // 15)) // 15 + 8 - 16,
                           (1200 + 360 * ((n - 1) % 15)) // 15 + 5 - 80) for n in range(1, 76)}

    def marked(self):
        width, height = 200, 370
        image = self.root.get_image(self.x, self.y, width, height, X.ZPixmap, 0xFFFFFFFF)
        data, marked = image.data, set()
        for n, (px, py) in self.points.items():
            b, g, r = data[(py * width + px) * 4:(py * width + px) * 4 + 3]
            if (r, g, b) in ((255, 0, 0), (255, 255, 0)):
                marked.add(n)
        return marked

    def wait_new(self, before, limit=LIMIT):
        """The number newly marked since before; None if no single one
        comes within limit seconds."""
        start = time.monotonic()
        while time.monotonic() - start < limit:
            new = self.marked() - before
            if len(new) == 1:
                return new.pop()
            time.sleep(0.02)
        return None
