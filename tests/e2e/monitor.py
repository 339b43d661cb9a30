#!/usr/bin/env python3
"""The sink's monitor with times: what the sink played, and when.

monitor.py record SINK FILE
    Records the monitor of SINK (s16le, stereo, 44.1 kHz) into FILE.raw until
    it is stopped (TERM), and writes FILE.times: a line "FRAMES NS" for each
    chunk, the frames recorded so far and the CLOCK_MONOTONIC time at which
    the chunk arrived. The recorder does not keep the sink awake (it is left
    out of the sink's idle check), so the sink may suspend while it records;
    the chunk times bridge the gaps that leaves.

monitor.py onset FILE START_NS...
    For each start time, the milliseconds to the first audible frame after
    it (or "none"): an upper bound, since a frame's time is taken to be the
    moment its chunk arrived.

monitor.py levels FILE FROM:TO...
    The RMS level (16-bit scale) of each span, times in seconds on the same
    clock: 0 where the sink played nothing at all.

monitor.py last FILE FROM_NS TO_NS
    The milliseconds from FROM_NS to the last frame before TO_NS that is not
    exactly zero, or "silent" when there is none.
"""
import array
import ctypes
import math
import sys
import time

RATE = 44100
CHANNELS = 2
AUDIBLE = 64  # a sample this far from zero on the 16-bit scale is sound


