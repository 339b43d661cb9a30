#!/usr/bin/env python3
"""Runs the benchmarks and prints one table:
bench/run.py BUILD-DIR [--servers=pulseaudio,pipewire] [STEP...].

Needs a display (scripts/bench starts one) and starts a sound server of its
own with a null sink for each one named: PulseAudio, and PipeWire with
WirePlumber and pipewire-pulse. Every figure is a median over repeated runs,
and is set against a baseline measured in the same run: a bare Qt window with
the same controls and FluidSynth's own floor for start-up and memory,
FluidSynth's own player and the sound server alone for CPU (the server's CPU
counted beside the program's), one audio period for the music's onset and
release in the process, the timers' own intervals for timing."""
import array
import math
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from contextlib import contextmanager

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import monitor  # noqa: E402  the sink's monitor with times

build = os.path.abspath(sys.argv[1])
caller = os.path.join(build, "bin", "caller_bench")
floor = os.path.join(build, "bin", "floor_bench")
fluid_floor = os.path.join(build, "bin", "fluid_floor")
e2e = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e")
make_midi = os.path.join(build, "bin", "make_midi")
# Every figure is taken with TimGM6mb, the soundfont the tests use; memory
# also with FluidR3_GM, which becomes the system's default wherever it is
# installed.
soundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2"
FLUIDR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
MiB = 1024 * 1024
rows = []
SINK = "tamakoro_bench"
SERVER_NAMES = {"pulseaudio": "PulseAudio", "pipewire": "PipeWire"}
# The buffer that the program's stream asks for (PulseOutput): its target
# length and its requests, in ms at 44.1 kHz.
PLAIN_TLENGTH_MS, PLAIN_MINREQ_MS = 93, 23


def run(program, mode, folder, font=soundfont, server=None, rolls=None, roll_ms=None):
    env = dict(os.environ)
    if server:
        env["TAMAKORO_BENCH_SERVER_PIDS"] = " ".join(str(p) for p in server.pids())
    started = time.monotonic_ns()
    args = [program, mode, font] + [str(v) for v in (rolls, roll_ms) if v is not None]
    out = subprocess.run(args, cwd=folder, capture_output=True, text=True,
                         timeout=180, check=True, env=env).stdout
    figures = {}
    for line in out.splitlines():
        key, value = line.split(" ", 1)
        if key == "error":
            sys.exit(f"{os.path.basename(program)} {mode}: {value}")
        figures.setdefault(key, []).append(value)
    return started, figures


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


def row(measure, figure, baseline, relation, goal, met):
    """met: whether the goal is met, or a word of its own for a verdict that
    the figures leave open."""
    rows.append((measure, figure, baseline, relation, goal, met if isinstance(met, str) else "yes" if met else "NO"))


def cpu_seconds(pids):
    """The CPU time so far of the processes, every thread."""
    ns = 0
    for pid in pids:
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                    ns += int(f.read().split()[0])
            except FileNotFoundError:
                pass  # a thread that ended meanwhile
    return ns / 1e9


def cpu_share(pids, seconds):
    """The processes' CPU over that long, as a fraction of one core."""
    cpu, start = cpu_seconds(pids), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(pids) - cpu) / (time.monotonic() - start)


