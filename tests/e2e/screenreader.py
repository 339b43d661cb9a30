#!/usr/bin/python3
"""A whole game by keyboard and ear, as a host who cannot see the screen
plays it with Orca: screenreader.py PATH-TO-tamakoro RUNTIME

screenreader.sh runs this once Orca listens, with the speech log in RUNTIME.
It starts the program and plays: start-up, a Tab round, About opened and
closed, three draws, Reset answered No and then Yes, and a whole game of 75
rolls and draws with Space at a host's pace, a key every 1 to 2 s, then the
end. Each key goes in through XTEST, as from a keyboard, and what Orca says
after it is read from the speech log.
The number drawn is read from the screen (the cell newly marked red), never
from the speech; the names of the focused controls from the accessibility
tree. At the end it prints what Orca said at each kind of moment and how
long after the key, and exits 1 with every check that failed."""
import os
import re
import signal
import statistics
import subprocess
import sys
import time

import pyatspi
from Xlib import X, display
from Xlib.ext import xtest

import listening
from listening import Board, Speech, accessible_app, call_of, program_window, wait_until
from orca import orca_platform

LIMIT = 1.5  # seconds from a key to the roll's announcement, and to the call
LATER = 3.0  # from a key to a focus change or a window, said after its title
END = 5.0  # from the last draw key to the end of the game, said after the call
NEWS = 8.0  # from Yes to the new game, said after the window, Start and its description
ROLL = 0.3  # how long each roll runs on after Orca has announced it
# A host's pace in the whole game, a key every 1 to 2 s: each roll runs at
# least this long from its key, and the next roll comes this long after a
# draw's key, each in turn.
HOST_ROLLS = (1.0, 1.2)
HOST_GAPS = (1.0, 1.2, 1.5, 2.0)
DRAWS_BEFORE_RESET = 3
GIVE_UP = 5  # draws in a row without their call before the game is given up
# From Orca 51 on the program has the call said before the Start button's
# new name, which Orca would otherwise say first now and then and the call
# after it, late or not at all.
CALL_FIRST = int(orca_platform.version.split(".")[0]) >= 51

app_path, runtime = sys.argv[1:3]
work = os.path.join(runtime, "game")
os.makedirs(work, exist_ok=True)
failures = {}  # what failed: [each time, as said]
moments = []  # (kind, key, [utterances], delay or None, time of the key)


def fail(what, message):
    """A failed check; the first three of each kind are printed at once."""
    failures.setdefault(what, []).append(message)
    if len(failures[what]) <= 3:
        print(f"FAIL: {message}", flush=True)


class Keyboard(listening.Keyboard):
    """Keys as from a keyboard, through XTEST, and keys that the screen
    reader answers late."""

    def late(self, name, pid, release, answer):
        """Presses a key, releases it release seconds later, while the
        process pid (the screen reader) is stopped until answer seconds
        after the press: with release and answer under Qt's 100 ms and
        answer past it, the press goes unanswered in time and the release
        is answered."""
        os.kill(pid, signal.SIGSTOP)
        try:
            down = time.monotonic()
            xtest.fake_input(self.d, X.KeyPress, self.code(name))
            self.d.sync()
            time.sleep(release)
            xtest.fake_input(self.d, X.KeyRelease, self.code(name))
            self.d.sync()
            time.sleep(max(0.0, down + answer - time.monotonic()))
        finally:
            os.kill(pid, signal.SIGCONT)
        return down




def focused(app):
    """The object that has the keyboard focus, or None."""
    try:
        return pyatspi.findDescendant(app, lambda a: a.getState().contains(pyatspi.STATE_FOCUSED))
    except Exception:
        return None


def focused_name(app):
    """The accessible name of the object that has the keyboard focus."""
    try:
        found = focused(app)
        return found.name if found else None
    except Exception:
        return None


# A push button's role by name, of the older AT-SPI and of the newer, which
# calls it a button.
BUTTON_ROLES = ("push button", "button")


def called_cells(app):
    """The cells that the program names called ("B 7 called"), as numbers."""
    try:
        cells = pyatspi.findAllDescendants(app, lambda a: a.name.endswith(" called"))
        return sorted(int(re.sub(r"\D", "", c.name)) for c in cells)
    except Exception as error:
        return f"(not read: {error})"


def is_echo(text):
    """Orca's key echo: the name of the key pressed."""
    return text.lower() in ("space", "tab", "left shift", "shift", "return", "enter", "escape", "esc")


def word(name):
    return lambda text: re.search(rf"\b{re.escape(name)}\b", text) is not None


NOISE = re.compile(r"!|\.\.|\bdot\s+dot\b|\bexclam", re.IGNORECASE)
CALL = re.compile(r"\b([BINGO])[ -]?([1-9][0-9]?)\b")



