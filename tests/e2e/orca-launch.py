#!/usr/bin/python3
"""Starts Orca as its own command (/usr/bin/orca) does, with the same
arguments and settings, also while another Orca of the same user runs: the
user's own screen reader, or another test's. The command refuses to start
then, and its --replace would kill the other one. Its debug log
(--debug-file) is written line by line, so that it is whole up to the
moment Orca stops. orca-launch.py [ORCA-ARGUMENTS...]"""
import builtins
import shutil
import sys


def line_buffered_open(file, mode="r", *args, **kwargs):
    if "w" in mode and "b" not in mode:
        kwargs.setdefault("buffering", 1)
    return builtins.open(file, mode, *args, **kwargs)


command = shutil.which("orca") or sys.exit("orca is not installed")
with open(command, encoding="utf-8") as source:
    code = compile(source.read(), command, "exec")
orca = {"__name__": "orca_command", "__file__": command}
exec(code, orca)
# The command's check for another Orca, by its name before Orca 51 and after.
orca["otherOrcas"] = orca["other_orcas"] = lambda: []
orca["open"] = line_buffered_open
sys.exit(orca["main"]())