class SoundServer:
    """A sound server of the bench's own with a null sink, started with
    tests/e2e's scripts in a runtime folder of its own."""

    def __init__(self, kind, folder):
        self.kind, self.name = kind, SERVER_NAMES[kind]
        self.runtime = os.path.join(folder, "runtime-" + kind)
        script = {"pulseaudio": "pulse-null-sink.sh", "pipewire": "pipewire-null-sink.sh"}[kind]
        os.makedirs(self.runtime)
        os.environ["XDG_RUNTIME_DIR"] = self.runtime
        os.environ["PULSE_SERVER"] = "unix:" + os.path.join(self.runtime, "pulse", "native")
        self.log = open(os.path.join(folder, kind + ".log"), "w")
        self.process = subprocess.Popen([os.path.join(e2e, script), SINK], stdout=self.log, stderr=self.log)
        for _ in range(100):
            if self.state() is not None:
                return
            time.sleep(0.1)
        self.stop()
        sys.exit(f"{self.name} did not start: see {self.log.name}")

    def state(self):
        """The sink's state: RUNNING, IDLE or SUSPENDED; None while there is
        no such sink."""
        sinks = subprocess.run(["pactl", "list", "sinks", "short"], capture_output=True, text=True).stdout
        return next((line.split()[-1] for line in sinks.splitlines() if line.split()[1:2] == [SINK]), None)

    def wait_suspended(self, seconds=15):
        end = time.monotonic() + seconds
        while self.state() != "SUSPENDED":
            if time.monotonic() > end:
                sys.exit(f"{self.name}'s sink did not suspend within {seconds} s")
            time.sleep(0.05)

    def pids(self):
        """The server's processes: PulseAudio's one, or pipewire, WirePlumber
        and pipewire-pulse (with their bus), children of the script."""
        if self.kind == "pulseaudio":
            return [self.process.pid]
        with open(f"/proc/{self.process.pid}/task/{self.process.pid}/children") as f:
            return [int(p) for p in f.read().split()]

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.log.close()


@contextmanager
def recording(folder, server, rest=True):
    """The sink's monitor, recorded with times while the block runs. The
    recorder does not keep the sink awake, but on PulseAudio connecting it
    wakes a suspended sink; with `rest` the block starts once the sink has
    suspended again, as a desktop's sink is when nothing has played for a
    while."""
    path = os.path.join(folder, "monitor")
    recorder = subprocess.Popen([sys.executable, monitor.__file__, "record", SINK, path])
    time.sleep(0.5)
    try:
        if rest:
            server.wait_suspended()
        yield path
    finally:
        recorder.terminate()
        recorder.wait()


@contextmanager
def sink_states(server):
    """The sink's state while the block runs, polled every 50 ms: the
    yielded function gives the state of the last poll that had its answer
    before a time in ns."""
    seen, done = [], threading.Event()

    def poll():
        while not done.is_set():
            state = server.state()
            seen.append((time.monotonic_ns(), state))
            time.sleep(0.05)

    poller = threading.Thread(target=poll)
    poller.start()
    try:
        yield lambda ns: next((state for t, state in reversed(seen) if t < ns), None)
    finally:
        done.set()
        poller.join()


def sink_onset(path, starts):
    """Milliseconds from each start to the first audible frame that the
    sink's monitor recorded: an upper bound, since a frame's time is its
    chunk's arrival."""
    sink = monitor.Recording(path)
    values = []
    for started in starts:
        first = next((t for t, level in sink.frames(started) if level >= monitor.AUDIBLE), None)
        values.append(float("inf") if first is None else (first - started) / 1e6)
    return values


def median_interval(values):
    """The 95 % confidence interval of the median of the values, from their
    order statistics (no assumption about their distribution)."""
    values, n = sorted(values), len(values)
    half = 0.98 * math.sqrt(n)
    return values[max(0, math.floor(n / 2 - half) - 1)], values[min(n - 1, math.ceil(n / 2 + 1 + half) - 1)]


def quartiles(values):
    return percentile(values, 25), percentile(values, 75)