def noise(what, said):
    noisy = [u for u in said if NOISE.search(u.text)]
    if noisy:
        fail("punctuation", f"{what}: punctuation read aloud in {noisy}")


def step(kind, key, expect, what, shift=False, **checks):
    """Presses key and hears what follows it; see heard."""
    return heard(kind, ("Shift+" if shift else "") + key.capitalize(), keyboard.press(key, shift), expect, what,
                 **checks)


def heard(kind, key, start, expect, what, name=None, limit=LATER, whole=False):
    """After key, pressed at start, wants an utterance that expect() accepts
    within limit seconds, with whole said to its end as a host would wait
    for it, and, with name, that name is the focused object's accessible
    name. Returns what was said."""
    u = speech.wait(start, expect, limit)
    if u is not None and whole and not speech.whole(u):
        fail(kind, f"{kind}: {what} was cut off; Orca said {speech.between(start)}")
    speech.quiet(start)
    said = speech.between(start)
    moments.append((kind, key, said, u.time - start if u else None, start))
    if u is None:
        fail(kind, f"{kind}: {what} was not said within {limit} s of {key}; Orca said {said or 'nothing'}")
    if name is not None:
        got = focused_name(app)
        if got != name:
            fail("names", f"{kind}: the focused control is named {got!r}, not {name!r}")
        noise(kind, said)
    return said


started = time.monotonic()
d = display.Display()
keyboard = Keyboard(d)
speech = Speech(os.environ["TAMAKORO_SPEECH_LOG"])

# Start-up: the program in its folder, with no sound server, in a UTF-8
# locale; the window manager gives its window the focus.
env = dict(os.environ, LC_ALL="C.UTF-8", PULSE_SERVER="unix:/nonexistent/pulse")
stderr_path = os.path.join(work, "stderr")
with open(stderr_path, "wb") as err, open(os.path.join(work, "stdout"), "wb") as out:
    program = subprocess.Popen([app_path], cwd=work, env=env, stdout=out, stderr=err)
launched = time.monotonic()
window = wait_until("the window did not appear", 10, lambda: program_window(program.pid))
shown = time.monotonic()
app = wait_until("the program did not appear in the accessibility tree", 10, lambda: accessible_app(program.pid))
title = speech.wait(launched, word("Tamakoro"), 10)
start_said = speech.wait(launched, word("Start"), 10)
speech.quiet(launched)
said = speech.between(launched)
moments.append(("start-up", "", said, (start_said.time - shown) if start_said else None, launched))
if title is None:
    fail("start-up", f"start-up: the window's title was not said; Orca said {said or 'nothing'}")
if start_said is None:
    fail("start-up", f"start-up: the focused Start was not said; Orca said {said or 'nothing'}")
if focused_name(app) != "Start":
    fail("names", f"start-up: the focused control is named {focused_name(app)!r}, not 'Start'")
try:
    start_role = focused(app).getRoleName()
except Exception as error:
    start_role = f"(not read: {error})"
if start_role not in BUTTON_ROLES:
    fail("names", f"start-up: the focused Start is a {start_role!r}, not a button")
noise("start-up", said)
origin = d.create_resource_object("window", window).translate_coords(d.screen().root, 0, 0)
board = Board(d, -origin.x, -origin.y)

# A Tab round: Reset, Sound Enable, About and back to Start.
for name in ("Reset", "Sound Enable", "About", "Start"):
    step("Tab", "Tab", word(name), f'"{name}"', name=name)

# About, opened from its button and closed with Escape.
step("Tab", "Tab", word("About"), '"About"', shift=True, name="About")
step("About opened", "Return", lambda t: "Tamakoroについて" in t, 'the About window\'s title "Tamakoroについて"')
step("About closed", "Escape", word("About"), "the About button again", name="About")
step("Tab", "Tab", word("Start"), '"Start"', name="Start")

# A screen reader too busy to answer for a moment: Qt gives it 100 ms to
# pass each key on and then takes the key itself. The key does what it
# does, and the program prints nothing of it (stderr is checked at the end).
orca_pid = int(os.environ["TAMAKORO_ORCA_PID"])
os.kill(orca_pid, signal.SIGSTOP)
try:
    busy = keyboard.press("Tab")
    wait_until("Tab did not move the focus while Orca was busy", 3, lambda: focused_name(app) == "Reset")
finally:
    os.kill(orca_pid, signal.SIGCONT)
