#!/usr/bin/python3
"""Clicks the left mouse button at a point of the screen as a person would
and prints the CLOCK_MONOTONIC time, in ns, at which the button went up,
the moment a push button acts on: press.py X Y"""
import sys
import time

from Xlib import X, display
from Xlib.ext import xtest

d = display.Display()
xtest.fake_input(d, X.MotionNotify, x=int(sys.argv[1]), y=int(sys.argv[2]))
xtest.fake_input(d, X.ButtonPress, 1)
d.sync()
time.sleep(0.03)
up = time.monotonic_ns()
xtest.fake_input(d, X.ButtonRelease, 1)
d.sync()
print(up)
