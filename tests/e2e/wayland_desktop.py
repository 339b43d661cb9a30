"""A person at a GNOME desktop, for the end-to-end tests: the keyboard and
the pointer through mutter's remote-desktop interface and the screen through
its screencast interface (a PipeWire stream read with GStreamer), both on
the D-Bus session bus in DBUS_SESSION_BUS_ADDRESS; and the program as the
Wayland tests run it there."""

import os
import subprocess
import sys
import time

import dbus
import gi
from dbus.mainloop.glib import DBusGMainLoop

gi.require_version("Gst", "1.0")
from gi.repository import GLib, Gst  # noqa: E402

# evdev key codes, which the remote-desktop interface takes.
KEY = {"Esc": 1, "Enter": 28, "Space": 57, "Tab": 15, "Alt": 56, "S": 31, "H": 35,
       "Super": 125, "Shift": 42, "Up": 103, "Down": 108, "F10": 68, "F4": 62}
BUTTON_LEFT = 0x110


class Run:
    """A test's run of the program on the desktop that wayland.sh started:
    the program in a folder of its own under the runtime folder (the
    script's second argument) with no sound server, the music being no
    business of these tests; and how the test ends when a check fails, with
    the message, the last screenshot and what the program printed."""

    def __init__(self):
        self.app, self.runtime = sys.argv[1], sys.argv[2]
        self.desk = None
        work = os.path.join(self.runtime, "work")
        os.makedirs(work)
        self.log = os.path.join(self.runtime, "program.log")
        with open(self.log, "w") as log:
            self.program = subprocess.Popen([self.app], cwd=work, stdout=log, stderr=subprocess.STDOUT,
                                            env=dict(os.environ, PULSE_SERVER="unix:/nonexistent/pulse"))

    def printed(self):
        with open(self.log) as log:
            return log.read()

    def fail(self, message):
        print(f"FAIL: {message}", file=sys.stderr)
        if self.desk is not None:
            path = os.path.join(os.environ.get("TMPDIR", "/tmp"), "tamakoro-wayland-failure.ppm")
            self.desk.shot(0).save(path)
            print(f"last screenshot: {path}", file=sys.stderr)
        self.program.kill()
        printed = self.printed()
        if printed:
            print("the program printed:\n" + printed[:2000], file=sys.stderr)
        sys.exit(1)

    def check(self, condition, message):
        if not condition:
            self.fail(message)

    def check_caller(self, shot, left, top, points):
        """The caller at rest, its client area at left, top: each (what, x,
        y, colour) of points, and "Bingo!" in yellow on the display."""
        for what, dx, dy, colour in points:
            got = shot.pixel(left + dx, top + dy)
            self.check(got == colour, f"{what}: expected {colour} at {dx},{dy}, got {got}")
        yellow = shot.share("#FFFF00", left + 224, top + 128, 391, 136)
        self.check(yellow > 0.10, f'"Bingo!" is not there in yellow (share {yellow:.3f})')

    def roll_and_draw(self):
        """A roll and its draw from the keyboard: Alt+S presses Start
        wherever the focus is."""
        self.desk.key("Alt", "S", settle=0.6)
        self.desk.key("Alt", "S", settle=0.1)

    def marked_cells(self, left, top, expected):
        """The board cells marked (red, or yellow in the blink's other
        phase) in the caller whose client area is at left, top, by a pixel
        just inside each cell's top left corner; waits up to 3 s for the
        expected count, since a loaded machine can be slow to show it."""
        deadline = time.monotonic() + 3
        while True:
            shot = self.desk.shot(0.2)
            marked = sum(shot.pixel(left + 19 + 40 * (i // 15), top + 83 + 24 * (i % 15)) in ("#FF0000", "#FFFF00")
                         for i in range(75))
            if marked == expected or time.monotonic() > deadline:
                return marked


class Desktop:
    def __init__(self, timeout=20):
        Gst.init(None)
        DBusGMainLoop(set_as_default=True)
        bus = dbus.SessionBus()
        deadline = time.monotonic() + timeout
        while True:
            try:
                remote = bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
                path = remote.CreateSession(dbus_interface="org.gnome.Mutter.RemoteDesktop")
                break
            except dbus.DBusException:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)
        self._remote = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                                      "org.gnome.Mutter.RemoteDesktop.Session")
        session_id = bus.get_object("org.gnome.Mutter.RemoteDesktop", path).Get(
            "org.gnome.Mutter.RemoteDesktop.Session", "SessionId", dbus_interface=dbus.PROPERTIES_IFACE)
        cast = bus.get_object("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast")
        cast_path = cast.CreateSession({"remote-desktop-session-id": session_id},
                                       dbus_interface="org.gnome.Mutter.ScreenCast")
        cast_session = dbus.Interface(bus.get_object("org.gnome.Mutter.ScreenCast", cast_path),
                                      "org.gnome.Mutter.ScreenCast.Session")
        # An empty connector is the primary monitor.
        self._stream = cast_session.RecordMonitor("", {"cursor-mode": dbus.UInt32(0)})
        node = []
        bus.add_signal_receiver(lambda n: node.append(int(n)), "PipeWireStreamAdded",
                                "org.gnome.Mutter.ScreenCast.Stream", path=self._stream)
        self._remote.Start()
        # The first key of a session makes mutter's virtual keyboard and is
        # lost; a Shift alone is harmless to any window.
        self._remote.NotifyKeyboardKeycode(dbus.UInt32(KEY["Shift"]), True)
        self._remote.NotifyKeyboardKeycode(dbus.UInt32(KEY["Shift"]), False)
        context = GLib.MainContext.default()
        while not node:
            if time.monotonic() > deadline:
                raise RuntimeError("the screencast stream did not start")
            context.iteration(False)
            time.sleep(0.01)
        self._pipeline = Gst.parse_launch(
            f"pipewiresrc path={node[0]} always-copy=true ! videoconvert ! video/x-raw,format=RGB "
            "! appsink name=sink sync=false max-buffers=1 drop=true")
        self._sink = self._pipeline.get_by_name("sink")
        self._pipeline.set_state(Gst.State.PLAYING)
        self._last = None
        while self._last is None:
            if time.monotonic() > deadline:
                raise RuntimeError("no picture from the screencast stream")
            self._pull(0.2)

    def close(self):
        self._pipeline.set_state(Gst.State.NULL)
        try:
            self._remote.Stop()
        except dbus.DBusException:
            pass

    def _pull(self, seconds):
        sample = self._sink.emit("try-pull-sample", int(seconds * Gst.SECOND))
        if sample is None:
            return
        caps = sample.get_caps().get_structure(0)
        width, height = caps.get_value("width"), caps.get_value("height")
        buffer = sample.get_buffer()
        ok, info = buffer.map(Gst.MapFlags.READ)
        data = bytes(info.data)
        buffer.unmap(info)
        self._last = Screen(width, height, data)

    def shot(self, settle=0.4):
        """The screen as it is after `settle` seconds; mutter sends a picture
        only when something changed, so the last one stands otherwise."""
        time.sleep(settle)
        self._pull(0.05)
        return self._last

    def settled(self, find, timeout=10):
        """The first picture in which find(picture) gives a place, the same
        as in the picture 0.3 s before it, and that place; (the last
        picture, None) if none comes within timeout seconds. mutter brings
        a new window in with an animation that scales it, so the first
        picture that shows the window may show it a pixel or so off."""
        previous, deadline = None, time.monotonic() + timeout
        while True:
            picture = self.shot(0.3)
            place = find(picture)
            if place is not None and place == previous:
                return picture, place
            if time.monotonic() > deadline:
                return picture, None
            previous = place

    def key(self, *names, settle=0.1):
        """Presses the keys in order and lets them go in reverse, as a chord."""
        for name in names:
            self._remote.NotifyKeyboardKeycode(dbus.UInt32(KEY[name]), True)
            time.sleep(0.02)
        for name in reversed(names):
            self._remote.NotifyKeyboardKeycode(dbus.UInt32(KEY[name]), False)
            time.sleep(0.02)
        time.sleep(settle)

    def move(self, x, y):
        self._remote.NotifyPointerMotionAbsolute(self._stream, float(x), float(y))
        time.sleep(0.05)

    def click(self, x, y, count=1):
        self.move(x, y)
        for _ in range(count):
            self._remote.NotifyPointerButton(BUTTON_LEFT, True)
            time.sleep(0.03)
            self._remote.NotifyPointerButton(BUTTON_LEFT, False)
            time.sleep(0.08)
        time.sleep(0.1)


