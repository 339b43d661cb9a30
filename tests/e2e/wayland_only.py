"""The program on a Wayland desktop without XWayland (mutter started with
--no-x11), so that Qt's Wayland platform carries the window: it has to come
up with its layout and colours and play from the keyboard. Qt draws the
title bar itself there and the compositor places the About window, which
the test leaves alone. Run by wayland.sh."""

import os

from wayland_desktop import Desktop, Run

run = Run()
fail, check = run.fail, run.check
desk = run.desk = Desktop()

def program_runs():
    check(run.program.poll() is None, f"the program ended with status {run.program.returncode}")
    return True


# The display's black panel tells where the window is: inside its one-pixel
# border, its top row starts at 225,57 of the client area.
shot, panel = desk.settled(lambda picture: program_runs() and picture.find_run("#000000", 380))
check(panel is not None, "the caller window did not appear and come to rest within 10 s")
if os.environ.get("TAMAKORO_SHOTS"):
    shot.save(os.path.join(os.environ["TAMAKORO_SHOTS"], "wayland-only.ppm"))
left, top = panel[0] - 225, panel[1] - 57
# The client area is 634x455: grey inside each corner, not grey beyond the
# right and bottom edges.
for dx, dy in [(1, 40), (632, 40), (1, 453), (632, 453)]:
    check(shot.pixel(left + dx, top + dy) == "#C0C0C0", f"no window background at {dx},{dy} of the client area")
for dx, dy in [(634, 440), (20, 455)]:
    check(shot.pixel(left + dx, top + dy) != "#C0C0C0", f"window background beyond the client area at {dx},{dy}")
run.check_caller(shot, left, top, [("header B", 16, 58, "#000000"), ("cell 1", 24, 85, "#FFFFFF"),
                                   ("cell 75", 184, 421, "#FFFFFF")])

# A roll and a draw from the keyboard mark a cell.
run.roll_and_draw()
marked = run.marked_cells(left, top, 1)
check(marked == 1, f"{marked} cells marked after a draw")
print(f"a Wayland display alone: the caller's client area at {left},{top}, 634x455")
desk.close()
run.program.kill()
print("PASS: wayland only")