speech.quiet(busy)
# And a little late: a key's press answered after Qt has taken it, its
# release in time. Each Tab moves the focus once, round to Reset again.
for (release, answer), name in zip(((0.05, 0.11), (0.06, 0.11), (0.07, 0.12), (0.06, 0.13)),
                                   ("Sound Enable", "About", "Start", "Reset")):
    late = keyboard.late("Tab", orca_pid, release, answer)
    wait_until(f"a late Tab did not move the focus to {name}", 3, lambda: focused_name(app) == name)
    speech.quiet(late)
step("Tab", "Tab", word("Start"), '"Start"', shift=True, name="Start")

draws = []  # (number drawn, whether its call was said)


def roll_and_draw(hold=0.0, gap=0.0):
    """A roll with Space, held ROLL seconds after Orca announced it and at
    least hold seconds after its key, and the draw with Space, after which
    it waits until gap seconds after the draw's key. Returns the number
    drawn, read from the screen, and the time of the draw key."""
    number = len(draws) + 1
    before = board.marked()
    roll = keyboard.press("space")
    heard = speech.wait(roll, lambda t: not is_echo(t))
    if heard is None:
        fail("roll", f"roll {number}: nothing but the key was said within {LIMIT} s; "
             f"Orca said {speech.between(roll) or 'nothing'}")
    elif CALL.search(heard.text):
        fail("roll", f"roll {number}: a call was said as the roll started: {heard}")
    time.sleep(max(0.0, (heard.time if heard else roll) + ROLL - time.monotonic(), roll + hold - time.monotonic()))
    draw = keyboard.press("space")
    said = speech.between(roll, draw)
    moments.append(("roll", "Space", said, heard.time - roll if heard else None, roll))
    noise(f"roll {number}", said)
    # Orca's echo of the roll's own key may come late, after a key that Qt
    # took itself (below); it says nothing of the drum.
    during = [u for u in said if heard and u.time > heard.time and not is_echo(u.text)]
    if during:
        fail("silence", f"roll {number}: said while the drum rolled: {during}")
    n = board.wait_new(before)
    if n is None and len(before) == 74:
        # The end box stands over the board: the last number is the one left.
        n = (set(range(1, 76)) - before).pop()
    if n is None:
        fail("screen", f"draw {number}: no single cell was newly marked on the screen")
        speech.quiet(draw)
        draws.append((None, False))
        return None, draw
    call = call_of(n)
    u = speech.wait(draw, lambda t: any(m.group(1) + m.group(2) == call for m in CALL.finditer(t)))
    speech.quiet(draw)
    said = speech.between(draw)
    moments.append(("draw", "Space", said, u.time - draw if u else None, draw))
    noise(f"draw {number}", said)
    others = {m.group(1) + m.group(2) for x in said for m in CALL.finditer(x.text)} - {call}
    if others:
        fail("calls", f"draw {number}: {call[0]} {call[1:]} was drawn, but Orca said {said}")
    if u is None:
        fail("calls", f"draw {number}: the call {call[0]} {call[1:]} was not said within {LIMIT} s "
             f"of the key; Orca said {said or 'nothing'}")
    elif u.cut:
        fail("calls", f"draw {number}: the call {call[0]} {call[1:]} was cut off; Orca said {said}")
        u = None
    if CALL_FIRST and u is not None and any(x.time < u.time and word("Start")(x.text) for x in said):
        fail("order", f"draw {number}: Orca said the button's name before the call: {said}")
    draws.append((n, u is not None))
    time.sleep(max(0.0, draw + gap - time.monotonic()))
    return n, draw


for _ in range(DRAWS_BEFORE_RESET):
    roll_and_draw()

# Reset answered No leaves the game as it is; answered Yes, a new game
# begins, and that is said: something that answering No did not say. Either
# way the keyboard is back on Start.
marked = board.marked()
step("Tab", "Tab", word("Reset"), '"Reset"', name="Reset")
question = lambda t: "最初からやりなおしますか" in t or "今までの内容は全て消去されます" in t
step("Reset asked", "space", question, "the Reset question")
after_no = {u.text for u in step("Reset answered No", "Escape", word("Start"), '"Start"', name="Start")}
if board.marked() != marked:
    fail("Reset", "Reset answered No changed the board")
step("Tab", "Tab", word("Reset"), '"Reset"', name="Reset")
step("Reset asked", "space", question, "the Reset question")
# The board clears on the screen at once. The new game is said as such: Orca
# 43 may say the window, Start and its description first, which are no news.
answered = keyboard.press("Return")
while board.marked() and time.monotonic() - answered < LATER:
    time.sleep(0.02)
if board.marked():
    fail("Reset", f"Reset answered Yes left cells marked on the screen {LATER} s after the key: "
         f"{sorted(board.marked())}; the program names {called_cells(app)} called")
