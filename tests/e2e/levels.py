#!/usr/bin/env python3
"""Prints the RMS level (16-bit scale) of a raw s16le stereo 44.1 kHz
recording between pairs of times in seconds: levels.py FILE FROM:TO ..."""
import array
import math
import sys

RATE = 44100
samples = array.array("h", open(sys.argv[1], "rb").read())
for span in sys.argv[2:]:
    start, end = (max(0, int(float(t) * RATE) * 2) for t in span.split(":"))
    part = samples[start:end]
    level = math.sqrt(sum(s * s for s in part) / len(part)) if part else -1
    print(f"{level:.1f}")
