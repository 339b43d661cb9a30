"""The program on a GNOME desktop (mutter, with XWayland), used from the
keyboard and the pointer as a person would: the caller window's size and
colours, no minimise or maximise however they are asked for, the About
window over the caller and modal, and a few rolls. Run by wayland.sh, which
starts the desktop; DISPLAY is mutter's XWayland, whose window list and
properties tell where mutter put each window and what it lets a user do."""

import os
import subprocess
import time

from Xlib import X, Xatom, display, protocol

from wayland_desktop import Desktop, Run

shots = os.environ.get("TAMAKORO_SHOTS")
x = display.Display()
root = x.screen().root
run = Run()
fail, check = run.fail, run.check


def atom(name):
    return x.intern_atom(name)


def save(shot, name):
    if shots:
        shot.save(os.path.join(shots, name + ".ppm"))


def find(title, timeout=10.0):
    """The window of mutter's window list with that title, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        listed = root.get_full_property(atom("_NET_CLIENT_LIST"), Xatom.WINDOW)
        for wid in listed.value if listed else []:
            window = x.create_resource_object("window", wid)
            name = window.get_full_property(atom("_NET_WM_NAME"), atom("UTF8_STRING"))
            if name and name.value.decode() == title:
                return window
        time.sleep(0.1)
    return None


def geometry(window):
    """The client area's left, top, width and height on the screen."""
    size = window.get_geometry()
    place = root.translate_coords(window, 0, 0)
    return place.x, place.y, size.width, size.height


def centre(window):
    left, top, width, height = geometry(window)
    return left + width / 2, top + height / 2


def atoms(window, name):
    value = window.get_full_property(atom(name), Xatom.ATOM)
    return {x.get_atom_name(a) for a in value.value} if value else set()


def message(window, kind, data):
    event = protocol.event.ClientMessage(window=window, client_type=atom(kind), data=(32, data + [0] * (5 - len(data))))
    root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    x.flush()
    time.sleep(0.5)


def active():
    value = root.get_full_property(atom("_NET_ACTIVE_WINDOW"), Xatom.WINDOW)
    return value.value[0] if value and len(value.value) else None


caller = find("Tamakoro")
check(caller is not None, "the caller window did not appear within 10 s")
desk = run.desk = Desktop()
time.sleep(0.5)
left, top, width, height = placed = geometry(caller)
start = (left, top)
check((width, height) == (634, 455), f"the caller's client area is {width}x{height}, not 634x455")
allowed = atoms(caller, "_NET_WM_ALLOWED_ACTIONS")
for action in ("MAXIMIZE_HORZ", "MAXIMIZE_VERT", "MINIMIZE", "RESIZE", "FULLSCREEN"):
    check("_NET_WM_ACTION_" + action not in allowed, f"mutter offers {action} on the caller: {sorted(allowed)}")
check("_NET_WM_ACTION_CLOSE" in allowed, f"mutter offers no close on the caller: {sorted(allowed)}")

# The layout and the colours, as on any other display, once the picture
# has come to rest.
shot, panel = desk.settled(lambda picture: picture.find_run("#000000", 380))
check(panel is not None, "the caller's picture did not come to rest within 10 s")
save(shot, "caller")
run.check_caller(shot, left, top, [("window background", 5, 70, "#C0C0C0"), ("header B", 16, 58, "#000000"),
                                   ("display panel", 230, 60, "#000000"), ("display panel", 610, 320, "#000000"),
                                   ("cell 1", 24, 85, "#FFFFFF"), ("cell 75", 184, 421, "#FFFFFF"),
                                   ("cell 38", 104, 253, "#FFFFFF")])


def at_rest(shot):
    """What shows that no roll began: the right of the display, which the
    About window leaves uncovered, and the Start button's caption."""
    return (round(shot.share("#FFFF00", left + 560, top + 128, 55, 136), 3),
            round(shot.share("#000000", left + 240, top + 350, 360, 80), 3))


rest = at_rest(shot)

# The caller moved elsewhere (as a pager asks, which works the same with
# every frame mutter draws); the About window then has to follow it.
message(caller, "_NET_MOVERESIZE_WINDOW", [(1 << 8) | (1 << 9) | (2 << 12), start[0] + 200, start[1] + 150])
left, top, width, height = placed = geometry(caller)
check(abs(left - start[0] - 200) <= 40 and abs(top - start[1] - 150) <= 40 and (width, height) == (634, 455),
      f"moved by 200,150 from {start}, the caller is at {placed}")