heard("Reset answered Yes", "Return", answered, lambda t: re.search(r"\bnew game\b", t, re.IGNORECASE) is not None,
      '"New game"', name="Start", limit=NEWS, whole=True)

# A whole game, and its end.
def cpu_seconds(pid):
    """The CPU time of a process so far, all its threads."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


orca_cpu, game_began = cpu_seconds(orca_pid), time.monotonic()
game_start = len(draws)
for i in range(75):
    n, draw = roll_and_draw(HOST_ROLLS[i % len(HOST_ROLLS)], HOST_GAPS[i % len(HOST_GAPS)] if i < 74 else 0.0)
    if i >= GIVE_UP - 1 and not any(said for _, said in draws[-GIVE_UP:]):
        fail("game", f"gave up the game after {GIVE_UP} draws in a row without their call")
        break
game = draws[game_start:]
if len(game) == 75:
    numbers = [n for n, _ in game]
    if sorted(n for n in numbers if n) != list(range(1, 76)):
        fail("game", f"the 75 draws were not 1 to 75 once each: {numbers}")
    ended = lambda t: "終了" in t or re.search(r"\b(over|end)\b", t, re.IGNORECASE)
    end = speech.wait(draw, ended, END)
    if end is not None and not speech.whole(end):
        fail("end", f"the end of the game was cut off; Orca said {speech.between(draw)}")
    speech.quiet(draw)
    moments.append(("end", "Space", [u for u in speech.between(draw) if not CALL.search(u.text)],
                    end.time - draw if end else None, draw))
    if end is None:
        fail("end", f"the end of the game was not said within {END} s of the last draw key; "
             f"Orca said {speech.between(draw)}")
    step("end box closed", "Return", lambda t: not is_echo(t), "anything")

orca_cpu = (cpu_seconds(orca_pid) - orca_cpu) / (time.monotonic() - game_began)

# Nothing on stderr, Qt's accessibility warnings included, also after the
# key that the busy screen reader did not pass on.
with open(stderr_path, encoding="utf-8", errors="replace") as err:
    printed = err.read().splitlines()
if printed:
    kinds = {}
    for line in printed:
        kinds[re.sub(r"\b\d+\b", "N", line)] = kinds.get(re.sub(r"\b\d+\b", "N", line), 0) + 1
    summary = "; ".join(f"{count}× {line}" for line, count in sorted(kinds.items(), key=lambda k: -k[1])[:5])
    fail("stderr", f"the program printed {len(printed)} lines on stderr: {summary}")

# What Orca said at each kind of moment, and how long after the key.
print()
print(f"{'moment':<19} {'key':<9} {'times':>5} {'min':>7} {'median':>7} {'max':>7}  what Orca said (how often)")
# An utterance cut off by the next key is marked only in the moment of
# that key (its echo); one cut off before it is marked where it was said.
keys = sorted(m[4] for m in moments) + [float("inf")]
kinds = []
for m in moments:
    if m[:2] not in kinds:
        kinds.append(m[:2])
for kind, key in kinds:
    rows = [m for m in moments if m[:2] == (kind, key)]
    delays = [m[3] for m in rows if m[3] is not None]
    shortest = f"{min(delays) * 1000:.0f} ms" if delays else "-"
    median = f"{statistics.median(delays) * 1000:.0f} ms" if delays else "-"
    longest = f"{max(delays) * 1000:.0f} ms" if delays else "-"
    texts = {}
    for m in rows:
        next_key = next(k for k in keys if k > m[4])
        for u in m[2]:
            t = (CALL.sub("<call>", u.text) if kind == "draw" else u.text)
            t += " [cut off]" if u.cut and u.cut < next_key else ""
            texts[t] = texts.get(t, 0) + 1
    said = " | ".join(f'"{t}"' + (f" ×{c}" if c > 1 else "") for t, c in texts.items()) or "nothing"
    print(f"{kind:<19} {key:<9} {len(rows):>5} {shortest:>7} {median:>7} {longest:>7}  {said}")
examples = [u.text for m in moments if m[0] == "draw" for u in m[2] if CALL.search(u.text)]
if examples:
    print(f'<call>: the call drawn, for example "{examples[-1]}"')
print("(min, median and max: from the key to the start of what it had to make Orca say; at start-up from the "
      "window's showing. [cut off]: stopped before its end, and before the next key)")
print(f"{len(draws)} draws, {sum(1 for _, said in draws if said)} calls said; the game took "
      f"{time.monotonic() - started:.0f} s; Orca's CPU over the whole game: {orca_cpu * 100:.1f} % of a core")

if failures:
    print()
    for what, messages in failures.items():
        print(f"FAIL: {what}: {len(messages)} failed; first: {messages[0]}")
    sys.exit(1)
print("PASS: screen reader")