class Screen:
    def __init__(self, width, height, data):
        self.width, self.height, self._data = width, height, data
        self._stride = (width * 3 + 3) & ~3 if len(data) != width * height * 3 else width * 3

    def pixel(self, x, y):
        i = y * self._stride + x * 3
        return "#%02X%02X%02X" % tuple(self._data[i:i + 3])

    def share(self, colour, x, y, width, height):
        """The fraction of the pixels in a rectangle that have that colour."""
        hits = sum(self.pixel(px, py) == colour for py in range(y, y + height) for px in range(x, x + width))
        return hits / (width * height)

    def find_run(self, colour, length):
        """The left end of the topmost row of `length` pixels of one colour,
        or None."""
        run = bytes.fromhex(colour[1:]) * length
        for y in range(self.height):
            row = self._data[y * self._stride:y * self._stride + self.width * 3]
            at = row.find(run)
            while at >= 0 and at % 3:
                at = row.find(run, at + 1)
            if at >= 0:
                return at // 3, y
        return None

    def save(self, path):
        """Writes the picture as a binary PPM, which ImageMagick and the
        file viewer read."""
        with open(path, "wb") as out:
            out.write(b"P6 %d %d 255\n" % (self.width, self.height))
            for y in range(self.height):
                out.write(self._data[y * self._stride:y * self._stride + self.width * 3])
