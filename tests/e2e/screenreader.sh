#!/usr/bin/env bash
# The program with a screen reader, as a host who cannot see the screen runs
# it: Orca with its default settings, on an Xvfb server, a D-Bus session bus
# and an AT-SPI bus of this test's own, speaking through speech-dispatcher
# into a speech log instead of a voice. speech-dispatcher's generic module
# runs speech-synth.sh as its synthesizer, which hands each utterance to
# speech-log.py; that stamps it on CLOCK_MONOTONIC. Everything runs under a
# private home and runtime folder, so that no one's own settings are read or
# written, and each server in a process session of its own, so that all they
# start is stopped with them on any way out. Orca is stopped first, while
# the program is still there.
#
#   screenreader.sh PATH-TO-tamakoro            a whole game by keyboard and ear (screenreader.py)
#   screenreader.sh PATH-TO-tamakoro --speak    a short game with the room voice beside Orca
#                                               (screenreader_voice.py)
#   screenreader.sh PATH-TO-tamakoro COMMAND... COMMAND instead, with TAMAKORO_SPEECH_LOG
#                                               naming the speech log and TAMAKORO_ORCA_PID Orca
#
# TAMAKORO_ORCA_DEBUG=FILE has Orca write its debug log there.
set -euo pipefail

app=$(realpath "${1:?usage: $0 PATH-TO-tamakoro [COMMAND...]}")
shift
here=$(cd "$(dirname "$0")" && pwd)
# pyatspi and python3-xlib are Debian's, for Debian's own Python.
python=/usr/bin/python3
launcher=/usr/libexec/at-spi-bus-launcher

source "$here/harness.sh"
source "$here/speech.sh"
needs Xvfb dbus-daemon dbus-send metacity xprop speech-dispatcher orca xdotool setsid pgrep ps
[ -x "$launcher" ] || not_installed "at-spi2-core's bus launcher"
"$python" -c 'import pyatspi, Xlib' 2>/dev/null || not_installed "python3-pyatspi or python3-xlib"

private_session
orca_sid=
# Orca handles a signal only when its main loop wakes up, which a key does;
# Shift alone does nothing in the program.
stop_orca() {
    [ -n "$orca_sid" ] || return 0
    kill -TERM "$orca_sid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$orca_sid" 2>/dev/null && [ "$(ps -o stat= -p "$orca_sid" | cut -c1)" != Z ] || break
        xdotool key shift 2>/dev/null || true
        sleep 0.1
    done
    stop_session "$orca_sid"
    orca_sid=
}
cleanup() {
    local status=$?
    stop_orca
    # The others in the reverse order of their start: the game first.
    stop_sessions
    [ -z "${bus_pid:-}" ] || stop_session "$bus_pid"
    [ -z "${xvfb_pid:-}" ] || { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
        [ -s "$runtime/speech.log" ] && cp "$runtime/speech.log" "${TMPDIR:-/tmp}/tamakoro-e2e-speech.log" \
            && echo "what Orca said: ${TMPDIR:-/tmp}/tamakoro-e2e-speech.log"
        log_ends
    fi
    rm -rf "$runtime"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The new user's session (private_session) in a UTF-8 locale, with no
# screen reader settings from outside.
unset LC_ALL LANGUAGE SPEECHD_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_ACCESSIBILITY NO_AT_BRIDGE
export LANG=C.UTF-8
# GSettings (Orca reads the desktop's accessibility keys) at their defaults,
# without dconf's service.
export GSETTINGS_BACKEND=memory

start_xvfb "$runtime"
start_session_bus "$runtime"
# A window manager gives each new window the focus, and the caller's window
# again when one closes: GNOME's X11 one, with its compositor on, which every
# release has (mutter from GNOME 50 on runs only on Wayland).
in_session metacity.log metacity --replace --sm-disable --compositor=xrender
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for "metacity did not come up" 20 wm_up
# The accessibility bus, as the desktop starts it; its registry daemon is
# started on it when Orca first asks for it.
in_session atspi.log "$launcher" --launch-immediately
a11y_bus_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q 'boolean true'
}
wait_for "the AT-SPI bus launcher did not come up" 10 a11y_bus_up

# speech-dispatcher speaking into the speech log.
start_speech_log
speech_log=$runtime/speech.log

# Orca, with its default settings, from the private home; beside any other
# Orca of the same user.
in_session orca.log "$python" "$here/orca-launch.py" ${TAMAKORO_ORCA_DEBUG:+--debug-file "$TAMAKORO_ORCA_DEBUG"}
orca_sid=${sessions[-1]}
unset 'sessions[-1]'
said() { grep -q -F "$1" "$speech_log"; }
wait_for "Orca did not say \"Screen reader on\"" 30 said "Screen reader on"
# Orca is listening once its listeners are on the accessibility bus: only
# then does a program send it events.
a11y_address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | tr -d ' ')
orca_listens() {
    dbus-send --bus="$a11y_address" --print-reply --dest=org.a11y.atspi.Registry /org/a11y/atspi/registry \
        org.a11y.atspi.Registry.GetRegisteredEvents | grep -q -F 'Window:Activate'
}
wait_for "Orca did not register its listeners" 30 orca_listens

export TAMAKORO_SPEECH_LOG=$speech_log TAMAKORO_ORCA_PID=$orca_sid
if [ $# -gt 0 ] && [ "$*" != --speak ]; then
    "$@"
else
    game=screenreader.py
    [ $# -eq 0 ] || game=screenreader_voice.py
    # In a session of its own, with the program it starts; waited for in
    # the background, so that a signal stops everything at once.
    setsid "$python" "$here/$game" "$app" "$runtime" &
    sessions+=($!)
    status=0
    wait $! || status=$?
    echo "the whole test took $SECONDS s"
    exit "$status"
fi