def startup(folder, server, least=20, most=100, batch=10, goal=1.10):
    """The program's start-up against the floor's, in pairs of one run each,
    one right after the other and in turns first, so that what else the
    machine does meanwhile slows both alike; each pair gives the ratio of
    its two times. Pairs are added until the median ratio's 95 % interval
    lies on one side of the goal, which gives the verdict, or there are
    `most`: then the machine was too busy to tell, and says so rather than
    let the noise decide. The spread of the pairs is printed beside it."""
    for program in (floor, caller):  # the first run of each reads its libraries from the disk
        run(program, "startup", folder)
    times, ratios = {caller: [], floor: []}, []
    while len(ratios) < least or (len(ratios) < most and
                                  median_interval(ratios)[0] <= goal < median_interval(ratios)[1]):
        for _ in range(batch):
            order = (floor, caller) if len(ratios) % 2 == 0 else (caller, floor)
            pair = {}
            for program in order:
                started, figures = run(program, "startup", folder)
                pair[program] = (int(figures["painted"][0]) - started) / 1e6
                times[program].append(pair[program])
            ratios.append(pair[caller] / pair[floor])

    def spread(values, unit, form):
        low, high = quartiles(values)
        return f"{form.format(statistics.median(values))}{unit} (middle half {form.format(low)}-{form.format(high)})"

    ratio = statistics.median(ratios)
    low, high = median_interval(ratios)
    verdict = "yes" if high <= goal else "NO" if low > goal else "unsure: too noisy"
    row("start-up to first paint", spread(times[caller], " ms", "{:.1f}"), spread(times[floor], " ms", "{:.1f}"),
        f"x{ratio:.2f} over {len(ratios)} pairs: middle half x{quartiles(ratios)[0]:.2f}-x{quartiles(ratios)[1]:.2f},"
        f" median within x{low:.2f}-x{high:.2f}", f"x{goal:.2f}", verdict)


def memory(folder, server, runs=5):
    """Against a bare Qt window plus FluidSynth's own floor: what a program
    on libfluidsynth alone holds with the same settings and soundfont and an
    output open, before music and while the same music plays."""
    base = statistics.median(int(run(floor, "memory", folder)[1]["idle"][0]) for _ in range(runs))
    fonts = [("TimGM6mb", soundfont)]
    if os.path.exists(FLUIDR3):
        fonts.append(("FluidR3_GM", FLUIDR3))
    for name, font in fonts:
        figures = {"idle": [], "playing": []}
        floors = {"idle": [], "playing": []}
        for _ in range(runs):
            for program, into in ((caller, figures), (fluid_floor, floors)):
                if program == fluid_floor:
                    out = subprocess.run([fluid_floor, font, os.path.join(folder, "BGM.mid")], capture_output=True,
                                         text=True, timeout=120, check=True).stdout
                    got = dict(line.split(" ", 1) for line in out.splitlines())
                    if "error" in got:
                        sys.exit(f"fluid_floor: {got['error']}")
                else:
                    got = {k: v[0] for k, v in run(caller, "memory", folder, font)[1].items()}
                for key in into:
                    into[key].append(int(got[key]))
        for key, when in (("idle", "before the first roll"), ("playing", "music playing")):
            ours, fluid = statistics.median(figures[key]), statistics.median(floors[key])
            over = ours - base - fluid
            row(f"resident memory, {name}, {when}", f"{ours / MiB:.1f} MiB",
                f"Qt window {base / MiB:.1f} + FluidSynth {fluid / MiB:.1f} MiB",
                f"{over / MiB:+.1f} MiB (window {(ours - base) / MiB:+.1f})", "+3 MiB", over <= 3 * MiB)


def handlers(folder, server, runs=5, first_runs=20):
    """A game's worth of rolls in each of `runs` runs; the first roll, which
    comes while the music thread loads the synthesizer, in those and in
    `first_runs` more runs of the first roll alone."""
    clicks, first = [], []
    for i in range(runs + first_runs):
        figures = run(caller, "handlers", folder, rolls=None if i < runs else 0)[1]
        clicks += [int(v) / 1e6 for key in ("start", "stop") for v in figures.get(key, [])]
        first += [int(v) / 1e6 for key in ("first-start", "first-stop") for v in figures[key]]
    p99 = percentile(clicks + first, 99)
    row("Start/Stop handler, p99", f"{p99:.2f} ms", "", f"max first roll {max(first):.2f} ms",
        "2 ms", p99 <= 2 and max(first) <= 2)


