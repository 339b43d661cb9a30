#!/usr/bin/env python3
"""Runs the benchmarks and prints one table: bench/run.py BUILD-DIR.

Needs a display and a sound server (scripts/bench starts both). Every
figure is a median over repeated runs, and is set against a baseline
measured in the same run: a bare Qt window with the same controls for
start-up and memory, FluidSynth's own player for CPU, one audio period for
the music's onset and release, the timers' own intervals for timing."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1])
caller = os.path.join(build, "bin", "caller_bench")
floor = os.path.join(build, "bin", "floor_bench")
make_midi = os.path.join(build, "bin", "make_midi")
soundfont = "/usr/share/sounds/sf2/default-GM.sf2"
MiB = 1024 * 1024
rows = []
period_frames = 64  # the caller's audio block, read by onset()


def run(program, mode, folder):
    started = time.monotonic_ns()
    out = subprocess.run([program, mode], cwd=folder, capture_output=True, text=True,
                         timeout=120, check=True).stdout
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
    rows.append((measure, figure, baseline, relation, goal, "yes" if met else "NO"))


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def startup(folder, runs=15):
    times = {caller: [], floor: []}
    for _ in range(runs):
        for program in (floor, caller):
            started, figures = run(program, "startup", folder)
            times[program].append((int(figures["painted"][0]) - started) / 1e6)
    ours, base = statistics.median(times[caller]), statistics.median(times[floor])
    row("start-up to first paint", f"{ours:.1f} ms", f"{base:.1f} ms", f"x{ours / base:.2f}",
        "x1.10", ours / base <= 1.10)


def memory(folder, runs=5):
    base = statistics.median(int(run(floor, "memory", folder)[1]["idle"][0]) for _ in range(runs))
    idle, playing = [], []
    for _ in range(runs):
        figures = run(caller, "memory", folder)[1]
        idle.append(int(figures["idle"][0]))
        playing.append(int(figures["playing"][0]))
    idle, playing = statistics.median(idle), statistics.median(playing)
    row("resident memory, before the first roll", f"{idle / MiB:.1f} MiB", f"{base / MiB:.1f} MiB",
        f"+{(idle - base) / MiB:.1f} MiB", "+8 MiB", idle - base <= 8 * MiB)
    row("resident memory, music playing", f"{playing / MiB:.1f} MiB", f"{base / MiB:.1f} MiB",
        f"+{(playing - base) / MiB:.1f} MiB", "+16 MiB", playing - base <= 16 * MiB)


def handlers(folder, runs=5):
    clicks, first = [], []
    for _ in range(runs):
        figures = run(caller, "handlers", folder)[1]
        clicks += [int(v) / 1e6 for key in ("start", "stop") for v in figures[key]]
        first += [int(v) / 1e6 for key in ("first-start", "first-stop") for v in figures[key]]
    p99 = percentile(clicks + first, 99)
    row("Start/Stop handler, p99", f"{p99:.2f} ms", "", f"max first roll {max(first):.2f} ms",
        "2 ms", p99 <= 2 and max(first) <= 2)


def onset(folder):
    figures = run(caller, "onset", folder)[1]
    global period_frames
    frames, rate = (int(v) for v in figures["period"][0].split())
    period_frames = frames
    period = frames / rate * 1000
    for key, name in (("onset", "music onset, Start to sound"), ("release", "music release, Stop to silence")):
        values = [int(v) / 1e6 for v in figures[key]]
        p99 = percentile(values, 99)
        row(name, f"{statistics.median(values):.1f} ms (p99 {p99:.1f})", f"period {period:.1f} ms",
            f"{p99 - period:+.1f} ms", "period +10 ms", p99 <= period + 10)


def timing(folder):
    figures = run(caller, "timing", folder)[1]
    for key, interval in (("roll", 60), ("blink", 400)):
        ticks = [int(v) / 1e6 for v in figures[key]]
        gaps = [b - a for a, b in zip(ticks, ticks[1:])]
        off = percentile([abs(g - interval) for g in gaps], 99)
        drift = (ticks[-1] - ticks[0]) - interval * len(gaps)
        row(f"{key} tick interval", f"{statistics.median(gaps):.2f} ms (p99 off {off:.2f})",
            f"{interval} ms", f"drift {drift:+.1f} ms over {len(gaps)}", "p99 off 5 ms, no drift",
            off <= 5 and abs(drift) <= 5)


def cpu(folder, runs=3):
    shares = {"idle": [], "rolling": [], "blinking": [], "rolling-silent": []}
    for _ in range(runs):
        figures = run(caller, "cpu", folder)[1]
        for key in shares:
            shares[key].append(float(figures[key][0]))
    reference = []
    for _ in range(runs):
        # The same audio block size as the caller's, so both do the same work.
        player = subprocess.Popen(["fluidsynth", "-a", "pulseaudio", "-o", f"audio.period-size={period_frames}",
                                   "-n", "-i", "-q", soundfont,
                                   os.path.join(folder, "BGM.mid")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.5)
        ticks, start = cpu_ticks(player.pid), time.monotonic()
        time.sleep(5)
        reference.append((cpu_ticks(player.pid) - ticks) / os.sysconf("SC_CLK_TCK") / (time.monotonic() - start))
        player.kill()
        player.wait()
    base = statistics.median(reference)
    idle, rolling, blinking, window = (statistics.median(shares[k])
                                       for k in ("idle", "rolling", "blinking", "rolling-silent"))
    row("CPU at rest", f"{idle * 100:.2f} % of a core", "", "", "close to 0", idle <= 0.005)
    row("CPU rolling with music", f"{rolling * 100:.2f} %", f"fluidsynth CLI {base * 100:.2f} %",
        f"{(rolling - base) * 100:+.2f} points", "+2 points", rolling <= base + 0.02)
    row("CPU blinking", f"{blinking * 100:.2f} %", "", "", "close to 0", blinking <= 0.005)
    row("CPU rolling without music", f"{window * 100:.2f} %", "", "the window alone", "", True)


def main():
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([make_midi, os.path.join(folder, "BGM.mid"), "2000"], check=True)
        for step in (startup, memory, handlers, onset, timing, cpu):
            print(f"measuring {step.__name__} ...", file=sys.stderr, flush=True)
            step(folder)
    head = ("measure", "Tamakoro", "baseline", "against it", "goal", "met")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    for r in [head, tuple("-" * w for w in widths)] + rows:
        print(" | ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())


main()
