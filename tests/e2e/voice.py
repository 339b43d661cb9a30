#!/usr/bin/python3
"""The calls spoken aloud, as the room hears them: voice.py PATH-TO-tamakoro RUNTIME

voice.sh runs this with speech-dispatcher speaking into the speech log in
RUNTIME. First the program without --speak: a few draws, nothing said, and
neither Qt TextToSpeech nor speech-dispatcher's library loaded. Then with
--speak, a whole game of 75 rolls and draws with Space: each call said
once, in English, within 0.5 s of the draw key, matching the number drawn
(read from the screen, the cell newly marked), nothing while the drum
rolls, the last with "Game over"; once a roll started as a call begins,
which cuts it off; and speech-dispatcher stopped for two draws, which go on
silently with one line on stderr, and started again, after which the calls
are heard again. At the end it prints what was said at each kind of moment
and how long after the key, and exits 1 with every check that failed."""
import os
import re
import signal
import statistics
import subprocess
import sys
import time

from Xlib import display

from listening import Board, Keyboard, Speech, wait_until

SAID = 0.5  # seconds from the draw key to its call
BACK = 2.0  # from the draw key to the first call after speech-dispatcher is back
ROLL = 0.4  # how long each roll runs
GAP = 0.3  # the silence after a call that ends it
CUT = 0.3  # from a roll's key to the cut of the call it interrupts
CUT_AT = 10  # the draw whose call the next roll cuts
DOWN = (20, 22)  # speech-dispatcher is stopped before the first of these draws and back before the last
SILENT_LINE = re.compile(r"^tamakoro: the calls cannot be spoken aloud: .+; the game goes on without a voice$")

app_path, runtime = sys.argv[1:3]
work = os.path.join(runtime, "game")
os.makedirs(work, exist_ok=True)
failures = {}
moments = []  # (kind, [utterances], delay or None)


def fail(what, message):
    failures.setdefault(what, []).append(message)
    if len(failures[what]) <= 3:
        print(f"FAIL: {message}", flush=True)


def call_of(n):
    return f"{'BINGO'[(n - 1) // 15]} {n}"


class Program:
    """The program started in its folder, in a UTF-8 locale, with no sound
    server, its window given the keyboard focus."""

    def __init__(self, *arguments):
        env = dict(os.environ, LC_ALL="C.UTF-8", PULSE_SERVER="unix:/nonexistent/pulse")
        self.stderr = os.path.join(work, "stderr")
        with open(self.stderr, "wb") as err, open(os.path.join(work, "stdout"), "wb") as out:
            self.process = subprocess.Popen([app_path, *arguments], cwd=work, env=env, stdout=out, stderr=err)
        self.started = time.monotonic()
        window = wait_until("the window did not appear", 10, self.window)
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], check=True, timeout=10)
        origin = d.create_resource_object("window", window).translate_coords(d.screen().root, 0, 0)
        self.board = Board(d, -origin.x, -origin.y)

    def window(self):
        out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
                              "--name", "^Tamakoro$"], capture_output=True, text=True).stdout.split()
        return int(out[0]) if out else None

    def printed(self):
        with open(self.stderr, encoding="utf-8", errors="replace") as err:
            return err.read().splitlines()

    def libraries(self):
        """The speech libraries the program has loaded."""
        with open(f"/proc/{self.process.pid}/maps") as maps:
            return sorted({line.split()[-1].rsplit("/", 1)[-1] for line in maps
                           if re.search(r"libQt6TextToSpeech|libspeechd|texttospeech|tamakoro-voice", line)})

    def end(self):
        self.process.terminate()
        self.process.wait(10)


def settled(start, gap):
    """What is said from start on, once the last of it has ended and
    nothing has followed for gap seconds."""
    while True:
        said = speech.between(start)
        speech.whole(said[-1])
        time.sleep(gap)
        if len(speech.between(start)) == len(said):
            return said


def draw_once(program, number, rolling_since=None):
    """A roll (unless one runs since rolling_since), held ROLL seconds, and
    the draw. Returns the number drawn, read from the screen, and the time
    of the draw key."""
    before = program.board.marked()
    roll = rolling_since if rolling_since is not None else keyboard.press("space")
    time.sleep(max(0.0, roll + ROLL - time.monotonic()))
    draw = keyboard.press("space")
    during = [u for u in speech.between(roll, draw)]
    if during:
        fail("silence", f"roll {number}: said while the drum rolled: {during}")
    n = program.board.wait_new(before)
    if n is None and len(before) == 74:
        # The end box stands over the board: the last number is the one left.
        n = (set(range(1, 76)) - before).pop()
    if n is None:
        fail("screen", f"draw {number}: no single cell was newly marked on the screen")
    return n, draw


d = display.Display()
keyboard = Keyboard(d)
speech = Speech(os.environ["TAMAKORO_SPEECH_LOG"])
speechd_sid = int(os.environ["TAMAKORO_SPEECHD_SID"])
started = time.monotonic()

# Without --speak: nothing loaded, nothing said.
program = Program()
for i in range(1, 4):
    draw_once(program, i)
time.sleep(1.0)
if speech.between(program.started):
    fail("without", f"without --speak, something was said: {speech.between(program.started)}")
if program.libraries():
    fail("without", f"without --speak, the program loaded {program.libraries()}")
