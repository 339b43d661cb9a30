#!/usr/bin/python3
"""Closes the window right after it appears, as a window manager's close
button would: early-close.py PATH-TO-tamakoro FOLDER REPEATS SECONDS...

Starts the program in FOLDER REPEATS times for each moment, waits for its
window to be mapped (seen from the X server, not by polling), asks it to
close that many SECONDS later with a WM_DELETE_WINDOW client message and
checks that the process is gone within half a second of the request, with
status 0 and nothing printed. Prints how long each moment's closes took and
exits 1 with every close that was lost or slow."""
import os
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.protocol import event

BOUND = 0.5  # seconds from the request to the process's end
LOST = 5.0  # a program still there this long after the request lost it

app, folder, repeats = sys.argv[1], sys.argv[2], int(sys.argv[3])
moments = [float(s) for s in sys.argv[4:]]

d = display.Display()
root = d.screen().root
root.change_attributes(event_mask=X.SubstructureNotifyMask)
d.sync()
wm_pid = d.intern_atom("_NET_WM_PID")
protocols = d.intern_atom("WM_PROTOCOLS")
delete = d.intern_atom("WM_DELETE_WINDOW")
env = dict(os.environ, LC_ALL="C.UTF-8")
failures = []


def pid_of(window):
    try:
        prop = window.get_full_property(wm_pid, X.AnyPropertyType)
    except Exception:  # the window went meanwhile
        return None
    return prop.value[0] if prop and len(prop.value) else None


def mapped_window(process, seconds):
    """The program's top-level window, once the X server has mapped it."""
    end = time.monotonic() + seconds
    while time.monotonic() < end and process.poll() is None:
        while d.pending_events():
            e = d.next_event()
            if e.type == X.MapNotify and pid_of(e.window) == process.pid:
                return e.window
        time.sleep(0.002)
    return None


def gone_after(process):
    """Seconds from now until the process ends; None if it is still there
    after LOST."""
    start = time.monotonic()
    try:
        process.wait(LOST)
    except subprocess.TimeoutExpired:
        return None
    return time.monotonic() - start


for moment in moments:
    times = []
    for i in range(repeats):
        with open(os.path.join(folder, "stderr"), "wb") as err, open(os.path.join(folder, "stdout"), "wb") as out:
            process = subprocess.Popen([app], cwd=folder, env=env, stdout=out, stderr=err)
        window = mapped_window(process, 10)
        if window is None:
            sys.exit(f"FAIL: the window did not appear within 10 s (status {process.poll()})")
        time.sleep(moment)
        window.send_event(event.ClientMessage(window=window, client_type=protocols,
                                              data=(32, [delete, X.CurrentTime, 0, 0, 0])),
                          event_mask=X.NoEventMask)
        d.flush()
        gone = gone_after(process)
        where = f"closed {moment} s after the window was mapped (try {i + 1})"
        if gone is None:
            failures.append(f"{where}: still running {LOST:.0f} s later")
            process.kill()
            process.wait()
            continue
        times.append(gone)
        if gone > BOUND:
            failures.append(f"{where}: gone only after {gone:.3f} s")
        if process.returncode != 0:
            failures.append(f"{where}: status {process.returncode}")
        with open(os.path.join(folder, "stderr"), encoding="utf-8", errors="replace") as err:
            printed = err.read().strip()
        if printed:
            failures.append(f"{where}: the program printed {printed!r}")
        # What the X server said of the window meanwhile.
        while d.pending_events():
            d.next_event()
    longest = f"{max(times):.3f} s" if times else "-"
    print(f"closed {moment} s after the window was mapped: {len(times)} of {repeats} ended, the slowest after {longest}",
          flush=True)

for failure in failures:
    print(f"FAIL: {failure}")
sys.exit(1 if failures else 0)