def sink_release(path, stops, starts):
    """Milliseconds from each stop to the last frame that the sink's monitor
    recorded not exactly zero, before the next start; 0 where none came."""
    sink = monitor.Recording(path)
    values = []
    for i, stopped in enumerate(stops):
        before = starts[i + 1] if i + 1 < len(starts) else stopped + 1_000_000_000
        last = sink.last_sound(stopped, before)
        values.append(0.0 if last is None else (last - stopped) / 1e6)
    return values


def onset(folder, server):
    """Rolls one after another, and after rests in which the sink suspends;
    each is counted at the sink with the sink's state at its Start."""
    with recording(folder, server) as path, sink_states(server) as state_at:
        figures = run(caller, "onset", folder, server=server)[1]
        states = [state_at(int(v)) for v in figures["started"]]
    frames, rate = (int(v) for v in figures["period"][0].split())
    period = frames / rate * 1000
    for key, name in (("onset", "music onset, Start to sound"), ("release", "music release, Stop to silence")):
        values = [int(v) / 1e6 for v in figures[key]]
        p99 = percentile(values, 99)
        row(f"{name}, in the process ({server.name})", f"{statistics.median(values):.1f} ms (p99 {p99:.1f})",
            f"period {period:.1f} ms", f"{p99 - period:+.1f} ms", "period +10 ms", p99 <= period + 10)
    values = sink_onset(path, [int(v) for v in figures["started"]])
    for asleep, name in ((True, "sink suspended"), (False, "sink awake")):
        picked = [v for v, state in zip(values, states) if (state == "SUSPENDED") == asleep]
        if not picked:
            row(f"music onset at the sink, {name} ({server.name})", "no such roll", "", "", "p99 25 ms", False)
            continue
        p99 = percentile(picked, 99)
        row(f"music onset at the sink, {name} ({server.name})",
            f"{statistics.median(picked):.1f} ms (p99 {p99:.1f})", "", f"{len(picked)} rolls", "p99 25 ms", p99 <= 25)
    starts = [int(v) for v in figures["started"]]
    values = sink_release(path, [int(v) for v in figures["stopped"]], starts)
    p99 = percentile(values, 99)
    row(f"music release at the sink ({server.name})", f"{statistics.median(values):.1f} ms (p99 {p99:.1f})",
        "", f"{len(values)} draws", "p99 80 ms", p99 <= 80)
    if server.kind == "pulseaudio":
        woken_sink(folder, server)


