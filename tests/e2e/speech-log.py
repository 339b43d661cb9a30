#!/usr/bin/python3
"""The speech log of the screen-reader test: speech-log.py FIFO LOG

Makes the FIFO that speech-synth.sh writes each piece of an utterance to, as
"GROUP<TAB>LANGUAGE<TAB>TEXT", and appends each utterance to LOG on one
line, "SECONDS<TAB>LANGUAGE<TAB>TEXT", stamped with the arrival of its first
piece in seconds on CLOCK_MONOTONIC (Python's time.monotonic()). The pieces
of an utterance come one right after the other from one process group; an
utterance is written once another begins or nothing more came for 0.1 s.
Runs until killed."""
import os
import select
import sys
import time

fifo, log = sys.argv[1:3]
os.mkfifo(fifo, 0o600)
# Opened for writing too, so that the FIFO never reaches its end between
# two utterances.
source = os.open(fifo, os.O_RDWR)
with open(log, "ab", buffering=0) as out:
    buffer = b""
    utterance = None  # [stamp, group, language, text]

    def flush():
        global utterance
        if utterance:
            stamp, _, language, text = utterance
            out.write(b"%.3f\t%s\t%s\n" % (stamp, language, text))
            utterance = None

    while True:
        if not select.select([source], [], [], 0.1 if utterance else None)[0]:
            flush()
            continue
        buffer += os.read(source, 65536)
        now = time.monotonic()
        *lines, buffer = buffer.split(b"\n")
        for line in lines:
            group, language, text = (line.split(b"\t", 2) + [b"", b""])[:3]
            if utterance and utterance[1] == group:
                utterance[3] += b" " + text
            else:
                flush()
                utterance = [now, group, language, text]
