#!/usr/bin/env python3
"""Composes the example background music, BGM.mid: a snare drum roll that
swells under a bright, bouncing loop, 24 seconds of General MIDI in C major
at 140 beats a minute, climbing a step every four bars. Writes BGM.mid
beside this script, or to the path given; change the tables below and run it
again to change it."""
import os
import struct
import sys

TICKS = 480                 # a beat
TEMPO = 60_000_000 // 140   # microseconds a beat
BARS = 14                   # 24 s at 140 beats a minute, four to a bar

# (start in beats, length in beats, pitch); a two-bar loop.
LOOP = [
    (0.0, 0.5, 72), (0.5, 0.5, 76), (1.0, 0.5, 79), (1.5, 0.5, 84),
    (2.0, 0.75, 83), (2.75, 0.25, 79), (3.0, 1.0, 81),
    (4.0, 0.5, 79), (4.5, 0.5, 77), (5.0, 0.5, 76), (5.5, 0.5, 74),
    (6.0, 0.5, 76), (6.5, 0.5, 79), (7.0, 1.0, 84),
]
BASS = [(0.0, 48), (1.0, 55), (2.0, 52), (3.0, 55), (4.0, 53), (5.0, 57), (6.0, 55), (7.0, 43)]
SNARE, CRASH, KICK = 38, 49, 36

# General MIDI programs (numbered from 0) and channels; drums are channel 10.
LEAD, LEAD_PROGRAM = 0, 80      # square lead
BELLS, BELLS_PROGRAM = 1, 11    # vibraphone, an octave up
BASS_CH, BASS_PROGRAM = 2, 33   # electric bass (finger)
DRUMS = 9


def vlq(value):
    out = [value & 0x7F]
    while value > 127:
        value >>= 7
        out.insert(0, 0x80 | (value & 0x7F))
    return bytes(out)


def track(events):
    """events: (tick, bytes); written in time order, every status byte in
    full, ending with end-of-track."""
    body, now = b"", 0
    for tick, data in sorted(events, key=lambda e: (e[0], e[1][0] & 0xF0 != 0x80)):
        body += vlq(tick - now) + data
        now = tick
    body += vlq(0) + b"\xFF\x2F\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def note(channel, start, length, pitch, velocity):
    on, off = int(start * TICKS), int((start + length) * TICKS) - 1
    return [(on, bytes([0x90 | channel, pitch, velocity])),
            (off, bytes([0x80 | channel, pitch, 0]))]


def compose():
    conductor = [(0, b"\xFF\x51\x03" + TEMPO.to_bytes(3, "big")),
                 (0, b"\xFF\x58\x04\x04\x02\x18\x08"),
                 (0, b"\xFF\x03\x08Tamakoro")]
    tune = [(0, bytes([0xC0 | LEAD, LEAD_PROGRAM])), (0, bytes([0xC0 | BELLS, BELLS_PROGRAM])),
            (0, bytes([0xB0 | LEAD, 7, 80])), (0, bytes([0xB0 | BELLS, 7, 70]))]
    bass = [(0, bytes([0xC0 | BASS_CH, BASS_PROGRAM])), (0, bytes([0xB0 | BASS_CH, 7, 100]))]
    drums = []
    for bar in range(0, BARS, 2):
        at = bar * 4.0
        lift = (bar // 4) * 2          # a whole step up every four bars
        for start, length, pitch in LOOP:
            tune += note(LEAD, at + start, length * 0.9, pitch + lift, 100)
            tune += note(BELLS, at + start, length * 0.9, pitch + 12 + lift, 70)
        for start, pitch in BASS:
            bass += note(BASS_CH, at + start, 0.8, pitch + lift, 105)
    for bar in range(BARS):
        # The roll: sixteenth-note triplets on the snare, swelling over the
        # bar; a kick on each beat and a crash at every turn of the loop.
        for i in range(12 * 4):
            drums += note(DRUMS, bar * 4 + i / 12, 1 / 24, SNARE, 40 + i * 70 // 48)
        for beat in range(4):
            drums += note(DRUMS, bar * 4 + beat, 0.25, KICK, 90)
        if bar % 2 == 0:
            drums += note(DRUMS, bar * 4, 1.0, CRASH, 100)
    tracks = [conductor, tune, bass, drums]
    return (b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), TICKS)
            + b"".join(track(t) for t in tracks))


if __name__ == "__main__":
    default = os.path.join(os.path.dirname(os.path.abspath(__file__)), "BGM.mid")
    with open(sys.argv[1] if len(sys.argv) > 1 else default, "wb") as f:
        f.write(compose())
