#!/usr/bin/python3
"""The speech log of the screen-reader test: speech-log.py FIFO LOG

Makes the FIFO that speech-synth.sh writes to, and appends to LOG, written
at once, a line for each utterance as it begins, stamped in seconds on
CLOCK_MONOTONIC (Python's time.monotonic()), with how long the stand-in
synthesizer takes to say it:

    SECONDS<TAB>LENGTH<TAB>LANGUAGE<TAB>TEXT

and, when speech-dispatcher stops the synthesizer before the end, a line
saying when that utterance was cut off:

    SECONDS<TAB>cut

speech-dispatcher's generic module hands a text with a blank line to the
synthesizer in two pieces, which come as two utterances. Runs until killed."""
import os
import select
import sys
import time

fifo, log = sys.argv[1:3]
os.mkfifo(fifo, 0o600)
# Opened for writing too, so that the FIFO never reaches its end between
# two utterances.
source = os.open(fifo, os.O_RDWR)


def gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in "ZX"
    except OSError:
        return True


with open(log, "ab", buffering=0) as out:
    buffer = b""
    speaking = None  # the synthesizer's process while it speaks

    def take():
        """Handles what has come; the time it came is its stamp."""
        global buffer, speaking
        buffer += os.read(source, 65536)
        now = time.monotonic()
        *lines, buffer = buffer.split(b"\n")
        for line in lines:
            fields = line.split(b"\t", 4)
            if fields[0] == b"begin" and len(fields) == 5:
                if speaking:
                    out.write(b"%.3f\tcut\n" % now)
                speaking = fields[1]
                out.write(b"%.3f\t%s\t%s\t%s\n" % (now, fields[2], fields[3], fields[4]))
            elif fields[0] == b"end" and fields[1:] == [speaking]:
                speaking = None

    while True:
        if select.select([source], [], [], 0.01 if speaking else None)[0]:
            take()
        elif speaking and gone(speaking.decode()):
            # Its last words may still be on the way.
            if select.select([source], [], [], 0)[0]:
                take()
            if speaking:
                out.write(b"%.3f\tcut\n" % time.monotonic())
                speaking = None