if program.printed():
    fail("without", f"without --speak, the program printed {program.printed()}")
moments.append(("without --speak", speech.between(program.started), None))
program.end()

# With --speak: a whole game.
program = Program("--speak")
restarted = None
rolling_since = None
for number in range(1, 76):
    if number == DOWN[0]:
        os.killpg(speechd_sid, signal.SIGTERM)
        wait_until("speech-dispatcher did not stop", 5,
                   lambda: subprocess.run(["pgrep", "-s", str(speechd_sid)], capture_output=True).returncode != 0)
    if number == DOWN[1]:
        socket = os.path.join(runtime, "speech-dispatcher", "speechd.sock")
        os.unlink(socket)
        with open(os.path.join(runtime, "speechd.log"), "ab") as log:
            restarted = subprocess.Popen(os.environ["TAMAKORO_SPEECHD_START"].split(), stdin=subprocess.DEVNULL,
                                         stdout=log, stderr=log, start_new_session=True)
        wait_until("speech-dispatcher did not start again", 10, lambda: os.path.exists(socket))
    n, draw = draw_once(program, number, rolling_since)
    rolling_since = None
    last = number == 75
    if DOWN[0] <= number < DOWN[1]:
        time.sleep(1.0)
        said = speech.between(draw)
        moments.append(("speech-dispatcher gone", said, None))
        if said:
            fail("gone", f"draw {number}: said while speech-dispatcher was gone: {said}")
        continue
    if n is None:
        continue
    expected = call_of(n) + (". Game over" if last else "")
    limit = BACK if number == DOWN[1] else SAID
    u = speech.wait(draw, lambda t: True, max(limit, 1.5))
    kind = "last draw" if last else "back" if number == DOWN[1] else "cut" if number == CUT_AT else "draw"
    if u is None:
        fail("calls", f"draw {number}: nothing was said within 1.5 s of the key; {expected!r} was drawn")
        moments.append((kind, [], None))
        continue
    if not expected.startswith(u.text):
        fail("calls", f"draw {number}: {expected!r} was drawn, but {u} was said")
    if u.time - draw > limit:
        fail("delay", f"draw {number}: {u} came {(u.time - draw) * 1000:.0f} ms after the key, over {limit} s")
    if not u.language.lower().startswith("en"):
        fail("language", f"draw {number}: {u} was said in {u.language!r}, not English")
    if number == CUT_AT:
        # A roll started as the call begins cuts it off at once.
        time.sleep(0.05)
        rolling_since = keyboard.press("space")
        speech.whole(u)
        if u.cut is None or u.cut - rolling_since > CUT:
            fail("cut", f"draw {number}: the roll {CUT} s after its key had not cut off {u}")
        moments.append((kind, [u], u.time - draw))
        moments.append(("roll cut it", [], (u.cut - rolling_since) if u.cut else None))
        continue
    # The last call's pieces (below) come up to 0.35 s apart on a busy
    # machine.
    said = settled(draw, 1.0 if last else GAP)
    # speech-dispatcher's generic module, the stand-in's, hands a text over
    # in pieces at its full stops.
    if " ".join(x.text for x in said) != expected:
        fail("once", f"draw {number}: said {said}, not {expected!r} once")
    if any(not speech.whole(x) for x in said):
        fail("calls", f"draw {number}: {said} was cut off")
    moments.append((kind, said, u.time - draw))

# The end box, closed; the game is over and nothing more is said.
time.sleep(0.3)
closed = keyboard.press("Return")
time.sleep(1.0)
if speech.between(closed):
    fail("end", f"said after the end box closed: {speech.between(closed)}")

printed = program.printed()
if len(printed) != 1 or not SILENT_LINE.match(printed[0]):
    fail("stderr", f"the program printed {printed} on stderr, not one line saying the calls cannot be spoken")
program.end()
if restarted:
    os.killpg(restarted.pid, signal.SIGTERM)
    restarted.wait(10)

print()
print(f"{'moment':<23} {'times':>5} {'median':>7} {'max':>7}  what was said (how often)")
kinds = []
for m in moments:
    if m[0] not in kinds:
        kinds.append(m[0])
for kind in kinds:
    rows = [m for m in moments if m[0] == kind]
    delays = [m[2] for m in rows if m[2] is not None]
    median = f"{statistics.median(delays) * 1000:.0f} ms" if delays else "-"
    longest = f"{max(delays) * 1000:.0f} ms" if delays else "-"
    texts = {}
    for m in rows:
        for u in m[1]:
            t = re.sub(r"^[BINGO] \d+\b", "<call>", u.text) + (" [cut off]" if u.cut else "")
            texts[t] = texts.get(t, 0) + 1
    said = " | ".join(f'"{t}"' + (f" ×{c}" if c > 1 else "") for t, c in texts.items()) or "nothing"
    print(f"{kind:<23} {len(rows):>5} {median:>7} {longest:>7}  {said}")
print("(median and max: from the draw key to the start of the call; for \"roll cut it\", from the roll's key "
      "to the cut)")
print(f"the program printed: {printed}")
print(f"the test took {time.monotonic() - started:.0f} s")
if failures:
    print()
    for what, messages in failures.items():
        print(f"FAIL: {what}: {len(messages)} failed; first: {messages[0]}")
    sys.exit(1)
print("PASS: voice")
