#!/usr/bin/python3
"""Orca and the room voice together, as a host who cannot see the screen
hears a game with --speak: screenreader_voice.py PATH-TO-tamakoro RUNTIME

screenreader.sh --speak runs this once Orca listens, with the speech log in
RUNTIME, which both Orca and the room voice speak into through the same
speech-dispatcher. It starts the program with --speak and plays: two
rolls and draws, heard to their end; Reset answered Yes and the new game's
first draw; the rest of that game up to its last draw at a brisk pace, not
listened to; the last draw and its end box, closed with Return. At
each draw listened to, the call must be heard once in all (whoever says it)
and whole, and at the last draw the end of the game once ("Game over" in
English, from whichever speaks it) while the end box is still read by
Orca; after Yes, "New game". Both ask for English here, so what each said
is told only by its words: Orca echoes keys and reads controls and boxes,
the voice says calls. It prints what was said at each moment, and exits 1
with every check that failed.

Orca 48 takes the keys from the X server beside the program, which
does not wait for them: on a machine busy with other work Orca may take
the last draw's key after the end box it opened is up, and then reads the
box and cuts that short at once with the key's own echo. So this runs with
the timing tests, apart from builds and sanitizer runs."""
import os
import re
import subprocess
import sys
import time

import pyatspi
from Xlib import display

from listening import Board, Keyboard, Speech, accessible_app, call_of, program_window, wait_until

ROLL = 0.3  # how long each listened roll runs on after Orca has announced it
HEARD = 6.0  # from a draw key to the end of what it makes be said
BRISK = 0.08  # between the keys of the draws not listened to
LISTENED = 2  # draws listened to at the start of the game

app_path, runtime = sys.argv[1:3]
work = os.path.join(runtime, "game")
os.makedirs(work, exist_ok=True)
failures = []
CALL = re.compile(r"\b([BINGO])[ -]?([1-9][0-9]?)\b")
ECHO = re.compile(r"^(space|return|tab)\s*$", re.IGNORECASE)
NEW_GAME = re.compile(r"^(notification\s+)?new game\.?$", re.IGNORECASE)
END = re.compile(r"\bgame over\b", re.IGNORECASE)


def fail(message):
    failures.append(message)
    print(f"FAIL: {message}", flush=True)



def show(moment, said):
    print(f"{moment}:", " | ".join(repr(u) for u in said) or "nothing", flush=True)




def focused_name():
    try:
        found = pyatspi.findDescendant(app, lambda a: a.getState().contains(pyatspi.STATE_FOCUSED))
        return found.name if found else None
    except Exception:
        return None


def settled(start, gap=1.0, longest=HEARD):
    """What is said from start on, once the last of it has ended and nothing
    new has begun for gap seconds after, up to longest seconds."""
    while time.monotonic() - start < longest:
        said = speech.between(start)
        if said:
            speech.whole(said[-1])
        time.sleep(gap)
        if len(speech.between(start)) == len(said) and (said or time.monotonic() - start >= 2 * gap):
            break
    return speech.between(start)


def heard_once(moment, said, pattern, what):
    """pattern heard in exactly one utterance of said, and that one whole."""
    hits = [u for u in said if pattern(u.text)]
    if len(hits) != 1:
        fail(f"{moment}: {what} was heard {len(hits)} times, not once: "
             + (" | ".join(repr(u) for u in said) or "nothing said"))
    elif hits[0].cut:
        fail(f"{moment}: {what} was cut off: {hits[0]!r}")