# Maximise and minimise asked for as a user would (the keyboard shortcuts, a
# double click on the title bar) and as a taskbar would (the window state
# messages): none of them changes the window.
title_bar = (left + 150, top - 12)
requests = [
    ("Super+Up", lambda: desk.key("Super", "Up", settle=0.5)),
    ("Alt+F10", lambda: desk.key("Alt", "F10", settle=0.5)),
    ("a double click on the title bar", lambda: desk.click(*title_bar, count=2)),
    ("_NET_WM_STATE", lambda: message(caller, "_NET_WM_STATE",
                                      [1, atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1])),
    ("Super+H", lambda: desk.key("Super", "H", settle=0.5)),
    ("WM_CHANGE_STATE", lambda: message(caller, "WM_CHANGE_STATE", [3])),
]
for name, request in requests:
    request()
    now = geometry(caller)
    check(now == placed, f"after {name} the caller's client area is at {now}, not {placed}")
    state = atoms(caller, "_NET_WM_STATE")
    check(not state & {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_HIDDEN"},
          f"after {name} the caller's state is {sorted(state)}")
    check(caller.get_attributes().map_state == X.IsViewable, f"after {name} the caller is not shown")
print(f"caller {width}x{height} at {left},{top}; the same after {', '.join(name for name, _ in requests)}")
shot = desk.shot()
save(shot, "after-requests")
check(shot.pixel(left + 5, top + 70) == "#C0C0C0", "the caller is not where it was after the requests")

# About.., from the keyboard: Tab moves from Start to Reset, Sound Enable and
# About.., Space presses it. Each way out closes it: Esc, Enter, OK.
ok_button = (329, 186)  # the centre of OK in the About window's client area
for way_out in ("Esc", "Enter", "OK"):
    if way_out == "Esc":
        for _ in range(3):
            desk.key("Tab")
    desk.key("Space", settle=0.3)
    about = find("Tamakoroについて", timeout=5)
    check(about is not None, "the About window did not appear")
    time.sleep(0.3)
    a_left, a_top, a_width, a_height = geometry(about)
    check((a_width, a_height) == (382, 213), f"the About window is {a_width}x{a_height}, not 382x213")
    (cx, cy), (ax, ay) = centre(caller), centre(about)
    check(abs(ax - cx) <= 40 and abs(ay - cy) <= 40,
          f"the About window's centre {ax},{ay} is not within 40 px of the caller's {cx},{cy}")
    transient = about.get_wm_transient_for()
    check(transient is not None and transient.id == caller.id, "the About window is not the caller's dialog")
    check("_NET_WM_STATE_MODAL" in atoms(about, "_NET_WM_STATE"), "the About window is not modal")
    allowed = atoms(about, "_NET_WM_ALLOWED_ACTIONS")
    for action in ("CLOSE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "MINIMIZE", "RESIZE"):
        check("_NET_WM_ACTION_" + action not in allowed, f"mutter offers {action} on the About window")
    if way_out == "Esc":
        print(f"About's centre {ax:.0f},{ay:.0f}, the caller's {cx:.0f},{cy:.0f}")
        # Modal: the caller's Start button and Alt+S do nothing meanwhile,
        # and the window manager's close (Alt+F4) does not close it.
        desk.click(left + 420, top + 392)
        desk.key("Alt", "S", settle=0.3)
        desk.key("Alt", "F4", settle=0.3)
        shot = desk.shot()
        save(shot, "about")
        check(find("Tamakoroについて", timeout=0.5) is not None, "the About window went away")
        check(geometry(about) == (a_left, a_top, a_width, a_height), "the About window moved")
        check(at_rest(shot) == rest, f"the caller rolled under the About window: {at_rest(shot)}, not {rest}")
        check(shot.pixel(a_left + 5, a_top + 5) != "#000000", "the About window is not on top")
    if way_out == "OK":
        desk.click(a_left + ok_button[0], a_top + ok_button[1])
    else:
        desk.key(way_out, settle=0.3)
    deadline = time.monotonic() + 3
    while find("Tamakoroについて", timeout=0) is not None and time.monotonic() < deadline:
        time.sleep(0.1)
    check(find("Tamakoroについて", timeout=0) is None, f"{way_out} did not close the About window")

# A few rolls from the keyboard: Alt+S presses Start wherever the focus is,
# once the caller has the keyboard back from the About window.
deadline = time.monotonic() + 3
while active() != caller.id and time.monotonic() < deadline:
    time.sleep(0.1)
check(active() == caller.id, "the caller is not the active window after the About window closed")
for draws in range(1, 4):
    run.roll_and_draw()
    marked = run.marked_cells(left, top, draws)
    check(marked == draws, f"{marked} cells marked after {draws} draws")
save(desk.shot(), "rolls")
check(geometry(caller) == placed, "the caller moved or changed size during the game")

# Closing the caller ends the program.
desk.key("Alt", "F4")
try:
    status = run.program.wait(timeout=3)
except subprocess.TimeoutExpired:
    fail("the program was still running 3 s after Alt+F4")
check(status == 0, f"the program ended with status {status}")
desk.close()
printed = run.printed().strip()
if printed:
    print("the program printed (allowed):\n" + printed)
print("PASS: wayland")
