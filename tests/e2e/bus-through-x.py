#!/usr/bin/python3
"""Fails, naming the bus, where a D-Bus session bus was started through the
X server in DISPLAY: libdbus does that (with dbus-x11) for a program that
was given no bus address, and the bus is then the one every later program
on that display finds, whoever started it. X lists no selections, so every
atom is looked at, from the first up: bus-through-x.py"""
import sys

from Xlib import X, display, error

d = display.Display()
atom = 1
while True:
    try:
        name = d.get_atom_name(atom)
    except error.BadAtom:
        break
    if name.startswith("_DBUS_SESSION_BUS_SELECTION_") and d.get_selection_owner(atom) != X.NONE:
        print(f"a session bus was started through the X server ({name})")
        sys.exit(1)
    atom += 1