def listened_draw(moment, last=False):
    """A roll, held ROLL seconds after Orca announced it, and its draw,
    listened to until quiet. Returns the number drawn, read from the
    screen, and what was said from the draw key on."""
    before = board.marked()
    roll = keyboard.press("space")
    # Orca's announcement of the roll ("notification Rolling" from Orca 43,
    # "Stop button" from Orca 48, "Stop" from Orca 51) said before the draw's
    # key cuts it short.
    announced = speech.wait(roll, lambda t: not ECHO.match(t))
    time.sleep(max(0.0, (announced.time if announced else roll) + ROLL - time.monotonic()))
    draw = keyboard.press("space")
    n = board.wait_new(before)
    if n is None and len(before) == 74:
        # The end box stands over the board: the last number is the one left.
        n = (set(range(1, 76)) - before).pop()
    said = settled(draw, gap=1.5 if last else 1.0)
    show(f"{moment} (roll)", speech.between(roll, draw))
    show(f"{moment} ({call_of(n) if n else 'nothing drawn'})", said)
    if n is None:
        fail(f"{moment}: no single cell was newly marked on the screen")
        return None, said
    call = call_of(n)
    heard_once(moment, said, lambda t: any(m.group(1) + m.group(2) == call for m in CALL.finditer(t)),
               f"the call {call[0]} {call[1:]}")
    others = {m.group(1) + m.group(2) for u in said for m in CALL.finditer(u.text)} - {call}
    if others:
        fail(f"{moment}: {call} was drawn, but {sorted(others)} was heard too")
    return n, said


started = time.monotonic()
d = display.Display()
keyboard = Keyboard(d)
speech = Speech(os.environ["TAMAKORO_SPEECH_LOG"])

env = dict(os.environ, LC_ALL="C.UTF-8", PULSE_SERVER="unix:/nonexistent/pulse")
with open(os.path.join(work, "stderr"), "wb") as err, open(os.path.join(work, "stdout"), "wb") as out:
    program = subprocess.Popen([app_path, "--speak"], cwd=work, env=env, stdout=out, stderr=err)
launched = time.monotonic()
window = wait_until("the window did not appear", 10, lambda: program_window(program.pid))
app = wait_until("the program did not appear in the accessibility tree", 10, lambda: accessible_app(program.pid))
if speech.wait(launched, lambda t: re.search(r"\bStart\b", t) is not None, 10) is None:
    fail(f"start-up: the focused Start was not said; Orca said {speech.between(launched) or 'nothing'}")
speech.quiet(launched)
origin = d.create_resource_object("window", window).translate_coords(d.screen().root, 0, 0)
board = Board(d, -origin.x, -origin.y)

for i in range(LISTENED):
    listened_draw(f"draw {i + 1}")

# Reset answered Yes: the new game is said, the focus is back on Start, and
# the new game's first call is heard once.
tabbed = keyboard.press("Tab")
wait_until("Tab did not move the focus to Reset", 5, lambda: focused_name() == "Reset")
speech.quiet(tabbed)
asked = keyboard.press("space")
speech.wait(asked, lambda t: "最初からやりなおしますか" in t or "Start over" in t, 5)
speech.quiet(asked)
answered = keyboard.press("Return")
new_game = speech.wait(answered, lambda t: NEW_GAME.match(t) is not None, 8)
speech.quiet(answered)
show("Reset answered Yes", speech.between(answered))
if new_game is None:
    fail(f"Reset answered Yes: \"New game\" was not said within 8 s; said {speech.between(answered) or 'nothing'}")
wait_until("Start did not have the focus again after Reset", 5, lambda: focused_name() == "Start")
listened_draw("first draw of the new game")

# The rest of the game up to the last draw, each roll cut short by its draw.
brisk = time.monotonic()
for _ in range(75 - 2):
    keyboard.press("space")
    time.sleep(BRISK)
    keyboard.press("space")
    time.sleep(BRISK)
wait_until("the brisk draws did not leave one number", 10, lambda: len(board.marked()) == 74)
speech.quiet(brisk, longest=5.0)
time.sleep(1.0)

n, said = listened_draw("last draw", last=True)
heard_once("last draw", said, lambda t: END.search(t) is not None, 'the end, "Game over",')
# Only Orca says the box's caption.
if not any(re.search(r"\bBingo\b", u.text) for u in said):
    fail("last draw: Orca did not read the end box (\"Bingo\"), or cut it short: on a busy machine"
         " Orca may take the key after the box it opened is up")

closed = keyboard.press("Return")
said = settled(closed)
show("end box closed", said)
if n and any(CALL.search(u.text) or END.search(u.text) for u in said):
    fail(f"end box closed: the call or the end was heard again: {said}")

program.terminate()
program.wait(10)
print(f"the game took {time.monotonic() - started:.0f} s")
if failures:
    print(f"FAIL: {len(failures)} checks failed")
    sys.exit(1)
print("PASS: screen reader beside the room voice")
