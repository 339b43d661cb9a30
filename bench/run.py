#!/usr/bin/env python3
"""Runs the benchmarks and prints one table: bench/run.py BUILD-DIR [STEP...].

Needs a display and a sound server (scripts/bench starts both). Every
figure is a median over repeated runs, and is set against a baseline
measured in the same run: a bare Qt window with the same controls for
start-up and memory, FluidSynth's own player for CPU, one audio period for
the music's onset and release, the timers' own intervals for timing."""
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1])
caller = os.path.join(build, "bin", "caller_bench")
floor = os.path.join(build, "bin", "floor_bench")
make_midi = os.path.join(build, "bin", "make_midi")
# Every figure is taken with TimGM6mb, the soundfont the tests use; memory
# also with FluidR3_GM, which becomes the system's default wherever it is
# installed.
soundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2"
FLUIDR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
MiB = 1024 * 1024
rows = []
period_frames = 64  # the caller's audio block, read by onset()


def run(program, mode, folder, font=soundfont):
    started = time.monotonic_ns()
    out = subprocess.run([program, mode, font], cwd=folder, capture_output=True, text=True,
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


def preset_sample_bytes(path, presets):
    """The bytes of 16-bit sample data that the (bank, program) presets use,
    each sample once, from the soundfont's own preset, instrument and sample
    tables."""
    tables = {}
    with open(path, "rb") as f:
        riff, _, kind = struct.unpack("<4sI4s", f.read(12))
        assert riff == b"RIFF" and kind == b"sfbk"
        while len(header := f.read(12)) == 12:
            _, size, name = struct.unpack("<4sI4s", header)
            if name != b"pdta":
                f.seek(size - 4, 1)
                continue
            end = f.tell() + size - 4
            while f.tell() < end:
                chunk, length = struct.unpack("<4sI", f.read(8))
                tables[chunk.decode()] = f.read(length)

    def records(name, size, fmt):
        data = tables[name]
        return [struct.unpack_from(fmt, data, i) for i in range(0, len(data) - size + 1, size)]

    phdr = records("phdr", 38, "<20sHHH")
    pbag, ibag = records("pbag", 4, "<HH"), records("ibag", 4, "<HH")
    pgen, igen = records("pgen", 4, "<HH"), records("igen", 4, "<HH")
    inst = records("inst", 22, "<20sH")
    shdr = records("shdr", 46, "<20sII")

    def generated(bags, gens, first, last, oper):
        return {amount for b in range(first, last)
                for op, amount in gens[bags[b][0]:bags[b + 1][0]] if op == oper}

    samples = set()
    for i, (_, program, bank, bag) in enumerate(phdr[:-1]):
        if (bank, program) in presets:
            for instrument in generated(pbag, pgen, bag, phdr[i + 1][3], 41):
                samples |= generated(ibag, igen, inst[instrument][1], inst[instrument + 1][1], 53)
    return sum((shdr[s][2] - shdr[s][1]) * 2 for s in samples)


def memory(folder, runs=5):
    base = statistics.median(int(run(floor, "memory", folder)[1]["idle"][0]) for _ in range(runs))
    fonts = [("TimGM6mb", soundfont, 16 * MiB)]
    if os.path.exists(FLUIDR3):
        # The bench's music plays the piano, bank 0 program 0.
        piano = preset_sample_bytes(FLUIDR3, {(0, 0)})
        print(f"FluidR3_GM's piano: {piano / MiB:.1f} MiB of samples", file=sys.stderr)
        fonts.append(("FluidR3_GM", FLUIDR3, 8 * MiB + piano))
    for name, font, allowed in fonts:
        idle, playing = [], []
        for _ in range(runs):
            figures = run(caller, "memory", folder, font)[1]
            idle.append(int(figures["idle"][0]))
            playing.append(int(figures["playing"][0]))
        idle, playing = statistics.median(idle), statistics.median(playing)
        row(f"resident memory, {name}, before the first roll", f"{idle / MiB:.1f} MiB",
            f"{base / MiB:.1f} MiB", f"+{(idle - base) / MiB:.1f} MiB", "+8 MiB", idle - base <= 8 * MiB)
        row(f"resident memory, {name}, music playing", f"{playing / MiB:.1f} MiB",
            f"{base / MiB:.1f} MiB", f"+{(playing - base) / MiB:.1f} MiB",
            f"+{allowed / MiB:.1f} MiB", playing - base <= allowed)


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
    steps = [globals()[name] for name in sys.argv[2:]] or [startup, memory, handlers, onset, timing, cpu]
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([make_midi, os.path.join(folder, "BGM.mid"), "2000"], check=True)
        for step in steps:
            print(f"measuring {step.__name__} ...", file=sys.stderr, flush=True)
            step(folder)
    head = ("measure", "Tamakoro", "baseline", "against it", "goal", "met")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    for r in [head, tuple("-" * w for w in widths)] + rows:
        print(" | ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip())


main()