def record(sink, path):
    pa = ctypes.CDLL("libpulse.so.0")
    p = ctypes.c_void_p
    for name, restype, argtypes in (
            ("pa_mainloop_new", p, []),
            ("pa_mainloop_get_api", p, [p]),
            ("pa_mainloop_iterate", ctypes.c_int, [p, ctypes.c_int, p]),
            ("pa_context_new", p, [p, ctypes.c_char_p]),
            ("pa_context_connect", ctypes.c_int, [p, ctypes.c_char_p, ctypes.c_int, p]),
            ("pa_context_get_state", ctypes.c_int, [p]),
            ("pa_stream_new", p, [p, ctypes.c_char_p, p, p]),
            ("pa_stream_connect_record", ctypes.c_int, [p, ctypes.c_char_p, p, ctypes.c_int]),
            ("pa_stream_get_state", ctypes.c_int, [p]),
            ("pa_stream_readable_size", ctypes.c_size_t, [p]),
            ("pa_stream_peek", ctypes.c_int, [p, ctypes.POINTER(p), ctypes.POINTER(ctypes.c_size_t)]),
            ("pa_stream_drop", ctypes.c_int, [p])):
        getattr(pa, name).restype = restype
        getattr(pa, name).argtypes = argtypes

    class SampleSpec(ctypes.Structure):
        _fields_ = [("format", ctypes.c_int), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]

    class BufferAttr(ctypes.Structure):
        _fields_ = [(name, ctypes.c_uint32) for name in ("maxlength", "tlength", "prebuf", "minreq", "fragsize")]

    S16LE, CONTEXT_READY, STREAM_READY = 3, 4, 2
    ADJUST_LATENCY, DONT_INHIBIT_AUTO_SUSPEND = 0x2000, 0x8000
    frame = 2 * CHANNELS

    loop = pa.pa_mainloop_new()
    context = pa.pa_context_new(pa.pa_mainloop_get_api(loop), b"tamakoro-test-monitor")
    if pa.pa_context_connect(context, None, 0, None) < 0:
        sys.exit("monitor.py: no sound server")
    while (state := pa.pa_context_get_state(context)) != CONTEXT_READY:
        if state > CONTEXT_READY or pa.pa_mainloop_iterate(loop, 1, None) < 0:
            sys.exit("monitor.py: could not connect to the sound server")
    sample_format = SampleSpec(S16LE, RATE, CHANNELS)
    # Chunks of 5 ms, so that a frame's time is known to within that.
    attr = BufferAttr(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, RATE * frame // 200)
    stream = pa.pa_stream_new(context, b"monitor", ctypes.byref(sample_format), None)
    if pa.pa_stream_connect_record(stream, f"{sink}.monitor".encode(), ctypes.byref(attr),
                                   ADJUST_LATENCY | DONT_INHIBIT_AUTO_SUSPEND) < 0:
        sys.exit("monitor.py: could not record")

    frames = 0
    data, size = p(), ctypes.c_size_t()
    # The files are there once the stream is asked for, which is what the
    # tests wait for; on PipeWire the stream is ready only once the sink
    # runs, which a recorder that lets it suspend does not make it do.
    with open(path + ".raw", "wb", buffering=0) as raw, open(path + ".times", "w") as times:
        while (state := pa.pa_stream_get_state(stream)) != STREAM_READY:
            if state > STREAM_READY or pa.pa_mainloop_iterate(loop, 1, None) < 0:
                sys.exit(f"monitor.py: could not record {sink}.monitor")
        while pa.pa_mainloop_iterate(loop, 1, None) >= 0:
            arrived = time.monotonic_ns()
            while pa.pa_stream_readable_size(stream) > 0:
                if pa.pa_stream_peek(stream, ctypes.byref(data), ctypes.byref(size)) < 0:
                    sys.exit("monitor.py: reading failed")
                if size.value == 0:
                    break
                if data.value:  # not a hole
                    raw.write(ctypes.string_at(data, size.value))
                    frames += size.value // frame
                    print(f"{frames} {arrived}", file=times, flush=True)
                pa.pa_stream_drop(stream)
            if pa.pa_stream_get_state(stream) != STREAM_READY:
                sys.exit("monitor.py: the recording ended")


class Recording:
    """A recording and the time of each of its frames."""

    def __init__(self, path):
        with open(path + ".raw", "rb") as f:
            self.samples = array.array("h", f.read())
        # (first frame, frames, arrival) of each chunk
        self.chunks = []
        previous = 0
        with open(path + ".times") as f:
            for line in f:
                frames, ns = (int(v) for v in line.split())
                if frames > previous:
                    self.chunks.append((previous, frames - previous, ns))
                previous = frames

    def spans(self, after_ns, before_ns=None):
        """(first frame, end frame, time) of each chunk in the time span. A
        frame's time is when its chunk arrived: no earlier than the sink
        played it, and later by at most the chunk's length (5 ms asked for;
        PipeWire may deliver a whole cycle of its graph at once)."""
        for first, count, arrived in self.chunks:
            if arrived < after_ns:
                continue
            if before_ns is not None and arrived >= before_ns:
                break
            yield first, first + count, arrived

    def frames(self, after_ns=0, before_ns=None):
        """(time in ns, largest magnitude of its channels) of each frame in
        the time span."""
        for begin, end, t in self.spans(after_ns, before_ns):
            for i in range(begin, end):
                yield t, max(abs(v) for v in self.samples[i * CHANNELS:(i + 1) * CHANNELS])

    def first_audible(self, after_ns):
        """The time of the first audible frame after the moment, or None;
        what frames() gives, a chunk at a time."""
        for begin, end, t in self.spans(after_ns):
            part = self.samples[begin * CHANNELS:end * CHANNELS]
            if max(part) >= AUDIBLE or min(part) <= -AUDIBLE:
                return t
        return None

    def last_sound(self, after_ns, before_ns):
        """The time of the last frame in the time span that is not exactly
        zero, or None; what frames() gives, a chunk at a time."""
        last = None
        for begin, end, t in self.spans(after_ns, before_ns):
            part = self.samples[begin * CHANNELS:end * CHANNELS]
            if part.count(0) != len(part):
                last = t
        return last

    def level(self, after_ns, before_ns):
        """The RMS level of the time span on the 16-bit scale; 0 where the
        sink played nothing at all (suspended, or idle)."""
        total, count = 0, 0
        for begin, end, _ in self.spans(after_ns, before_ns):
            part = self.samples[begin * CHANNELS:end * CHANNELS]
            total += sum(v * v for v in part)
            count += len(part)
        return math.sqrt(total / count) if count else 0.0


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "record":
        record(sys.argv[2], sys.argv[3])
        return
    rec = Recording(path)
    if command == "onset":
        for start in (int(v) for v in sys.argv[3:]):
            first = rec.first_audible(start)
            print("none" if first is None else f"{(first - start) / 1e6:.1f}")
    elif command == "last":
        start, end = int(sys.argv[3]), int(sys.argv[4])
        last = rec.last_sound(start, end)
        print("silent" if last is None else f"{(last - start) / 1e6:.1f}")
    elif command == "levels":
        for span in sys.argv[3:]:
            start, end = (int(float(t) * 1e9) for t in span.split(":"))
            print(f"{rec.level(start, end):.1f}")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