def woken_sink(folder, server, runs=5):
    """The first roll on a null sink that a client without a latency (the
    recorder) has just woken from suspension: PulseAudio's null sink then
    renders its longest block, two seconds, and rewinds it for a new stream
    only as far as that stream's own latency. A plain stream with the
    program's buffer, started as long after the wake-up, is the baseline."""
    tone = os.path.join(folder, "tone.raw")
    with open(tone, "wb") as f:
        f.write(array.array("h", (int(8000 * math.sin(2 * math.pi * 440 * (i // 2) / 44100))
                                  for i in range(2 * 44100))).tobytes())
    ours, plain = [], []
    for _ in range(runs):
        server.wait_suspended()
        with recording(folder, server, rest=False) as path:
            woken = time.monotonic_ns()
            # A roll of 2.5 s, longer than the sink's block.
            figures = run(caller, "onset", folder, server=server, rolls=1, roll_ms=2500)[1]
        started = int(figures["started"][0])
        ours += sink_onset(path, [started])
        server.wait_suspended()
        with recording(folder, server, rest=False) as path:
            time.sleep(max(0, started - woken) / 1e9)
            launched = time.monotonic_ns()
            with open(tone, "rb") as f:
                subprocess.run(["pacat", f"--device={SINK}", "--format=s16le", "--rate=44100", "--channels=2",
                                f"--latency-msec={PLAIN_TLENGTH_MS}", f"--process-time-msec={PLAIN_MINREQ_MS}"],
                               stdin=f, timeout=30, check=True)
        plain += sink_onset(path, [launched])
    row(f"music onset at the sink, null sink just woken ({server.name})",
        f"{statistics.median(ours):.1f} ms (max {max(ours):.1f})",
        f"a plain stream {statistics.median(plain):.1f} ms (max {max(plain):.1f})",
        f"{statistics.median(ours) - statistics.median(plain):+.1f} ms", "max +80 ms", max(ours) <= max(plain) + 80)


def timing(folder, server):
    figures = run(caller, "timing", folder)[1]
    for key, interval in (("roll", 60), ("blink", 400)):
        ticks = [int(v) / 1e6 for v in figures[key]]
        gaps = [b - a for a, b in zip(ticks, ticks[1:])]
        off = percentile([abs(g - interval) for g in gaps], 99)
        drift = (ticks[-1] - ticks[0]) - interval * len(gaps)
        row(f"{key} tick interval", f"{statistics.median(gaps):.2f} ms (p99 off {off:.2f})",
            f"{interval} ms", f"drift {drift:+.1f} ms over {len(gaps)}", "p99 off 5 ms, no drift",
            off <= 5 and abs(drift) <= 5)


def cpu(folder, server, runs=3):
    """The program's CPU and the sound server's beside it, against the server
    alone (at rest) and FluidSynth's own player with the server (rolling),
    each measured side by side in the same run."""
    keys = ("idle", "rolling", "blinking", "rolling-silent")
    ours = {k: [] for k in keys}
    theirs = {k: [] for k in keys}
    alone, reference, reference_server = [], [], []
    period_frames = None
    for _ in range(runs):
        alone.append(cpu_share(server.pids(), 5))
        figures = run(caller, "cpu", folder, server=server)[1]
        period_frames = int(figures["period"][0].split()[0])
        for key in keys:
            program, sound_server = (float(v) for v in figures[key][0].split())
            ours[key].append(program)
            theirs[key].append(sound_server)
    for _ in range(runs):
        # The same audio block size as the caller's, so both do the same work.
        player = subprocess.Popen(["fluidsynth", "-a", "pulseaudio", "-o", f"audio.period-size={period_frames}",
                                   "-n", "-i", "-q", soundfont,
                                   os.path.join(folder, "BGM.mid")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.5)
        pids = server.pids()
        before, server_before, start = cpu_seconds([player.pid]), cpu_seconds(pids), time.monotonic()
        time.sleep(5)
        seconds = time.monotonic() - start
        reference.append((cpu_seconds([player.pid]) - before) / seconds)
        reference_server.append((cpu_seconds(pids) - server_before) / seconds)
        player.kill()
        player.wait()
    median = statistics.median
    alone = median(alone)
    cli, cli_server = median(reference), median(reference_server)
    name = server.name

    def both(key):
        program, sound_server = median(ours[key]), median(theirs[key])
        return program + sound_server, f"{(program + sound_server) * 100:.2f} % ({program * 100:.2f} + server {sound_server * 100:.2f})"

    for key, label, goal in (("idle", "CPU at rest", 0.003), ("blinking", "CPU blinking", 0.005)):
        total, figure = both(key)
        row(f"{label}, with {name}", figure, f"{name} alone {alone * 100:.2f} %",
            f"{(total - alone) * 100:+.2f} points", f"+{goal * 100:.1f} points", total <= alone + goal)
    total, figure = both("rolling")
    row(f"CPU rolling with music, with {name}", figure,
        f"fluidsynth CLI {(cli + cli_server) * 100:.2f} % ({cli * 100:.2f} + server {cli_server * 100:.2f})",
        f"{(total - cli - cli_server) * 100:+.2f} points", "+2 points", total <= cli + cli_server + 0.02)
    total, figure = both("rolling-silent")
    row(f"CPU rolling without music, with {name}", figure, "", "the window alone", "", True)


@contextmanager
def speech_dispatcher(folder):
    """speech-dispatcher of the bench's own, as Debian configures it but with
    espeak-ng alone, playing through the sound server's PulseAudio service
    (the bench's null sink), in the sound server's runtime folder, where the
    program's voice looks for it."""
    config = os.path.join(folder, "speechd")
    os.makedirs(os.path.join(config, "modules"), exist_ok=True)
    with open("/etc/speech-dispatcher/speechd.conf") as f:
        lines = [line for line in f if not line.strip().startswith(
            ("AudioOutputMethod", "AddModule", "DefaultModule", "LanguageDefaultModule", "DisableAutoSpawn",
             "Include"))]
    lines += ['AudioOutputMethod "pulse"\n', "DisableAutoSpawn\n",
              'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n', 'DefaultModule "espeak-ng"\n']
    with open(os.path.join(config, "speechd.conf"), "w") as f:
        f.writelines(lines)
    with open("/etc/speech-dispatcher/modules/espeak-ng.conf") as source, \
            open(os.path.join(config, "modules", "espeak-ng.conf"), "w") as f:
        f.write(source.read())
    socket = os.path.join(os.environ["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")
    env = dict(os.environ, XDG_CACHE_HOME=os.path.join(folder, "cache"), XDG_CONFIG_HOME=config)
    with open(os.path.join(folder, "speechd.log"), "w") as log:
        server = subprocess.Popen(["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", config],
                                  env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                                  start_new_session=True)
    try:
        for _ in range(100):
            if os.path.exists(socket):
                break
            time.sleep(0.1)
        else:
            sys.exit(f"speech-dispatcher did not start: see {log.name}")
        yield
    finally:
        os.killpg(server.pid, 15)
        server.wait()


def voice(folder, server):
    """The calls spoken aloud (--speak): from the draw's handler to the
    call's first sound at the sink, through speech-dispatcher and espeak-ng;
    and the draw's handler with the voice on, against the same draws without
    it, in the same conditions (speech-dispatcher up, the sink recorded)."""
    with speech_dispatcher(folder), recording(folder, server, rest=False) as path:
        figures = run(caller, "voice", folder, server=server)[1]
        unvoiced = run(caller, "unvoiced", folder, server=server)[1]
    values = sink_onset(path, [int(v) for v in figures["drawn"]])
    p99 = percentile(values, 99)
    row(f"call onset at the sink, draw to voice ({server.name})", f"{statistics.median(values):.1f} ms (p99 {p99:.1f})",
        "", f"{len(values)} draws, espeak-ng", "p99 300 ms", p99 <= 300)
    clicks = [int(v) / 1e6 for v in figures["stop"]]
    without = [int(v) / 1e6 for v in unvoiced["stop"]]
    p99, base = percentile(clicks, 99), percentile(without, 99)
    row(f"Stop handler with the voice, p99 ({server.name})", f"{p99:.2f} ms", f"without it {base:.2f} ms",
        f"{p99 - base:+.2f} ms over {len(clicks)} draws", "2 ms", p99 <= 2)


STEPS = ("startup", "memory", "handlers", "onset", "timing", "cpu", "voice")
# The steps whose figures depend on the sound server run on each one named.
PER_SERVER = ("onset", "cpu", "voice")


def main():
    servers, names = ["pulseaudio", "pipewire"], []
    for arg in sys.argv[2:]:
        if arg.startswith("--servers="):
            servers = arg.split("=", 1)[1].split(",")
        elif arg in STEPS:
            names.append(arg)
        else:
            sys.exit(f"unknown step {arg}: one of {', '.join(STEPS)}")
    names = names or list(STEPS)
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([make_midi, os.path.join(folder, "BGM.mid"), "2000"], check=True)
        for i, kind in enumerate(servers):
            server = SoundServer(kind, folder)
            try:
                for name in names:
                    if i == 0 or name in PER_SERVER:
                        print(f"measuring {name} on {server.name} ...", file=sys.stderr, flush=True)
                        globals()[name](folder, server)
            finally:
                server.stop()
    head = ("measure", "Tamakoro", "baseline", "against it", "goal", "met")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    for r in [head, tuple("-" * w for w in widths)] + rows:
        print(" | ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())


main()
