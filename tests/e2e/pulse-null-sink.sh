#!/usr/bin/env bash
# Runs a private PulseAudio daemon in the foreground, listening on
# $XDG_RUNTIME_DIR/pulse/native, with one null sink named $1 to record from,
# which suspends after a second idle, as a desktop's sink does.
# -n: no default configuration; running as root is fine for a private daemon
# like this one. No D-Bus session bus: on one that it shares, the daemon
# takes the name org.PulseAudio1, and every other PulseAudio there (the next
# test's, the desktop's own) finds it taken and ends.
set -euo pipefail
source "$(dirname "$0")/harness.sh"
export DBUS_SESSION_BUS_ADDRESS=$no_session_bus
mkdir -p "$XDG_RUNTIME_DIR/pulse"
chmod 700 "$XDG_RUNTIME_DIR"
exec pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    -L "module-native-protocol-unix socket=$XDG_RUNTIME_DIR/pulse/native auth-anonymous=1" \
    -L "module-null-sink sink_name=${1:?usage: $0 SINK-NAME} rate=44100 channels=2" \
    -L "module-suspend-on-idle timeout=1"
